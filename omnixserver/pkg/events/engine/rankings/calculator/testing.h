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
#include "omnixserver/pkg/events/engine/rankings/calculator/column_testing.h"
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
