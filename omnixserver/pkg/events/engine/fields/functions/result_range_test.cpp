// The result-range functions and selectors through the parser and the
// function registry, over the results entity of a real event file.
#include "omnixserver/pkg/events/engine/fields/functions/result_range.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "model/variant/list_testing.h"
#include "omnixserver/pkg/events/engine/fields/functions/functions_testing.h"
#include "omnixserver/pkg/events/engine/fields/functions/result_event_testing.h"

namespace omnix::functions {
namespace {

using testing::ResultEvent;
using testing::RowCase;

// Results 1 to 10 ("R1" ... "R10"; 8 rounds up to the second, 9 down) and
// 1000 ("Far"). The participants, by row:
enum Row : size_t {
  kA,  // 3: 50 s, 5: 40 s, 7: 60 s
  kB,  // no time
  kC,  // 3 and 5: 45 s each
  kD,  // T0: 5 s, 2: 10 s
  kE,  // 8: 10.04 s (rounded 11), 9: 10.05 s (rounded 10)
  kF,  // 1: 1 s, 2: 1 s, 4: 1.0001 s
  kG,  // 1: -0.0001 s, 2: 0 s
  kH,  // 1: 3599.9999 s, 2: 3600 s
  kI,  // 1: 3600 s
  kJ,  // 1: 600 s, 2: 1200 s, 3: 1200.0001 s, 4: 599.9999 s
  kK,  // 8 and 9: 20.5 s (rounded 21 and 20)
  kL,  // 1000: 77 s
  kRows,
};

class ResultRangeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int64_t id = 1; id <= 10; ++id) {
      e.Define(id, "R" + std::to_string(id), id == 8 ? 1 : id == 9 ? 21 : 0, "", "m:ss");
    }
    e.Define(1000, "Far");
    pids = e.AddParticipants(kRows);
    auto set = [&](Row r, int64_t result, const char* s) { e.SetTime(pids[r], result, s); };
    set(kA, 3, "50");
    set(kA, 5, "40");
    set(kA, 7, "60");
    set(kC, 3, "45");
    set(kC, 5, "45");
    set(kD, 0, "5");
    set(kD, 2, "10");
    set(kE, 8, "10.04");
    set(kE, 9, "10.05");
    set(kF, 1, "1");
    set(kF, 2, "1");
    set(kF, 4, "1.0001");
    set(kG, 1, "-0.0001");
    set(kG, 2, "0");
    set(kH, 1, "3599.9999");
    set(kH, 2, "3600");
    set(kI, 1, "3600");
    set(kJ, 1, "600");
    set(kJ, 2, "1200");
    set(kJ, 3, "1200.0001");
    set(kJ, 4, "599.9999");
    set(kK, 8, "20.5");
    set(kK, 9, "20.5");
    set(kL, 1000, "77");
    // Per-row bounds: A reads 3 to 5, C 5 to 5, everybody else 1 to 10.
    variant::IntList from(static_cast<size_t>(pids.back()) + 1);
    variant::IntList to(from.size());
    for (gen::PartID p : pids) {
      from[static_cast<size_t>(p)] = 1;
      to[static_cast<size_t>(p)] = 10;
    }
    from[static_cast<size_t>(pids[kA])] = 3;
    to[static_cast<size_t>(pids[kA])] = 5;
    from[static_cast<size_t>(pids[kC])] = 5;
    to[static_cast<size_t>(pids[kC])] = 5;
    e.columns->Set("From", from);
    e.columns->Set("To", to);
  }

  // The formula over every participant at once; the row's value, which the
  // participant alone must get too.
  void Check(const RowCase& c) {
    testing::CheckRow(e, pids, c);
  }

  ResultEvent e;
  gen::PartIDList pids;
};

TEST_F(ResultRangeTest, NumericAggregates) {
  const RowCase cases[] = {
      // Plain forms.
      {"TSum(1;10)", kA, "dec:150"},
      {"TAvg(1;10)", kA, "dec:50"},
      {"TCount(1;10)", kA, "int:3"},
      {"TMin(1;10)", kA, "dec:40"},
      {"TMax(1;10)", kA, "dec:60"},
      {"TFirst(1;10)", kA, "dec:50"},
      {"TLast(1;10)", kA, "dec:60"},
      {"tsum(1;10)", kA, "dec:150"},
      // Without times: the sum is 0 while the range holds a result.
      {"TSum(1;3)", kB, "dec:0"},
      {"TSum(11;20)", kB, "empty"},
      {"TRSum(1;3)", kB, "dec:0"},
      {"TAvg(1;3)", kB, "empty"},
      {"TMin(1;3)", kB, "empty"},
      {"TMax(1;3)", kB, "empty"},
      {"TFirst(1;3)", kB, "empty"},
      {"TLast(1;3)", kB, "empty"},
      {"TCount(1;3)", kB, "int:0"},
      {"TCount(11;20)", kB, "int:0"},
      // A third parameter is ignored.
      {"TSum(1;10;5)", kA, "dec:150"},
      {"TFirst(1;10;5)", kA, "dec:50"},
      // The n-th time.
      {"TFirst(1;10;0;0;0;2)", kA, "dec:40"},
      {"TLast(1;10;0;0;0;2)", kA, "dec:40"},
      {"TFirst(1;10;0;0;0;3)", kA, "dec:60"},
      {"TFirst(1;10;0;0;0;4)", kA, "empty"},
      {"TFirst(1;10;0;0;0;0)", kA, "dec:50"},
      {"TLast(1;10;0;0;0;-2)", kA, "dec:60"},
      {"TFirst(3;3;0;0;0;2)", kA, "empty"},
      // Best n: 40 (5), 50 (3), 60 (7) ascending.
      {"TSum(1;10;1;2)", kA, "dec:90"},
      {"TSum(1;10;1;2;1)", kA, "dec:110"},
      {"TSum(1;10;1;5)", kA, "dec:150"},
      {"TSum(1;10;0;2)", kA, "dec:90"},
      {"TSum(1;10;3;2)", kA, "dec:0"},
      {"TSum(11;20;1;2)", kA, "empty"},
      {"TCount(1;10;3;2)", kA, "int:0"},
      {"TCount(1;10;2;9)", kA, "int:2"},
      {"TMin(1;10;3;2)", kA, "empty"},
      {"TAvg(1;10;1;2)", kA, "dec:45"},
      {"TMin(1;10;2;3)", kA, "dec:50"},
      {"TMax(1;10;1;2)", kA, "dec:50"},
      {"TMin(1;10;1;2;1)", kA, "dec:50"},
      {"TFirst(1;10;1;2)", kA, "dec:50"},
      {"TLast(1;10;1;2)", kA, "dec:40"},
      {"TFirst(1;10;1;2;1)", kA, "dec:50"},
      {"TLast(1;10;1;2;1)", kA, "dec:60"},
      // Bounds, inclusive.
      {"TCountIf(1;5;600;1200)", kJ, "int:2"},
      {"TCountIf(1;3;0)", kJ, "empty"},
      {"TCountIf(1;3)", kB, "empty"},
      {"TCountIf(1;10;0;100)", kB, "int:0"},
      {"TMinIf(1;10;45;60)", kA, "dec:50"},
      {"TMaxIf(1;10;40;55)", kA, "dec:50"},
      {"TMaxIf(1;10;61;100)", kA, "empty"},
      {"TMinIf(1;10;40)", kA, "empty"},
      {"DMaxMin(1;5;3600)", kH, "dec:3599.9999"},
      {"DMaxMin(1;5;3600)", kI, "empty"},
      {"DMaxMin(1;5)", kH, "empty"},
      // Averages truncate toward zero.
      {"TAvg(1;4)", kF, "dec:1"},
      {"TAvg(1;2)", kG, "dec:0"},
      // T0 takes part from 0 down, the special results never.
      {"TCount(0;2)", kD, "int:2"},
      {"TSum(0;0)", kD, "dec:5"},
      {"TSum(0;0)", kB, "dec:0"},
      {"TSum(-5;0)", kD, "dec:5"},
      {"TSum(-5;-1)", kD, "empty"},
      {"TCount(-3;-1)", kD, "int:0"},
      {"TFirst(0;10)", kD, "dec:5"},
      // A reversed range selects nothing.
      {"TSum(5;1)", kA, "empty"},
      {"TCount(5;1)", kA, "int:0"},
      {"TFirst(5;1)", kA, "empty"},
      // Rounded twins compare exact times.
      {"TMin(8;9)", kE, "dec:10.04"},
      {"TRMin(8;9)", kE, "dec:11"},
      {"TRMax(8;9)", kE, "dec:10"},
      {"TRSum(8;9)", kE, "dec:21"},
      {"TRAvg(8;9)", kE, "dec:10.5"},
      {"TRFirst(8;9)", kE, "dec:11"},
      {"TRLast(8;9)", kE, "dec:10"},
      {"TRMin(8;9;1;1;1)", kE, "dec:10"},
      {"TRMin(8;9)", kK, "dec:21"},
      {"TRMax(8;9)", kK, "dec:21"},
      // Huge ranges read the results that exist.
      {"TSum(1;2000000000)", kL, "dec:77"},
      {"TSum(-2000000000;2000000000)", kL, "dec:77"},
      {"TCount(1;999999)", kL, "int:1"},
      {"TLast(1;9223372036854775807)", kL, "dec:77"},
      {"TSum(1;2000000000)", kA, "dec:150"},
      // Bounds per participant.
      {"TSum([From];[To])", kA, "dec:90"},
      {"TSum([From];[To])", kC, "dec:45"},
      {"TFirst([From];[To])", kA, "dec:50"},
      {"TLast([From];[To])", kA, "dec:40"},
      {"TMax([From];[To])", kC, "dec:45"},
      // Too few parameters.
      {"TSum(1)", kA, "empty"},
      {"TCount()", kA, "empty"},
  };
  for (const RowCase& c : cases) Check(c);
}

TEST_F(ResultRangeTest, ListKinds) {
  const gen::PartIDList one{pids[kA]};
  EXPECT_EQ(e.Eval("TCount(1;10)", one).Kind(), variant::ListKind::kInt);
  EXPECT_EQ(e.Eval("TCountIf(1;10;0;100)", one).Kind(), variant::ListKind::kInt);
  EXPECT_EQ(e.Eval("TCountIf(1;10;0)", one).Kind(), variant::ListKind::kVariant);
  EXPECT_EQ(e.Eval("TSum(1;10)", one).Kind(), variant::ListKind::kVariant);
  EXPECT_EQ(e.Eval("TFirstName(1;10)", one).Kind(), variant::ListKind::kString);
  EXPECT_EQ(e.Eval("TFirstName(1)", one).Kind(), variant::ListKind::kString);
  EXPECT_EQ(e.Eval("TFirstText(1)", one).Kind(), variant::ListKind::kString);
  EXPECT_EQ(e.Eval("TMaxName(1)", one).Kind(), variant::ListKind::kVariant);
  EXPECT_EQ(e.Eval("TMaxName(1;10)", one).Kind(), variant::ListKind::kString);
  EXPECT_EQ(e.Eval("TMinIfID(1;10;40)", one).Kind(), variant::ListKind::kVariant);
  // No participants: no values.
  EXPECT_EQ(e.Eval("TSum(1;10)", {}).Len(), 0);
  EXPECT_EQ(e.Eval("TFirstName(1;10)", {}).Len(), 0);
  EXPECT_EQ(e.Eval("TFirst(1;10)", {}).Len(), 0);
}

TEST_F(ResultRangeTest, Selectors) {
  const RowCase cases[] = {
      {"TFirstID(1;10)", kA, "int:3"},
      {"TLastID(1;10)", kA, "int:7"},
      {"TFirstID(1;10;0;0;0;2)", kA, "int:5"},
      {"TFirstID(1;10;0;0;0;4)", kA, "empty"},
      {"TLastID(1;10;0;0;0;2)", kA, "int:5"},
      {"TFirstID(1;10;0;0;0;0)", kA, "int:3"},
      {"TFirstID(1;10;0;0;0;-1)", kA, "int:3"},
      {"TMinID(1;10)", kA, "int:5"},
      {"TMaxID(1;10)", kA, "int:7"},
      // Best n ascending: 5, 3, 7.
      {"TFirstID(1;10;2;3)", kA, "int:3"},
      {"TLastID(1;10;2;3)", kA, "int:7"},
      {"TMinID(1;10;2;3)", kA, "int:3"},
      {"TMaxID(1;10;2;3)", kA, "int:7"},
      // Descending: 7, 3, 5.
      {"TFirstID(1;10;2;3;1)", kA, "int:3"},
      {"TLastID(1;10;2;3;1)", kA, "int:5"},
      {"TMinID(1;10;2;3;1)", kA, "int:5"},
      {"TMaxID(1;10;2;3;1)", kA, "int:3"},
      {"TMinID(1;10;0;1)", kA, "int:5"},
      {"TMinID(1;10;4;6)", kA, "empty"},
      {"TMinID(1;10;3;2)", kA, "empty"},
      // Equal times: the lowest result ID.
      {"TMinID(1;10)", kC, "int:3"},
      {"TMaxID(1;10)", kC, "int:3"},
      // Bounds, inclusive.
      {"TMinIfID(1;10;40;50)", kA, "int:5"},
      {"TMaxIfID(1;10;40;50)", kA, "int:3"},
      {"TMaxIfID(1;10;61;100)", kA, "empty"},
      {"TMinIfID(1;10;40)", kA, "empty"},
      {"TMaxIfID(1;10;40;50;99)", kA, "int:3"},
      // Too few parameters.
      {"TMaxName(1)", kA, "empty"},
      {"TFirstName(1)", kA, "text:"},
      {"TFirstText(1)", kA, "text:"},
      {"TFirstID()", kA, "empty"},
      // Names of the stored definitions; T0 has none.
      {"TFirstName(1;10)", kA, "text:R3"},
      {"TLastName(1;10)", kA, "text:R7"},
      {"TMaxName(1;10)", kA, "text:R7"},
      {"TMinName(1;10;2;3;1)", kA, "text:R5"},
      {"TLastName(1;10;0;0;0;2)", kA, "text:R5"},
      {"TFirstName(1;10;2;3)", kA, "text:R3"},
      {"TFirstID(0;10)", kD, "int:0"},
      {"TFirstName(0;10)", kD, "text:"},
      {"TLastName(0;10)", kD, "text:R2"},
      {"TFirstID(-3;-1)", kD, "empty"},
      // Nothing in range.
      {"TFirstID(1;10)", kB, "empty"},
      {"TMaxID(1;10;1;3)", kB, "empty"},
      {"TFirstName(1;10)", kB, "text:"},
      {"TMinName(1;10)", kB, "text:"},
      {"TMinText(1;10)", kB, "text:"},
      {"TLastText(1;10;0;0;0;2)", kB, "text:"},
      // Bounds per participant.
      {"TLastID([From];[To])", kA, "int:5"},
      {"TMaxID([From];[To])", kA, "int:3"},
      {"TFirstID([From];[To])", kC, "int:5"},
      // Huge ranges.
      {"TFirstID(1;2000000000)", kL, "int:1000"},
      {"TMaxID(1;999999)", kL, "int:1000"},
      {"TLastName(1;2000000000)", kL, "text:Far"},
  };
  for (const RowCase& c : cases) Check(c);
}

TEST_F(ResultRangeTest, TextsAreTheFormattedTimesOfThePick) {
  // Results 1 to 10 format their times as "m:ss".
  const RowCase cases[] = {
      {"TMinText(1;10)", kA, "text:0:40"},           {"TMaxText(1;10)", kA, "text:1:00"},
      {"TFirstText(1;10)", kA, "text:0:50"},         {"TLastText(1;10)", kA, "text:1:00"},
      {"TFirstText(1;10;0;0;0;2)", kA, "text:0:40"}, {"TLastText(1;10;0;0;0;3)", kA, "text:0:50"},
      {"TMinText(1;10;2;3)", kA, "text:0:50"},       {"TMaxText(1;10;1;2;1)", kA, "text:1:00"},
      {"TLastText(1;10;1;2)", kA, "text:0:40"},      {"TFirstText(1;10;1;2;1)", kA, "text:0:50"},
  };
  for (const RowCase& c : cases) Check(c);
  // The same text as the result's own formatted time.
  auto t = e.results->GetTime(pids[kA], 5, true, nullptr);
  ASSERT_TRUE(t);
  EXPECT_EQ(t->TimeText, "0:40");
}

TEST_F(ResultRangeTest, RowsReadOnlyTheirOwnRange) {
  // One call over A (3 to 5) and C (5 to 5): the IDs read span 3 to 5, each
  // row keeps its own.
  const variant::RList l = e.Eval("TFirstID([From];[To])", {pids[kA], pids[kC], pids[kB]});
  EXPECT_EQ(variant::testing::Describe(l), "VariantList[int:3 int:5 empty]");
  const variant::RList s = e.Eval("TSum([From];[To])", {pids[kA], pids[kC], pids[kB]});
  EXPECT_EQ(variant::testing::Describe(s), "VariantList[dec:90 dec:45 dec:0]");
}

TEST_F(ResultRangeTest, DependenciesNameTheResultsOfTheRange) {
  const int64_t r1 = e.CalculatorEntity(1), r2 = e.CalculatorEntity(2), r3 = e.CalculatorEntity(3),
                t0 = e.CalculatorEntity(0), far = e.CalculatorEntity(1000);
  struct Case {
    const char* formula;
    std::vector<int64_t> want;
    bool all;  // every result registered
  };
  for (const Case& c : {
           Case{"TSum(1;3)", {r1, r2, r3}, false},
           Case{"TFirstID(1;3)", {r1, r2, r3}, false},
           Case{"TMaxIfID(1;3)", {r1, r2, r3}, false},  // registers with two parameters
           Case{"TCountIf(2;3;0;100)", {r2, r3}, false},
           Case{"TCount(0;1)", {r1, t0}, false},
           Case{"TSum(999;2000000000)", {far}, false},
           Case{"TSum(5;1)", {}, false},
           Case{"TSum(1)", {}, false},
       }) {
    const dependency::Dependency d = e.Dependencies(c.formula);
    EXPECT_EQ(d.GetEntityIDs(), c.want) << c.formula;
    EXPECT_EQ(d.AlreadyHasAllResults, c.all) << c.formula;
  }
  // Bounds that a formula gives: every result calculator, T0 too.
  const dependency::Dependency d = e.Dependencies("TSum([From];[To]) + TLastID(1;3)");
  EXPECT_TRUE(d.AlreadyHasAllResults);
  for (int64_t id = 1; id <= 10; ++id) {
    EXPECT_TRUE(d.HasEntityID(e.CalculatorEntity(id))) << id;
  }
  EXPECT_TRUE(d.HasEntityID(t0));
  EXPECT_TRUE(d.HasEntityID(far));
}

TEST_F(ResultRangeTest, DMaxMinLeavesItsDependenciesToTheTimeFields) {
  // Fields that stand for the exact times of results 3 and 1000, each with
  // an entity of its own; results that do not exist are not asked for.
  auto field = [&](const std::string& name, int64_t entity) {
    e.columns->Add(name, std::make_shared<testing::EntityField>(
                             std::make_shared<expressions::testing::ColumnField>(
                                 name, variant::VariantList(1)),
                             entity));
  };
  field("DecimalTime3", 7003);
  field("DecimalTime1000", 7100);
  field("DecimalTime11", 7011);  // no result 11
  EXPECT_EQ(e.Dependencies("DMaxMin(3;3;5)").GetEntityIDs(), (std::vector<int64_t>{7003}));
  // Results whose time field no kind knows register their calculators.
  EXPECT_EQ(e.Dependencies("DMaxMin(1;3;5)").GetEntityIDs(),
            (std::vector<int64_t>{e.CalculatorEntity(1), e.CalculatorEntity(2), 7003}));
  EXPECT_EQ(e.Dependencies("DMaxMin(0;0;5)").GetEntityIDs(),
            (std::vector<int64_t>{e.CalculatorEntity(0)}));
  const dependency::Dependency wide = e.Dependencies("DMaxMin(3;2000000000;5)");
  std::vector<int64_t> want{7003};
  for (int64_t id = 4; id <= 10; ++id) want.push_back(e.CalculatorEntity(id));
  want.push_back(7100);
  EXPECT_EQ(wide.GetEntityIDs(), want);
  EXPECT_FALSE(wide.HasEntityID(7011));
  EXPECT_TRUE(e.Dependencies("DMaxMin(1;3)").GetEntityIDs().empty());
  const dependency::Dependency all = e.Dependencies("DMaxMin([From];3;5)");
  EXPECT_TRUE(all.AlreadyHasAllResults);
  EXPECT_TRUE(all.HasEntityID(e.CalculatorEntity(4)));
}

// A result whose formula aggregates other results follows their times
// through the dependency solver.
TEST(ResultRangeDependentsTest, AFormulaResultFollowsTheTimesItAggregates) {
  ResultEvent e;
  for (int64_t id = 1; id <= 3; ++id) e.Define(id, "R" + std::to_string(id));
  e.Define(10, "Sum", 0, "TSum(1;3)");
  e.Define(11, "Fastest", 0, "TMinID(1;3)");
  e.Define(12, "T0 included", 0, "TSum(0;1)");
  e.Define(13, "Below 25", 0, "DMaxMin(1;3;25)");
  const gen::PartIDList pids = e.AddParticipants(2);
  e.SetTime(pids[0], 1, "30");
  e.SetTime(pids[0], 3, "20");
  e.ev.deps.Solve();
  auto times = [&](int64_t result) {
    std::string s;
    for (gen::PartID p : pids) {
      auto t = e.results->GetTime(p, result, false, nullptr);
      s += (s.empty() ? "" : ",") + (t ? t->DecimalTime.ToString() : std::string("-"));
    }
    return s;
  };
  EXPECT_EQ(times(10), "50,0");
  EXPECT_EQ(times(11), "3,-");
  EXPECT_EQ(times(13), "20,-");
  e.SetTime(pids[1], 2, "7");
  e.SetTime(pids[0], 2, "5");
  e.ev.deps.Solve();
  EXPECT_EQ(times(10), "55,7");
  EXPECT_EQ(times(11), "2,2");
  EXPECT_EQ(times(13), "20,7");
  // T0 is a result of its own that ranges from 0 read.
  EXPECT_EQ(times(12), "30,0");
  e.SetTime(pids[1], 0, "4");
  e.ev.deps.Solve();
  EXPECT_EQ(times(12), "30,4");
}

}  // namespace
}  // namespace omnix::functions
