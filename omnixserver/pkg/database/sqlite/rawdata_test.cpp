#include "omnixserver/pkg/database/sqlite/rawdata.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "omnixserver/pkg/database/sqlite/accessor_testing.h"
#include "omnixserver/pkg/database/sqlite/history.h"

namespace omnix::sqlite {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using ::testing::IsEmpty;
using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;
using ::testing::StartsWith;
namespace db = dbmodel;
using db::RawDataOption;
using db::RawDataOptions;

decimal::Decimal Dec(int64_t raw) { return decimal::Decimal(raw); }

date::Time UTC(int y, int mo, int d, int h, int mi, int s, int ns = 0) {
  return date::MakeTime(y, mo, d, h, mi, s, ns, date::Location::UTC());
}

// ---- Options as callers compose them -------------------------------------------

RawDataOption PIDs(std::vector<int64_t> v) {
  return [v](RawDataOptions& o) {
    o.PIDFilter = true;
    o.PID = v;
  };
}
RawDataOption IDs(std::vector<int64_t> v) {
  return [v](RawDataOptions& o) {
    o.IDFilter = true;
    o.ID = v;
  };
}
RawDataOption TimingPoints(std::vector<std::string> v) {
  return [v](RawDataOptions& o) {
    o.TimingPointFilter = true;
    o.TimingPoint = v;
  };
}
RawDataOption Loops(std::vector<uint8_t> v) {
  return [v](RawDataOptions& o) {
    o.LoopIDFilter = true;
    o.LoopID = v;
  };
}
RawDataOption Statuses(std::vector<int64_t> codes) {
  return [codes](RawDataOptions& o) {
    o.StatusFlagsFilter = true;
    o.StatusFlags.clear();
    for (int64_t c : codes) o.StatusFlags.push_back(static_cast<db::RawDataStatusFlagFilter>(c));
  };
}
RawDataOption Batteries(std::vector<decimal::Decimal> v) {
  return [v](RawDataOptions& o) {
    o.BatteryFilter = true;
    o.Battery = v;
  };
}
RawDataOption TimeRange(int64_t min, int64_t max) {
  return [min, max](RawDataOptions& o) {
    o.MinTimeFilter = o.MaxTimeFilter = true;
    o.MinTime = Dec(min);
    o.MaxTime = Dec(max);
  };
}
RawDataOption Sort(int64_t code, bool reverse) {
  return [code, reverse](RawDataOptions& o) {
    o.SortOrderFilter = true;
    o.SortOrder = static_cast<db::RawDataSortOrder>(code);
    o.SortDirectionReverse = reverse;
  };
}
RawDataOption Reverse() {
  return [](RawDataOptions& o) { o.SortDirectionReverse = true; };
}
RawDataOption Limit(uint64_t start, uint64_t count) {
  return [start, count](RawDataOptions& o) {
    o.LimitFilter = true;
    o.LimitStart = start;
    o.LimitOffset = count;
  };
}
RawDataOption Set(void (*f)(RawDataOptions&)) { return f; }

// One detection; the fixture's rows differ in the fields the filters test.
struct Det {
  std::string tp;
  int64_t pid;
  int64_t time;  // raw decimal
  std::string device;
  std::string transponder;
  uint8_t loop;
  uint8_t channel;
  int64_t battery;  // raw decimal
  int64_t status;
  int64_t result;
  bool invalid;
  bool marker;
  bool received;

  model::RawData Record() const {
    model::RawData r;
    r.TimingPoint = tp;
    r.PID = pid;
    r.Time = Dec(time);
    r.Result = result;
    r.Invalid = invalid;
    auto& p = r.Passing;
    p.DeviceID = device;
    p.DeviceName = device + "-name";
    p.Vodiruvizad = transponder;
    p.LoopID = loop;
    p.Channel = channel;
    p.Battery = Dec(battery);
    p.StatusFlags = status;
    p.IsMarker = marker;
    p.Hits = loop * 2;
    p.RSSI = -50 - loop;
    p.OrderID = 10 + loop;
    p.Port = channel;
    p.FileNo = loop;
    p.PassingNo = channel;
    if (received) p.Received = UTC(2024, 5, 1, 8, 0, 0);
    return r;
  }
};

// IDs 1 to 6, in this order.
const Det kFixture[] = {
    {"Start", 3, 1000000, "D1", "AAA", 1, 1, 36000, 64, 1, false, false, true},
    {"Start", 7, 1010000, "D2", "BBB", 2, 2, 30000, 1, 1, true, false, false},
    {"Finish", 3, 2000000, "D1", "AAA", 3, 1, 36000, 8, 2, false, true, true},
    {"Finish", 7, 1500000, "D2", "BBB", 1, 3, 29000, 0, 2, false, false, false},
    {"finish", 9, 1500000, "D3", "CCC", 4, 4, 31000, 72, 2, true, false, true},
    {"Lap", 9, 1500000, "D1", "DDD", 2, 1, 36000, 7, 3, false, true, false},
};

class RawDataTest : public testing::AccessorTest {
 protected:
  void AddFixture() {
    for (const auto& d : kFixture) {
      auto [id, err] = store_.RawDataCreate(d.Record());
      ASSERT_EQ(err, nullptr) << errors::Text(err);
      ASSERT_GT(id, 0);
    }
  }

  std::vector<int64_t> Load(const std::vector<RawDataOption>& opts) {
    auto [list, err] = store_.RawDataLoad(opts);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<int64_t> ids;
    for (const auto& r : list) ids.push_back(r->ID);
    return ids;
  }

  std::vector<int64_t> Remaining() {
    auto [list, err] = store_.RawDataLoad({});
    EXPECT_EQ(err, nullptr);
    std::vector<int64_t> ids;
    for (const auto& r : list) ids.push_back(r->ID);
    return ids;
  }

  int64_t Rows(std::string_view where = "1=1") {
    return QueryInt(raw_, "SELECT count(*) FROM rawdata WHERE " + std::string(where));
  }

  // n rows with the IDs 1 to n, PIDs equal to their IDs.
  void AddRows(int n) {
    MustExec(raw_, "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
                       std::to_string(n) +
                       ") INSERT INTO rawdata (ID, PID, TimingPoint, Time, Received, UTCTime) "
                       "SELECT i, i, 'TP' || (i % 3), i * 10000, '0001-01-01 00:00:00+00:00', "
                       "'2024-05-01 08:00:00+00:00' FROM n");
  }
};

// ---- Storage -------------------------------------------------------------------

TEST_F(RawDataTest, EveryStoredFieldSurvivesTheRoundTrip) {
  model::RawData in = kFixture[0].Record();
  in.ID = 500;  // ignored: the file gives the ID
  auto& p = in.Passing;
  p.WakeupCounter = 9;
  p.Temperature = -4;
  p.Customer = 12;
  p.Position.Latitude = 47.5;
  p.Position.Longitude = -8.25;
  p.Received = date::MakeTime(2024, 5, 1, 10, 0, 0, 500000000, date::FixedZone("", 7200));
  p.UTCTime = UTC(2024, 5, 1, 8, 0, 1, 123456789);
  p.LoopID = 255;
  // Not stored.
  p.Position.Altitude = 300;
  p.Position.Flag = "G";
  p.InternalData = "raw bytes";

  auto [id, err] = store_.RawDataCreate(in);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(id, 1);
  auto [back, berr] = store_.RawDataByID(id);
  ASSERT_EQ(berr, nullptr) << errors::Text(berr);

  model::RawData want = in;
  want.ID = 1;
  want.Passing.Position.Altitude = 0;
  want.Passing.Position.Flag = "";
  want.Passing.InternalData = "";
  EXPECT_EQ(json::Marshal(back).value, json::Marshal(want).value);
  EXPECT_EQ(QueryInt(raw_, "SELECT Time FROM rawdata"), 1000000);
  EXPECT_EQ(QueryInt(raw_, "SELECT Battery FROM rawdata"), 36000);
  EXPECT_EQ(QueryText(raw_, "SELECT CAST(Received AS TEXT) FROM rawdata"),
            "2024-05-01 10:00:00.5+02:00");
}

TEST_F(RawDataTest, AnUnsetReceptionTimeIsTheZeroInstant) {
  auto [id, err] = store_.RawDataCreate(kFixture[1].Record());
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(QueryText(raw_, "SELECT CAST(Received AS TEXT) FROM rawdata"),
            "0001-01-01 00:00:00+00:00");
  MustExec(raw_, "INSERT INTO rawdata (ID, TimingPoint) VALUES (9, 'written elsewhere')");
  for (int64_t row : {id, int64_t{9}}) {
    auto [r, rerr] = store_.RawDataByID(row);
    ASSERT_EQ(rerr, nullptr);
    EXPECT_TRUE(r.Passing.Received.IsZero()) << row;
    EXPECT_TRUE(r.Passing.UTCTime.IsZero()) << row;
  }
}

TEST_F(RawDataTest, ADuplicateDetectionIsNotStoredAndLeavesNoTrace) {
  testing::LogCapture logs;
  model::RawData r = kFixture[0].Record();
  auto [first, err] = store_.RawDataCreate(r);
  ASSERT_EQ(err, nullptr);

  r.Passing.Hits = 99;  // same timing point, participant, transponder and time
  auto [dup, derr] = store_.RawDataCreate(r);
  EXPECT_EQ(derr, nullptr);
  EXPECT_EQ(dup, 0);
  EXPECT_EQ(Rows(), 1);
  EXPECT_EQ(logs.Count("SQLite Exec error"), 0u);

  auto [id, found, ferr] = store_.RawDataFind(r.TimingPoint, r.PID, r.Time);
  EXPECT_EQ(ferr, nullptr);
  EXPECT_TRUE(found);
  EXPECT_EQ(id, first);

  r.Passing.Vodiruvizad = "other";
  auto [second, serr] = store_.RawDataCreate(r);
  EXPECT_EQ(serr, nullptr);
  EXPECT_EQ(second, first + 1);
}

// ---- Reads ---------------------------------------------------------------------

TEST_F(RawDataTest, LoadFiltersSortAndLimits) {
  AddFixture();
  struct Case {
    const char* name;
    std::vector<RawDataOption> opts;
    std::vector<int64_t> want;  // in this order
  };
  const Case cases[] = {
      {"no options: every row by ID", {}, {1, 2, 3, 4, 5, 6}},
      {"participants", {PIDs({3, 9})}, {1, 3, 5, 6}},
      {"an empty PID list restricts nothing", {PIDs({})}, {1, 2, 3, 4, 5, 6}},
      {"an empty ID list restricts nothing", {IDs({})}, {1, 2, 3, 4, 5, 6}},
      {"IDs", {IDs({2, 5, 77})}, {2, 5}},
      {"timing points compare exactly", {TimingPoints({"Finish"})}, {3, 4}},
      {"an empty timing point list matches nothing", {TimingPoints({})}, {}},
      {"an empty loop list restricts nothing", {Loops({})}, {1, 2, 3, 4, 5, 6}},
      {"loops", {Loops({1, 2})}, {1, 2, 4, 6}},
      {"status groups", {Statuses({1, 3})}, {1, 2, 5, 6}},
      {"an unknown status alone adds nothing", {Statuses({9})}, {1, 2, 3, 4, 5, 6}},
      {"an unknown status first", {Statuses({9, 1})}, {1, 5}},
      {"an unknown status later", {Statuses({1, 9})}, {1, 5}},
      {"status among other conditions", {Statuses({1, 3}), PIDs({9})}, {5, 6}},
      {"battery by its decimal", {Batteries({Dec(36000)})}, {1, 3, 6}},
      {"equal time bounds", {TimeRange(1500000, 1500000)}, {4, 5, 6}},
      {"invalid",
       {Set([](RawDataOptions& o) {
         o.InvalidFilter = true;
         o.Invalid = true;
       })},
       {2, 5}},
      {"markers",
       {Set([](RawDataOptions& o) {
         o.IsMarkerFilter = true;
         o.IsMarker = true;
       })},
       {3, 6}},
      {"reception set", {Set([](RawDataOptions& o) { o.ReceivedSetFilter = true; })}, {1, 3, 5}},
      {"ID bounds",
       {Set([](RawDataOptions& o) {
         o.MinIDFilter = o.MaxIDFilter = true;
         o.MinID = 2;
         o.MaxID = 4;
       })},
       {2, 3, 4}},
      {"devices and transponders",
       {Set([](RawDataOptions& o) {
         o.DeviceIDFilter = o.TransponderFilter = true;
         o.DeviceID = {"D1", "D2"};
         o.Vodiruvizad = {"AAA", "DDD"};
       })},
       {1, 3, 6}},
      {"results, hits, ports and files",
       {Set([](RawDataOptions& o) {
         o.ResultFilter = o.HitsFilter = o.PortFilter = o.FileNoFilter = o.PassingNoFilter =
             o.OrderIDFilter = o.RSSIFilter = o.ChannelIDFilter = o.DeviceNameFilter = true;
         o.Result = {2, 3};
         o.Hits = {4, 6, 8};
         o.Port = {1, 3};
         o.FileNo = {1, 2, 3};
         o.PassingNo = {1, 3};
         o.OrderID = {11, 12, 13};
         o.RSSI = {-51, -52};
         o.ChannelID = {1, 3};
         o.DeviceName = {"D1-name", "D2-name"};
       })},
       {6}},
      {"time descending, then ID", {Sort(4, true)}, {3, 6, 5, 4, 2, 1}},
      {"time ascending, then ID", {Sort(4, false)}, {1, 2, 4, 5, 6, 3}},
      {"timing point", {Sort(2, false)}, {3, 4, 6, 1, 2, 5}},
      {"reverse alone orders by ID descending", {Reverse()}, {6, 5, 4, 3, 2, 1}},
      {"limit: skipped rows, then count", {Limit(2, 3)}, {3, 4, 5}},
      {"a count of 0 gives no row", {Limit(0, 0)}, {}},
      {"limit after the order", {Sort(4, true), Limit(1, 2)}, {6, 5}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_THAT(Load(c.opts), ElementsAreArray(c.want));
  }
}

TEST_F(RawDataTest, LimitPagesThroughTheOrderedRows) {
  AddRows(40);
  std::vector<int64_t> want;
  for (int64_t i = 21; i <= 30; ++i) want.push_back(i);
  EXPECT_THAT(Load({Limit(20, 10)}), ElementsAreArray(want));
  EXPECT_THAT(Load({Limit(35, UINT64_MAX)}), ElementsAre(36, 37, 38, 39, 40));
}

TEST_F(RawDataTest, AnUnknownSortCodeFailsTheLoad) {
  AddFixture();
  for (int64_t code : {0, 28}) {
    auto [list, err] = store_.RawDataLoad({Sort(code, false)});
    EXPECT_EQ(errors::Text(err),
              "build query failed: unknown raw data sort order " + std::to_string(code));
    EXPECT_THAT(list, IsEmpty());
  }
}

TEST_F(RawDataTest, CountIgnoresOrderAndLimit) {
  AddFixture();
  struct Case {
    std::vector<RawDataOption> opts;
    int64_t want;
  };
  const Case cases[] = {
      {{}, 6},
      {{PIDs({3})}, 2},
      {{TimingPoints({})}, 0},
      {{Statuses({9, 2})}, 2},
      {{Sort(4, true), Limit(1, 1), PIDs({7, 9})}, 4},
      {{Sort(99, false)}, 6},
  };
  for (const auto& c : cases) {
    auto [n, err] = store_.RawDataCount(c.opts);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(n, c.want);
  }
}

TEST_F(RawDataTest, SingleRowReads) {
  auto [none, found, err] = store_.RawDataFind("Start", 3, Dec(1000000));
  EXPECT_EQ(err, nullptr);
  EXPECT_FALSE(found);
  EXPECT_EQ(none, 0);
  auto [max, merr] = store_.RawDataMaxID();
  EXPECT_EQ(merr, nullptr);
  EXPECT_EQ(max, 0);
  auto [missing, berr] = store_.RawDataByID(1);
  EXPECT_TRUE(errors::Is(berr, ErrNoRows()));
  EXPECT_EQ(missing.ID, 0);
  EXPECT_EQ(missing.TimingPoint, "");

  AddFixture();
  auto [id, found2, ferr] = store_.RawDataFind("Finish", 7, Dec(1500000));
  EXPECT_EQ(ferr, nullptr);
  EXPECT_TRUE(found2);
  EXPECT_EQ(id, 4);
  EXPECT_EQ(store_.RawDataMaxID().value, 6);
  auto [r, rerr] = store_.RawDataByID(3);
  ASSERT_EQ(rerr, nullptr);
  EXPECT_EQ(r.TimingPoint, "Finish");
  EXPECT_EQ(r.Passing.LoopID, 3);

  auto [byPID, perr] = store_.RawDataByPID(9);
  ASSERT_EQ(perr, nullptr);
  ASSERT_EQ(byPID.size(), 2u);
  EXPECT_EQ(byPID[0]->ID, 5);
  EXPECT_EQ(byPID[1]->ID, 6);
}

TEST_F(RawDataTest, FillCacheGroupsByTimingPointParticipantAndTime) {
  AddFixture();
  auto [list, err] = store_.RawDataFillCache();
  ASSERT_EQ(err, nullptr);
  std::vector<std::string> keys;
  for (const auto& r : list) {
    keys.push_back(r.TimingPoint + "/" + std::to_string(r.PID) + "/" + r.Time.ToString());
  }
  EXPECT_THAT(keys, ElementsAre("Finish/3/200", "Finish/7/150", "Lap/9/150", "Start/3/100",
                                "Start/7/101", "finish/9/150"));
  const auto& lap = list[2];
  EXPECT_TRUE(lap.IsMarker);
  EXPECT_FALSE(lap.Invalid);
  EXPECT_EQ(lap.OrderID, 12);
  EXPECT_EQ(lap.Result, 3);
  EXPECT_EQ(lap.RSSI, -52);
  EXPECT_TRUE(list[5].Invalid);
}

TEST_F(RawDataTest, DistinctValuesAscending) {
  AddFixture();
  EXPECT_THAT(store_.RawDataDistinctDeviceIDValues().value, ElementsAre("D1", "D2", "D3"));
  std::vector<std::string> batteries;
  for (const auto& b : store_.RawDataDistinctBatteryValues().value) {
    batteries.push_back(b.ToString());
  }
  EXPECT_THAT(batteries, ElementsAre("2.9", "3", "3.1", "3.6"));
  EXPECT_THAT(store_.RawDataDistinctHitsValues().value, ElementsAre(2, 4, 6, 8));
  EXPECT_THAT(store_.RawDataDistinctOrderIDValues().value, ElementsAre(11, 12, 13, 14));
  EXPECT_THAT(store_.RawDataDistinctRSSIValues().value, ElementsAre(-54, -53, -52, -51));
}

// ---- Writes --------------------------------------------------------------------

TEST_F(RawDataTest, Updates) {
  AddFixture();
  ASSERT_EQ(store_.RawDataUpdatePID(1, 42), nullptr);
  ASSERT_EQ(store_.RawDataUpdateResult(2, 7), nullptr);
  ASSERT_EQ(store_.RawDataBulkUpdateInvalid({1, 3, 99}, true), nullptr);
  ASSERT_EQ(store_.RawDataBulkUpdateTimingPoint({4, 5}, "Moved"), nullptr);
  EXPECT_EQ(QueryInt(raw_, "SELECT PID FROM rawdata WHERE ID = 1"), 42);
  EXPECT_EQ(QueryInt(raw_, "SELECT Result FROM rawdata WHERE ID = 2"), 7);
  EXPECT_EQ(Rows("Invalid = 1"), 4);  // 2 and 5 were invalid already
  EXPECT_EQ(Rows("TimingPoint = 'Moved'"), 2);
  // IDs that no row has change nothing.
  EXPECT_EQ(store_.RawDataUpdatePID(99, 1), nullptr);
  EXPECT_EQ(store_.RawDataUpdateResult(99, 1), nullptr);
  EXPECT_EQ(store_.RawDataBulkUpdateInvalid({98, 99}, false), nullptr);
  EXPECT_EQ(Rows("Invalid = 1"), 4);
}

TEST_F(RawDataTest, BulkUpdatesOfAnEmptyListRunNothing) {
  // A closed store fails every statement; nothing is run, so nothing fails.
  ASSERT_EQ(store_.Close(), nullptr);
  EXPECT_EQ(store_.RawDataBulkUpdateInvalid({}, true), nullptr);
  EXPECT_EQ(store_.RawDataBulkUpdateTimingPoint({}, "x"), nullptr);
  ASSERT_EQ(store_.Open(), nullptr);
}

TEST_F(RawDataTest, Deletes) {
  AddFixture();
  ASSERT_EQ(store_.RawDataDeleteByPID({}), nullptr);
  EXPECT_EQ(Rows(), 6);
  ASSERT_EQ(store_.RawDataDeleteByPID({7, 42}), nullptr);
  EXPECT_THAT(Remaining(), ElementsAre(1, 3, 5, 6));
  ASSERT_EQ(store_.RawDataDeleteByID(5), nullptr);
  ASSERT_EQ(store_.RawDataDeleteByID(5), nullptr) << "a missing ID is no failure";
  EXPECT_THAT(Remaining(), ElementsAre(1, 3, 6));
  ASSERT_EQ(store_.RawDataDeleteByTimingPoint("Start"), nullptr);
  EXPECT_THAT(Remaining(), ElementsAre(3, 6));
  ASSERT_EQ(store_.RawDataDeleteAll(), nullptr);
  EXPECT_EQ(Rows(), 0);
}

TEST_F(RawDataTest, DeleteWithOptions) {
  struct Case {
    const char* name;
    std::vector<RawDataOption> opts;
    std::vector<int64_t> left;
  };
  const Case cases[] = {
      {"loops", {Loops({1, 2})}, {3, 5}},
      {"battery by its decimal", {Batteries({Dec(36000)})}, {2, 4, 5}},
      {"status group", {Statuses({2})}, {1, 2, 4, 6}},
      {"an empty timing point list deletes nothing", {TimingPoints({})}, {1, 2, 3, 4, 5, 6}},
      {"a sort order alone deletes every row", {Sort(4, true)}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MustExec(raw_, "DELETE FROM rawdata; DELETE FROM sqlite_sequence WHERE name = 'rawdata'");
    AddFixture();
    ASSERT_EQ(store_.RawDataDeleteWithOptions(c.opts), nullptr);
    EXPECT_THAT(Remaining(), ElementsAreArray(c.left));
  }
  EXPECT_EQ(errors::Text(store_.RawDataDeleteWithOptions({})),
            "Not enough options for RawDataDeleteWithOptions");
}

TEST_F(RawDataTest, FailureMessages) {
  AddFixture();
  MustExec(raw_, "DROP TABLE rawdata");
  EXPECT_THAT(errors::Text(store_.RawDataLoad({}).err), StartsWith("query failed: no such table"));
  EXPECT_THAT(errors::Text(store_.RawDataCount({}).err), StartsWith("could not count: "));
  EXPECT_THAT(errors::Text(store_.RawDataFind("a", 1, Dec(1)).err),
              StartsWith("could not count, check if id is valid: "));
  EXPECT_THAT(errors::Text(store_.RawDataMaxID().err), StartsWith("could not read maxID: "));
  EXPECT_THAT(errors::Text(store_.RawDataUpdatePID(1, 2)), StartsWith("update failed: <nil>: "));
  EXPECT_THAT(errors::Text(store_.RawDataDeleteByPID({3, 7})),
              StartsWith("could not delete pid [[3 7]] <nil>: "));
  EXPECT_THAT(errors::Text(store_.RawDataDeleteByTimingPoint("F")),
              StartsWith("could not delete timing point[F] <nil>: "));
  EXPECT_THAT(errors::Text(store_.RawDataDeleteAll()),
              StartsWith("could not delete all raw data <nil>: "));
  EXPECT_THAT(errors::Text(store_.RawDataCreate(kFixture[0].Record()).err),
              StartsWith("no such table: rawdata"));
}

// ---- Long lists ----------------------------------------------------------------

TEST_F(RawDataTest, FiltersOf50000IDs) {
  constexpr int kRows = 60000;
  AddRows(kRows);
  std::vector<int64_t> ids;
  for (int64_t i = 5001; i <= 55000; ++i) ids.push_back(i);

  auto [byPID, err] = store_.RawDataLoad({PIDs(ids)});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(byPID.size(), ids.size());
  EXPECT_EQ(byPID.front()->ID, 5001);
  EXPECT_EQ(byPID.back()->ID, 55000);
  EXPECT_EQ(store_.RawDataCount({IDs(ids), PIDs(ids)}).value, 50000);

  ASSERT_EQ(store_.RawDataBulkUpdateInvalid(ids, true), nullptr);
  EXPECT_EQ(Rows("Invalid = 1"), 50000);
  ASSERT_EQ(store_.RawDataDeleteWithOptions({IDs(ids)}), nullptr);
  EXPECT_EQ(Rows(), kRows - 50000);
  ASSERT_EQ(store_.RawDataDeleteByPID(std::vector<int64_t>(ids.begin(), ids.end())), nullptr);
  EXPECT_EQ(Rows(), kRows - 50000);
}

TEST_F(RawDataTest, LongTextListsMatchByteForByte) {
  AddFixture();
  std::vector<std::string> points;
  for (size_t i = 0; i < kMaxInlineTexts + 5; ++i) points.push_back("TP" + std::to_string(i));
  points.push_back("Finish");
  EXPECT_THAT(Load({TimingPoints(points)}), ElementsAre(3, 4));
  EXPECT_EQ(store_.RawDataCount({TimingPoints(points)}).value, 2);
}

}  // namespace
}  // namespace omnix::sqlite
