#include "omnixserver/pkg/events/engine/rawdata/rawdatastore/raw_data_store.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "omnixserver/pkg/events/engine/dependencies/testing.h"
#include "omnixserver/pkg/events/engine/times/time_record.h"

namespace omnix::rawdatastore {
namespace {

using decimal::Decimal;
using variant::Variant;
using variant::VariantList;

constexpr Decimal kOpen = times::kNoTime;
constexpr Decimal kNone{0};  // no finish time limit

// Whole seconds as a time.
constexpr Decimal S(int64_t s) { return Decimal::FromInt(s); }

MemRawData At(int64_t s, int8_t rssi = 0) { return {.Time = S(s), .RSSI = rssi}; }

// A store with the detections of pid at these seconds, added in this order.
std::shared_ptr<RawDataStore> StoreWith(gen::PartID pid, std::vector<int64_t> seconds) {
  auto store = NewRawDataStore(nullptr, "Finish");
  for (int64_t s : seconds) store->AddInitial(pid, At(s));
  return store;
}

// The seconds of a list of detections ("5 10 10.5").
std::string Seconds(const std::vector<MemRawData>& l) {
  std::string out;
  for (const MemRawData& r : l) out += (out.empty() ? "" : " ") + r.Time.ToString();
  return out;
}

std::string Text(const FoundTime& f) { return f.found ? f.time.ToString() : "-"; }
std::string Text(const FoundRead& f) { return f.found ? f.read.Time.ToString() : "-"; }

// The values of a function's answer: seconds, "-" for the empty value.
std::vector<std::string> Texts(const VariantList& l) {
  std::vector<std::string> out;
  for (const Variant& v : l) out.push_back(v.IsEmpty() ? "-" : v.toString());
  return out;
}

TEST(SortedMemRawData, EqualTimesKeepTheirOrderOfArrival) {
  RawDataStore store;
  store.AddInitial(1, At(10, 0));
  store.AddInitial(1, At(5, 1));  // A
  store.AddInitial(1, At(5, 2));  // B
  std::vector<MemRawData> got = store.GetEntries(1, S(0), kNone, 0);
  ASSERT_EQ(got.size(), 3u);
  EXPECT_EQ(got[0], At(5, 1));
  EXPECT_EQ(got[1], At(5, 2));
  EXPECT_EQ(got[2], At(10, 0));
}

TEST(SortedMemRawData, StaysSortedAndStableBeyondItsInlineRoom) {
  std::mt19937 rng(7);
  std::vector<MemRawData> want;
  SortedMemRawData l;
  for (int i = 0; i < 200; ++i) {
    MemRawData r{.Time = S(static_cast<int64_t>(rng() % 40)), .RSSI = static_cast<int8_t>(i % 100)};
    l.Insert(r);
    want.push_back(r);
  }
  std::stable_sort(want.begin(), want.end(),
                   [](const MemRawData& a, const MemRawData& b) { return a.Time < b.Time; });
  EXPECT_TRUE(std::equal(l.begin(), l.end(), want.begin(), want.end()));
  EXPECT_GE(l.capacity(), 200u);

  // Copies and moves carry the entries, inline or on the heap.
  SortedMemRawData copy = l;
  EXPECT_TRUE(std::equal(copy.begin(), copy.end(), want.begin(), want.end()));
  SortedMemRawData moved = std::move(copy);
  EXPECT_TRUE(std::equal(moved.begin(), moved.end(), want.begin(), want.end()));
  EXPECT_TRUE(copy.empty());  // NOLINT(bugprone-use-after-move): a moved-from list is empty

  SortedMemRawData small;
  small.Insert(At(3));
  small.Insert(At(1));
  EXPECT_EQ(small.capacity(), SortedMemRawData::kInlineReads);
  SortedMemRawData smallCopy = small;
  smallCopy = moved;  // a heap list over an inline one
  EXPECT_EQ(smallCopy.size(), 200u);
  moved = small;  // an inline list over a heap one
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].Time, S(1));
  EXPECT_EQ(moved[1].Time, S(3));

  EXPECT_TRUE(moved.RemoveTime(S(1)));
  EXPECT_FALSE(moved.RemoveTime(S(1)));
  ASSERT_EQ(moved.size(), 1u);
  EXPECT_EQ(moved[0].Time, S(3));
}

TEST(RawDataStore, MinWindowIncludesItsStartAndExcludesItsEnd) {
  auto at5 = StoreWith(1, {5, 12});
  EXPECT_EQ(Text(at5->Min(1, S(5), S(10), kNone, 0)), "5");
  auto at10 = StoreWith(1, {3, 10});
  EXPECT_EQ(Text(at10->Min(1, S(5), S(10), kNone, 0)), "-");
  // Max walks from the end and stops below the window.
  EXPECT_EQ(Text(at10->Max(1, S(5), S(10), kNone, 0)), "-");
  EXPECT_EQ(Text(at10->Max(1, S(3), S(10), kNone, 0)), "3");
  EXPECT_EQ(Text(at10->Max(1, S(3), kOpen, kNone, 0)), "10");
  // The window starts after the last detection.
  EXPECT_EQ(Text(at10->Min(1, S(11), kOpen, kNone, 0)), "-");
  EXPECT_EQ(at10->LapCount(1, 0, S(11), kOpen, kNone, 0, S(0)), 0);
}

TEST(RawDataStore, CutModes) {
  struct Case {
    std::vector<int64_t> reads;
    int64_t ftl;
    int64_t mode;
    std::string kept;  // GetEntries from 0
    std::string max;   // Max over 0 to open
  };
  const std::vector<Case> cases = {
      {{90, 100, 110}, 100, 1, "90", "90"},  // the limit itself is cut
      {{90, 100, 105, 105, 110}, 100, 2, "90 100 105 105", "105"},
      {{90, 100}, 100, 2, "90 100", "100"},  // nothing later: no cut
      {{90, 100, 110}, 0, 1, "90 100 110", "110"},
      {{90, 100, 110}, 0, 2, "90 100 110", "110"},
      {{90, 100, 110}, 100, 0, "90 100 110", "110"},
      {{90, 100, 110}, 100, 3, "90 100 110", "110"},
      {{90, 100, 110}, 50, 2, "90", "90"},  // the first detection after the limit is 90
  };
  for (const Case& c : cases) {
    SCOPED_TRACE("ftl " + std::to_string(c.ftl) + " mode " + std::to_string(c.mode));
    auto store = StoreWith(1, c.reads);
    EXPECT_EQ(Seconds(store->GetEntries(1, S(0), S(c.ftl), c.mode)), c.kept);
    EXPECT_EQ(Text(store->Max(1, S(0), kOpen, S(c.ftl), c.mode)), c.max);
    for (int64_t s : c.reads) store->AddMarker(At(s));
    EXPECT_EQ(Seconds(store->GetMarker(S(0), S(c.ftl), c.mode)), c.kept);
    EXPECT_EQ(Text(store->MaxMarker(S(0), kOpen, S(c.ftl), c.mode)), c.max);
  }
}

TEST(RawDataStore, CountedReadsSkipReadsWithinTheMinimumLapTime) {
  auto store = StoreWith(1, {0, 30, 70, 100, 140});
  const Decimal m = S(60);
  EXPECT_EQ(Text(store->NthRead(1, 1, S(0), kOpen, kNone, 0, m)), "0");
  EXPECT_EQ(Text(store->NthRead(1, 2, S(0), kOpen, kNone, 0, m)), "70");
  EXPECT_EQ(Text(store->NthRead(1, 3, S(0), kOpen, kNone, 0, m)), "140");
  EXPECT_EQ(Text(store->NthRead(1, 4, S(0), kOpen, kNone, 0, m)), "-");
  EXPECT_EQ(Text(store->NthRead(1, 0, S(0), kOpen, kNone, 0, m)), "-");
  EXPECT_EQ(Text(store->NthRead(1, 6, S(0), kOpen, kNone, 0, S(0))), "-");  // fewer entries
  EXPECT_EQ(Text(store->LapNth(1, 1, S(0), kOpen, kNone, 0, m)), "0");      // the read's own time
  EXPECT_EQ(Text(store->LapNth(1, 2, S(0), kOpen, kNone, 0, m)), "70");
  EXPECT_EQ(Text(store->LapNth(1, 3, S(0), kOpen, kNone, 0, m)), "70");
  EXPECT_EQ(Text(store->LapNth(1, -1, S(0), kOpen, kNone, 0, m)), "-");
  EXPECT_EQ(store->LapCount(1, 0, S(0), kOpen, kNone, 0, m), 3);
  EXPECT_EQ(store->LapCount(1, 2, S(0), kOpen, kNone, 0, m), 2);
  // Without a minimum lap time every read counts; the window cuts at 100.
  EXPECT_EQ(store->LapCount(1, 0, S(0), S(100), kNone, 0, S(0)), 3);
  EXPECT_EQ(Text(store->NthRead(1, 2, S(0), kOpen, kNone, 0, S(0))), "30");
}

TEST(RawDataStore, ChipTimeFromTheOwnStartCrossing) {
  auto store = StoreWith(1, {5, 3600});
  EXPECT_EQ(Text(store->ChipTime(1, 1, S(0), kNone, 0, S(60))), "3595");
  auto noStart = StoreWith(1, {3600});
  EXPECT_EQ(Text(noStart->ChipTime(1, 1, S(0), kNone, 0, S(60))), "3600");
  EXPECT_EQ(Text(noStart->ChipTime(1, 2, S(0), kNone, 0, S(60))), "-");
}

TEST(RawDataStore, ClosestToAndMaxRSSIPreferTheEarlierOnATie) {
  auto store = StoreWith(1, {10, 20});
  EXPECT_EQ(Text(store->ClosestTo(1, S(0), kOpen, kNone, 0, S(15))), "10");
  EXPECT_EQ(Text(store->ClosestTo(1, S(0), kOpen, kNone, 0, S(16))), "20");
  EXPECT_EQ(Text(store->ClosestTo(1, S(11), kOpen, kNone, 0, S(0))), "20");
  EXPECT_EQ(Text(store->ClosestTo(1, S(21), kOpen, kNone, 0, S(0))), "-");

  RawDataStore rssi;
  rssi.Add(1, At(10, -5));
  rssi.Add(1, At(20, 7));
  rssi.Add(1, At(30, 7));
  rssi.Add(1, At(40, -80));
  FoundRead best = rssi.MaxRSSI(1, S(0), kOpen, kNone, 0);
  ASSERT_TRUE(best.found);
  EXPECT_EQ(best.read, At(20, 7));
  best = rssi.MaxRSSI(1, S(35), kOpen, kNone, 0);  // signed: -80 is the only one
  EXPECT_EQ(best.read, At(40, -80));
}

TEST(RawDataStore, LapQueries) {
  // t0 10; laps 2, 1.2, 6.8 seconds (sum 10).
  RawDataStore store;
  for (Decimal t : {Decimal(120000), Decimal(132000), Decimal(200000)}) store.Add(1, {.Time = t});
  const Decimal t0 = S(10);
  auto q = [&](auto fn) { return Text((store.*fn)(1, 0, t0, kOpen, kNone, 0, S(0), t0)); };
  EXPECT_EQ(q(&RawDataStore::LapMin), "1.2");
  EXPECT_EQ(q(&RawDataStore::LapMax), "6.8");
  EXPECT_EQ(q(&RawDataStore::LapLast), "6.8");
  EXPECT_EQ(q(&RawDataStore::LapSum), "10");
  // Integer division in ten-thousandths.
  EXPECT_EQ(store.LapAvg(1, 0, t0, kOpen, kNone, 0, S(0), t0).time.raw, 33333);
  // At most two laps.
  EXPECT_EQ(Text(store.LapSum(1, 2, t0, kOpen, kNone, 0, S(0), t0)), "3.2");
  EXPECT_EQ(Text(store.LapLast(1, 2, t0, kOpen, kNone, 0, S(0), t0)), "1.2");
  // Nothing counted.
  EXPECT_EQ(Text(store.LapAvg(1, 0, S(30), kOpen, kNone, 0, S(0), t0)), "-");
  EXPECT_EQ(Text(store.LapMin(2, 0, t0, kOpen, kNone, 0, S(0), t0)), "-");
}

// One participant at t0 10 s with a minimum lap time of 60 s and reads at 12
// (its start crossing), 100, 130 (too soon after 100), 170 and 250 s; a
// participant without reads; one beyond the store; a temporary copy.
class RawDataFunctions : public ::testing::Test {
 protected:
  RawDataFunctions() {
    for (int64_t s : {12, 100, 130, 170, 250}) store->AddInitial(1, At(s));
    store->AddInitial(2, At(1));
    store->Remove(2);
  }
  RawDataStore::Columns Cols(int64_t laps) {
    lapsCol.assign(pids.size(), laps);
    return {.pids = pids, .t0 = t0, .laps = lapsCol, .minLapTimes = m, .ftls = ftl, .mode = 0};
  }

  std::shared_ptr<RawDataStore> store = NewRawDataStore(nullptr, "Lap");
  gen::PartIDList pids{1, 2, 5000, -1};
  std::vector<Decimal> t0 = {S(10), S(10), S(10), S(10)};
  std::vector<int64_t> lapsCol;
  std::vector<Decimal> m = {S(60), S(60), S(60), S(60)};
  std::vector<Decimal> ftl = {kNone, kNone, kNone, kNone};
};

TEST_F(RawDataFunctions, TableOfResults) {
  using Fn = std::function<VariantList()>;
  struct Case {
    std::string name;
    Fn fn;
    std::string first;  // the value of participant 1; the others give "-"
  };
  const RawDataStore& s = *store;
  const auto c3 = Cols(3);
  const std::vector<Case> cases = {
      {"Start", [&] { return s.CalcStart(c3, false); }, "12"},
      {"Start-T0", [&] { return s.CalcStart(c3, true); }, "2"},
      {"Finish", [&] { return s.CalcFinish(c3, false); }, "250"},
      {"Finish-T0", [&] { return s.CalcFinish(c3, true); }, "240"},
      {"Chip", [&] { return s.CalcChip(c3); }, "238"},
      {"First", [&] { return s.CalcFirst(c3, false); }, "12"},
      {"First-T0", [&] { return s.CalcFirst(c3, true); }, "2"},
      {"Last", [&] { return s.CalcLast(c3, false); }, "250"},
      {"Last-T0", [&] { return s.CalcLast(c3, true); }, "240"},
      {"Sum", [&] { return s.CalcSum(c3); }, "240"},
      {"LastLap", [&] { return s.CalcLastLap(c3); }, "80"},
      {"MinLap", [&] { return s.CalcMinLap(c3); }, "70"},
      {"AvgLap", [&] { return s.CalcAvgLap(c3); }, "80"},
      {"MaxLap", [&] { return s.CalcMaxLap(c3); }, "90"},
      {"Lap1-T0", [&] { return s.CalcLap1MT0(c3); }, "90"},
      {"AfterLastLap", [&] { return s.CalcAfterLastLap(c3, false); }, "250"},
      {"AfterLastLap-T0", [&] { return s.CalcAfterLastLap(c3, true); }, "240"},
      {"Lap1Net", [&] { return s.CalcLap1Net(c3); }, "88"},
      {"Lap1", [&] { return s.CalcLapNo(c3, 1, false); }, "100"},
      {"Lap1-T0", [&] { return s.CalcLapNo(c3, 1, true); }, "90"},
      {"Lap2", [&] { return s.CalcLapNo(c3, 2, true); }, "70"},  // only lap 1 loses T0
      {"Lap3", [&] { return s.CalcLapNo(c3, 3, false); }, "80"},
      {"Lap4 of 3", [&] { return s.CalcLapNo(c3, 4, false); }, "-"},
      {"Read2", [&] { return s.CalcReadNo(c3, 2, false); }, "170"},
      {"Read2-T0", [&] { return s.CalcReadNo(c3, 2, true); }, "160"},
      {"Read4 of 3", [&] { return s.CalcReadNo(c3, 4, false); }, "-"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Texts(c.fn()), (std::vector<std::string>{c.first, "-", "-", "-"}));
  }
}

TEST_F(RawDataFunctions, CountsAreIntegersAndRespectTheLapCount) {
  auto count = [&](int64_t laps) {
    VariantList l = store->CalcCount(Cols(laps));
    std::vector<std::string> out;
    for (const Variant& v : l) {
      EXPECT_EQ(v.getType(), variant::TypeRInt);
      out.push_back(v.toString());
    }
    return out;
  };
  // From t0 + m on: 100, 170, 250 (130 comes too soon after 100).
  EXPECT_EQ(count(0), (std::vector<std::string>{"3", "0", "0", "0"}));
  EXPECT_EQ(count(2), (std::vector<std::string>{"2", "0", "0", "0"}));
  EXPECT_EQ(count(3), (std::vector<std::string>{"3", "0", "0", "0"}));
}

TEST_F(RawDataFunctions, LapNumbersBeyondTheContestsLapsAreEmpty) {
  EXPECT_EQ(Texts(store->CalcLap1MT0(Cols(0))), (std::vector<std::string>{"-", "-", "-", "-"}));
  EXPECT_EQ(Texts(store->CalcLapNo(Cols(2), 3, false)),
            (std::vector<std::string>{"-", "-", "-", "-"}));
  EXPECT_EQ(Texts(store->CalcLapNo(Cols(3), 3, false))[0], "80");
  // Lap count 0 takes every read.
  EXPECT_EQ(Texts(store->CalcSum(Cols(0)))[0], "240");
  EXPECT_EQ(Texts(store->CalcSum(Cols(2)))[0], "160");
}

TEST_F(RawDataFunctions, TheCutAppliesPerParticipant) {
  ftl[0] = S(200);
  auto c = Cols(0);
  c.mode = 1;
  EXPECT_EQ(Texts(store->CalcLast(c, false))[0], "170");
  c.mode = 2;
  EXPECT_EQ(Texts(store->CalcLast(c, false))[0], "250");
  ftl[0] = S(150);
  EXPECT_EQ(Texts(store->CalcLast(c, false))[0], "170");
}

TEST_F(RawDataFunctions, AShortColumnIsRefused) {
  auto c = Cols(1);
  std::vector<Decimal> shortT0 = {S(0)};
  c.t0 = shortT0;
  EXPECT_THROW(store->CalcFinish(c, false), std::invalid_argument);
  EXPECT_THROW(store->CalcCount(c), std::invalid_argument);
}

TEST(RawDataStore, Swap) {
  RawDataStore store;
  store.Add(3, At(1));
  const size_t slots = store.Slots();
  EXPECT_EQ(slots, 3 + kGrowStep);
  EXPECT_FALSE(store.Swap(static_cast<gen::PartID>(slots), static_cast<gen::PartID>(slots + 5)));
  EXPECT_FALSE(store.Swap(-1, 3));
  EXPECT_EQ(store.Slots(), slots);
  const gen::PartID far = static_cast<gen::PartID>(slots + 10);
  EXPECT_TRUE(store.Swap(3, far));
  EXPECT_GT(store.Slots(), static_cast<size_t>(far));
  EXPECT_EQ(Text(store.Min(far, S(0), kOpen, kNone, 0)), "1");
  EXPECT_EQ(Text(store.Min(3, S(0), kOpen, kNone, 0)), "-");
}

TEST(RawDataStore, ANegativeOrFarParticipantFindsNothing) {
  RawDataStore store;
  store.Add(1, At(10));
  store.Add(-1, At(10));  // a temporary copy has no slot
  for (gen::PartID pid : {-1, 1'000'000}) {
    SCOPED_TRACE(pid);
    EXPECT_TRUE(store.GetEntries(pid, S(0), kNone, 0).empty());
    EXPECT_FALSE(store.Min(pid, S(0), kOpen, kNone, 0).found);
    EXPECT_FALSE(store.Max(pid, S(0), kOpen, kNone, 0).found);
    EXPECT_FALSE(store.NthRead(pid, 1, S(0), kOpen, kNone, 0, S(0)).found);
    EXPECT_FALSE(store.LapNth(pid, 1, S(0), kOpen, kNone, 0, S(0)).found);
    EXPECT_FALSE(store.ChipTime(pid, 1, S(0), kNone, 0, S(0)).found);
    EXPECT_FALSE(store.ClosestTo(pid, S(0), kOpen, kNone, 0, S(0)).found);
    EXPECT_FALSE(store.MaxRSSI(pid, S(0), kOpen, kNone, 0).found);
    EXPECT_EQ(store.LapCount(pid, 0, S(0), kOpen, kNone, 0, S(0)), 0);
    EXPECT_FALSE(store.LapSum(pid, 0, S(0), kOpen, kNone, 0, S(0), S(0)).found);
    EXPECT_FALSE(store.RemoveTime(pid, S(10)));
    store.Remove(pid);  // changes nothing
  }
  EXPECT_EQ(store.Slots(), 1 + kGrowStep);
}

TEST(RawDataStore, RemovalsAndClear) {
  RawDataStore store;
  store.Add(1, At(10));
  store.Add(1, At(20));
  store.Add(1, At(20, 3));
  store.AddMarker(At(7));
  store.AddMarkerInitial(At(5));
  EXPECT_TRUE(store.RemoveTime(1, S(20)));  // the first at 20
  std::vector<MemRawData> left = store.GetEntries(1, S(0), kNone, 0);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[1], At(20, 3));
  EXPECT_FALSE(store.RemoveTime(1, S(30)));
  EXPECT_EQ(Text(store.MinMarker(S(0), kOpen, kNone, 0)), "5");
  EXPECT_TRUE(store.RemoveMarker(S(5)));
  EXPECT_FALSE(store.RemoveMarker(S(5)));
  EXPECT_EQ(Seconds(store.GetMarker(S(0), kNone, 0)), "7");
  store.Remove(1);
  EXPECT_TRUE(store.GetEntries(1, S(0), kNone, 0).empty());
  store.Add(2, At(1));
  store.Clear();
  EXPECT_EQ(store.Slots(), 0u);
  EXPECT_TRUE(store.GetMarker(S(0), kNone, 0).empty());
  EXPECT_FALSE(store.Min(2, S(0), kOpen, kNone, 0).found);
  store.Add(2, At(1));  // usable again
  EXPECT_TRUE(store.Min(2, S(0), kOpen, kNone, 0).found);
}

TEST(RawDataStore, RegistersItsParticipantsAndItsMarkers) {
  dependencies::Dependencies deps(nullptr, nullptr);
  dependencies::testing::UpdateLog log;
  auto store = NewRawDataStore(&deps, "Finish");
  EXPECT_NE(store->EntityID(), store->EntityIDMarkers());
  EXPECT_EQ(NewRawDataStore(nullptr, "Finish")->EntityID(), 0);
  // Readers of the detections and readers of the markers.
  auto result = dependencies::testing::Node::New(deps, &log, "Result1");
  result->AlsoNames({store->EntityID()});
  auto split = dependencies::testing::Node::New(deps, &log, "Split1");
  split->AlsoNames({store->EntityIDMarkers()});
  store->Add(2, At(100));
  deps.EntityDataChanged(store->EntityID(), 2);
  deps.Solve();
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Result1[2]"}));
  store->AddMarker(At(100));
  deps.EntityDataChanged(store->EntityIDMarkers(), 0);
  deps.Solve();
  EXPECT_EQ(log.Take(), (std::vector<std::string>{"Split1[0]"}));
  const std::string show = deps.Show();
  EXPECT_NE(show.find("RawData_Finish"), std::string::npos) << show;
  EXPECT_NE(show.find("Marker_Finish"), std::string::npos) << show;
  // The store itself computes nothing.
  EXPECT_EQ(store->GetDependency(), nullptr);
}

// Calculators read while detections arrive: every answer is one the store
// held at some moment (a participant's reads are 1..k seconds, so the count
// equals the last read).
TEST(RawDataStore, ReadsWhileDetectionsArrive) {
  auto store = NewRawDataStore(nullptr, "Finish");
  constexpr gen::PartID kParticipants = 50;
  constexpr int kReads = 200;
  std::atomic<bool> done{false};
  std::atomic<int> checks{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 3; ++r) {
    readers.emplace_back([&] {
      gen::PartIDList pids;
      for (gen::PartID p = 1; p <= kParticipants; ++p) pids.push_back(p);
      std::vector<Decimal> zeros(pids.size());
      std::vector<int64_t> laps(pids.size(), 0);
      RawDataStore::Columns c{
          .pids = pids, .t0 = zeros, .laps = laps, .minLapTimes = zeros, .ftls = zeros};
      while (!done.load()) {
        VariantList counts = store->CalcCount(c);
        VariantList last = store->CalcLast(c, false);
        for (size_t i = 0; i < pids.size(); ++i) {
          const int64_t n = counts[i].AsInt();
          // The count was read before the last time, under another lock.
          if (!last[i].IsEmpty()) {
            EXPECT_GE(last[i].AsDecimal().ToInt(), n);
          }
        }
        ++checks;
      }
    });
  }
  for (int k = 1; k <= kReads; ++k) {
    for (gen::PartID p = 1; p <= kParticipants; ++p) store->Add(p, At(k));
  }
  while (checks.load() < 3) std::this_thread::yield();
  done = true;
  for (auto& t : readers) t.join();
  EXPECT_EQ(store->LapCount(kParticipants, 0, S(0), kOpen, kNone, 0, S(0)), kReads);
}

}  // namespace
}  // namespace omnix::rawdatastore
