// BibRanges: the bib ranges of an open event. Each range is an inclusive run
// of bibs tied to one contest; the table answers, by bib alone, which range of
// a contest holds a bib, whether a bib is valid for a contest and which contest
// a bib belongs to. Where ranges overlap, the one with the lowest ID wins,
// which is why the list is kept in ID order.
//
// The ranges' time difference, finish time limit, comment, filter and
// disabled flag are carried only: the lookups here count a disabled range
// like any other, and the engine applies the filters itself.
//
// The event file's range rows follow their contest by a cascading foreign
// key, so the contest listeners change memory only.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/gen/list_table.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::bibranges {

// A range as the table holds it; never changed once stored.
using BibRangePtr = std::shared_ptr<const model::BibRange>;
using Container = locked::List<BibRangePtr, int64_t>;

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{600};

// The answer of GetContestByBib.
struct ContestByBib {
  int64_t contest = 0;  // the contest of the first range that holds the bib; 0 when none does
  bool found = false;   // a range holds the bib
  errors::Error err;    // a load failure
};

// The ranges keyed by ID.
class BibRanges : public gen::ListTable<BibRangePtr, int64_t> {
 public:
  BibRanges(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);

  // ---- Reads ----

  // Every range in ID order.
  errors::Result<std::vector<BibRangePtr>> Get();
  // The range with that ID; "bib range <id> not found" (-404) otherwise.
  errors::Result<BibRangePtr> GetByID(int64_t id);
  // The ranges of one contest in ID order.
  errors::Result<std::vector<BibRangePtr>> GetByContest(int64_t contestID);
  // For each position i the first range that holds bibs[i] and belongs to
  // contests[i]; an empty entry where none does. A contest list shorter than
  // the bib list is refused (-400).
  errors::Result<std::vector<BibRangePtr>> GetByBibAndContest(const std::vector<int64_t>& bibs,
                                                              const std::vector<int64_t>& contests);
  // Whether some range of the contest holds the bib. An event without ranges
  // makes every bib invalid.
  errors::Result<bool> ValidForContest(int64_t bib, int64_t contestID);
  // The contest of the first range that holds the bib, whatever its contest.
  ContestByBib GetContestByBib(int64_t bib);
  // The highest end of all ranges, at least 0.
  errors::Result<int64_t> GetRangesEnd();

  // ---- Writes ----

  // Saves the ranges in order and returns their IDs. A refused range ends the
  // run with the IDs saved before it ("could not save bib range").
  errors::Result<std::vector<int64_t>> InsertChange(const std::vector<model::BibRange>& ranges);
  // "bib range <id> not found" (-400) when the range is not held.
  errors::Error Delete(int64_t id);

  // ---- Contest listeners (memory only, and only when loaded) ----
  errors::Error OnContestIDChanged(int64_t oldID, int64_t newID);
  errors::Error OnContestDeleted(int64_t contestID);

 private:
  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // tags log lines and errors with the event ID
};

std::shared_ptr<BibRanges> NewBibRanges(std::shared_ptr<database::Connection> db,
                                        std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::bibranges
