// RawDataRules: the rules that tell the result calculation which of a
// participant's raw detections make up one result of one contest (the first,
// the last, the n-th, the one closest to a reference time, ..., within a time
// window). What mode, count, bounds and offsets mean belongs to the result
// calculation; this table reads and changes only a rule's ID, result and
// contest, and carries the rest as it is.
//
// Rules follow their result and contest: the listeners delete them with a
// deleted result or contest and renumber them with a renumbered one, the
// file first, then memory, one rule at a time. A listener that fails halfway
// leaves the rules handled before the failure as they now are, in the file
// and in memory alike. Rows load on first use (the listeners load them too)
// and stay 600 s after the last use.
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

namespace omnix::rawdatarules {

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{600};

// The rows keyed by ID.
class RawDataRules : public gen::ListTable<std::shared_ptr<const model::RawDataRule>, int64_t> {
 public:
  RawDataRules(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);

  // All rules by ID.
  errors::Result<std::vector<Item>> Get();
  // The rule with that ID; -404 when none.
  errors::Result<Item> GetByID(int64_t id);
  // Creates (ID 0) or changes each rule in list order and gives one ID per
  // rule. The first failure ends the call: it comes wrapped with "could not
  // save raw data rule" together with the IDs of the rules saved before it,
  // which stay saved; the failing rule and those after it are not saved.
  errors::Result<std::vector<int64_t>> InsertChange(const std::vector<model::RawDataRule>& rules);
  // Deletes the rule with that ID; -400 when none.
  errors::Error Delete(int64_t id);

  // ---- Listeners (called by the engine); each stops at the first failure ----

  // Deletes the rules of the contest.
  errors::Error OnContestDeleted(int64_t contestID);
  // The rules of contest oldID go to contest newID.
  errors::Error OnContestIDChanged(int64_t oldID, int64_t newID);
  // Deletes the rules of the result.
  errors::Error OnResultDeleted(int64_t resultID);
  // The rules of result oldID go to result newID.
  errors::Error OnResultIDChanged(int64_t oldID, int64_t newID);

 private:
  // Which of a rule's fields a listener looks at.
  using Field = int64_t model::RawDataRule::*;

  errors::Result<std::vector<Item>> loader();
  // Deletes every rule whose field equals id, in ID order.
  errors::Error deleteWhere(Field field, int64_t id);
  // Gives every rule whose field equals oldID the value newID, in ID order.
  errors::Error moveWhere(Field field, int64_t oldID, int64_t newID);

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // adds the event ID to logs and errors
};

std::shared_ptr<RawDataRules> NewRawDataRules(std::shared_ptr<database::Connection> db,
                                              std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::rawdatarules
