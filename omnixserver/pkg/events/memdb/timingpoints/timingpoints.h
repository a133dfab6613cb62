// TimingPoints: the timing points of an open event (start, finish and the
// points in between), each known by its name.
//
// The name is the key and users type it in any letter case, so the table
// keys a timing point by its name in upper case: "finish" finds the point
// written as "Finish", and a point can be renamed (also to another letter
// case of the same name). Rows load on first use, stay 1200 s after the last
// use, and every change reaches the event file before memory.
#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/events/memdb/gen/list_table.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::timingpoints {

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{1200};
// Gap left between the OrderPos of the last timing point and a new one placed
// after it, so that points can later be put between them.
inline constexpr int64_t kOrderPosStep = 100;

// The rows keyed by the name in upper case, by OrderPos then name.
class TimingPoints : public gen::ListTable<std::shared_ptr<const model::TimingPoint>, std::string> {
 public:
  TimingPoints(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);

  // All timing points by OrderPos, then name (byte order).
  errors::Result<std::vector<Item>> Get();
  // The timing point of that name in any letter case; -404 when none.
  errors::Result<Item> GetByName(std::string_view name);
  // Creates a timing point from the fields of tp, or changes the one called
  // oldName (any case; empty: tp.Name), giving it tp.Name. An OrderPos of 0
  // or less places it after all others.
  errors::Error InsertChange(std::string_view oldName, const model::TimingPoint& tp);
  // Deletes the timing point of that name (any case); -400 when none.
  errors::Error Delete(std::string_view name);

 private:
  errors::Result<std::vector<Item>> loader();

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // adds the event ID to logs and errors
};

std::shared_ptr<TimingPoints> NewTimingPoints(std::shared_ptr<database::Connection> db,
                                              std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::timingpoints
