#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/rawdata/testing.h"

namespace omnix::rawdata {
namespace {

using decimal::Decimal;

// Records the raw-data-added notifications.
struct AddedRecorder final : dependencies::ListenerRawDataAdded {
  errors::Error OnRawDataAdded(gen::PartID pid, const model::RawData& rd, bool isNew) override {
    seen.push_back(std::to_string(pid) + ":" + rd.TimingPoint + ":" + (isNew ? "new" : "old"));
    return nullptr;
  }
  std::vector<std::string> seen;
};

Decimal Sec(int64_t s) { return Decimal::FromInt(s); }

model::RawDataFilter ByID(int64_t id) {
  model::RawDataFilter f;
  f.ID = {id};
  return f;
}
model::RawDataFilter ByTimingPoint(const std::string& tp) {
  model::RawDataFilter f;
  f.TimingPoint = {tp};
  return f;
}
model::RawDataFilter ByTime(Decimal min, Decimal max) {
  model::RawDataFilter f;
  f.MinTime = min;
  f.MaxTime = max;
  return f;
}

class RawDataTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pids = fe.AddParticipants(3);
    rd = NewRawData(&fe.registry, fe.ev.db->PartIDs(), *fe.ev.db, fe.ev.la, &fe.settings,
                    &fe.ev.deps);
    added = std::make_shared<AddedRecorder>();
    fe.ev.deps.Listeners().AddRawDataAddedListener(added);
  }

  int64_t recordID(gen::PartID pid) { return fe.ev.db->PartIDs()->IDByPID(pid).value; }

  model::RawData detection(gen::PartID pid, const std::string& tp, int64_t sec,
                           int64_t result = 0) {
    model::RawData r;
    r.PID = recordID(pid);
    r.TimingPoint = tp;
    r.Time = Sec(sec);
    r.Result = result;
    r.Passing.Vodiruvizad = "T" + std::to_string(pid);
    return r;
  }

  // Runs one statement on the event file through a second connection.
  void exec(const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(fe.ev.path().c_str(), &h), SQLITE_OK);
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(h);
  }

  rawdata::testing::FieldsEvent fe;
  gen::PartIDList pids;
  std::shared_ptr<RawData> rd;
  std::shared_ptr<AddedRecorder> added;
};

TEST_F(RawDataTest, SameDetectionTwiceKeepsOneRowAndUpdatesItsResult) {
  ASSERT_EQ(rd->FillCache(), nullptr);
  auto store = rd->GetRawDataStore("Finish", nullptr);
  auto reader = fe.ev.Reader(store->EntityID(), "reader");

  model::RawData first = detection(pids[0], "Finish", 100, 1);
  ASSERT_EQ(rd->Add(first), nullptr);
  EXPECT_GT(first.ID, 0);
  EXPECT_EQ(fe.ev.Pending(*reader), "[" + std::to_string(pids[0]) + "]");

  model::RawData again = detection(pids[0], "Finish", 100, 2);
  ASSERT_EQ(rd->Add(again), nullptr);
  EXPECT_EQ(again.ID, first.ID);
  EXPECT_EQ(fe.ev.Pending(*reader), "-");  // no cache change, no signal

  auto [rows, err] = rd->GetEntries({}, {}, 0, 0, "ID");
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->Result, 2);
  EXPECT_EQ(store->GetEntries(pids[0], Decimal(), Decimal(), 0).size(), 1u);
  EXPECT_EQ(added->seen, std::vector<std::string>{std::to_string(pids[0]) + ":Finish:new"});

  // -3 leaves the stored result alone.
  model::RawData keep = detection(pids[0], "Finish", 100, kResultKeep);
  ASSERT_EQ(rd->Add(keep), nullptr);
  EXPECT_EQ(rd->GetEntries({}, {}, 0, 0, "ID").value[0]->Result, 2);
}

TEST_F(RawDataTest, OrderIDSettingsFilterTheCacheButNotTheFile) {
  fe.settings.Set("TimingAcceptedOrderIDs", variant::RString(" 5 , x ,7"));
  ASSERT_EQ(rd->OnSettingChanged("TIMINGACCEPTEDORDERIDS", 0), nullptr);
  EXPECT_FALSE(rd->IsIgnoredOrderID(5));
  EXPECT_FALSE(rd->IsIgnoredOrderID(7));
  EXPECT_FALSE(rd->IsIgnoredOrderID(0));
  EXPECT_TRUE(rd->IsIgnoredOrderID(6));

  ASSERT_EQ(rd->FillCache(), nullptr);
  model::RawData r = detection(pids[0], "Finish", 10);
  r.Passing.OrderID = 6;
  ASSERT_EQ(rd->Add(r), nullptr);
  model::RawData bad = detection(pids[1], "Finish", 11);
  bad.Invalid = true;
  ASSERT_EQ(rd->Add(bad), nullptr);
  EXPECT_TRUE(added->seen.empty());
  EXPECT_EQ(rd->Count({}, {}).value, 2);
  EXPECT_TRUE(
      rd->GetRawDataStore("FINISH", nullptr)->GetEntries(pids[0], Decimal(), Decimal(), 0).empty());

  fe.settings.Set("TimingIgnoredOrderIDs", variant::RString("0"));
  ASSERT_EQ(rd->OnSettingChanged("TIMINGIGNOREDORDERIDS", 0), nullptr);
  EXPECT_TRUE(rd->IsIgnoredOrderID(0));
}

TEST_F(RawDataTest, MarkersAndUnknownParticipants) {
  ASSERT_EQ(rd->FillCache(), nullptr);
  const int64_t markerID = rd->GetRawDataStoreEntityIDMarkers("Lap");
  auto reader = fe.ev.Reader(markerID, "markers");
  ASSERT_EQ(rd->AddMarkerManual("Lap", Sec(50)), nullptr);
  EXPECT_EQ(fe.ev.Pending(*reader), "[0]");
  auto store = rd->GetRawDataStore("lap", nullptr);
  EXPECT_EQ(store->GetMarker(Decimal(), Decimal(), 0).size(), 1u);

  model::RawData stray = detection(pids[0], "Lap", 60);
  stray.PID = 999999;
  ASSERT_EQ(rd->Add(stray), nullptr);
  EXPECT_EQ(added->seen.back(), "0:Lap:new");
  EXPECT_TRUE(store->GetEntries(0, Decimal(), Decimal(), 0).empty());
}

TEST_F(RawDataTest, FillReadsTheFileOnceAndSortsPerParticipant) {
  // Written before the first fill: the fill finds them.
  for (int64_t s : {30, 10, 20}) {
    model::RawData r = detection(pids[1], "Finish", s);
    ASSERT_EQ(rd->Add(r), nullptr);
  }
  model::RawData invalid = detection(pids[1], "Finish", 5);
  invalid.Invalid = true;
  ASSERT_EQ(rd->Add(invalid), nullptr);
  EXPECT_FALSE(rd->IsLoaded());
  auto store = rd->GetRawDataStore("Finish", nullptr);
  EXPECT_TRUE(rd->IsLoaded());
  auto entries = store->GetEntries(pids[1], Decimal(), Decimal(), 0);
  ASSERT_EQ(entries.size(), 3u);
  EXPECT_EQ(entries[0].Time, Sec(10));
  EXPECT_EQ(entries[2].Time, Sec(30));
}

TEST_F(RawDataTest, FailedFillIsReportedAndRetriedNotCachedAsEmpty) {
  model::RawData r = detection(pids[0], "Finish", 100);
  ASSERT_EQ(rd->Add(r), nullptr);
  auto store = rd->GetRawDataStore("Finish", nullptr);  // fill, then empty again below
  ASSERT_EQ(rd->Delete({}, ByTimingPoint("nothing")), nullptr);
  ASSERT_FALSE(rd->IsLoaded());
  auto reader = fe.ev.Reader(store->EntityID(), "reader");

  exec("ALTER TABLE rawdata RENAME TO rawdata_away");
  EXPECT_NE(rd->FillCache(), nullptr);
  EXPECT_FALSE(rd->IsLoaded());
  EXPECT_TRUE(store->GetEntries(pids[0], Decimal(), Decimal(), 0).empty());

  exec("ALTER TABLE rawdata_away RENAME TO rawdata");
  auto again = rd->GetRawDataStore("Finish", nullptr);
  EXPECT_TRUE(rd->IsLoaded());
  EXPECT_EQ(again, store);
  EXPECT_EQ(store->GetEntries(pids[0], Decimal(), Decimal(), 0).size(), 1u);
  // Whatever read the empty store is told to read again.
  EXPECT_EQ(fe.ev.Pending(*reader), "[0]");
}

TEST_F(RawDataTest, PagingSortingAndFilters) {
  for (int64_t s = 1; s <= 12; ++s) {
    model::RawData r = detection(pids[s % 3], s % 2 ? "A" : "B", s * 10);
    ASSERT_EQ(rd->Add(r), nullptr);
  }
  auto times = [&](int64_t first, int64_t max, const std::string& key,
                   const model::RawDataFilter& f = {}) {
    auto [rows, err] = rd->GetEntries({}, f, first, max, key);
    EXPECT_EQ(err, nullptr);
    std::vector<int64_t> out;
    for (const auto& r : rows) out.push_back(r->Time.ToInt() / 10);
    return out;
  };
  struct Case {
    int64_t first, max;
    std::string key;
    std::vector<int64_t> want;
  };
  const std::vector<Case> cases = {
      {0, 3, "time", {1, 2, 3}},
      {2, 2, "time", {2, 3}},
      {11, 0, "time", {11, 12}},
      {-3, 0, "time", {10, 11, 12}},
      {-10, 3, "time", {3, 4, 5}},
      {-3, 5, "time", {8, 9, 10, 11, 12}},
      {0, 3, "TIME desc", {12, 11, 10}},
      {-2, 0, "time DESC", {2, 1}},
      {0, 2, "desc", {1, 2}},          // too short to cut: unknown key, by time ascending
      {0, 2, "time  DESC", {12, 11}},  // one blank left: unknown key, descending
  };
  for (const Case& c : cases) {
    EXPECT_EQ(times(c.first, c.max, c.key), c.want) << c.first << "/" << c.max << " " << c.key;
  }
  EXPECT_EQ(times(0, 0, "time", ByTimingPoint("A")), (std::vector<int64_t>{1, 3, 5, 7, 9, 11}));
  EXPECT_EQ(times(0, 0, "time", ByTime(Sec(100), Sec(110))), (std::vector<int64_t>{10, 11}));
  model::RawDataFilter both;
  both.IsMarker = {true, false};
  EXPECT_EQ(times(0, 0, "time", both).size(), 12u);
  auto [mine, err] = rd->GetEntries({pids[0]}, {}, 0, 0, "time");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(mine.size(), 4u);
  EXPECT_EQ(rd->Count({pids[0]}, {}).value, 4);
  EXPECT_EQ(rd->MaxID().value, 12);

  EXPECT_EQ(ParseSortKey("decoderid").order, dbmodel::RawDataSortOrderDeviceID);
  EXPECT_EQ(ParseSortKey("decodername").order, dbmodel::RawDataSortOrderDeviceName);
  EXPECT_EQ(ParseSortKey("").order, dbmodel::RawDataSortOrderTime);
}

TEST_F(RawDataTest, DeleteInvalidateMoveAndTimeInfo) {
  ASSERT_EQ(rd->FillCache(), nullptr);
  auto [first, ferr] = rd->FirstReceived();
  ASSERT_EQ(ferr, nullptr);
  EXPECT_TRUE(first.IsZero());
  model::RawData a = detection(pids[0], "Finish", 100);
  ASSERT_EQ(rd->Add(a), nullptr);
  EXPECT_FALSE(rd->FirstReceived().value.IsZero());
  model::RawData b = detection(pids[0], "Finish", 200);
  ASSERT_EQ(rd->Add(b), nullptr);
  auto [latest, lerr] = rd->LatestByTime();
  ASSERT_EQ(lerr, nullptr);
  ASSERT_TRUE(latest.has_value());
  EXPECT_EQ(latest->ID, b.ID);

  auto store = rd->GetRawDataStore("Finish", nullptr);
  ASSERT_EQ(rd->SetInvalid({pids[0]}, true, ByID(a.ID)), nullptr);
  EXPECT_EQ(store->GetEntries(pids[0], Decimal(), Decimal(), 0).size(), 1u);
  ASSERT_EQ(rd->SetInvalid({pids[0]}, true, ByID(a.ID)), nullptr);  // nothing to change
  ASSERT_EQ(rd->SetInvalid({}, false, {}), nullptr);
  EXPECT_EQ(store->GetEntries(pids[0], Decimal(), Decimal(), 0).size(), 2u);

  // No store for the new timing point yet: the detections leave the cache.
  ASSERT_EQ(rd->SetTimingPointBatch({}, "Moved", ByID(b.ID)), nullptr);
  EXPECT_EQ(store->GetEntries(pids[0], Decimal(), Decimal(), 0).size(), 1u);
  EXPECT_EQ(rd->GetEntries({}, ByTimingPoint("Moved"), 0, 0, "").value.size(), 1u);

  EXPECT_EQ(errors::No(rd->DeleteByID(987654)), -400);
  ASSERT_EQ(rd->DeleteByID(a.ID), nullptr);
  EXPECT_TRUE(store->GetEntries(pids[0], Decimal(), Decimal(), 0).empty());

  ASSERT_EQ(rd->Delete({}, {}), nullptr);
  EXPECT_EQ(rd->Count({}, {}).value, 0);
  EXPECT_FALSE(rd->IsLoaded());
}

TEST_F(RawDataTest, CopySwapAndMergedEntries) {
  ASSERT_EQ(rd->FillCache(), nullptr);
  ASSERT_EQ(rd->AddManual("A", pids[0], Sec(10)), nullptr);
  ASSERT_EQ(rd->AddManual("B", pids[0], Sec(5)), nullptr);
  ASSERT_EQ(rd->AddManual("A", pids[0], Sec(20)), nullptr);
  auto merged = rd->GetSortedEntries(pids[0], Decimal(), 0, nullptr);
  ASSERT_EQ(merged.size(), 3u);
  EXPECT_EQ(merged[0].RD.Time, Sec(5));
  EXPECT_TRUE(merged[0].RD.IsManual);
  EXPECT_EQ(merged[2].RD.Time, Sec(20));

  ASSERT_EQ(rd->Copy(pids[0], pids[1]), nullptr);
  EXPECT_EQ(rd->GetSortedEntries(pids[1], Decimal(), 0, nullptr).size(), 3u);
  EXPECT_EQ(rd->Count({pids[1]}, {}).value, 3);

  ASSERT_EQ(rd->Swap(pids[1], pids[2]), nullptr);
  EXPECT_TRUE(rd->GetSortedEntries(pids[1], Decimal(), 0, nullptr).empty());
  EXPECT_EQ(rd->GetSortedEntries(pids[2], Decimal(), 0, nullptr).size(), 3u);
  EXPECT_EQ(rd->Count({pids[2]}, {}).value, 3);

  // Identical detections on both sides (a copy) swap as well.
  ASSERT_EQ(rd->Copy(pids[2], pids[1]), nullptr);
  ASSERT_EQ(rd->AddManual("C", pids[1], Sec(30)), nullptr);
  ASSERT_EQ(rd->Swap(pids[1], pids[2]), nullptr);
  EXPECT_EQ(rd->Count({pids[1]}, {}).value, 3);
  EXPECT_EQ(rd->Count({pids[2]}, {}).value, 4);
  ASSERT_EQ(rd->Swap(pids[2], pids[2]), nullptr);
  EXPECT_EQ(rd->Count({pids[2]}, {}).value, 4);

  ASSERT_EQ(rd->OnParticipantDeleted({pids[2]}), nullptr);
  EXPECT_TRUE(rd->GetSortedEntries(pids[2], Decimal(), 0, nullptr).empty());
  ASSERT_EQ(rd->OnTimingPointDeleted("a"), nullptr);
  EXPECT_EQ(rd->GetSortedEntries(pids[0], Decimal(), 0, nullptr).size(), 1u);
}

}  // namespace
}  // namespace omnix::rawdata
