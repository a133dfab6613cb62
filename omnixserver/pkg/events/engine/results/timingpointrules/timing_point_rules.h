// TimingPointRules: the engine's entity of the timing point rules.
//
// A rule assigns an incoming detection to a timing point by where it was
// detected (decoder, loop, channel, order ID, time window); the command that
// stores passings gives each the timing point of the first matching rule.
// This entity offers the in-memory rule table unchanged and makes the rules
// follow their timing point: when the timing point gets a new name its rules
// get it too, when it is deleted they are deleted. Rules act only when
// passings arrive and never change calculated values afterwards, so this is
// no dependency entity.
//
//   auto rules = engine::NewTimingPointsRules(memDB, &deps);
//   auto m = rules->GetFirstMatchingRules(detection);
//   if (m.found) detection.TimingPoint = m.rule->TimingPoint;
//
// Every operation returns the table's error unchanged; a failing listener
// stops the fan-out of the timing point change. No lock of its own: the
// table guards its rules.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "model/records/raw_data.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/memdb/results/timingpointrules/timingpointrules.h"

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb

namespace omnix::engine {

class TimingPointRules final : public dependencies::ListenerTimingPointDeleted,
                               public dependencies::ListenerTimingPointRenamed {
 public:
  using Table = timingpointrules::TimingPointRules;
  using Item = Table::Item;
  using Match = Table::Match;

  // Use NewTimingPointsRules, which adds the listeners.
  explicit TimingPointRules(std::shared_ptr<Table> table) : table_(std::move(table)) {}

  // ---- The table's own operations, unchanged ----
  errors::Result<std::vector<Item>> Get() { return table_->Get(); }
  errors::Result<Item> GetByID(int64_t id) { return table_->GetByID(id); }
  Match GetFirstMatchingRules(const model::RawData& detection) {
    return table_->GetFirstMatchingRules(detection);
  }
  errors::Result<int64_t> InsertChange(const model::TimingPointRule& rule) {
    return table_->InsertChange(rule);
  }
  errors::Error Delete(int64_t id) { return table_->Delete(id); }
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

  // ---- Listeners: the rules follow their timing point (names in any letter case) ----
  errors::Error OnTimingPointDeleted(const std::string& name) override {
    return table_->OnTimingPointDeleted(name);
  }
  errors::Error OnTimingPointRenamed(const std::string& oldName,
                                     const std::string& newName) override {
    return table_->OnTimingPointRenamed(oldName, newName);
  }

 private:
  std::shared_ptr<Table> table_;  // the rules in memory
};

// The entity over the rule table of an open event, listening for deleted and
// for renamed timing points (in this order) when a registry is given.
std::shared_ptr<TimingPointRules> NewTimingPointsRules(memdb::MemDB& tables,
                                                       dependencies::Dependencies* deps);

}  // namespace omnix::engine
