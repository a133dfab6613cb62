// Test support for value indexes: a column of participant values that is a
// dependency entity of its own, and the field that reads it. Changing a
// value reports the change to the registry, as the participant table does, so
// an index over the field is kept current by the real solver. Never used by
// the programs.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/fields/field.h"

namespace omnix::engine::testing {

// Participant values by number; a participant without a value reads empty.
class Column : public dependencies::DependencyEntity {
 public:
  // A column registered under name (deps may be null).
  static std::shared_ptr<Column> New(dependencies::Dependencies* deps, const std::string& name) {
    auto c = std::make_shared<Column>(deps);
    if (deps != nullptr) c->id_ = deps->RegisterEntity(name, "", c);
    return c;
  }
  explicit Column(dependencies::Dependencies* deps) : deps_(deps) {}

  int64_t ID() const { return id_; }
  // Sets the value and reports the change.
  void Set(gen::PartID pid, variant::Variant v) {
    SetQuietly(pid, std::move(v));
    if (deps_ != nullptr) deps_->EntityDataChanged(id_, pid);
  }
  // Sets the value without telling anyone.
  void SetQuietly(gen::PartID pid, variant::Variant v) {
    std::lock_guard lock(mu_);
    values_[pid] = std::move(v);
  }
  variant::Variant Get(gen::PartID pid) const {
    std::lock_guard lock(mu_);
    auto it = values_.find(pid);
    return it != values_.end() ? it->second : variant::Variant();
  }

  std::shared_ptr<const dependency::Dependency> GetDependency() override { return nullptr; }
  void InfluentialsChangedConfigNotification() override {}
  void Update(gen::PartIDList) override {}

 private:
  dependencies::Dependencies* deps_;                // where changes are reported; may be null
  int64_t id_ = -1;                                 // entity ID; -1 when not registered
  mutable std::mutex mu_;                           // guards values_
  std::map<gen::PartID, variant::Variant> values_;  // the values
};

// The field of a column: its text form is the name, it reads the column's
// entity, and evaluates to a VariantList of the values. onEvaluate, when
// set, runs before each evaluation (a test may throw or look elsewhere).
class ColumnField final : public fields::LeafField {
 public:
  ColumnField(std::string name, std::shared_ptr<Column> column)
      : name_(std::move(name)), column_(std::move(column)) {}

  std::function<void(const gen::PartIDList&)> onEvaluate;

  void AddDependency(dependency::Dependency& d) const override {
    if (column_->ID() >= 0) d.AddEntity(column_->ID());
  }
  fields::FieldPtr Copy() const override { return std::make_shared<ColumnField>(name_, column_); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv*) const override {
    if (onEvaluate) onEvaluate(pids);
    variant::VariantList out(pids.size());
    for (size_t i = 0; i < pids.size(); ++i) out[i] = column_->Get(pids[i]);
    return out;
  }
  std::string ToString(bool, int) const override { return name_; }

 private:
  std::string name_;                // the text form
  std::shared_ptr<Column> column_;  // the values
};

// A clock that moves only when told, one for the whole test program (an
// index clock is a plain function).
struct ManualClock {
  static std::chrono::nanoseconds Now() { return std::chrono::nanoseconds(now().load()); }
  static void Advance(std::chrono::nanoseconds d) { now() += d.count(); }

 private:
  static std::atomic<int64_t>& now() {
    static std::atomic<int64_t> n{1'000'000'000};  // nanoseconds
    return n;
  }
};

}  // namespace omnix::engine::testing
