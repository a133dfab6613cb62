// TimingPointRules: the rules that give a detection its timing point. A rule
// names a decoder, loop, channel, order ID and time window and the timing
// point that detections matching all of them belong to; a condition of 0 or
// the empty text matches any value, and the decoder's name takes no part.
// When a detection is stored, the first matching rule in table order
// (OrderPos, then ID) decides its timing point; the caller, not this table,
// puts the rule's timing point on the detection.
//
// Rules follow their timing point: a renamed point renames them, a deleted
// point deletes them. Each listener collects the rules under the shared lock
// and then writes them one by one through InsertChange or Delete, each under
// the exclusive lock anew; the first failure ends it and the rules handled
// before stay as they now are. Rows load on first use (the listeners load
// them too) and stay 600 s after the last use; every change reaches the event
// file before memory.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "model/records/raw_data.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/gen/list_table.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::timingpointrules {

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{600};
// Gap left between the OrderPos of the last rule and a new one placed after
// it, so that rules can later be put between them.
inline constexpr int64_t kOrderPosStep = 100;

// The rows keyed by ID, by OrderPos then ID.
class TimingPointRules
    : public gen::ListTable<std::shared_ptr<const model::TimingPointRule>, int64_t> {
 public:
  // The answer of GetFirstMatchingRules.
  struct Match {
    Item rule;           // the first matching rule; null when none matches
    bool found = false;  // a rule matches
    errors::Error err;   // the load failure, none otherwise
  };

  TimingPointRules(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);

  // All rules by OrderPos, then ID.
  errors::Result<std::vector<Item>> Get();
  // The rule with that ID; -404 when none.
  errors::Result<Item> GetByID(int64_t id);
  // Creates (ID 0) or changes a rule and gives its ID; on failure the ID the
  // record came with. An OrderPos of 0 or less places it after all others.
  errors::Result<int64_t> InsertChange(const model::TimingPointRule& rule);
  // Deletes the rule with that ID; -400 when none.
  errors::Error Delete(int64_t id);
  // The first rule in table order whose conditions the detection meets.
  // None matching is no error.
  Match GetFirstMatchingRules(const model::RawData& detection);

  // ---- Listeners (called by the engine); each stops at the first failure ----

  // Rules of timing point oldName (in any letter case) get newName, keeping
  // their IDs.
  errors::Error OnTimingPointRenamed(std::string_view oldName, std::string_view newName);
  // Deletes the rules of timing point name (in any letter case).
  errors::Error OnTimingPointDeleted(std::string_view name);

 private:
  errors::Result<std::vector<Item>> loader();

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // adds the event ID to logs and errors
};

std::shared_ptr<TimingPointRules> NewTimingPointsRules(std::shared_ptr<database::Connection> db,
                                                       std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::timingpointrules
