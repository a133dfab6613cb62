// PartIDs: the participant number space of one open event.
//
// Numbers are issued in increasing order from 1 and never twice while the
// event is open, also not after their participant was deleted; they are
// issued afresh at every open and never stored. PartIDs also holds the
// event's two indexes, bib to number and record ID to number.
//
// Lock order where the participant table needs several locks: its own
// exclusive lock, then BibIndex, then IDIndex, then the number space's own
// lock (taken inside GetNew). PartIDs never takes an index lock itself.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/memdb/gen/bib_index.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::gen {

// The lookup from a number to its participant's bib and record ID (the
// event's in-memory database). Temporary copies with negative numbers are
// included; a number without participant gives the error "pid <n> not
// found" and 0.
class Participants {
 public:
  virtual ~Participants() = default;
  virtual errors::Result<int64_t> BibByPID(PartID pid) = 0;
  virtual errors::Result<int64_t> IDByPID(PartID pid) = 0;
};

class PartIDs {
 public:
  // See NewPartIDs. `participants` must outlive the number space; the event's
  // in-memory database owns both.
  explicit PartIDs(Participants* participants);
  PartIDs(const PartIDs&) = delete;
  PartIDs& operator=(const PartIDs&) = delete;

  // Issues the next number.
  PartID GetNew();
  // Issues n numbers under one lock, in issue order; n <= 0 issues none.
  PartIDList GetNewMulti(int64_t n);
  // Takes a number out of use; absent and negative numbers change nothing.
  // The number is not issued again.
  void Remove(PartID pid);
  // Takes every number out of use; numbering continues after MaxPID.
  void RemoveAll();
  // The highest number issued so far, 0 at start.
  PartID MaxPID() const;
  // A copy of the numbers in use, ascending.
  PartIDList AllPIDs() const;

  // The participant's bib or record ID, as the participant lookup gives them.
  errors::Result<int64_t> BibByPID(PartID pid) const;
  errors::Result<int64_t> IDByPID(PartID pid) const;

 private:
  PartID maxPID_ = 0;            // highest number issued so far
  std::vector<PartID> items_;    // numbers in use, in issue order (ascending), no duplicates
  mutable helpers::RWLock mux_;  // guards maxPID_ and items_

 public:
  const std::shared_ptr<BibOrIDIndex> BibIndex;  // bib to number
  const std::shared_ptr<BibOrIDIndex> IDIndex;   // record ID in the event file to number

 private:
  Participants* participants_;  // number to bib and record ID; not owned
};

// A new number space with two new empty indexes, MaxPID 0 and no numbers.
std::shared_ptr<PartIDs> NewPartIDs(Participants* participants);

}  // namespace omnix::gen
