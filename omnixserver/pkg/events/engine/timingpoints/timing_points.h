// TimingPoints: the engine's entity of the timing points of an open event.
//
// It offers the in-memory timing point table unchanged for reading and turns
// writes into the notifications the rest of the engine relies on:
//   - a new timing point or a new name changes what field names mean (the
//     names of timing points are part of field names), so the field registry
//     parses again and the dependency graph is analysed again;
//   - a new name, a new type or a deletion must be followed by results,
//     splits, timing point rules and raw data, through the listeners.
// It also answers the per-timing-point timing options with their event-wide
// defaults, and is a dependency entity whose data changes when one of the
// three event-wide timing settings changes, so that every calculator that
// reads these options recalculates.
//
//   auto tps = engine::NewTimingPoints(memDB, settingsWrapper, &deps);
//   if (auto err = tps->InsertChange("Finish", renamed)) ...   // listeners follow
//   bool rel = tps->SubtractT0("Finish");
//
// Errors of the table (a missing timing point, a name already used, a failed
// write) and of listeners are returned unchanged; when the table refuses a
// change, nothing is signalled. When a listener fails, the change is already
// stored and the listeners after it are not called.
//
// Concurrency: no lock of its own. The table guards its records, the
// registry its graph; writes arrive inside the event's write jobs, the option
// queries come from calculator threads at any time.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/memdb/timingpoints/timingpoints.h"

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb

namespace omnix::engine {

class Settings;

// The event settings with the event-wide timing options.
inline constexpr std::string_view kTimingIgnorePrestart = "TimingIgnorePrestart";
inline constexpr std::string_view kTimingSubstractT0 = "TimingSubstractT0";
inline constexpr std::string_view kTimingIgnoreAfterFinishLimit2 = "TimingIgnoreAfterFinishLimit2";

// Type of a timing point whose results take their times from raw data functions.
inline constexpr int64_t kTypeRawData = 9;
// A stored type that announces no type change when it is replaced.
inline constexpr int64_t kTypeUnset = -1;

class TimingPoints final : public dependencies::DependencyEntity,
                           public dependencies::ListenerSettingChanged {
 public:
  using Table = timingpoints::TimingPoints;
  using Item = Table::Item;

  // Use NewTimingPoints, which registers the entity and its listener.
  TimingPoints(std::shared_ptr<Table> table, std::shared_ptr<Settings> settings,
               dependencies::Dependencies* deps);

  // ---- Timing options ----

  // The timing point's IgnorePS when it is set (1: yes, others but 0: no),
  // else the setting "TimingIgnorePrestart" (false when missing). A name not
  // in the table takes the setting.
  bool IgnorePreStart(std::string_view name);
  // The same with SubtractT0 and "TimingSubstractT0".
  bool SubtractT0(std::string_view name);
  // The cut mode of the raw data queries: "TimingIgnoreAfterFinishLimit2", 0 when missing.
  int64_t IgnoreAfterFinishTimeLimit();

  // ---- Writes ----

  // Creates a timing point (oldName empty, or a name not held) or changes the
  // one called oldName. An empty tp.Name is refused (-400) and nothing changes.
  errors::Error InsertChange(std::string_view oldName, const model::TimingPoint& tp);
  // Deletes the timing point of that name (any letter case).
  errors::Error Delete(std::string_view name);

  // ---- Listener: one of the three timing settings of the event changed ----
  errors::Error OnSettingChanged(const std::string& nameUpper, int64_t foreignID) override;

  // ---- Dependency entity: reads nothing ----
  int64_t EntityID() const { return entityID_; }
  std::shared_ptr<const dependency::Dependency> GetDependency() override { return nullptr; }
  void InfluentialsChangedConfigNotification() override {}
  void Update(gen::PartIDList) override {}

  // ---- The table's own operations, unchanged ----
  errors::Result<std::vector<Item>> Get() { return table_->Get(); }
  errors::Result<Item> GetByName(std::string_view name) { return table_->GetByName(name); }
  bool IsLoaded() const { return table_->IsLoaded(); }
  template <class Fn>
  errors::Error Read(Fn&& fn) {
    return table_->Read(std::forward<Fn>(fn));
  }
  template <class Fn>
  errors::Error Write(Fn&& fn) {
    return table_->Write(std::forward<Fn>(fn));
  }
  void ReduceMem() { table_->ReduceMem(); }
  void SetSorter(Table::Container::Sorter sorter) { table_->SetSorter(std::move(sorter)); }
  void AddKey(std::shared_ptr<locked::ListKey<Item>> key) { table_->AddKey(std::move(key)); }

 private:
  friend std::shared_ptr<TimingPoints> NewTimingPoints(memdb::MemDB& tables,
                                                       std::shared_ptr<Settings> settings,
                                                       dependencies::Dependencies* deps);

  // A flag of the timing point (0: the setting decides) or the setting.
  bool option(std::string_view name, int64_t model::TimingPoint::*flag, std::string_view setting);
  // Names mean something else now: parse again, analyse again.
  void fieldMeaningsChanged();

  std::shared_ptr<Table> table_;        // the timing points in memory
  std::shared_ptr<Settings> settings_;  // the engine's settings wrapper
  dependencies::Dependencies* deps_;    // the event's registry; may be null in tests
  int64_t entityID_ = 0;                // "TimingPoints" in the registry
};

// The entity over the timing point table of an open event, reading the
// event-wide options through the engine's settings wrapper (whose writes
// fire the setting-changed listeners), registered under "TimingPoints"
// (empty label) and as a setting-changed listener.
std::shared_ptr<TimingPoints> NewTimingPoints(memdb::MemDB& tables,
                                              std::shared_ptr<Settings> settings,
                                              dependencies::Dependencies* deps);

}  // namespace omnix::engine
