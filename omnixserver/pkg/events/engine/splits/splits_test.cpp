#include "omnixserver/pkg/events/engine/splits/splits.h"

#include <gtest/gtest.h>

#include "lib/json/codec.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/rawdata/testing.h"
#include "omnixserver/pkg/events/engine/splits/dataset/testing.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::engine {
namespace {

using splits::testing::D;
using splits::testing::MakeSplit;
using splits::testing::Sec;

const decimal::Decimal kT0 = Sec(36000);

model::Split Window(model::Split s, int64_t mode, int64_t min, int64_t max) {
  s.TimeMode = mode;
  s.TimeMin = Sec(min);
  s.TimeMax = Sec(max);
  return s;
}

// An event with contests 1 (with splits) and 2 (without), participants in
// contest 1, and the splits entity over it.
struct Event {
  explicit Event(int64_t participants = 1, int64_t version = 2) {
    if (version != 0) fe.settings.Set("SplitsVersion", variant::RInt(version));
    rd = rawdata::NewRawData(&fe.registry, fe.ev.db->PartIDs(), *fe.ev.db, fe.ev.la, &fe.settings,
                             &fe.ev.deps);
    for (int64_t id : {1, 2}) {
      model::Contest c;
      c.Name = "Contest " + std::to_string(id);
      c.TimeFormat = "hh:mm:ss";
      auto [got, err] = fe.ev.db->Contests()->InsertChange(0, c);
      EXPECT_EQ(err, nullptr) << errors::Text(err);
      EXPECT_EQ(got, id);
    }
    pids = fe.AddParticipants(participants, 1);
  }

  // Columns of contest, start time and finish limit; then the entity.
  void Start(std::function<int64_t(gen::PartID)> contest = nullptr) {
    fe.SetIntColumn("Contest", [&](gen::PartID p) { return contest ? contest(p) : int64_t{1}; });
    fe.SetColumn("T0", [](gen::PartID) { return variant::RDecimal(kT0); });
    fe.SetColumn("FINISHTIMELIMIT", [](gen::PartID) { return variant::RDecimal(kT0 + Sec(1000)); });
    splits = NewSplits(&fe.registry, fe.ev.db->PartIDs(), *fe.ev.db, fe.ev.la, &fe.ev.deps,
                       &fe.settings, rd, std::make_shared<fields::DeadlockMap>());
  }

  void AddSplit(const model::Split& s) {
    splits::InsertChangeResult r = fe.ev.db->Splits()->InsertChange(s);
    ASSERT_EQ(r.err, nullptr) << errors::Text(r.err);
  }

  void Detect(const std::string& tp, gen::PartID pid, decimal::Decimal t) {
    rd->GetRawDataStore(tp, nullptr)->Add(pid, {.Time = t});
  }

  // Start (latest), 10K, Finish.
  void ExampleCourse() {
    model::Split start = Window(MakeSplit(1, "Start"), 0, 0, 600);
    start.TypeOfSport = splits::dataset::kSportStartLatest;
    AddSplit(start);
    model::Split ten = Window(MakeSplit(2, "10K"), -2, 1800, 0);
    ten.Distance = Sec(10000);
    AddSplit(ten);
    model::Split fin = Window(MakeSplit(3, "Finish"), -2, 1800, 0);
    fin.Distance = Sec(20000);
    AddSplit(fin);
  }

  rawdata::testing::FieldsEvent fe;
  std::shared_ptr<rawdata::RawData> rd;
  std::shared_ptr<Splits> splits;
  gen::PartIDList pids;
};

std::optional<decimal::Decimal> Dec(const variant::RList& l, size_t i) {
  const variant::Variant v = l.Item(static_cast<int64_t>(i));
  if (v.IsEmpty()) return std::nullopt;
  return v.toDecimal();
}

TEST(SplitsTest, CalculationRanges) {
  using V = std::vector<size_t>;
  EXPECT_EQ(Splits::CalculationRanges(0), V{});
  EXPECT_EQ(Splits::CalculationRanges(399), V{399});
  EXPECT_EQ(Splits::CalculationRanges(401), (V{400, 1}));
  EXPECT_EQ(Splits::CalculationRanges(3199), (V{400, 400, 400, 400, 400, 400, 400, 399}));
  EXPECT_EQ(Splits::CalculationRanges(3200), (V{401, 401, 401, 401, 401, 401, 401, 393}));
  EXPECT_EQ(Splits::CalculationRanges(10000), (V{1251, 1251, 1251, 1251, 1251, 1251, 1251, 1243}));
}

TEST(SplitsTest, ExampleCourseValues) {
  Event ev(2);
  ev.ExampleCourse();
  ev.Detect("Start", 1, kT0 + Sec(5));
  ev.Detect("Start", 1, kT0 + Sec(12));
  ev.Detect("10K", 1, kT0 + Sec(2400));
  ev.Detect("Finish", 1, kT0 + Sec(4800));
  ev.Detect("Start", 2, kT0 + Sec(20));
  ev.Detect("10K", 2, kT0 + Sec(3000));
  ev.Start();
  const gen::PartIDList pids{1, 2, -1, 99};

  auto gun = ev.splits->GetValueMultiTimeDecimal(pids, "10k", 0, kSplitTimeGun, false, nullptr);
  EXPECT_EQ(Dec(gun, 0), Sec(2400));
  EXPECT_EQ(Dec(gun, 1), Sec(3000));
  EXPECT_FALSE(Dec(gun, 2));
  EXPECT_FALSE(Dec(gun, 3));
  auto chip =
      ev.splits->GetValueMultiTimeDecimal(pids, "Finish", 0, kSplitTimeChip, false, nullptr);
  EXPECT_EQ(Dec(chip, 0), Sec(4788));
  EXPECT_FALSE(Dec(chip, 1));  // predicted: not without asking for it
  chip = ev.splits->GetValueMultiTimeDecimal(pids, "Finish", 0, kSplitTimeChip, true, nullptr);
  EXPECT_TRUE(Dec(chip, 1));
  auto text = ev.splits->GetValueMultiTimeText(pids, "10K", 0, kSplitTimeAuto, false, nullptr);
  EXPECT_EQ(text.Item(0).toString(), times::FormatTime(Sec(2400), "hh:mm:ss"));  // gun mode

  auto names = ev.splits->GetValueMultiName(pids, "{LastSplit}", 0, nullptr);
  EXPECT_EQ(names.Item(0).toString(), "Finish");
  EXPECT_EQ(names.Item(1).toString(), "10K");
  EXPECT_EQ(names.Item(2).toString(), "");
  names = ev.splits->GetValueMultiName(pids, "{lastsplit}", 0, nullptr);  // an ordinary name
  EXPECT_EQ(names.Item(0).toString(), "");
  names = ev.splits->GetValueMultiName(pids, "Finish", -1, nullptr);
  EXPECT_EQ(names.Item(0).toString(), "10K");
  // Definition values of a dummy come from contest 0, which has no splits.
  EXPECT_EQ(names.Item(2).toString(), "");
  names = ev.splits->GetValueMultiName(pids, "Start", -1, nullptr);
  EXPECT_EQ(names.Item(0).toString(), "");
  names = ev.splits->GetValueMultiName(pids, "10K", 2, nullptr);
  EXPECT_EQ(names.Item(0).toString(), "");

  auto count = ev.splits->GetValueMultiSplitCount(pids, "Finish", 0, nullptr);
  EXPECT_EQ(count.Item(0).toInt(), 3);
  EXPECT_EQ(count.Item(1).toInt(), 2);  // the predicted finish does not count
  count = ev.splits->GetValueMultiSplitCount(pids, "Finish", 1, nullptr);
  EXPECT_EQ(count.Item(0).toInt(), 3);
  auto set = ev.splits->GetValueMultiTimeSet(pids, "Finish", 0, false, nullptr);
  EXPECT_TRUE(set.Item(0).toBool());
  EXPECT_FALSE(set.Item(1).toBool());
  set = ev.splits->GetValueMultiTimeSet(pids, "Finish", 0, true, nullptr);
  EXPECT_TRUE(set.Item(1).toBool());
  auto dist = ev.splits->GetValueMultiDistance(pids, "10K", 0, nullptr);
  EXPECT_EQ(dist[0], Sec(10000));
  auto sector = ev.splits->GetValueMultiDistanceSector(pids, "Finish", 0, nullptr);
  EXPECT_EQ(sector[0], Sec(10000));
  auto unit = ev.splits->GetValueMultiSpeedPaceUnit(pids, "10K", 0, nullptr);
  EXPECT_EQ(unit[0], splits::dataset::kUnitMinKm);

  auto first = ev.splits->GetFirstSplitTimes(pids, nullptr);
  ASSERT_TRUE(first[0]);
  EXPECT_EQ(first[0]->DecimalTime, Sec(12));
  auto last = ev.splits->GetLastSplitTimes(pids, nullptr);
  ASSERT_TRUE(last[0]);
  EXPECT_EQ(last[0]->DecimalTime, Sec(4800));
  EXPECT_FALSE(last[1]);  // a predicted finish is no finish
  EXPECT_FALSE(last[2]);
  EXPECT_EQ(ev.splits->GetSplitNameByRawDataTime(1, kT0 + Sec(2400)), "10K");
  EXPECT_EQ(ev.splits->GetSplitNameByRawDataTime(1, kT0 + Sec(5)), "");
  EXPECT_EQ(ev.splits->GetSplitNameByRawDataTime(77, kT0), "");
}

TEST(SplitsTest, ParallelFullCalculation) {
  // 401 participants: two tasks of 400 and 1.
  Event ev(401);
  ev.ExampleCourse();
  for (gen::PartID p : ev.pids) {
    ev.Detect("Start", p, kT0 + Sec(p % 300));
    ev.Detect("10K", p, kT0 + Sec(2000 + p));
  }
  ev.Start();
  auto gun = ev.splits->GetValueMultiTimeDecimal(ev.pids, "10K", 0, kSplitTimeGun, false, nullptr);
  ASSERT_EQ(gun.Len(), 401);
  for (size_t i = 0; i < ev.pids.size(); ++i) {
    EXPECT_EQ(Dec(gun, i), Sec(2000 + ev.pids[i])) << ev.pids[i];
  }
  auto finish = ev.splits->GetValueMultiTimeSet(ev.pids, "Finish", 0, true, nullptr);
  for (size_t i = 0; i < ev.pids.size(); ++i)
    EXPECT_TRUE(finish.Item(static_cast<int64_t>(i)).toBool());
}

TEST(SplitsTest, EventWithoutParticipants) {
  Event ev(0);
  ev.ExampleCourse();
  ev.Start();
  EXPECT_TRUE(ev.splits->GetValueMultiName({1}, "10K", 0, nullptr).Item(0).toString().empty());
  EXPECT_TRUE(ev.splits->IsCalculated());
  EXPECT_FALSE(ev.splits->GetFirstSplitTime(1, nullptr));
  EXPECT_EQ(ev.splits->GetSplitNameByRawDataTime(1, kT0), "");
}

TEST(SplitsTest, VersionsAtTheWindowsUpperBound) {
  for (int64_t version : {2, 0, 1, 3}) {
    Event ev(1, version);
    ev.AddSplit(Window(MakeSplit(1, "A"), 0, 100, 200));
    ev.Detect("A", 1, kT0 + Sec(200));
    ev.Start();
    auto set = ev.splits->GetValueMultiTimeSet({1}, "A", 0, false, nullptr);
    // Only the current calculator takes a detection at the upper bound.
    EXPECT_EQ(set.Item(0).toBool(), version == 2) << version;
  }
}

TEST(SplitsTest, VersionSettingRebuildsCalculators) {
  Event ev(1, 0);
  ev.AddSplit(Window(MakeSplit(1, "A"), 0, 100, 200));
  ev.Detect("A", 1, kT0 + Sec(200));
  ev.Start();
  EXPECT_FALSE(ev.splits->GetValueMultiTimeSet({1}, "A", 0, false, nullptr).Item(0).toBool());
  ev.fe.settings.Set("SplitsVersion", variant::RInt(2));
  EXPECT_EQ(ev.splits->OnSettingChanged("SPLITSVERSION", 5), nullptr);  // another owner's
  EXPECT_TRUE(ev.splits->IsCalculated());
  EXPECT_EQ(ev.splits->OnSettingChanged("SPLITSVERSION", 0), nullptr);
  EXPECT_FALSE(ev.splits->IsCalculated());
  EXPECT_TRUE(ev.splits->GetValueMultiTimeSet({1}, "A", 0, false, nullptr).Item(0).toBool());
}

TEST(SplitsTest, FinishTimeLimitModes) {
  struct Case {
    int64_t setting;
    std::optional<int64_t> want;
  };
  for (const Case& c : {Case{2, 1100}, Case{1, std::nullopt}, Case{0, 1100}, Case{-1, 1100}}) {
    Event ev;
    ev.fe.settings.Set("TimingIgnoreAfterFinishLimit2", variant::RInt(c.setting));
    ev.AddSplit(Window(MakeSplit(1, "Finish"), 0, 0, 0));
    ev.Detect("Finish", 1, kT0 + Sec(1100));  // the limit is at 1000 s
    ev.Start();
    auto tod = ev.splits->GetValueMultiTimeDecimal({1}, "Finish", 0, kSplitTimeGun, false, nullptr);
    EXPECT_EQ(Dec(tod, 0), c.want ? std::optional(Sec(*c.want)) : std::nullopt) << c.setting;
  }
}

TEST(SplitsTest, UpdatesAndParticipants) {
  Event ev(2);
  ev.ExampleCourse();
  ev.Detect("Start", 1, kT0 + Sec(5));
  ev.Start([](gen::PartID p) { return p == 2 ? int64_t{0} : int64_t{1}; });
  EXPECT_EQ(ev.splits->GetValueMultiTimeSet({1, 2}, "Start", 0, false, nullptr).Item(0).toBool(),
            true);
  ev.Detect("10K", 1, kT0 + Sec(2000));
  ev.Detect("Start", 2, kT0 + Sec(1));
  ev.splits->Update({1, 2});
  auto set = ev.splits->GetValueMultiTimeSet({1, 2}, "10K", 0, false, nullptr);
  EXPECT_TRUE(set.Item(0).toBool());
  // Contest 0: skipped, no data set.
  set = ev.splits->GetValueMultiTimeSet({1, 2}, "Start", 0, false, nullptr);
  EXPECT_FALSE(set.Item(1).toBool());
  EXPECT_TRUE(ev.splits->IsCalculated());

  EXPECT_EQ(ev.splits->OnParticipantDeleted({1}), nullptr);
  EXPECT_FALSE(ev.splits->GetValueMultiTimeSet({1}, "10K", 0, false, nullptr).Item(0).toBool());
  EXPECT_EQ(ev.splits->OnParticipantDeleted({}), nullptr);
  EXPECT_FALSE(ev.splits->IsCalculated());
}

TEST(SplitsTest, ContestChangeOfNameAloneDoesNothing) {
  Event ev;
  ev.ExampleCourse();
  ev.Start();
  ev.splits->GetValueMultiName({1}, "10K", 0, nullptr);
  ASSERT_TRUE(ev.splits->IsCalculated());
  auto [c, err] = ev.fe.ev.db->Contests()->GetByID(1);
  ASSERT_EQ(err, nullptr);
  model::Contest m = c->Model();
  m.Name = "Renamed";
  ASSERT_EQ(ev.fe.ev.db->Contests()->InsertChange(1, m).err, nullptr);
  EXPECT_EQ(ev.splits->OnContestChanged(1), nullptr);
  EXPECT_TRUE(ev.splits->IsCalculated());
  m.TimeFormat = "m:ss";
  ASSERT_EQ(ev.fe.ev.db->Contests()->InsertChange(1, m).err, nullptr);
  EXPECT_EQ(ev.splits->OnContestChanged(1), nullptr);
  EXPECT_FALSE(ev.splits->IsCalculated());
}

TEST(SplitsTest, InsertChangeMapsTemporaryIDs) {
  Event ev;
  ev.Start();
  model::Split a = MakeSplit(-1, "A");
  model::Split b = MakeSplit(-2, "B");
  b.SectorFrom = -1;
  b.TimeMode = -1;  // equals the first temporary ID: replaced as well
  b.SectorTo = -3;  // a later temporary ID: unchanged
  model::Split c = MakeSplit(-3, "C");
  auto [ids, err] = ev.splits->InsertChange({a, b, c});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(ids.size(), 3u);
  auto [stored, gerr] = ev.splits->GetByID(ids[1]);
  ASSERT_EQ(gerr, nullptr);
  EXPECT_EQ(stored->SectorFrom, ids[0]);
  EXPECT_EQ(stored->TimeMode, ids[0]);
  EXPECT_EQ(stored->SectorTo, -3);
  EXPECT_EQ(ev.splits->Delete({ids[2], -5}), nullptr);
  EXPECT_FALSE(ev.splits->GetByID(ids[2]).err == nullptr);
}

TEST(SplitsTest, StatisticsWithoutData) {
  Event ev(0);
  ev.ExampleCourse();
  ev.Start();
  auto rates = ev.splits->ReadRates({});
  EXPECT_TRUE(rates.empty());
  auto [j, err] = json::Marshal(rates);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(j, "null");
  auto mm = ev.splits->MinMaxTimes({1, 2});
  EXPECT_EQ(json::Marshal(mm).value, "null");
  EXPECT_EQ(ev.splits->GetValueMultiName({1}, "10K", 0, nullptr).Item(0).toString(), "");
}

TEST(SplitsTest, ReadRatesAndMinMax) {
  Event ev(3);
  for (int i = 1; i <= 4; ++i) {
    model::Split s = Window(MakeSplit(i, "S" + std::to_string(i)), -2, 100, 0);
    s.Distance = Sec(i * 1000);
    ev.AddSplit(s);
  }
  ev.Detect("S1", 1, kT0 + Sec(200));
  ev.Detect("S2", 1, kT0 + Sec(400));
  ev.Detect("S1", 2, kT0 + Sec(200));
  ev.Detect("S2", 2, kT0 + Sec(500));
  ev.Start([](gen::PartID p) { return p == 3 ? int64_t{2} : int64_t{1}; });

  auto rates = ev.splits->ReadRates({1, 2, 3});
  ASSERT_EQ(rates.size(), 2u);
  EXPECT_EQ(rates[0].ID, 1);
  const auto& r = *rates[0].Splits;
  ASSERT_EQ(r.size(), 4u);
  EXPECT_EQ(r[0].Main, 2);
  EXPECT_EQ(r[1].Combined, 2);
  EXPECT_EQ(r[1].Total, 2);
  EXPECT_EQ(r[2].Main, 0);
  EXPECT_EQ(r[0].Starters, 2);
  EXPECT_EQ(r[1].Starters, 2);
  EXPECT_EQ(r[2].Starters, 2);
  EXPECT_EQ(r[3].Starters, 0);
  EXPECT_EQ(rates[1].ID, 2);
  auto [j, err] = json::Marshal(rates[1]);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(j, R"({"ID":2,"Name":"Contest 2","Splits":[]})");

  auto mm = ev.splits->MinMaxTimes({1, 2});
  ASSERT_EQ(mm.size(), 1u);
  const auto& s = *mm[0].Splits;
  EXPECT_EQ(s[1].Total, 2);
  EXPECT_EQ(s[1].Gun.MinTime.DecimalTime, Sec(400));
  EXPECT_EQ(s[1].Gun.MaxTime.DecimalTime, Sec(500));
  EXPECT_EQ(s[1].Gun.MinPace, splits::FormatSpeedOrPace(1, Sec(2000), Sec(400)));
  EXPECT_FALSE(s[1].Gun.MinPace.empty());
  EXPECT_EQ(s[1].TOD.MinPace, "");
  // Nobody passed split 3: zero times, no paces.
  EXPECT_EQ(s[3].Total, 0);
  EXPECT_EQ(s[3].Gun.MinTime.DecimalTime, decimal::Decimal());
  EXPECT_EQ(s[3].Gun.MaxTime.DecimalTime, decimal::Decimal());
  EXPECT_EQ(s[3].Gun.MinPace, "");
  auto [mj, merr] = json::Marshal(mm);
  ASSERT_EQ(merr, nullptr);
  EXPECT_NE(mj.find(R"("TOD":{"MinTime":{"DecimalTime":)"), std::string::npos);
}

// Pre-start, start, an internal split, A (backup with offset 0.5 s), B and
// C in contest 1 on chip time; Z in contest 0.
TEST(SplitsTest, ValuesAndStatisticsOfAMixedCourse) {
  Event ev(3);
  {
    auto [c, err] = ev.fe.ev.db->Contests()->GetByID(1);
    ASSERT_EQ(err, nullptr);
    model::Contest m = c->Model();
    m.TimingMode = 1;
    ASSERT_EQ(ev.fe.ev.db->Contests()->InsertChange(1, m).err, nullptr);
  }
  model::Split pre = Window(MakeSplit(1, "Pre"), 0, 0, 0);
  pre.TypeOfSport = splits::dataset::kSportPreStart;
  ev.AddSplit(pre);
  model::Split start = Window(MakeSplit(2, "S"), 0, 0, 600);
  start.TypeOfSport = splits::dataset::kSportStartLatest;
  ev.AddSplit(start);
  model::Split internal = Window(MakeSplit(3, "I"), -2, 10, 0);
  internal.SplitType = splits::dataset::kSplitTypeInternal;
  ev.AddSplit(internal);
  model::Split a = Window(MakeSplit(4, "A"), -2, 10, 0);
  a.Backup = "AB";
  a.BackupOffset = D("0.5");
  a.Distance = Sec(5000);
  ev.AddSplit(a);
  model::Split b = Window(MakeSplit(5, "B"), -2, 10, 0);
  b.Distance = Sec(10000);
  ev.AddSplit(b);
  model::Split c = Window(MakeSplit(6, "C"), -2, 10, 0);
  c.Distance = Sec(15000);
  ev.AddSplit(c);
  model::Split z = Window(MakeSplit(9, "Z"), 0, 0, 0);
  z.Contest = 0;
  ev.AddSplit(z);

  ev.Detect("Pre", 1, kT0 + Sec(1));
  ev.Detect("S", 1, kT0 + Sec(10));
  ev.Detect("I", 1, kT0 + Sec(100));
  ev.Detect("AB", 1, kT0 + Sec(1000));
  ev.Detect("C", 1, kT0 + Sec(3000));
  ev.Detect("S", 2, kT0 + Sec(20));
  ev.rd->GetRawDataStore("A", nullptr)->Add(2, {.Time = kT0 + Sec(1100), .IsManual = true});
  ev.Detect("AB", 2, kT0 + Sec(1105));
  ev.Detect("Z", 3, kT0 + Sec(50));
  ev.Start([](gen::PartID p) { return p == 3 ? int64_t{-3} : int64_t{1}; });
  const gen::PartIDList one{1};

  // Internal splits are passed over when stepping.
  EXPECT_EQ(ev.splits->GetValueMultiName(one, "A", -1, nullptr).Item(0).toString(), "S");
  EXPECT_EQ(ev.splits->GetValueMultiName(one, "S", 1, nullptr).Item(0).toString(), "A");
  EXPECT_EQ(ev.splits->GetValueMultiName(one, "{LastSplit}", 0, nullptr).Item(0).toString(), "C");
  // Automatic time on chip timing: the chip time's text.
  EXPECT_EQ(ev.splits->GetValueMultiTimeText(one, "A", 0, kSplitTimeAuto, false, nullptr)
                .Item(0)
                .toString(),
            times::FormatTime(D("990.5"), "hh:mm:ss"));
  EXPECT_TRUE(ev.splits->GetValueMultiFromBackup(one, "A", 0, nullptr).Item(0).toBool());
  EXPECT_EQ(ev.splits->GetSplitNameByRawDataTime(1, kT0 + Sec(1000)), "A");
  // C's sector rests on the interpolated B.
  EXPECT_TRUE(ev.splits->GetValueMultiTimeSet(one, "B", 0, true, nullptr).Item(0).toBool());
  EXPECT_FALSE(ev.splits->GetValueMultiTimeSet(one, "B", 0, false, nullptr).Item(0).toBool());
  EXPECT_TRUE(ev.splits->GetValueMultiTimeDecimal(one, "C", 0, kSplitTimeSector, false, nullptr)
                  .Item(0)
                  .IsEmpty());
  EXPECT_FALSE(ev.splits->GetValueMultiTimeDecimal(one, "C", 0, kSplitTimeSector, true, nullptr)
                   .Item(0)
                   .IsEmpty());
  EXPECT_EQ(ev.splits->GetValueMultiSplitCount(one, "C", 0, nullptr).Item(0).toInt(), 5);
  // The first split that is not a start check is the start.
  auto first = ev.splits->GetFirstSplitTimes(one, nullptr);
  ASSERT_TRUE(first[0]);
  EXPECT_EQ(first[0]->DecimalTime, Sec(0));  // chip time at the start
  // Contest -3 runs on contest 0's splits.
  EXPECT_TRUE(ev.splits->GetValueMultiTimeSet({3}, "Z", 0, false, nullptr).Item(0).toBool());

  auto rates = ev.splits->ReadRates({1, 2, 3});
  ASSERT_EQ(rates.size(), 1u);
  const auto& r = *rates[0].Splits;
  ASSERT_EQ(r.size(), 6u);
  EXPECT_TRUE(r[3].HasBackup);
  EXPECT_EQ(r[3].Main, 0);  // participant 2's main entry is manual
  EXPECT_EQ(r[3].Backup, 2);
  EXPECT_EQ(r[3].Combined, 2);
  EXPECT_EQ(r[3].Total, 2);
  EXPECT_EQ(r[3].Manual, 0);

  auto mm = ev.splits->MinMaxTimes({1, 2});
  ASSERT_EQ(mm.size(), 1u);
  const auto& s = *mm[0].Splits;
  EXPECT_TRUE(s[0].IsPreStart);
  EXPECT_EQ(s[0].Sector.MinTime.DecimalTime, times::kNoTime);
  EXPECT_EQ(s[0].Sector.MaxTime.DecimalTime, decimal::Decimal());
  EXPECT_TRUE(s[1].IsStart);
  EXPECT_EQ(s[1].Total, 2);
  EXPECT_EQ(s[1].Gun.MinTime.DecimalTime, Sec(10));
  EXPECT_EQ(s[1].Gun.MaxTime.DecimalTime, Sec(20));
  EXPECT_EQ(s[1].Gun.MinPace, "");
  EXPECT_FALSE(s[3].Chip.MinPace.empty());
  EXPECT_FALSE(s[3].Sector.MinPace.empty());
}

TEST(SplitsTest, FormatSpeedOrPace) {
  struct Case {
    int64_t unit;
    const char* distance;
    const char* time;
    const char* value;  // the decimal formatted; empty: empty text
    const char* format;
    const char* suffix;
  };
  const Case cases[] = {
      {1, "10000", "2400", "240", "m:ss", " min/km"},
      {4, "10000", "2400", "15", "s.k", " km/h"},
      {1, "3000", "2000", "666.6667", "m:ss", " min/km"},
      {6, "100", "10", "10", "s.k", " m/s"},
      {3, "100", "90", "90", "m:ss", " min/100m"},
      {1, "10000", "0", "", "", ""},
      {7, "10000", "2400", "", "", ""},
      {0, "10000", "2400", "", "", ""},
      {1, "0", "2400", "", "", ""},
  };
  for (const Case& c : cases) {
    const std::string want =
        *c.value ? times::FormatTime(D(c.value), c.format) + c.suffix : std::string();
    EXPECT_EQ(splits::FormatSpeedOrPace(c.unit, D(c.distance), D(c.time)), want)
        << c.unit << " " << c.distance << " " << c.time;
  }
  EXPECT_EQ(splits::FormatSpeedOrPace(1, D("10000"), times::kNoTime), "");
}

}  // namespace
}  // namespace omnix::engine
