#include "omnixserver/pkg/events/engine/splits/calculatorv1/calculator.h"

#include <gtest/gtest.h>

#include "omnixserver/pkg/events/engine/splits/dataset/testing.h"

namespace omnix::splits::calculatorv1 {
namespace {

using dataset::SplitDataSet;
using testing::Course;
using testing::D;
using testing::MakeSplit;
using testing::Sec;

model::Split& Window(model::Split& s, int64_t mode, int64_t min, int64_t max) {
  s.TimeMode = mode;
  s.TimeMin = Sec(min);
  s.TimeMax = Sec(max);
  return s;
}

SplitDataSet RunV1(Course& k, int64_t t0 = 0) {
  Calculator calc(k.Params());
  SplitDataSet ds;
  calc.Calculate(ds, k.store, 1, Sec(t0), times::kNoTime, 1, nullptr);
  return ds;
}

TEST(SplitCalculatorV1Test, MainAndBackupCompared) {
  struct Case {
    int64_t backup;
    int64_t want;
    bool fromBackup;
    uint8_t wantBackupSource;
  };
  for (const Case& c : {Case{975, 975, true, 0}, Case{985, 1000, false, 1}}) {
    Course k;
    model::Split& x = Window(k.Add(MakeSplit(1, "X")), 0, 0, 0);
    x.TimingPoint = "XM";
    x.Backup = "XB";
    k.Detect("XM", 1, Sec(1000));
    k.Detect("XB", 1, Sec(c.backup));
    SplitDataSet ds = RunV1(k);
    EXPECT_EQ(k.TOD(ds, 0), Sec(c.want)) << c.backup;
    EXPECT_EQ(ds.Splits[0].IsFromBackup, c.fromBackup) << c.backup;
    EXPECT_EQ(ds.Splits[0].MainSource, 1) << c.backup;
    EXPECT_EQ(ds.Splits[0].BackupSource, c.wantBackupSource) << c.backup;
  }
}

TEST(SplitCalculatorV1Test, StartTakesTheLaterOfMainAndBackup) {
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
    SplitDataSet ds = RunV1(k);
    EXPECT_EQ(k.TOD(ds, 0), Sec(c.want)) << c.main;
    EXPECT_EQ(ds.Splits[0].IsFromBackup, c.fromBackup) << c.main;
  }
}

TEST(SplitCalculatorV1Test, Start253EarliestAtMainLatestAtBackup) {
  for (bool atBackup : {true, false}) {
    Course k;
    model::Split& s = Window(k.Add(MakeSplit(1, "S")), 0, 0, 600);
    s.TypeOfSport = dataset::kSportStart;
    s.TimingPoint = atBackup ? "Other" : "SM";
    s.Backup = "SB";
    const std::string tp = atBackup ? "SB" : "SM";
    k.Detect(tp, 1, Sec(20));
    k.Detect(tp, 1, Sec(30));
    SplitDataSet ds = RunV1(k);
    EXPECT_EQ(k.TOD(ds, 0), atBackup ? Sec(30) : Sec(20)) << atBackup;
  }
}

TEST(SplitCalculatorV1Test, UpperBoundExcluded) {
  struct Case {
    const char* t;
    bool fits;
  };
  for (const Case& c : {Case{"1200", false}, Case{"1199.9999", true}, Case{"1100", true},
                        Case{"1099.9999", false}}) {
    Course k;
    Window(k.Add(MakeSplit(1, "A")), 0, 100, 200);
    k.Detect("A", 1, D(c.t));
    SplitDataSet ds = RunV1(k, 1000);
    EXPECT_EQ(ds.LastSplitIndex, c.fits ? 0 : -1) << c.t;
  }
}

void Road(Course& k) {
  Window(k.Add(MakeSplit(1, "5K")), -2, 1000, 0).Distance = Sec(5000);
  Window(k.Add(MakeSplit(2, "Mark")), -2, 0, 0);  // no distance
  Window(k.Add(MakeSplit(3, "10K")), -2, 1000, 0).Distance = Sec(10000);
  Window(k.Add(MakeSplit(4, "15K")), -2, 1000, 0).Distance = Sec(15000);
}

TEST(SplitCalculatorV1Test, PredictedThenInterpolated) {
  Course k;
  Road(k);
  k.Detect("5K", 1, Sec(1500));
  k.Detect("15K", 1, Sec(4000));
  SplitDataSet ds = RunV1(k);
  // Mark is predicted from the 5 km factor 1.5 (0 s fastest sector); 10 km
  // is interpolated between 5 km and 15 km.
  EXPECT_TRUE(ds.Splits[1].IsPredicted);
  EXPECT_EQ(k.Gun(ds, 1), Sec(1500));
  EXPECT_TRUE(ds.Splits[2].IsPredicted);
  EXPECT_EQ(k.Gun(ds, 2), Sec(2750));
  EXPECT_FALSE(ds.Splits[3].IsPredicted);
  EXPECT_EQ(ds.LastSplitIndex, 3);
}

TEST(SplitCalculatorV1Test, MissingFirstSplit) {
  Course k;
  Road(k);
  k.Detect("10K", 1, Sec(3000));
  Calculator calc(k.Params());
  SplitDataSet ds;
  ds.Splits.resize(4);
  ds.Legs.clear();
  ds.Splits[0].TOD = k.store.AddItem(times::Time(Sec(1), Sec(1), ""));
  EXPECT_TRUE(calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr));
  // No time for it in the pass (its old slot freed, a change), then the
  // detection at 10 km places it back by interpolation: 1.5 × 1000 s.
  EXPECT_TRUE(ds.Splits[0].IsPredicted);
  EXPECT_EQ(k.Gun(ds, 0), Sec(1500));
  EXPECT_EQ(ds.Splits[1].TOD, 0);  // no distance: not interpolated
}

TEST(SplitCalculatorV1Test, LastSplitMissingIsPredictedWithoutInterpolation) {
  Course k;
  Road(k);
  k.Detect("5K", 1, Sec(1500));
  k.Detect("Mark", 1, Sec(1600));
  k.Detect("10K", 1, Sec(3000));
  Calculator calc(k.Params());
  SplitDataSet ds;
  EXPECT_TRUE(calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr));
  EXPECT_TRUE(ds.Splits[3].IsPredicted);
  EXPECT_GT(ds.Splits[3].TOD, 0);
  EXPECT_EQ(ds.LastSplitIndex, 2);
  // The same predicted time again is no change in this version.
  EXPECT_FALSE(calc.Calculate(ds, k.store, 1, Sec(0), times::kNoTime, 1, nullptr));
}

TEST(SplitCalculatorV1Test, NoDetectionAtFirstSplit) {
  Course k;
  Road(k);
  SplitDataSet ds = RunV1(k);
  EXPECT_TRUE(ds.Splits[0].IsPredicted);
  EXPECT_EQ(ds.Splits[0].TOD, 0);
  EXPECT_EQ(ds.Splits[0].Gun, 0);
  EXPECT_EQ(ds.LastSplitIndex, -1);
}

}  // namespace
}  // namespace omnix::splits::calculatorv1
