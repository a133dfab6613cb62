#include "omnixserver/pkg/events/engine/splits/dataset/setup.h"

#include <gtest/gtest.h>

#include "omnixserver/pkg/events/engine/splits/dataset/testing.h"

namespace omnix::splits::dataset {
namespace {

using testing::Course;
using testing::D;
using testing::MakeSplit;
using testing::Sec;

// The set-up alone: a calculator that finds no times.
class Plain final : public CalculatorBase {
 public:
  explicit Plain(const Params& p) : CalculatorBase(p) {}

 protected:
  bool calcSplitTimes(SplitDataSet&, times::TimeStore&, gen::PartID, decimal::Decimal,
                      decimal::Decimal, int64_t, gen::GetValueEnv*, bool changed) const override {
    return changed;
  }
};

TEST(SplitSetupTest, DistanceUnits) {
  struct Case {
    const char* distance;
    const char* unit;
    const char* want;
  };
  const Case cases[] = {{"5", "KM", "5000"},        {"5", "km", "5000"}, {"1", "miles", "1609.344"},
                        {"1", "Miles", "1609.344"}, {"3", "m", "3"},     {"3", "", "3"}};
  for (const Case& c : cases) {
    Course k;
    k.Add(MakeSplit(1, "A")).Distance = D(c.distance);
    k.defs.back().DistanceUnit = c.unit;
    Plain calc(k.Params());
    EXPECT_EQ(calc.GetDistanceByIndex(false, 0), D(c.want)) << c.distance << " " << c.unit;
    EXPECT_EQ(calc.GetDistanceUnitByIndex(false, 0), c.unit);
  }
}

TEST(SplitSetupTest, DistanceFromPreviousAndNamedSplit) {
  for (bool lowerOrder : {false, true}) {
    Course k;
    k.Add(MakeSplit(1, "A")).Distance = Sec(10);
    model::Split& b = k.Add(MakeSplit(2, "B"));
    b.Distance = Sec(5);
    b.DistanceFrom = -1;
    model::Split& c = k.Add(MakeSplit(3, "C"));
    c.Distance = Sec(2);
    c.DistanceFrom = 1;
    if (lowerOrder) c.OrderPos = 5;  // below A's 10
    Plain calc(k.Params());
    EXPECT_EQ(calc.GetDistanceByIndex(false, 0), Sec(10));
    EXPECT_EQ(calc.GetDistanceByIndex(false, 1), Sec(15));
    EXPECT_EQ(calc.GetDistanceByIndex(false, 2), lowerOrder ? Sec(2) : Sec(12));
  }
}

TEST(SplitSetupTest, SpeedAndPaceWindows) {
  struct Case {
    int64_t mode;
    const char* distanceKm;
    const char* min;
    const char* max;
    const char* wantMin;
    const char* wantMax;
  };
  const Case cases[] = {
      {-6, "10", "10", "20", "1800", "3600"},   // km/h
      {-6, "10", "0", "20", "1800", "0"},       // no lowest speed: open
      {-8, "10", "5", "10", "1000", "2000"},    // m/s
      {-3, "5", "240", "360", "1200", "1800"},  // per km
      {-5, "1", "100", "120", "1000", "1200"},  // per 100 m
      {-4, "-1", "300", "600", "300", "600"},   // per mile, over one mile
  };
  for (const Case& c : cases) {
    Course k;
    k.Add(MakeSplit(1, "Start"));
    model::Split& s = k.Add(MakeSplit(2, "X"));
    s.Distance = c.distanceKm[0] == '-' ? D(c.distanceKm + 1) : D(c.distanceKm);
    s.DistanceUnit = c.distanceKm[0] == '-' ? "miles" : "km";
    s.TimeMode = c.mode;
    s.TimeMin = D(c.min);
    s.TimeMax = D(c.max);
    Plain calc(k.Params());
    const SplitCalc& sc = calc.SplitList().at(1);
    EXPECT_EQ(sc.TimeMode, -2) << c.mode;
    EXPECT_EQ(sc.TimeMin, D(c.wantMin)) << c.mode << " " << c.min;
    EXPECT_EQ(sc.TimeMax, D(c.wantMax)) << c.mode << " " << c.max;
  }
}

TEST(SplitSetupTest, ReferenceSplitMode) {
  Course k;
  k.Add(MakeSplit(1, "A"));
  k.Add(MakeSplit(2, "B")).TimeMode = 1;   // earlier split: reference
  k.Add(MakeSplit(3, "C")).TimeMode = 4;   // later split: from the start
  k.Add(MakeSplit(4, "D")).TimeMode = 99;  // no such split
  k.Add(MakeSplit(5, "E")).TimeMode = -1;  // time of day stays
  Plain calc(k.Params());
  const auto& l = calc.SplitList();
  EXPECT_EQ(l[1].TimeMode, 1);
  EXPECT_EQ(l[1].TimeModeRefIndex, 0);
  EXPECT_EQ(l[2].TimeMode, 0);
  EXPECT_EQ(l[3].TimeMode, 0);
  EXPECT_EQ(l[4].TimeMode, -1);
}

TEST(SplitSetupTest, Legs) {
  Course k;
  k.Add(MakeSplit(1, "5K")).Distance = Sec(5000);
  k.Add(MakeSplit(2, "10K")).Distance = Sec(10000);
  model::Split other = MakeSplit(3, "Other");
  other.Contest = 2;
  k.Add(other);
  auto leg = [&](int64_t id, const char* name, int64_t from, int64_t to, int64_t from2) {
    model::Split l = MakeSplit(id, name);
    l.SplitType = kSplitTypeLeg;
    l.SectorFrom = from;
    l.SectorTo = to;
    l.SectorFrom2 = from2;
    l.SpeedOrPace = "km/h";
    k.Add(l);
  };
  leg(10, "Lap", 1, 2, 0);      // 5K to 10K
  leg(11, "Foreign", 3, 2, 0);  // begins in another contest: dropped
  leg(12, "Open", 0, 1, 0);     // from the start to 5K
  leg(13, "Alt", 1, 2, 77);     // alternative begin that no split has
  leg(14, "Back", 1, 0, 0);     // ends at the start
  Plain calc(k.Params());
  const auto& legs = calc.LegList();
  ASSERT_EQ(legs.size(), 4u);
  EXPECT_EQ(legs[0].Name, "Lap");
  EXPECT_EQ(legs[0].SplitFromIndex, 0);
  EXPECT_EQ(legs[0].SplitToIndex, 1);
  EXPECT_EQ(legs[0].SplitFromIndex2, -1);
  EXPECT_EQ(legs[0].Distance, Sec(5000));
  EXPECT_EQ(legs[0].SpeedOrPaceUnit, kUnitKmh);
  EXPECT_EQ(legs[1].Name, "Open");
  EXPECT_EQ(legs[1].SplitFromIndex, -1);
  EXPECT_EQ(legs[1].Distance, Sec(5000));
  EXPECT_EQ(legs[2].SplitFromIndex2, kNoAlternative);
  EXPECT_EQ(legs[3].Name, "Back");
  EXPECT_EQ(legs[3].SplitToIndex, -1);
  EXPECT_EQ(legs[3].Distance, -Sec(5000));
  EXPECT_EQ(legs[3].SpeedOrPaceUnit, 0);
}

TEST(SplitSetupTest, ColumnsAndIndexOperations) {
  Course k;
  k.Add(MakeSplit(1, "Pre")).TypeOfSport = kSportPreStart;
  k.Add(MakeSplit(2, "Pre2")).TypeOfSport = kSportPreStart;
  k.Add(MakeSplit(3, "Int")).SplitType = kSplitTypeInternal;
  model::Split& a = k.Add(MakeSplit(4, "Same"));
  a.Distance = Sec(700);
  a.Label = "";
  a.Backup = "BackupMat";
  a.BackupOffset = D("1.5");
  a.Color = "red";
  model::Split dup = MakeSplit(5, "same");
  dup.Label = "Second";
  k.Add(dup);
  model::Split leg = MakeSplit(6, "SAME");
  leg.SplitType = kSplitTypeLeg;
  leg.SectorFrom = 0;
  leg.SectorTo = 4;
  k.Add(leg);
  model::Split leg2 = MakeSplit(7, "LegOnly");
  leg2.SplitType = kSplitTypeLeg;
  leg2.SectorTo = 4;
  k.Add(leg2);
  Plain calc(k.Params());

  EXPECT_EQ(calc.SplitsLen(), 5);
  EXPECT_EQ(calc.GetFirstSplitIndexNonStartCheck(), 2);
  auto col = calc.GetColIndex("SAME");
  EXPECT_FALSE(col.isLeg);
  EXPECT_EQ(col.index, 3);  // the first split of that upper-case name
  col = calc.GetColIndex("same");
  EXPECT_EQ(col.index, -1);
  col = calc.GetColIndex("LEGONLY");
  EXPECT_TRUE(col.isLeg);
  EXPECT_EQ(col.index, 1);

  EXPECT_EQ(calc.GetLabelByIndex(false, 3), "Same");
  EXPECT_EQ(calc.GetLabelByIndex(false, 4), "Second");
  EXPECT_EQ(calc.GetDistanceUnitByIndex(true, 0), "");
  EXPECT_TRUE(calc.GetSplitHasBackupByIndex(3));
  EXPECT_FALSE(calc.GetSplitHasBackupByIndex(4));
  EXPECT_EQ(calc.GetSplitBackupOffsetByIndex(3), D("1.5"));
  EXPECT_EQ(calc.GetColorByIndex(false, 3), "red");
  // Preceded by an internal split and two pre-starts without distance.
  EXPECT_EQ(calc.GetSplitSectorDistanceByIndex(3), Sec(700));
  EXPECT_EQ(calc.GetSplitSectorDistanceByIndex(4), -Sec(700));
  EXPECT_EQ(calc.GetDistanceByIndex(true, 0), Sec(700));

  for (int64_t bad : {int64_t{-1}, int64_t{5}}) {
    EXPECT_EQ(calc.GetNameByIndex(false, bad), "");
    EXPECT_EQ(calc.GetIDByIndex(false, bad), 0);
    EXPECT_EQ(calc.GetOrderPosByIndex(false, bad), 0);
    EXPECT_EQ(calc.GetDistanceByIndex(false, bad), decimal::Decimal());
    EXPECT_EQ(calc.GetSplitTypeByIndex(bad), 0);
    EXPECT_EQ(calc.GetTypeOfSportByIndex(bad), 0);
    EXPECT_FALSE(calc.GetSplitHasBackupByIndex(bad));
    EXPECT_EQ(calc.GetLabelByIndex(false, bad), "");
    EXPECT_EQ(calc.GetSpeedOrPaceUnit(false, bad), 0);
    EXPECT_EQ(calc.GetSplitSectorDistanceByIndex(bad), decimal::Decimal());
  }
  EXPECT_EQ(calc.GetNameByIndex(true, 2), "");
  EXPECT_EQ(calc.GetNameByIndex(true, -1), "");
}

TEST(SplitSetupTest, NoSplitsAtAll) {
  Course k;
  Plain calc(k.Params());
  EXPECT_EQ(calc.SplitsLen(), 0);
  EXPECT_EQ(calc.GetFirstSplitIndexNonStartCheck(), 0);
  EXPECT_EQ(calc.GetColIndex("X").index, -1);
}

TEST(SplitSetupTest, SpeedOrPaceUnits) {
  struct Case {
    const char* text;
    int64_t sport;
    bool imperial;
    int64_t want;
  };
  const Case cases[] = {
      {"KM/H", 0, false, kUnitKmh},
      {"m/s", 0, false, kUnitMs},
      {"mph", 0, false, kUnitMph},
      {"none", 5, false, kUnitNone},
      {"min/100m", 0, false, kUnitMin100m},
      {"Min/Mile", 0, false, kUnitMinMile},
      {"min/km ", 0, true, kUnitMinMile},  // a trailing blank is no known text
      {"", 4, false, kUnitMin100m},
      {"", 5, false, kUnitKmh},
      {"", 11, true, kUnitMph},
      {"", 250, true, kUnitNone},
      {"", 1, false, kUnitMinKm},
      {"", 1, true, kUnitMinMile},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SpeedOrPaceUnit(c.text, c.sport, c.imperial), c.want) << c.text << " " << c.sport;
  }
}

TEST(SplitSetupTest, PrepareSizesChipModeAndContest) {
  Course k;
  for (int i = 1; i <= 5; ++i) k.Add(MakeSplit(i, "S" + std::to_string(i)));
  model::Split leg = MakeSplit(9, "Leg");
  leg.SplitType = kSplitTypeLeg;
  leg.SectorTo = 1;
  k.Add(leg);
  Plain five(k.Params());
  SplitDataSet ds;
  EXPECT_TRUE(five.Calculate(ds, k.store, 1, {}, {}, 1, nullptr));  // new lists, contest 1
  ds.Splits[0].TOD = k.store.AddItem(times::Time(Sec(1), Sec(1), ""));
  EXPECT_FALSE(five.Calculate(ds, k.store, 1, {}, {}, 1, nullptr));  // same sizes: kept
  EXPECT_GT(ds.Splits[0].TOD, 0);
  EXPECT_EQ(ds.ContestID, 1);
  EXPECT_FALSE(ds.AutoIsChipTime);

  k.Add(MakeSplit(6, "S6"));
  Plain six(k.Params());
  EXPECT_TRUE(six.Calculate(ds, k.store, 1, {}, {}, 1, nullptr));
  EXPECT_EQ(ds.Splits.size(), 6u);
  EXPECT_EQ(ds.Splits[0].TOD, 0);
  EXPECT_EQ(k.store.AddItem(times::Time()), 1);  // the old slot was freed

  // Timing mode 2: the filter chooses gun time; no value means chip time.
  k.fe.AddParticipants(3);
  k.fe.SetColumn("GunFilter", [](gen::PartID p) {
    if (p == 1) return variant::RInt(1);
    if (p == 2) return variant::RInt(0);
    return variant::Variant();
  });
  Params p = k.Params();
  p.timingMode = kTimingFilter;
  p.timingModeFilter = "[GunFilter]";
  Plain filtered(p);
  for (auto [pid, chip] : {std::pair{1, false}, std::pair{2, true}, std::pair{3, true}}) {
    SplitDataSet d;
    filtered.Calculate(d, k.store, pid, {}, {}, 1, nullptr);
    EXPECT_EQ(d.AutoIsChipTime, chip) << pid;
  }
  p.timingMode = kTimingChip;
  Plain chip(p);
  SplitDataSet d;
  chip.Calculate(d, k.store, 1, {}, {}, 1, nullptr);
  EXPECT_TRUE(d.AutoIsChipTime);
}

}  // namespace
}  // namespace omnix::splits::dataset
