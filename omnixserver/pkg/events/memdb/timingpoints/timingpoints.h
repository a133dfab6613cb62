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
#include "omnixserver/pkg/events/memdb/gen/locked/list.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::timingpoints {

// Idle time after which ReduceMem drops the rows.
inline constexpr std::chrono::seconds kCacheTime{1200};
// Gap left between the OrderPos of the last timing point and a new one placed
// after it, so that points can later be put between them.
inline constexpr int64_t kOrderPosStep = 100;

class TimingPoints {
 public:
  // A held record; never changed once held (a change puts a new one in place).
  using Item = std::shared_ptr<const model::TimingPoint>;
  // Keyed by the name in upper case.
  using Container = locked::List<Item, std::string>;

  TimingPoints(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la);
  TimingPoints(const TimingPoints&) = delete;
  TimingPoints& operator=(const TimingPoints&) = delete;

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

  // The container's own operations (see locked/list.h).
  template <class Fn>
  errors::Error Read(Fn&& fn) {
    return list_->Read(std::forward<Fn>(fn));
  }
  template <class Fn>
  errors::Error Write(Fn&& fn) {
    return list_->Write(std::forward<Fn>(fn));
  }
  void ReduceMem() { list_->ReduceMem(); }
  bool IsLoaded() const { return list_->IsLoaded(); }
  void AddKey(std::shared_ptr<locked::ListKey<Item>> key) { list_->AddKey(std::move(key)); }
  void SetSorter(Container::Sorter sorter) { list_->SetSorter(std::move(sorter)); }

 private:
  errors::Result<std::vector<Item>> loader();
  // "timing point \"<name>\" not found" with the error number.
  errors::Error notFound(std::string_view name, int64_t errNo) const;

  std::shared_ptr<database::Connection> db_;  // the event file
  std::shared_ptr<gen::LogAugmentor> la_;     // adds the event ID to logs and errors
  std::unique_ptr<Container> list_;           // the rows, by OrderPos then name
};

std::shared_ptr<TimingPoints> NewTimingPoints(std::shared_ptr<database::Connection> db,
                                              std::shared_ptr<gen::LogAugmentor> la);

}  // namespace omnix::timingpoints
