#include "omnixserver/pkg/events/engine/rankings/calculator/ranking.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "omnixserver/pkg/events/engine/rankings/calculator/testing.h"

namespace omnix::rankings::calculator {
namespace {

using testing::Def;
using testing::Fixture;
using variant::RBool;
using variant::RInt;

gen::PartIDList P(std::vector<gen::PartID> v) { return gen::PartIDList(std::move(v)); }

std::vector<int64_t> Ints(const variant::IntList& l) {
  std::vector<int64_t> out;
  for (size_t i = 0; i < l.size(); ++i) out.push_back(l[i]);
  return out;
}
std::vector<std::string> Texts(const variant::StringList& l) {
  std::vector<std::string> out;
  for (size_t i = 0; i < l.size(); ++i) out.push_back(l[i]);
  return out;
}

// Participants 1..8 in contests 1 and 2 with times; 8 fails the filter.
struct Event : Fixture {
  Event() : Fixture(8) {
    contest = Column("Contest");
    t = Column("T");
    ok = Column("OK");
    const int contests[] = {1, 1, 1, 1, 2, 2, 2, 1};
    const int times[] = {30, 10, 20, 20, 50, 40, 60, 5};
    for (gen::PartID p = 1; p <= 8; ++p) {
      contest->Set(p, RInt(contests[p - 1]));
      t->Set(p, RInt(times[p - 1]));
      ok->Set(p, RBool(p != 8));
    }
  }
  std::shared_ptr<testing::MutableColumn> contest, t, ok;
};

TEST(RankingTest, FullCalculationRanksPerGroupWithTies) {
  Event e;
  auto r = e.New(Def(1, {"Contest"}, {"T"}, {false}, "[OK]"));
  EXPECT_EQ(Ints(r->GetRanks(P({1, 2, 3, 4, 5, 6, 7, 8, 0, 99}), nullptr)),
            (std::vector<int64_t>{4, 1, 2, 2, 2, 1, 3, -1, -1, -1}));
  EXPECT_EQ(Ints(r->GetMaxRanks(P({1, 5, 8}), nullptr)), (std::vector<int64_t>{4, 3, -1}));
  EXPECT_EQ(r->GetRankP(3, nullptr), "2.");
  EXPECT_EQ(r->GetRankP(8, nullptr), "");
  EXPECT_EQ(r->GetRankTH(8, nullptr), "");
  EXPECT_EQ(r->GetPIDArray(1, 2, nullptr), P({2, 3, 4, 6, 5}));
  EXPECT_TRUE(r->IsCalculated());
  EXPECT_TRUE(r->IsRealTime());
  EXPECT_EQ(r->EntityID() >= 0, true);
}

TEST(RankingTest, OrdinalTexts) {
  Fixture f(130);
  auto t = f.Column("T");
  for (gen::PartID p = 1; p <= 130; ++p) t->Set(p, RInt(p));
  auto r = f.New(Def(1, {}, {"T"}, {false}));
  gen::PartIDList pids = P({1, 2, 3, 11, 12, 13, 21, 22, 101});
  EXPECT_EQ(Texts(r->GetRanksTH(pids, nullptr)),
            (std::vector<std::string>{"1st", "2nd", "3rd", "11th", "12th", "13th", "21st", "22nd",
                                      "101st"}));
  EXPECT_EQ(Texts(r->GetRanksP(P({3, 0}), nullptr)), (std::vector<std::string>{"3.", ""}));
}

TEST(RankingTest, UpdateMovesAndReportsOnlyChanges) {
  Event e;
  auto r = e.New(Def(1, {"Contest"}, {"T"}, {false}, "[OK]"));
  auto reader = e.ev.Reader(r->EntityID(), "reader");
  EXPECT_EQ(r->GetRank(1, nullptr), 4);
  // 1 improves past 3 and 4 (tied at 20).
  e.t->Set(1, RInt(15));
  r->Update(P({1}));
  EXPECT_EQ(Ints(r->GetRanks(P({2, 1, 3, 4}), nullptr)), (std::vector<int64_t>{1, 2, 3, 3}));
  EXPECT_EQ(e.ev.Pending(*reader), "[0]");
  // A new value that leaves the place unchanged reports nothing.
  e.t->Set(1, RInt(16));
  r->Update(P({1}));
  EXPECT_EQ(e.ev.Pending(*reader), "-");
  EXPECT_EQ(r->GetRank(1, nullptr), 2);
  // Empty list: nothing.
  r->Update(P({}));
  EXPECT_EQ(e.ev.Pending(*reader), "-");
  EXPECT_TRUE(r->IsCalculated());
  // 0: everyone, the ranking resets and says so.
  r->Update(P({0}));
  EXPECT_FALSE(r->IsCalculated());
  EXPECT_EQ(e.ev.Pending(*reader), "[0]");
  // Not calculated: any list does nothing.
  r->Update(P({1}));
  EXPECT_FALSE(r->IsCalculated());
  EXPECT_EQ(e.ev.Pending(*reader), "-");
}

TEST(RankingTest, IdleRankingIsResetInsteadOfUpdated) {
  struct Case {
    int idle;
    bool updated;
  };
  for (const Case& c : {Case{299, true}, Case{301, false}}) {
    Event e;
    auto r = e.New(Def(1, {"Contest"}, {"T"}, {false}, "[OK]"));
    EXPECT_EQ(r->GetRank(1, nullptr), 4);
    RankingProbe::Age(*r, std::chrono::seconds(c.idle));
    e.t->Set(1, RInt(1));
    r->Update(P({1}));
    EXPECT_EQ(r->IsCalculated(), c.updated) << c.idle;
    EXPECT_EQ(r->GetRank(1, nullptr), 1);
  }
}

TEST(RankingTest, RankingReadingOtherRecordsIsNeverMaintained) {
  Event e;
  e.t->SetInterRecord(true);
  auto r = e.New(Def(1, {"Contest"}, {"T"}, {false}));
  EXPECT_FALSE(r->IsRealTime());
  EXPECT_EQ(r->GetRank(1, nullptr), 5);
  r->Update(P({1}));
  EXPECT_FALSE(r->IsCalculated());
}

TEST(RankingTest, FilterAndGroupChanges) {
  Event e;
  auto r = e.New(Def(1, {"Contest"}, {"T"}, {false}, "[OK]"));
  EXPECT_EQ(r->GetRank(8, nullptr), -1);
  // 8 starts passing, 2 stops.
  e.ok->Set(8, RBool(true));
  e.ok->Set(2, RBool(false));
  r->Update(P({8, 2}));
  EXPECT_EQ(Ints(r->GetRanks(P({8, 2, 3, 1}), nullptr)), (std::vector<int64_t>{1, -1, 2, 4}));
  // 5 moves to a new contest: a new group; contest 2 keeps its others.
  e.contest->Set(5, RInt(3));
  r->Update(P({5}));
  EXPECT_EQ(Ints(r->GetRanks(P({5, 6, 7}), nullptr)), (std::vector<int64_t>{1, 1, 2}));
  EXPECT_EQ(RankingProbe::GroupCount(*r), 3);
  // Contest 3 emptied by an update stays as a group.
  e.contest->Set(5, RInt(2));
  r->Update(P({5}));
  EXPECT_EQ(RankingProbe::GroupCount(*r), 3);
  EXPECT_EQ(Ints(r->GetMaxRanks(P({5}), nullptr)), (std::vector<int64_t>{3}));
}

TEST(RankingTest, TimeSetGroupFieldLeavesOutEmptyAndFalse) {
  Event e;
  auto ts = e.Column("TimeSet1");
  ts->Set(1, RBool(true));
  ts->Set(2, RBool(false));
  ts->Set(3, RInt(1));  // 4 stays empty
  auto r = e.New(Def(1, {"timeset1"}, {"T"}, {false}));
  EXPECT_EQ(Ints(r->GetRanks(P({1, 2, 3, 4}), nullptr)), (std::vector<int64_t>{2, -1, 1, -1}));
}

TEST(RankingTest, ContestSortUsesEachContestsSortFields) {
  Event e;
  e.Contest(1, "T", false);
  e.Contest(2, "T", true);
  e.contest->Set(8, RInt(9));  // a contest that does not exist
  model::Ranking d = Def(1, {"Contest"}, {}, {});
  d.ContestSort = true;
  auto r = e.New(d);
  EXPECT_EQ(Ints(r->GetRanks(P({1, 2, 3, 4, 5, 6, 7, 8}), nullptr)),
            (std::vector<int64_t>{4, 1, 2, 2, 2, 3, 1, -1}));
  // An update puts the unknown contest's participant into a group of its own.
  r->Update(P({8}));
  EXPECT_EQ(r->GetRank(8, nullptr), 1);
  // Any change to contests resets the ranking.
  EXPECT_EQ(r->OnContestChanged(1), nullptr);
  EXPECT_FALSE(r->IsCalculated());
  EXPECT_EQ(r->GetRank(7, nullptr), 1);
}

TEST(RankingTest, WithoutSortFieldsOrderIsByNumberAndTiesShareOne) {
  Event e;
  struct Case {
    bool ties;
    std::vector<int64_t> want;
  };
  for (const Case& c : {Case{true, {1, 1, 1}}, Case{false, {1, 2, 3}}}) {
    auto r = e.New(Def(1, {}, {}, {}, "[Contest]=2", c.ties));
    EXPECT_EQ(Ints(r->GetRanks(P({5, 6, 7}), nullptr)), c.want);
  }
}

TEST(RankingTest, DeletingParticipants) {
  Event e;
  auto r = e.New(Def(1, {"Contest"}, {"T"}, {false}, "[OK]"));
  auto reader = e.ev.Reader(r->EntityID(), "reader");
  EXPECT_EQ(r->GetRank(1, nullptr), 4);
  // 8 is not ranked; 2 and 3 are removed.
  EXPECT_EQ(r->OnParticipantDeleted(P({8, 2, 3})), nullptr);
  EXPECT_EQ(Ints(r->GetRanks(P({2, 3, 4, 1}), nullptr)), (std::vector<int64_t>{-1, -1, 1, 2}));
  EXPECT_EQ(e.ev.Pending(*reader), "[0]");
  // The last participants of contest 1 go: the group goes, contest 2's
  // entries now sit in group 0 and still answer.
  EXPECT_EQ(r->OnParticipantDeleted(P({1, 4})), nullptr);
  EXPECT_EQ(RankingProbe::GroupCount(*r), 1);
  EXPECT_EQ(Ints(r->GetRanks(P({6, 5, 7}), nullptr)), (std::vector<int64_t>{1, 2, 3}));
  // 6 improves: the index of the moved group is right.
  e.t->Set(7, RInt(1));
  r->Update(P({7}));
  EXPECT_EQ(Ints(r->GetRanks(P({7, 6, 5}), nullptr)), (std::vector<int64_t>{1, 2, 3}));
}

TEST(RankingTest, NeighboursAcrossPagesAndFieldValues) {
  Fixture f(400);
  auto t = f.Column("T");
  auto g = f.Column("G");
  auto name = f.Column("Name");
  for (gen::PartID p = 1; p <= 400; ++p) {
    t->Set(p, RInt(p));
    g->Set(p, RInt(p <= 300 ? 1 : 2));
    name->Set(p, variant::RString("n" + std::to_string(p)));
  }
  t->Set(400, variant::Variant());
  auto r = f.New(Def(1, {"G"}, {"T"}, {false}, "[T]"));
  // 181 is the first entry of the second page of group 1.
  EXPECT_EQ(r->GetPrevPosPID(P({1, 181, 2, 350, 400}), nullptr), P({0, 180, 1, 349, 0}));
  EXPECT_EQ(r->GetNextPosPID(P({180, 300, 301, 399}), nullptr), P({181, 0, 302, 0}));
  EXPECT_EQ(r->GetTopPosPID(P({1, 250, 350, 400}), nullptr), P({1, 1, 301, 0}));
  EXPECT_EQ(r->GetLastPosPID(P({1, 350, 400}), nullptr), P({300, 399, 0}));
  // The field is evaluated once, for the ranked rows only.
  const int64_t before = name->Asked();
  variant::RList v = r->GetTopPosFieldValueMulti(P({5, 400, 350}), *name, nullptr);
  EXPECT_EQ(name->Asked() - before, 2);
  EXPECT_EQ(v.Item(0).toString(), "n1");
  EXPECT_TRUE(v.Item(1).IsEmpty());
  EXPECT_EQ(v.Item(2).toString(), "n301");
  EXPECT_TRUE(r->GetTopPosFieldValue(400, *name, nullptr).IsEmpty());
  EXPECT_EQ(name->Asked() - before, 2);
  EXPECT_EQ(r->GetPrevPosFieldValue(181, *name, nullptr).toString(), "n180");
  EXPECT_EQ(r->GetNextPosFieldValueMulti(P({300}), *name, nullptr).Item(0).toString(), "");
  EXPECT_EQ(r->GetLastPosFieldValue(2, *name, nullptr).toString(), "n300");
  // Two groups: ranks 1..3 of each.
  EXPECT_EQ(r->GetPIDArray(1, 3, nullptr), P({1, 2, 3, 301, 302, 303}));
}

TEST(RankingTest, UpdateModelRecalculatesWithTheNewDefinition) {
  Event e;
  auto r = e.New(Def(1, {"Contest"}, {"T"}, {false}, "[OK]"));
  EXPECT_EQ(r->GetRank(2, nullptr), 1);
  r->UpdateModel(std::make_shared<const model::Ranking>(Def(1, {"Contest"}, {"T"}, {true})), false);
  EXPECT_FALSE(r->IsCalculated());
  EXPECT_EQ(r->GetRank(2, nullptr), 4);  // descending now, 8 included
  EXPECT_TRUE(r->Equals({"Contest"}, {"T"}, {true}, "", true));
  EXPECT_FALSE(r->Equals({"contest"}, {"T"}, {true}, "", true));
}

// Many random changes applied one by one give the same ranks as a fresh
// calculation of the changed data, across page splits and removals.
TEST(RankingTest, IncrementalUpdatesMatchAFullCalculation) {
  constexpr int kN = 1500;
  Fixture f(kN);
  auto t = f.Column("T");
  auto g = f.Column("G");
  auto ok = f.Column("OK");
  std::mt19937 rng(11);
  for (gen::PartID p = 1; p <= kN; ++p) {
    t->Set(p, RInt(rng() % 500));
    g->Set(p, RInt(rng() % 3));
    ok->Set(p, RBool(rng() % 10 != 0));
  }
  auto live = f.New(Def(1, {"G"}, {"T"}, {false}, "[OK]"));
  gen::PartIDList all;
  for (gen::PartID p = 1; p <= kN; ++p) all.push_back(p);
  ASSERT_EQ(Ints(live->GetRanks(all, nullptr)).size(), static_cast<size_t>(kN));
  for (int round = 0; round < 8; ++round) {
    for (int i = 0; i < 400; ++i) {
      const auto p = static_cast<gen::PartID>(1 + rng() % kN);
      switch (rng() % 4) {
        case 0:
          g->Set(p, RInt(rng() % 4));
          break;
        case 1:
          ok->Set(p, RBool(rng() % 3 != 0));
          break;
        default:
          t->Set(p, RInt(rng() % 500));
          break;
      }
      live->Update(P({p}));
      ASSERT_TRUE(live->IsCalculated());
    }
    auto fresh = f.New(Def(2, {"G"}, {"T"}, {false}, "[OK]"));
    ASSERT_EQ(Ints(live->GetRanks(all, nullptr)), Ints(fresh->GetRanks(all, nullptr)))
        << "round " << round;
    ASSERT_EQ(Ints(live->GetMaxRanks(all, nullptr)), Ints(fresh->GetMaxRanks(all, nullptr)));
    fresh->Destroy();
  }
}

TEST(RankingTest, RescoreAndDestroyTellTheReaders) {
  Event e;
  auto r = e.New(Def(12, {}, {"T"}, {false}));
  auto reader = e.ev.Reader(r->EntityID(), "reader");
  EXPECT_EQ(r->GetRank(2, nullptr), 2);
  r->Rescore();
  EXPECT_FALSE(r->IsCalculated());
  EXPECT_EQ(e.ev.Pending(*reader), "[0]");
  EXPECT_EQ(r->GetRank(2, nullptr), 2);
  r->Destroy();
  EXPECT_EQ(e.ev.Pending(*reader), "[0]");
  // Unregistered: the listeners no longer reach it.
  EXPECT_EQ(e.ev.deps.Listeners().ParticipantAdded(3), nullptr);
  EXPECT_EQ(e.ev.Pending(*reader), "-");
}

// A changed input travels through the dependency solver: the ranking reads
// the column's entity, the solver hands it the participant, and the readers
// of the ranking hear of the change.
TEST(RankingTest, SolverDeliversChangesOfItsInputs) {
  Fixture f(5);
  auto source = dependencies::testing::Node::New(f.ev.deps, &f.ev.log, "source");
  auto t = std::make_shared<testing::MutableColumn>("T", source->ID());
  f.chain.columns->Add("T", t);
  for (gen::PartID p = 1; p <= 5; ++p) t->Set(p, RInt(10 * p));
  auto r = f.New(Def(1, {}, {"T"}, {false}));
  auto reader = f.ev.Reader(r->EntityID(), "reader");
  ASSERT_TRUE(r->GetDependency()->HasEntityID(source->ID()));
  f.ev.deps.Solve();  // the analysis left everything pending
  f.ev.log.Take();
  EXPECT_EQ(r->GetRank(5, nullptr), 5);
  t->Set(5, RInt(1));
  f.ev.deps.EntityDataChanged(source->ID(), 5);
  f.ev.deps.Solve();
  EXPECT_TRUE(r->IsCalculated());  // maintained, not recalculated
  EXPECT_EQ(r->GetRank(5, nullptr), 1);
  EXPECT_EQ(r->GetRank(1, nullptr), 2);
  const std::vector<std::string> log = f.ev.log.Take();
  EXPECT_NE(std::find(log.begin(), log.end(), "reader[0]"), log.end());
}

// Readers on several threads while one thread moves participants: every
// read sees a whole state (each rank between 1 and the group size).
TEST(RankingTest, ReadsDuringUpdatesSeeWholeStates) {
  constexpr int kN = 600;
  Fixture f(kN);
  auto t = f.Column("T");
  for (gen::PartID p = 1; p <= kN; ++p) t->Set(p, RInt(p));
  auto r = f.New(Def(1, {}, {"T"}, {false}));
  gen::PartIDList all;
  for (gen::PartID p = 1; p <= kN; ++p) all.push_back(p);
  ASSERT_EQ(r->GetRank(kN, nullptr), kN);
  std::atomic<bool> done{false};
  std::atomic<int> bad{0};
  std::vector<std::thread> readers;
  for (int i = 0; i < 3; ++i) {
    readers.emplace_back([&] {
      while (!done.load()) {
        variant::IntList ranks = r->GetRanks(all, nullptr);
        std::vector<int64_t> seen = Ints(ranks);
        std::sort(seen.begin(), seen.end());
        for (size_t k = 0; k < seen.size(); ++k) {
          if (seen[k] != static_cast<int64_t>(k) + 1) ++bad;
        }
      }
    });
  }
  std::mt19937 rng(3);
  for (int i = 0; i < 1500; ++i) {
    const auto p = static_cast<gen::PartID>(1 + rng() % kN);
    t->Set(p, RInt(static_cast<int64_t>(rng() % 100000) * 1000 + p));  // distinct values
    r->Update(P({p}));
  }
  done = true;
  for (auto& th : readers) th.join();
  EXPECT_EQ(bad.load(), 0);
  EXPECT_TRUE(r->IsCalculated());
}

}  // namespace
}  // namespace omnix::rankings::calculator
