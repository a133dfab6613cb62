// The aggregates over several named results through the parser and the
// function registry, over the results entity of a real event file.
#include "omnixserver/pkg/events/engine/fields/functions/list_aggregates.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/variant/list_testing.h"
#include "omnixserver/pkg/events/engine/fields/functions/result_event_testing.h"

namespace omnix::functions {
namespace {

using testing::ResultEvent;
using testing::RowCase;

// Results 1 to 9 ("R1" ... "R9", formatted "m:ss"; 8 rounds up to the
// second, 9 down). The participants, by row:
enum Row : size_t {
  kA,  // 3: 50 s, 5: 40 s, 7: 60 s
  kB,  // no time
  kC,  // 3 and 5: 45 s each
  kD,  // T0: 5 s, 2: 10 s
  kE,  // 8: 10.04 s (rounded 11), 9: 10.05 s (rounded 10)
  kM,  // 1: 10.0001 s, 2: 10.0002 s
  kRows,
};

class ListAggregatesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    for (int64_t id = 1; id <= 9; ++id) {
      e.Define(id, "R" + std::to_string(id), id == 8 ? 1 : id == 9 ? 21 : 0, "", "m:ss");
    }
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
    set(kM, 1, "10.0001");
    set(kM, 2, "10.0002");
    // A names result 3 in "Which", C result 5; "Blank" is empty everywhere.
    variant::IntList which(static_cast<size_t>(pids.back()) + 1);
    which[static_cast<size_t>(pids[kA])] = 3;
    which[static_cast<size_t>(pids[kC])] = 5;
    e.columns->Set("Which", which);
    e.columns->Set("Blank", variant::VariantList(which.size()));
  }

  void Check(const RowCase& c) {
    testing::CheckRow(e, pids, c);
  }

  ResultEvent e;
  gen::PartIDList pids;
};

TEST_F(ListAggregatesTest, Values) {
  const RowCase cases[] = {
      // In written order, the first parameter with a time.
      {"TTFirst(1;3;5)", kA, "dec:50"},
      {"TTFirstID(1;3;5)", kA, "int:3"},
      {"TTFirstIndex(1;3;5)", kA, "int:2"},
      {"TTFirstName(1;3;5)", kA, "text:R3"},
      {"TTFirstText(1;3;5)", kA, "text:0:50"},
      {"TTRFirst(8;9)", kE, "dec:11"},
      // From the last backwards; the position still counts from the first.
      {"TTLast(1;3;5;2)", kA, "dec:40"},
      {"TTLastID(1;3;5;2)", kA, "int:5"},
      {"TTLastIndex(1;3;5;2)", kA, "int:3"},
      {"TTLastName(1;3;5;2)", kA, "text:R5"},
      {"TTLastText(1;3;5;2)", kA, "text:0:40"},
      {"TTLastIndex(3;5;7)", kA, "int:3"},
      {"TTRLast(8;9)", kE, "dec:10"},
      // Only the third parameter gives a time.
      {"TTFirstIndex(1;2;3)", kA, "int:3"},
      {"TTLastIndex(1;2;3)", kA, "int:3"},
      {"TTCount(1;2;3)", kA, "int:1"},
      // The largest and smallest time; ties keep the earlier parameter.
      {"TTMax(3;5;7)", kA, "dec:60"},
      {"TTMaxID(3;5;7)", kA, "int:7"},
      {"TTMaxIndex(5;3;7)", kA, "int:3"},
      {"TTMaxName(3;5;7)", kA, "text:R7"},
      {"TTMaxText(3;5;7)", kA, "text:1:00"},
      {"TTMin(3;5;7)", kA, "dec:40"},
      {"TTMinID(3;5;7)", kA, "int:5"},
      {"TTMinIndex(7;5;3)", kA, "int:2"},
      {"TTMinName(3;5;7)", kA, "text:R5"},
      {"TTMinText(3;5;7)", kA, "text:0:40"},
      {"TTMaxIndex(3;5)", kC, "int:1"},
      {"TTMinIndex(3;5)", kC, "int:1"},
      {"TTMaxIndex(5;3)", kC, "int:1"},
      // Rounded twins choose by the exact time.
      {"TTRMax(8;9)", kE, "dec:10"},
      {"TTRMin(8;9)", kE, "dec:11"},
      {"TTRSum(8;9)", kE, "dec:21"},
      {"TTRAvg(8;9)", kE, "dec:10.5"},
      // Totals; a result named twice counts twice.
      {"TTSum(3;5;7)", kA, "dec:150"},
      {"TTSum(3;3)", kA, "dec:100"},
      {"TTCount(3;3;1)", kA, "int:2"},
      {"TTAvg(3;5;7)", kA, "dec:50"},
      {"TTAvg(1;2)", kM, "dec:10.0001"},
      // No time in any named result.
      {"TTFirst(3;5)", kB, "empty"},
      {"TTFirstID(3;5)", kB, "empty"},
      {"TTLastIndex(3;5)", kB, "empty"},
      {"TTMax(3;5)", kB, "empty"},
      {"TTMinID(3;5)", kB, "empty"},
      {"TTAvg(3;5)", kB, "empty"},
      {"TTFirstName(3;5)", kB, "text:"},
      {"TTMaxName(3;5)", kB, "text:"},
      {"TTLastText(3;5)", kB, "text:"},
      {"TTSum(3;5)", kB, "dec:0"},
      {"TTRSum(3;5)", kB, "dec:0"},
      {"TTCount(3;5)", kB, "int:0"},
      {"TText(3)", kB, "text:"},
      // An empty or non-numeric parameter names T0, which has no name.
      {"TTFirst([Blank])", kD, "dec:5"},
      {"TTFirst(\"abc\";2)", kD, "dec:5"},
      {"TTFirstID([Blank];2)", kD, "int:0"},
      {"TTFirstName([Blank];2)", kD, "text:"},
      {"TTLastName([Blank];2)", kD, "text:R2"},
      // A parameter read per participant.
      {"TTFirst([Which])", kA, "dec:50"},
      {"TTFirst([Which])", kC, "dec:45"},
      {"TTFirstID([Which];7)", kC, "int:5"},
      // TText reads its first parameter only.
      {"TText(5;3)", kA, "text:0:40"},
      {"TText(1;3)", kA, "text:"},
      // Without parameters.
      {"TTFirst()", kA, "empty"},
      {"TTSum()", kA, "empty"},
      {"TTCount()", kA, "empty"},
      {"TTMaxName()", kA, "empty"},
      {"TTFirstName()", kA, "text:"},
      {"TTLastName()", kA, "text:"},
      {"TTMinText()", kA, "text:"},
      {"TText()", kA, "text:"},
  };
  for (const RowCase& c : cases) Check(c);
}

TEST_F(ListAggregatesTest, ListKinds) {
  const gen::PartIDList one{pids[kA]};
  struct Case {
    const char* formula;
    variant::ListKind kind;
  };
  for (const Case& c : {
           Case{"TTSum(3;5)", variant::ListKind::kDecimal},
           Case{"TTRSum(3;5)", variant::ListKind::kDecimal},
           Case{"TTCount(3;5)", variant::ListKind::kInt},
           Case{"TTAvg(3;5)", variant::ListKind::kVariant},
           Case{"TTFirst(3;5)", variant::ListKind::kVariant},
           Case{"TTMaxIndex(3;5)", variant::ListKind::kVariant},
           Case{"TTMaxName(3;5)", variant::ListKind::kString},
           Case{"TTFirstText(3;5)", variant::ListKind::kString},
           Case{"TText(3)", variant::ListKind::kString},
           Case{"TTMaxName()", variant::ListKind::kVariant},
           Case{"TTMinName()", variant::ListKind::kVariant},
           Case{"TTFirstName()", variant::ListKind::kString},
           Case{"TTSum()", variant::ListKind::kVariant},
       }) {
    EXPECT_EQ(e.Eval(c.formula, one).Kind(), c.kind) << c.formula;
  }
  EXPECT_EQ(e.Eval("TTSum(3;5)", {}).Len(), 0);
  EXPECT_EQ(e.Eval("TTFirstName(3;5)", {}).Len(), 0);
}

TEST_F(ListAggregatesTest, OneCallServesEveryParticipant) {
  EXPECT_EQ(variant::testing::Describe(e.Eval("TTFirstIndex(3;5)", {pids[kA], pids[kB], pids[kC]})),
            "VariantList[int:1 empty int:1]");
  EXPECT_EQ(variant::testing::Describe(e.Eval("TTLast([Which];7)", {pids[kA], pids[kC], pids[kB]})),
            "VariantList[dec:60 dec:45 dec:0]");  // B's 0 names T0, 0 s here
}

TEST_F(ListAggregatesTest, DependenciesNameTheResultsTheParametersCanName) {
  const int64_t r1 = e.CalculatorEntity(1), r3 = e.CalculatorEntity(3), r5 = e.CalculatorEntity(5),
                t0 = e.CalculatorEntity(0);
  struct Case {
    const char* formula;
    std::vector<int64_t> want;
    bool all;  // every result registered
  };
  for (const Case& c : {
           Case{"TTSum(3;1)", {r3, r1}, false},
           Case{"TTMaxName(3;5;3)", {r3, r5}, false},
           Case{"TTFirst(0;99)", {t0}, false},  // 99 names no result
           Case{"TText(5;[Which])", {r5}, false},
           Case{"TText()", {}, false},
           Case{"TTFirst()", {}, false},
       }) {
    const dependency::Dependency d = e.Dependencies(c.formula);
    EXPECT_EQ(d.GetEntityIDs(), c.want) << c.formula;
    EXPECT_EQ(d.AlreadyHasAllResults, c.all) << c.formula;
  }
  // A parameter that can name any result registers every result.
  const dependency::Dependency d = e.Dependencies("TTSum(3;[Which];5)");
  EXPECT_TRUE(d.AlreadyHasAllResults);
  for (int64_t id = 1; id <= 9; ++id) EXPECT_TRUE(d.HasEntityID(e.CalculatorEntity(id))) << id;
}

TEST(ListAggregatesDependentsTest, AFormulaResultFollowsTheNamedResults) {
  ResultEvent e;
  for (int64_t id = 1; id <= 3; ++id) e.Define(id, "R" + std::to_string(id));
  e.Define(10, "Best", 0, "TTMin(1;2;3)");
  e.Define(11, "Total", 0, "TTSum(1;3)");
  const gen::PartIDList pids = e.AddParticipants(2);
  e.SetTime(pids[0], 1, "30");
  e.SetTime(pids[0], 2, "20");
  e.ev.deps.Solve();
  auto times = [&](int64_t result) {
    std::string s;
    for (gen::PartID p : pids) {
      auto t = e.results->GetTime(p, result, false, nullptr);
      s += (s.empty() ? "" : ",") + (t ? t->DecimalTime.ToString() : std::string("-"));
    }
    return s;
  };
  EXPECT_EQ(times(10), "20,-");
  EXPECT_EQ(times(11), "30,0");
  e.SetTime(pids[0], 3, "10");
  e.SetTime(pids[1], 1, "8");
  e.ev.deps.Solve();
  EXPECT_EQ(times(10), "10,8");
  EXPECT_EQ(times(11), "40,8");
}

}  // namespace
}  // namespace omnix::functions
