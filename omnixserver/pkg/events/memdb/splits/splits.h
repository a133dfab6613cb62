// Splits: the split definitions of an open event. A split belongs to one
// contest and names the timing point (and a backup timing point) where a
// participant's split time is taken; a split of type SplitTypeLeg is a leg,
// the section between two other splits of its contest, and its own timing
// point fields are not used.
//
// Formulas name splits by name, so the table also keeps the distinct split
// names, built on first demand and dropped by every write that can change
// them.
//
// Rows load on first use and stay 600 s after the last use. Every change
// reaches the event file before memory, the removal of a deleted contest's
// splits included: a split whose row could not be deleted stays listed, as it
// stays in the file.
//
// Locks: the names cache has its own lock, always taken before the
// container's lock; writers release the container's lock before they clear
// the cache.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/gen/list_table.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::splits {

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{600};
// Gap left between the OrderPos of the last split and a new one placed after
// it, so that splits can later be put between them.
inline constexpr int64_t kOrderPosStep = 100;

// The answer of InsertChange.
struct InsertChangeResult {
  int64_t id = 0;             // the split's ID; on failure the ID the record came with
  bool namesChanged = false;  // a new split, or one whose Name changed: formulas need parsing
  errors::Error err;          // the failure, none on success
};

// The answer of OnContestDeleted.
struct ContestDeletedResult {
  bool changed = false;  // at least one split was deleted
  errors::Error err;     // the first failure; the splits deleted before it stay deleted
};

// The rows keyed by ID, by OrderPos then ID.
class Splits : public gen::ListTable<std::shared_ptr<const model::Split>, int64_t> {
 public:
  // The distinct split names; shared with callers, never changed.
  using Names = std::shared_ptr<const std::vector<std::string>>;

  Splits(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);

  // All splits by OrderPos, then ID.
  errors::Result<std::vector<Item>> Get();
  // The split with that ID; -404 when none.
  errors::Result<Item> GetByID(int64_t id);
  // The splits of one contest, in table order.
  errors::Result<std::vector<Item>> GetByContest(int64_t contestID);
  // The distinct split names (exact comparison) in table order. The list is
  // the cached one itself; it is never null.
  errors::Result<Names> GetNames();
  // The distinct timing point names of all splits but legs, in table order,
  // each split's timing point before its backup (exact comparison).
  errors::Result<std::vector<std::string>> GetUsedTimingPoints();
  // The first split of the contest in table order that is not a leg; null
  // (and no error) when there is none.
  errors::Result<Item> GetFirstContestSplit(int64_t contestID);
  // Creates (ID 0) or changes a split. An OrderPos of 0 or less places it
  // after all others.
  InsertChangeResult InsertChange(const model::Split& record);
  // Deletes the split with that ID; an ID that is not held is no error.
  errors::Error Delete(int64_t id);

  // ---- Listeners (called by the engine) ----

  // Every split of contest oldID, in the file and (when loaded) in memory,
  // goes to contest newID.
  errors::Error OnContestIDChanged(int64_t oldID, int64_t newID);
  // Deletes every split of the contest, stopping at the first failure.
  ContestDeletedResult OnContestDeleted(int64_t contestID);
  // Timing point and backup names equal to oldName (without regard to case)
  // become newName, stopping at the first failure.
  errors::Error OnTimingPointRenamed(std::string_view oldName, std::string_view newName);

 private:
  errors::Result<std::vector<Item>> loader();
  // Drops the names cache; call it without the container's lock.
  void clearNamesCache();

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // adds the event ID to logs and errors
  Names namesCache_;                          // the distinct split names; null: not built
  helpers::RWLock namesCacheMux_;             // guards namesCache_; taken before list_'s lock
};

std::shared_ptr<Splits> NewSplits(std::shared_ptr<database::Connection> db,
                                  std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::splits
