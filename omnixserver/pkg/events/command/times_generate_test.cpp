// Start times in series, random times and interpolated times.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/command/times.h"

namespace omnix::command {
namespace {

using decimal::Decimal;
using testing::TestEvent;

Decimal D(std::string_view s) { return Decimal::FromString(s).value; }

std::optional<Decimal> timeIn(TestEvent& ev, gen::PartID pid, int64_t result) {
  auto t = ev.e->Results->GetTime(pid, result, false, nullptr);
  if (!t) return std::nullopt;
  return t->DecimalTime;
}

std::string infoIn(TestEvent& ev, gen::PartID pid, int64_t result) {
  auto t = ev.e->Results->GetTime(pid, result, false, nullptr);
  return t ? t->InfoText : "<none>";
}

void setTime(TestEvent& ev, gen::PartID pid, int64_t result, std::string_view t) {
  ASSERT_EQ(ev.e->Results->InsertChangeTime(pid, result, D(t), "", true, "t", "t"), nullptr);
}

void addFormulaResult(TestEvent& ev, int64_t id) {
  std::vector<omnix::results::ResultWithOldID> defs(1);
  defs[0].ID = id;
  defs[0].Name = "Formula";
  defs[0].Formula = "[T1]";
  ASSERT_EQ(ev.e->Results->InsertChange(defs), nullptr);
}

TEST(TimesSingleStart, OrderIntervalAndDescendingSuffix) {
  struct Case {
    std::string sort;
    std::vector<int64_t> bibsInOrder;
  };
  const std::vector<Case> cases = {
      {"Bib", {1, 2, 3}},
      {"Bib DESC", {3, 2, 1}},
      {"Bib desc", {3, 2, 1}},
      {"", {2, 3, 1}},  // participant-number order: as they were added
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sort);
    TestEvent ev;
    ev.AddResult(1, "Start", "");
    std::map<int64_t, gen::PartID> byBib;
    for (int64_t bib : {2, 3, 1}) byBib[bib] = ev.AddParticipant(bib, 1);
    Times times(*ev.e, ev.hub->Sync());
    ASSERT_EQ(times.SingleStart(1, 0, D("36000"), D("30"), c.sort, "", false, ev.jb), nullptr);
    for (size_t i = 0; i < c.bibsInOrder.size(); ++i) {
      EXPECT_EQ(timeIn(ev, byBib[c.bibsInOrder[i]], 1),
                D("36000") + Decimal::FromInt(30 * static_cast<int64_t>(i)));
    }
  }
}

TEST(TimesSingleStart, ContestFilterAndRefusals) {
  TestEvent ev;
  ev.AddResult(1, "Start", "");
  addFormulaResult(ev, 5);
  gen::PartID a = ev.AddParticipant(1, 1);
  gen::PartID b = ev.AddParticipant(2, 2);
  gen::PartID c = ev.AddParticipant(3, 2);
  Times times(*ev.e, ev.hub->Sync());
  // Contest 2 and a filter: only bib 3; a negative interval counts down.
  ASSERT_EQ(times.SingleStart(1, 2, D("100"), D("-10"), "", "[Bib]>2", false, ev.jb), nullptr);
  EXPECT_FALSE(timeIn(ev, a, 1));
  EXPECT_FALSE(timeIn(ev, b, 1));
  EXPECT_EQ(timeIn(ev, c, 1), D("100"));
  ASSERT_EQ(times.SingleStart(1, 2, D("100"), D("-10"), "", "", false, ev.jb), nullptr);
  EXPECT_EQ(timeIn(ev, b, 1), D("100"));
  EXPECT_EQ(timeIn(ev, c, 1), D("90"));

  const int64_t before = ev.e->ModJobIDs->GetMIDGeneral();
  errors::Error err = times.SingleStart(5, 0, D("1"), D("1"), "", "", false, ev.jb);
  EXPECT_EQ(errors::Text(err), "cannot insert time, result is formula result");
  EXPECT_EQ(errors::No(err), -400);
  err = times.SingleStart(9, 0, D("1"), D("1"), "", "", false, ev.jb);
  EXPECT_EQ(errors::No(err), -404) << errors::Text(err);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), before);  // no job ran
}

TEST(TimesRandomTimes, FixedValueOffsetsAndRange) {
  TestEvent ev;
  ev.AddResult(1, "Start", "");
  ev.AddResult(2, "Offset", "");
  gen::PartID a = ev.AddParticipant(1, 1);
  gen::PartID b = ev.AddParticipant(2, 1);
  setTime(ev, a, 2, "50");
  Times times(*ev.e, ev.hub->Sync());
  // Equal bounds: the value itself, plus the own offset time where there is one.
  ASSERT_EQ(times.RandomTimes(1, 0, D("100"), D("100"), 2, "", false, ev.jb), nullptr);
  EXPECT_EQ(timeIn(ev, a, 1), D("150"));
  EXPECT_EQ(timeIn(ev, b, 1), D("100"));
  // A negative offset result adds nothing.
  ASSERT_EQ(times.RandomTimes(1, 0, D("7"), D("7"), -1, "", false, ev.jb), nullptr);
  EXPECT_EQ(timeIn(ev, a, 1), D("7"));
  // Draws stay in [min, max) at a step of a ten-thousandth.
  for (int i = 0; i < 20; ++i) {
    ASSERT_EQ(times.RandomTimes(1, 0, D("10"), D("10.0003"), -1, "", false, ev.jb), nullptr);
    for (gen::PartID p : {a, b}) {
      std::optional<Decimal> t = timeIn(ev, p, 1);
      ASSERT_TRUE(t);
      EXPECT_GE(*t, D("10"));
      EXPECT_LT(*t, D("10.0003"));
    }
  }
  // No range: nothing written, refused.
  ASSERT_EQ(times.RandomTimes(1, 0, D("7"), D("7"), -1, "", false, ev.jb), nullptr);
  EXPECT_NE(times.RandomTimes(1, 0, D("20"), D("10"), -1, "", false, ev.jb), nullptr);
  EXPECT_EQ(timeIn(ev, a, 1), D("7"));
  addFormulaResult(ev, 5);
  EXPECT_EQ(errors::Text(times.RandomTimes(5, 0, D("1"), D("2"), -1, "", false, ev.jb)),
            "cannot insert time, result is formula result");
}

// Helper result 1 orders six participants by their helper time; result 2
// holds destination times for some of them.
struct interpolationEvent {
  interpolationEvent() {
    ev.AddResult(1, "Split", "");
    ev.AddResult(2, "Finish", "");
    // pids in helper order: helper times 10, 20, ..., 60.
    for (int64_t bib = 1; bib <= 6; ++bib) {
      pids.push_back(ev.AddParticipant(bib, bib == 6 ? 2 : 1));
      setTime(ev, pids.back(), 1, std::to_string(bib * 10));
    }
  }
  TestEvent ev;
  std::vector<gen::PartID> pids;
};

TEST(TimesInterpolate, MeanOfNeighboursRoundedToTenths) {
  interpolationEvent ie;
  TestEvent& ev = ie.ev;
  // Destination times for 1, 2, 4, 5; 3 and 6 lack one.
  setTime(ev, ie.pids[0], 2, "100");
  setTime(ev, ie.pids[1], 2, "200");
  setTime(ev, ie.pids[3], 2, "400");
  setTime(ev, ie.pids[4], 2, "500.07");
  Times times(*ev.e, ev.hub->Sync());
  // Two helpers each side for participant 3: (200 + 100 + 400 + 500.07) / 4
  // = 300.0175 -> 300.0. Participant 6 (contest 2) has only the ones before:
  // 500.07 and 400 -> 450.035 -> 450.0.
  ASSERT_EQ(times.Interpolate(2, 1, 0, 2, ev.jb), nullptr);
  EXPECT_EQ(timeIn(ev, ie.pids[2], 2), D("300"));
  EXPECT_EQ(infoIn(ev, ie.pids[2], 2), "Interpol.");
  EXPECT_EQ(timeIn(ev, ie.pids[5], 2), D("450"));
  // Known times are untouched.
  EXPECT_EQ(timeIn(ev, ie.pids[4], 2), D("500.07"));
}

TEST(TimesInterpolate, HelperCountContestAndNoValues) {
  {
    interpolationEvent ie;
    TestEvent& ev = ie.ev;
    setTime(ev, ie.pids[0], 2, "100");
    setTime(ev, ie.pids[1], 2, "200");
    setTime(ev, ie.pids[3], 2, "401");
    setTime(ev, ie.pids[4], 2, "501");
    Times times(*ev.e, ev.hub->Sync());
    // One helper on each side: (200 + 401) / 2 = 300.5; contest 1 only.
    ASSERT_EQ(times.Interpolate(2, 1, 1, 1, ev.jb), nullptr);
    EXPECT_EQ(timeIn(ev, ie.pids[2], 2), D("300.5"));
    EXPECT_FALSE(timeIn(ev, ie.pids[5], 2));
  }
  {
    // No helper participant has a destination time: 0 for every target.
    interpolationEvent ie;
    TestEvent& ev = ie.ev;
    Times times(*ev.e, ev.hub->Sync());
    ASSERT_EQ(times.Interpolate(2, 1, 0, 0, ev.jb), nullptr);
    for (gen::PartID p : ie.pids) {
      EXPECT_EQ(timeIn(ev, p, 2), Decimal());
      EXPECT_EQ(infoIn(ev, p, 2), "Interpol.");
    }
    EXPECT_EQ(errors::No(times.Interpolate(2, 9, 0, 0, ev.jb)), -404);
  }
}

}  // namespace
}  // namespace omnix::command
