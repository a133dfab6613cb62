// Test support for rankings: an event (event file, dependency registry,
// contests) with a field registry over participants 1 .. n whose columns the
// tests set and change, and a probe that looks at and ages a ranking.
// Never used by the programs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/contests.h"
#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/fields/query_testing.h"
#include "omnixserver/pkg/events/engine/rankings/calculator/ranking.h"

namespace omnix::rankings::calculator {

// Reaches into a ranking for tests.
struct RankingProbe {
  // Pretends the last query was that long ago.
  static void Age(Ranking& r, std::chrono::seconds ago) {
    std::unique_lock lock(r.lastUseMux_);
    r.lastUse_ = Clock::now() - ago;
  }
  static int64_t GroupCount(Ranking& r) { return static_cast<int64_t>(r.state_->groups.size()); }
  static const rankingGroup& Group(Ranking& r, size_t g) { return *r.state_->groups[g]; }
  static int32_t RealTime(Ranking& r) { return r.realTimeCalc_.load(); }
};

namespace testing {

// A participant column that tests change: element p is participant p's
// value (empty beyond the list). It counts the participants asked for.
class MutableColumn final : public fields::Field {
 public:
  explicit MutableColumn(std::string name, int64_t entityID = -1)
      : name_(std::move(name)), entityID_(entityID) {}

  void Set(gen::PartID pid, variant::Variant v) {
    std::lock_guard lock(mu_);
    if (static_cast<size_t>(pid) >= values_.size()) values_.resize(static_cast<size_t>(pid) + 1);
    values_[static_cast<size_t>(pid)] = std::move(v);
  }
  int64_t Asked() const {
    std::lock_guard lock(mu_);
    return asked_;
  }
  // Makes the column read other participants' records.
  void SetInterRecord(bool on) { interRecord_ = on; }

  void AddDependency(dependency::Dependency& d) const override {
    if (entityID_ >= 0 && !d.existing(entityID_)) d.AddEntity(entityID_);
    if (interRecord_) d.InterRecordDependency = true;
  }
  fields::FieldPtr Copy() const override { return shared_from_this(); }
  gen::PartIDList Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    return fields::FilterPartIDs(pids, *this, env);
  }
  variant::Variant GetValue(gen::PartID pid, gen::GetValueEnv* env) const override {
    return GetValueMulti(gen::PartIDList{std::vector<gen::PartID>{pid}}, env).Item(0);
  }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv*) const override {
    std::lock_guard lock(mu_);
    asked_ += static_cast<int64_t>(pids.size());
    variant::VariantList out(pids.size());
    for (size_t i = 0; i < pids.size(); ++i) {
      const gen::PartID p = pids[i];
      if (p >= 0 && static_cast<size_t>(p) < values_.size())
        out[i] = values_[static_cast<size_t>(p)];
    }
    return out;
  }
  bool HasFunction(std::span<const std::string>, fields::GetFieldEnv*) const override {
    return false;
  }
  fields::PositionX HasPositionX(fields::GetFieldEnv*) const override { return {}; }
  variant::RList PossibleValues(int) const override { return {}; }
  fields::FieldPtr Self(fields::GetFieldEnv*) const override { return shared_from_this(); }
  fields::FieldPtr SelfForSort(int) const override { return shared_from_this(); }
  fields::Simplified Simplify(const fields::FixedValues*, fields::GetFieldEnv*) const override {
    return {};
  }
  std::string ToString(bool, int) const override { return name_; }

 private:
  std::string name_;                      // text form
  int64_t entityID_;                      // entity it reads; -1 none
  bool interRecord_ = false;              // reads other participants
  mutable std::mutex mu_;                 // guards values_, asked_
  std::vector<variant::Variant> values_;  // by participant
  mutable int64_t asked_ = 0;             // participants asked for
};

// An event with participants 1 .. n, its registry, contests and columns.
struct Fixture {
  explicit Fixture(int64_t participants)
      : chain(participants),
        ev(&chain.registry),
        contests(engine::NewContests(*ev.db, ev.deps)),
        dlm(std::make_shared<fields::DeadlockMap>()) {}

  // A column under that name (any case), read by the formulas.
  std::shared_ptr<MutableColumn> Column(const std::string& name) {
    auto c = std::make_shared<MutableColumn>(name);
    chain.columns->Add(name, c);
    return c;
  }
  // A contest with sort fields (up to two) and directions.
  void Contest(int64_t id, const std::string& sort1, bool desc1, const std::string& sort2 = "",
               bool desc2 = false) {
    model::Contest c;
    c.ID = id;
    c.Name = "C" + std::to_string(id);
    c.Sort1 = sort1;
    c.SortDesc1 = desc1;
    c.Sort2 = sort2;
    c.SortDesc2 = desc2;
    auto [got, err] = contests->InsertChange(id, c);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(got, id);
  }
  std::shared_ptr<Ranking> New(model::Ranking def, bool autoRank = false) {
    auto r = NewRankingFromModel(std::make_shared<const model::Ranking>(std::move(def)), autoRank,
                                 &chain.registry, chain.partIDs, &ev.deps, ev.la, contests, dlm);
    // The dependency analysis tells the ranking whether it may be maintained.
    r->IsRealTime();
    return r;
  }

  fields::testing::EventChain chain;
  engine::testing::Event ev;
  std::shared_ptr<engine::Contests> contests;
  std::shared_ptr<fields::DeadlockMap> dlm;
};

// A definition: groups, sorts (with directions), filter, ties.
inline model::Ranking Def(int64_t id, std::vector<std::string> groups,
                          std::vector<std::string> sort, std::vector<bool> desc,
                          std::string filter = "", bool ties = true) {
  model::Ranking d;
  d.ID = id;
  d.Name = "R" + std::to_string(id);
  d.Group = std::move(groups);
  d.Sort = std::move(sort);
  d.SortDesc = std::move(desc);
  d.Filter = std::move(filter);
  d.UseTies = ties;
  return d;
}

}  // namespace testing
}  // namespace omnix::rankings::calculator
