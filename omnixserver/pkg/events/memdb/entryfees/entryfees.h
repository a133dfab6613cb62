// EntryFees: the entry fee rules of an open event. The table stores and lists
// them; the fee calculation interprets their fields.
//
// The list order puts the fees of single contests first (contest 1, 2, 3 ...),
// then the fees for all contests (contest 0), then the processing fees
// (contest -1) and any further negative contest values by their absolute
// value; within one contest by OrderPos, then ID.
//
// Entry fee rows carry no foreign key to their contest, so the contest
// listeners write every affected row themselves.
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

namespace omnix::entryfees {

// An entry fee as the table holds it; never changed once stored.
using EntryFeePtr = std::shared_ptr<const model::EntryFee>;
using Container = locked::List<EntryFeePtr, int64_t>;

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{600};

// True when a belongs before b in the table's order.
bool EntryFeeBefore(const model::EntryFee& a, const model::EntryFee& b);

// The fees keyed by ID, in table order.
class EntryFees : public gen::ListTable<EntryFeePtr, int64_t> {
 public:
  EntryFees(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);

  // Every entry fee in table order.
  errors::Result<std::vector<EntryFeePtr>> Get();
  // The fee with that ID; "entry fee <id> not found" (-404) otherwise.
  errors::Result<EntryFeePtr> GetByID(int64_t id);
  // Saves the fee ("could not save entry fee" on failure) and returns its ID.
  errors::Result<int64_t> InsertChange(const model::EntryFee& fee);
  // "entry fee <id> not found" (-400) when the fee is not held.
  errors::Error Delete(int64_t id);

  // ---- Contest listeners (file first, then memory; they load the table) ----
  errors::Error OnContestIDChanged(int64_t oldID, int64_t newID);
  errors::Error OnContestDeleted(int64_t contestID);

 private:
  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // tags log lines and errors with the event ID
};

std::shared_ptr<EntryFees> NewEntryFees(std::shared_ptr<database::Connection> db,
                                        std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::entryfees
