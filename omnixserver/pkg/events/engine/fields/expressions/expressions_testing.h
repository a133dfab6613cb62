// A field registry with the formula language's own handlers and a handler of
// test columns, for the tests and benchmarks of formulas. The columns are
// real fields answered through the handler chain, so formulas over them run
// exactly as over the event's own fields.
//
// The chain is ordered as the engine orders it: columns (standing for the
// participant fields, not wrapped), literals (not wrapped), positions,
// formulas and the fallback (each wrapped in containers).
#pragma once

#include <algorithm>
#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/helpers/unicode.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/positionfields/position_fields.h"
#include "omnixserver/pkg/events/engine/fields/unknownfields/unknown_fields.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::expressions::testing {

// A column: element p is the value of participant p. It records which
// participants it was asked for, in order.
class ColumnField final : public fields::LeafField {
 public:
  ColumnField(std::string name, variant::RList column)
      : name_(std::move(name)), column_(std::move(column)) {}

  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return std::make_shared<ColumnField>(name_, column_); }
  // A new list of the column's kind; participants outside the column get
  // the kind's zero element.
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv*) const override {
    record(pids);
    return column_.Visit([&](const auto& col) -> variant::RList {
      using L = std::decay_t<decltype(col)>;
      using T = typename L::value_type;
      L out = variant::list_detail::MakeForOverwrite<T>(pids.size());
      for (size_t i = 0; i < pids.size(); ++i) {
        const gen::PartID p = pids[i];
        out[i] = p >= 0 && static_cast<size_t>(p) < col.size() ? col[static_cast<size_t>(p)] : T();
      }
      return out;
    });
  }
  variant::RList PossibleValues(int) const override { return possible_; }
  std::string ToString(bool, int) const override { return name_; }

  // The values the column says it can take (none by default).
  void SetPossibleValues(variant::RList v) { possible_ = std::move(v); }
  // The participants asked for so far, in order, and how many calls asked.
  gen::PartIDList Asked() const {
    std::lock_guard lock(mu_);
    return asked_;
  }
  int64_t Calls() const { return calls_.load(); }
  void ResetAsked() {
    std::lock_guard lock(mu_);
    asked_.clear();
    calls_ = 0;
  }
  // Stops recording (benchmarks).
  void SetRecording(bool on) { recording_ = on; }

 private:
  void record(const gen::PartIDList& pids) const {
    if (!recording_) return;
    ++calls_;
    std::lock_guard lock(mu_);
    asked_.insert(asked_.end(), pids.begin(), pids.end());
  }

  std::string name_;                       // the column's name as its text form
  variant::RList column_;                  // element p: participant p's value
  variant::RList possible_;                // PossibleValues; absent by default
  bool recording_ = true;                  // whether requests are recorded
  mutable std::mutex mu_;                  // guards asked_
  mutable gen::PartIDList asked_;          // participants asked for, in order
  mutable std::atomic<int64_t> calls_{0};  // GetValueMulti calls
};

// The handler of the test columns: a column's name in any letter case.
// Names registered as broken make the handler fail while it resolves them,
// as a faulty field kind would.
class Columns final : public fields::Handler {
 public:
  std::shared_ptr<ColumnField> Set(const std::string& name, variant::RList column) {
    auto f = std::make_shared<ColumnField>(name, std::move(column));
    columns_[helpers::ToUpper(name)] = f;
    return f;
  }
  // Any other field kind under the name.
  void Add(const std::string& name, fields::FieldPtr field) {
    columns_[helpers::ToUpper(name)] = std::move(field);
  }
  void SetBroken(const std::string& name) { broken_.push_back(helpers::ToUpper(name)); }

  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode,
                                 fields::GetFieldEnv*) override {
    const std::string upper = helpers::ToUpper(name);
    if (std::find(broken_.begin(), broken_.end(), upper) != broken_.end()) {
      throw std::runtime_error("broken field kind");
    }
    auto it = columns_.find(upper);
    if (it == columns_.end()) return {};
    return {it->second, true};
  }

 private:
  std::map<std::string, fields::FieldPtr> columns_;  // by upper-case name
  std::vector<std::string> broken_;                  // upper-case names that fail
};

// The settings that operators and functions read: a collation language, a
// date layout, named values and a time zone.
class TestSettings final : public fields::Settings {
 public:
  variant::Collator GetCollator() override { return variant::Collator(language); }
  std::string GoDateFormat() override { return dateLayout; }
  variant::Variant GetValueNoError(std::string_view name) override {
    std::lock_guard lock(mu_);
    auto it = values_.find(helpers::ToUpper(name));
    return it == values_.end() ? variant::Variant() : it->second;
  }
  date::Location TimeZone() override {
    std::lock_guard lock(mu_);
    return zone_;
  }
  int64_t EntityID() override { return entityID; }

  // Sets a named value (names without regard to case); the empty value
  // removes it.
  void Set(std::string_view name, variant::Variant v) {
    std::lock_guard lock(mu_);
    if (v.IsEmpty()) {
      values_.erase(helpers::ToUpper(name));
    } else {
      values_[helpers::ToUpper(name)] = std::move(v);
    }
  }
  void SetTimeZone(date::Location zone) {
    std::lock_guard lock(mu_);
    zone_ = zone;
  }

  std::string language = "de";  // BCP 47 tag of the collation
  std::string dateLayout;       // date layout; empty: standard text form
  int64_t entityID = 7;         // the settings table's entity ID

 private:
  std::mutex mu_;                                   // guards the members below
  std::map<std::string, variant::Variant> values_;  // by upper-case name
  date::Location zone_ = date::Location::UTC();     // the event's time zone
};

// The registry and its chain. The functions receive the engine services of
// `services` (none by default) beside the registry and the settings here;
// filters narrow through `calculators` when given.
struct Chain {
  explicit Chain(size_t cacheEntries = fields::kParseCacheMaxEntries,
                 functions::UserFunctions* userfields = nullptr, functions::Services services = {},
                 fields::FilterCalculators* calculators = nullptr)
      : registry(nullptr, &settings, nullptr, cacheEntries) {
    columns = std::make_shared<Columns>();
    services.Fields = &registry;
    services.Settings = &settings;
    expressions = NewExpressions(services, userfields, calculators);
    registry.AddHandler(columns, fields::kModeAll, false);
    registry.AddHandler(std::make_shared<valuefields::ValueFields>(), fields::kModeAll, false);
    registry.AddHandler(std::make_shared<positionfields::PositionFields>(), fields::kModeAll, true);
    registry.AddHandler(expressions, fields::kModeAll, true);
    registry.AddHandler(std::make_shared<unknownfields::UnknownFields>(), fields::kModeAll, true);
  }

  // The text parsed without simplification (and without the cache).
  fields::FieldPtr Unsimplified(std::string_view text) {
    fields::GetFieldEnv env;
    env.NoSimplification = true;
    return registry.GetField(text, &env);
  }

  TestSettings settings;
  fields::Fields registry;
  std::shared_ptr<Columns> columns;
  std::shared_ptr<Expressions> expressions;
};

}  // namespace omnix::expressions::testing
