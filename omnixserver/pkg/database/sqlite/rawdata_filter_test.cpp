#include "omnixserver/pkg/database/sqlite/rawdata_filter.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/schema.h"

namespace omnix::sqlite {
namespace {

using dbmodel::RawDataOptions;
using ::testing::StartsWith;

std::string Where(const RawDataOptions& o) { return rawDataConditions(o).Text(); }

std::string OrderBy(const RawDataOptions& o) {
  auto [st, err] = applySortOrder({"SELECT ID FROM rawdata", {}}, o);
  EXPECT_EQ(err, nullptr) << errors::Text(err);
  return st.sql.substr(std::string("SELECT ID FROM rawdata").size());
}

TEST(RawDataConditions, NoFlagGivesNoWhereClause) {
  RawDataOptions o;
  o.PID = {1};
  o.TimingPoint = {"F"};
  o.SortOrder = dbmodel::RawDataSortOrderTime;
  const Statement st = applyRawDataColumnFilterSelect({"SELECT ID FROM rawdata", {}}, o);
  EXPECT_EQ(st.sql, "SELECT ID FROM rawdata");
  EXPECT_TRUE(st.args.empty());
}

TEST(RawDataConditions, EveryFlagInItsOrder) {
  RawDataOptions o;
  o.MinTimeFilter = o.MaxTimeFilter = o.MinIDFilter = o.InvalidFilter = o.ReceivedSetFilter =
      o.MaxIDFilter = o.DeviceIDFilter = o.TransponderFilter = o.PIDFilter = o.TimingPointFilter =
          o.ResultFilter = o.OrderIDFilter = o.HitsFilter = o.LoopIDFilter = o.ChannelIDFilter =
              o.BatteryFilter = o.PortFilter = o.DeviceNameFilter = o.IDFilter = o.RSSIFilter =
                  o.FileNoFilter = o.PassingNoFilter = o.IsMarkerFilter = o.StatusFlagsFilter =
                      true;
  o.MinTime = decimal::Decimal(10000);
  o.MaxTime = decimal::Decimal(20000);
  o.Battery = {decimal::Decimal(36000)};
  o.StatusFlags = {dbmodel::Store};
  o.DeviceID = {"d1"};
  const std::string j = " IN (SELECT value FROM json_each(?))";
  EXPECT_EQ(Where(o),
            "Time >= ? AND Time <= ? AND ID >= ? AND Invalid = ? AND Received > ? AND "
            "ID <= ? AND DeviceID IN (?) AND Vodiruvizad IN () AND 1=1 AND "
            "TimingPoint IN () AND Result" +
                j + " AND OrderID" + j + " AND Hits" + j + " AND 1=1 AND 1=1 AND Battery" + j +
                " AND Port" + j + " AND DeviceName IN () AND 1=1 AND RSSI" + j + " AND FileNo" + j +
                " AND PassingNo" + j + " AND IsMarker = ? AND (((StatusFlags / 64) % 2 = 1))");
  const Conditions w = rawDataConditions(o);
  ASSERT_EQ(w.Args().size(), 16u);
  EXPECT_EQ(std::get<int64_t>(w.Args()[0].storage()), 10000) << "raw decimal";
  EXPECT_EQ(std::get<int64_t>(w.Args()[1].storage()), 20000);
  EXPECT_EQ(std::get<int64_t>(w.Args()[3].storage()), 0) << "a flag as 0 or 1";
  EXPECT_TRUE(std::get<date::Time>(w.Args()[4].storage()).IsZero());
  EXPECT_EQ(std::get<std::string>(w.Args()[10].storage()), "[36000]");
}

TEST(RawDataConditions, StatusFlagGroups) {
  const std::string store = "((StatusFlags / 64) % 2 = 1)";
  const std::string noAck = "((StatusFlags / 8) % 8 > 0)";
  const std::string chBusy = "(StatusFlags % 8 > 0)";
  using F = dbmodel::RawDataStatusFlagFilter;
  const F unknown = static_cast<F>(9);
  struct Case {
    const char* name;
    std::vector<F> codes;
    std::string want;
  };
  const Case cases[] = {
      {"one", {dbmodel::NoAck}, "(" + noAck + ")"},
      {"two join by OR", {dbmodel::Store, dbmodel::ChBusy}, "(" + store + " OR " + chBusy + ")"},
      {"all three",
       {dbmodel::ChBusy, dbmodel::NoAck, dbmodel::Store},
       "(" + chBusy + " OR " + noAck + " OR " + store + ")"},
      {"an unknown code alone adds nothing", {unknown}, ""},
      {"an unknown code first is skipped", {unknown, dbmodel::Store}, "(" + store + ")"},
      {"an unknown code later is skipped", {dbmodel::Store, unknown}, "(" + store + ")"},
      {"between two",
       {dbmodel::Store, unknown, dbmodel::ChBusy},
       "(" + store + " OR " + chBusy + ")"},
      {"no codes", {}, ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    RawDataOptions o;
    o.StatusFlagsFilter = true;
    o.StatusFlags = c.codes;
    EXPECT_EQ(Where(o), c.want);
  }
  // The group restricts together with the other conditions.
  RawDataOptions o;
  o.StatusFlagsFilter = o.MinIDFilter = true;
  o.StatusFlags = {dbmodel::Store, dbmodel::ChBusy};
  EXPECT_EQ(Where(o), "ID >= ? AND (" + store + " OR " + chBusy + ")");
}

TEST(RawDataSortOrder, EveryCodeWithAndWithoutReverse) {
  for (const auto& [code, column] : sortOrderFilterMapping) {
    SCOPED_TRACE(code);
    RawDataOptions o;
    o.SortOrderFilter = true;
    o.SortOrder = static_cast<dbmodel::RawDataSortOrder>(code);
    EXPECT_EQ(OrderBy(o), " ORDER BY [" + std::string(column) + "] ASC, [ID] ASC");
    o.SortDirectionReverse = true;
    EXPECT_EQ(OrderBy(o), " ORDER BY [" + std::string(column) + "] DESC, [ID] DESC");
  }
  EXPECT_EQ(sortOrderFilterMapping.size(), 27u);
  EXPECT_EQ(sortOrderFilterMapping.at(dbmodel::RawDataSortOrderTime), "Time");
  EXPECT_EQ(sortOrderFilterMapping.at(dbmodel::RawDataSortUTCTime), "UTCTime");
}

TEST(RawDataSortOrder, WithoutASortCodeByIDInTheReverseDirection) {
  RawDataOptions o;
  EXPECT_EQ(OrderBy(o), " ORDER BY [ID] ASC");
  o.SortDirectionReverse = true;
  EXPECT_EQ(OrderBy(o), " ORDER BY [ID] DESC");
  // A code without its flag is not looked at.
  o.SortOrder = static_cast<dbmodel::RawDataSortOrder>(99);
  EXPECT_EQ(OrderBy(o), " ORDER BY [ID] DESC");
}

TEST(RawDataSortOrder, AnUnknownCodeFails) {
  for (int64_t code : {0, 28, -1, 1000}) {
    RawDataOptions o;
    o.SortOrderFilter = true;
    o.SortOrder = static_cast<dbmodel::RawDataSortOrder>(code);
    auto [st, err] = applySortOrder({"SELECT ID FROM rawdata", {}}, o);
    EXPECT_THAT(errors::Text(err),
                StartsWith("unknown raw data sort order " + std::to_string(code)));
    EXPECT_EQ(st.sql, "");
  }
}

TEST(RawDataLimit, CountThenSkippedAsParameters) {
  RawDataOptions o;
  EXPECT_EQ(applyRawDataLimit({"S", {}}, o).sql, "S");
  o.LimitFilter = true;
  o.LimitStart = 20;
  o.LimitOffset = 10;
  Statement st = applyRawDataLimit({"S", {}}, o);
  EXPECT_EQ(st.sql, "S LIMIT ? OFFSET ?");
  ASSERT_EQ(st.args.size(), 2u);
  EXPECT_EQ(std::get<int64_t>(st.args[0].storage()), 10);
  EXPECT_EQ(std::get<int64_t>(st.args[1].storage()), 20);
  // Counts beyond SQLite's signed range mean all rows.
  o.LimitOffset = UINT64_MAX;
  st = applyRawDataLimit({"S", {}}, o);
  EXPECT_EQ(std::get<int64_t>(st.args[0].storage()), INT64_MAX);
}

}  // namespace
}  // namespace omnix::sqlite
