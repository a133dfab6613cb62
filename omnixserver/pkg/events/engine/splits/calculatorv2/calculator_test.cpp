#include "omnixserver/pkg/events/engine/splits/calculatorv2/calculator.h"

#include <gtest/gtest.h>

#include "omnixserver/pkg/events/engine/splits/dataset/testing.h"

namespace omnix::splits::calculatorv2 {
namespace {

using dataset::SplitDataSet;
using testing::Course;
using testing::D;
using testing::MakeSplit;
using testing::Sec;

const decimal::Decimal kT0 = Sec(36000);  // the gun at 10:00

model::Split& Window(model::Split& s, int64_t mode, int64_t min, int64_t max) {
  s.TimeMode = mode;
  s.TimeMin = Sec(min);
  s.TimeMax = Sec(max);
  return s;
}

// Start (latest detection, window 0 to 600 s), 10 km and Finish, each at
// least 1800 s after the split before.
void ExampleCourse(Course& k) {
  model::Split& start = Window(k.Add(MakeSplit(1, "Start")), 0, 0, 600);
  start.TypeOfSport = dataset::kSportStartLatest;
  Window(k.Add(MakeSplit(2, "10K")), -2, 1800, 0).Distance = Sec(10000);
  Window(k.Add(MakeSplit(3, "Finish")), -2, 1800, 0).Distance = Sec(20000);
}

TEST(SplitCalculatorTest, ExampleCourse) {
  Course k;
  ExampleCourse(k);
  k.Detect("Start", 1, kT0 + Sec(5));
  k.Detect("Start", 1, kT0 + Sec(12));
  k.Detect("10K", 1, kT0 + Sec(2400));
  k.Detect("Finish", 1, kT0 + Sec(4800));
  Calculator calc(k.Params());
  SplitDataSet ds;
  EXPECT_TRUE(calc.Calculate(ds, k.store, 1, kT0, times::kNoTime, 1, nullptr));
  EXPECT_EQ(ds.LastSplitIndex, 2);
  EXPECT_EQ(ds.LastSplitIndexNoInternal, 2);
  EXPECT_EQ(k.TOD(ds, 0), kT0 + Sec(12));
  EXPECT_EQ(k.Gun(ds, 0), Sec(12));
  EXPECT_EQ(k.Gun(ds, 1), Sec(2400));
  EXPECT_EQ(k.Gun(ds, 2), Sec(4800));
  EXPECT_EQ(k.Chip(ds, 0), Sec(0));
  EXPECT_EQ(k.Chip(ds, 1), Sec(2388));
  EXPECT_EQ(k.Chip(ds, 2), Sec(4788));
  for (const auto& st : ds.Splits) {
    EXPECT_FALSE(st.IsPredicted);
    EXPECT_EQ(st.MainSource, dataset::kSourceDetection);
  }
  // Sectors from chip times; nothing changed on a second run.
  EXPECT_EQ(k.At(ds.Splits[1].Sector), Sec(2388));
  EXPECT_EQ(k.At(ds.Splits[2].Sector), Sec(2400));
  EXPECT_FALSE(calc.Calculate(ds, k.store, 1, kT0, times::kNoTime, 1, nullptr));
  // A new start time alone changes no time of day.
  EXPECT_FALSE(calc.Calculate(ds, k.store, 1, kT0 - Sec(1), times::kNoTime, 1, nullptr));
  EXPECT_EQ(k.Gun(ds, 2), Sec(4801));
}

TEST(SplitCalculatorTest, StartBeforeTheGun) {
  Course k;
  model::Split& start = Window(k.Add(MakeSplit(1, "Start")), 0, -10, 600);
  start.TypeOfSport = dataset::kSportStartLatest;
  Window(k.Add(MakeSplit(2, "Finish")), -2, 100, 0);
  k.Detect("Start", 1, kT0 - Sec(3));
  k.Detect("Finish", 1, kT0 + Sec(1000));
  Calculator calc(k.Params());
  SplitDataSet ds;
  calc.Calculate(ds, k.store, 1, kT0, times::kNoTime, 1, nullptr);
  EXPECT_EQ(k.TOD(ds, 0), kT0);
  EXPECT_EQ(k.Gun(ds, 0), Sec(0));
  EXPECT_EQ(k.Chip(ds, 1), Sec(1000));  // chip start is the gun
}

// An ordinary split with main and backup timing points and a second split
// that takes either.
struct BackupCase {
  const char* name;
  int64_t main;      // main detection, seconds (0: none)
  int64_t backup;    // backup detection
  int64_t offset;    // backup offset
  int64_t wantTime;  // time of day taken
  bool wantBackup;   // from backup
  uint8_t wantMain;  // MainSource
  uint8_t wantBack;  // BackupSource
};

TEST(SplitCalculatorTest, MainAndBackup) {
  const BackupCase cases[] = {
      {"backup within 20 s confirms", 1000, 1010, 0, 1000, false, 1, 1},
      {"backup 30 s later goes on", 1000, 1030, 0, 1000, false, 1, 0},
      {"main replaces an earlier backup", 1005, 998, 2, 1005, false, 1, 1},
      {"backup alone", 0, 998, 2, 1000, true, 0, 1},
  };
  for (const BackupCase& c : cases) {
    Course k;
    model::Split& x = Window(k.Add(MakeSplit(1, "X")), 0, 0, 0);
    x.TimingPoint = "XM";
    x.Backup = "XB";
    x.BackupOffset = Sec(c.offset);
    Window(k.Add(MakeSplit(2, "Y")), 0, 0, 0);
    if (c.main) k.Detect("XM", 1, Sec(c.main));
    if (c.backup) k.Detect("XB", 1, Sec(c.backup));
    Calculator calc(k.Params());
    SplitDataSet ds;
    calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr);
    EXPECT_EQ(k.TOD(ds, 0), Sec(c.wantTime)) << c.name;
    EXPECT_EQ(ds.Splits[0].IsFromBackup, c.wantBackup) << c.name;
    EXPECT_EQ(ds.Splits[0].MainSource, c.wantMain) << c.name;
    EXPECT_EQ(ds.Splits[0].BackupSource, c.wantBack) << c.name;
  }
}

TEST(SplitCalculatorTest, StartPrefersLatestAndLateBackup) {
  struct Case {
    int64_t main, backup, want;
    bool fromBackup;
  };
  for (const Case& c : {Case{10, 40, 40, true}, Case{40, 10, 40, false}}) {
    Course k;
    model::Split& s = Window(k.Add(MakeSplit(1, "S")), 0, 0, 600);
    s.TypeOfSport = dataset::kSportStartLatest;
    s.TimingPoint = "SM";
    s.Backup = "SB";
    k.Detect("SM", 1, Sec(c.main));
    k.Detect("SB", 1, Sec(c.backup));
    Calculator calc(k.Params());
    SplitDataSet ds;
    calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr);
    EXPECT_EQ(k.TOD(ds, 0), Sec(c.want)) << c.main;
    EXPECT_EQ(ds.Splits[0].IsFromBackup, c.fromBackup) << c.main;
  }
}

TEST(SplitCalculatorTest, RepeatedDetectionsReplaceWithinFiveSeconds) {
  Course k;
  Window(k.Add(MakeSplit(1, "Lap1")), 0, 0, 0).TypeOfSport = dataset::kSportRepeated;
  model::Split& two = Window(k.Add(MakeSplit(2, "Lap2")), 0, 0, 0);
  two.TimingPoint = "Lap1";
  for (int64_t t : {100, 103, 109}) k.Detect("Lap1", 1, Sec(t));
  Calculator calc(k.Params());
  SplitDataSet ds;
  calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr);
  EXPECT_EQ(k.TOD(ds, 0), Sec(103));
  EXPECT_EQ(k.TOD(ds, 1), Sec(109));
}

TEST(SplitCalculatorTest, WindowBoundsIncluded) {
  struct Case {
    const char* t;
    bool fits;
  };
  for (const Case& c : {Case{"1200", true}, Case{"1100", true}, Case{"1099.9999", false},
                        Case{"1200.0001", false}}) {
    Course k;
    Window(k.Add(MakeSplit(1, "A")), 0, 100, 200);
    k.Detect("A", 1, D(c.t));
    Calculator calc(k.Params());
    SplitDataSet ds;
    calc.Calculate(ds, k.store, 1, Sec(1000), times::kNoTime, 1, nullptr);
    EXPECT_EQ(ds.LastSplitIndex, c.fits ? 0 : -1) << c.t;
  }
}

TEST(SplitCalculatorTest, StrayDetectionAlternative) {
  for (bool with20K : {true, false}) {
    Course k;
    Window(k.Add(MakeSplit(1, "10K")), 0, 0, 0);
    Window(k.Add(MakeSplit(2, "20K")), 0, 0, 0);
    Window(k.Add(MakeSplit(3, "FIN")), 0, 0, 0);
    k.Detect("10K", 1, Sec(1000));
    k.Detect("FIN", 1, Sec(1500));  // stray, between 10 km and 20 km
    if (with20K) k.Detect("20K", 1, Sec(2000));
    k.Detect("FIN", 1, Sec(3000));
    Calculator calc(k.Params());
    SplitDataSet ds;
    calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr);
    // More splits confirmed without the stray detection: it is skipped.
    // Equal counts: the assignment that uses it stays.
    EXPECT_EQ(k.TOD(ds, 2), with20K ? Sec(3000) : Sec(1500)) << with20K;
    EXPECT_EQ(ds.LastSplitIndex, 2);
  }
}

TEST(SplitCalculatorTest, AlternativeSkipsAllDetectionsOfOneTimingPoint) {
  // Two consecutive stray detections at FIN: the alternative skips both
  // together, so 20K is still reached.
  Course k;
  Window(k.Add(MakeSplit(1, "10K")), 0, 0, 0);
  Window(k.Add(MakeSplit(2, "20K")), 0, 0, 0);
  Window(k.Add(MakeSplit(3, "FIN")), 0, 0, 0);
  k.Detect("10K", 1, Sec(1000));
  k.Detect("FIN", 1, Sec(1500));
  k.Detect("FIN", 1, Sec(1501));
  k.Detect("20K", 1, Sec(2000));
  k.Detect("FIN", 1, Sec(3000));
  Calculator calc(k.Params());
  SplitDataSet ds;
  calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr);
  EXPECT_EQ(k.TOD(ds, 1), Sec(2000));
  EXPECT_EQ(k.TOD(ds, 2), Sec(3000));
}

TEST(SplitCalculatorTest, AlternativeDepthByCourseSize) {
  EXPECT_EQ(Calculator::AlternativeDepth(0), 3);
  EXPECT_EQ(Calculator::AlternativeDepth(50), 3);
  EXPECT_EQ(Calculator::AlternativeDepth(51), 2);
  EXPECT_EQ(Calculator::AlternativeDepth(250), 2);
  EXPECT_EQ(Calculator::AlternativeDepth(251), 1);
}

TEST(SplitCalculatorTest, OpenReferenceWindowStaysOpen) {
  Course k;
  Window(k.Add(MakeSplit(1, "A")), 0, 0, 0);
  Window(k.Add(MakeSplit(2, "B")), 1, 10, 600);
  k.Detect("B", 1, Sec(50000));
  Calculator calc(k.Params());
  auto dets = k.rd->GetSortedEntries(1, times::kNoTime, 1, nullptr);
  MatchResults res = calc.Match(dets, Sec(0));
  EXPECT_FALSE(res[0].Confirmed);
  EXPECT_TRUE(res[1].Confirmed);
  EXPECT_EQ(res[1].MaxTime, times::kNoTime);
}

TEST(SplitCalculatorTest, ContestWithoutSplitsEmptiesTheSet) {
  Course k;
  ExampleCourse(k);
  k.Detect("Start", 1, kT0 + Sec(5));
  Calculator calc(k.Params());
  SplitDataSet ds;
  calc.Calculate(ds, k.store, 1, kT0, times::kNoTime, 1, nullptr);
  ASSERT_GT(ds.Splits[0].TOD, 0);
  Calculator none(k.Params(2));
  EXPECT_TRUE(none.Calculate(ds, k.store, 1, kT0, times::kNoTime, 1, nullptr));
  EXPECT_TRUE(ds.Splits.empty());
  EXPECT_EQ(ds.ContestID, 2);
  EXPECT_LT(k.store.AddItem(times::Time()), 13);  // 12 slots were held: a freed one comes back
}

// 2.5 km, 5 km and 10 km, a leg from 5 km to 10 km.
TEST(SplitCalculatorTest, LegsWithAlternativeBegin) {
  for (bool alternative : {false, true}) {
    Course k;
    Window(k.Add(MakeSplit(1, "2.5K")), -2, 500, 0).Distance = Sec(2500);
    Window(k.Add(MakeSplit(2, "5K")), -2, 500, 0).Distance = Sec(5000);
    Window(k.Add(MakeSplit(3, "10K")), -2, 1000, 0).Distance = Sec(10000);
    model::Split leg = MakeSplit(9, "Leg");
    leg.SplitType = dataset::kSplitTypeLeg;
    leg.SectorFrom = 2;
    leg.SectorTo = 3;
    leg.SectorFrom2 = alternative ? 1 : 0;
    k.Add(leg);
    k.Detect("2.5K", 1, Sec(600));
    k.Detect("10K", 1, Sec(3000));
    Calculator calc(k.Params());
    SplitDataSet ds;
    calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr);
    ASSERT_TRUE(ds.Splits[1].IsPredicted);  // interpolated
    EXPECT_EQ(k.At(ds.Legs[0].Sector), alternative ? Sec(2400) : Sec(3000)) << alternative;
    EXPECT_FALSE(ds.Legs[0].IsPredicted);
  }
}

TEST(SplitCalculatorTest, SectorAfterInternalSplit) {
  Course k;
  Window(k.Add(MakeSplit(1, "A")), 0, 0, 0);
  Window(k.Add(MakeSplit(2, "I")), 0, 0, 0).SplitType = dataset::kSplitTypeInternal;
  Window(k.Add(MakeSplit(3, "B")), 0, 0, 0);
  k.Detect("A", 1, Sec(100));
  k.Detect("I", 1, Sec(150));
  k.Detect("B", 1, Sec(300));
  Calculator calc(k.Params());
  SplitDataSet ds;
  calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr);
  EXPECT_EQ(ds.Splits[1].Sector, 0);
  EXPECT_EQ(k.At(ds.Splits[2].Sector), Sec(200));
  EXPECT_EQ(ds.LastSplitIndex, 2);
  EXPECT_EQ(ds.LastSplitIndexNoInternal, 2);
}

// 5 km, 10 km, 15 km and 21.1 km with fastest sectors of 1000 s per 5 km.
void Road(Course& k) {
  Window(k.Add(MakeSplit(1, "5K")), -2, 1000, 0).Distance = Sec(5000);
  Window(k.Add(MakeSplit(2, "10K")), -2, 1000, 0).Distance = Sec(10000);
  Window(k.Add(MakeSplit(3, "15K")), -2, 1000, 0).Distance = Sec(15000);
  Window(k.Add(MakeSplit(4, "21K")), -2, 1220, 0).Distance = Sec(21100);
}

TEST(SplitCalculatorTest, ForwardPrediction) {
  Course k;
  Road(k);
  k.Detect("5K", 1, Sec(1500));
  k.Detect("10K", 1, Sec(3000));
  Calculator calc(k.Params());
  SplitDataSet ds;
  calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr);
  EXPECT_EQ(ds.LastSplitIndex, 1);
  EXPECT_TRUE(ds.Splits[2].IsPredicted);
  EXPECT_EQ(k.Gun(ds, 2), Sec(4500));  // 10 km + 1.5 × 1000 s
  EXPECT_EQ(k.Gun(ds, 3), Sec(6330));  // + 1.5 × 1220 s
  EXPECT_TRUE(ds.Splits[3].IsPredictedSector);
  // A predicted time always counts as a change.
  EXPECT_TRUE(calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr));
}

TEST(SplitCalculatorTest, StartPriorAlone) {
  for (int64_t width : {600, 0}) {
    Course k;
    model::Split& s = Window(k.Add(MakeSplit(1, "Start")), 0, 0, width);
    s.TypeOfSport = dataset::kSportStartLatest;
    if (width == 0) s.TimeMax = D("0.0001");  // nearly no start window
    Window(k.Add(MakeSplit(2, "Finish")), 0, 1800, 3600).Distance = Sec(5000);
    k.Detect("Start", 1, Sec(300));
    Calculator calc(k.Params());
    SplitDataSet ds;
    calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr);
    if (width == 600) {
      // Quantile(300 / 600) = 0.2336, ratio 3600 / 1800 = 2: factor 1.2336.
      EXPECT_EQ(k.Gun(ds, 1), D("2520.48"));
      EXPECT_TRUE(ds.Splits[1].IsPredicted);
    } else {
      EXPECT_EQ(ds.Splits[1].TOD, 0);
    }
  }
}

TEST(SplitCalculatorTest, NoDetectionNoTimes) {
  Course k;
  Road(k);
  Calculator calc(k.Params());
  SplitDataSet ds;
  calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr);
  for (const auto& st : ds.Splits) EXPECT_EQ(st.TOD, 0);
  EXPECT_EQ(ds.LastSplitIndex, -1);
}

TEST(SplitCalculatorTest, InterpolationHalfway) {
  Course k;
  Road(k);
  k.Detect("5K", 1, Sec(1500));
  k.Detect("15K", 1, D("4500.0003"));
  k.Detect("21K", 1, Sec(6000));
  Calculator calc(k.Params());
  SplitDataSet ds;
  calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr);
  EXPECT_TRUE(ds.Splits[1].IsPredicted);
  EXPECT_EQ(k.Gun(ds, 1), D("3000.0001"));  // halfway, truncated
  EXPECT_EQ(ds.LastSplitIndex, 3);
}

TEST(SplitCalculatorTest, LeadingGapPlacedBackFromFirstTime) {
  Course k;
  Window(k.Add(MakeSplit(1, "Zero")), -2, 0, 0);  // distance 0, not a start
  Window(k.Add(MakeSplit(2, "A")), -2, 0, 0).Distance = Sec(1000);
  Window(k.Add(MakeSplit(3, "B")), -2, 0, 0).Distance = Sec(2000);
  Window(k.Add(MakeSplit(4, "C")), -2, 300, 0).Distance = Sec(3000);
  k.Detect("B", 1, Sec(1000));
  k.Detect("C", 1, Sec(1600));
  Calculator calc(k.Params());
  SplitDataSet ds;
  calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr);
  // B can be reached at once (fastest race time 0): the gaps between times
  // leave the splits before it alone, and they are placed back from B with
  // the factor min(10, 600 / 300) = 2 times their fastest sectors (0 here),
  // stopping at Zero, which has no distance.
  EXPECT_EQ(k.TOD(ds, 1), Sec(1000));
  EXPECT_TRUE(ds.Splits[1].IsPredicted);
  EXPECT_EQ(ds.Splits[0].TOD, 0);
}

TEST(SplitCalculatorTest, ThousandsOfDetectionsNeedNoStack) {
  Course k;
  Window(k.Add(MakeSplit(1, "Lap")), 0, 0, 0).TypeOfSport = dataset::kSportRepeated;
  Window(k.Add(MakeSplit(2, "End")), 0, 0, 0).TimingPoint = "Lap";
  constexpr int kReads = 200000;
  auto store = k.rd->GetRawDataStore("Lap", nullptr);
  for (int i = 0; i < kReads; ++i) store->Add(1, {.Time = Sec(100 + i)});
  Calculator calc(k.Params());
  SplitDataSet ds;
  calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr);
  // Every detection replaces the last within 5 s: the last one stands.
  EXPECT_EQ(k.TOD(ds, 0), Sec(100 + kReads - 1));
}

}  // namespace
}  // namespace omnix::splits::calculatorv2
