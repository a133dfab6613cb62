#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/database/dbmodel/setting.h"
#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using dbmodel::Setting;
using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;
using ::testing::StartsWith;

class SettingsTest : public testing::AccessorTest {
 protected:
  int64_t Store(const Setting& s) {
    auto [id, err] = store_.SettingCreateOrUpdate(s);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
};

TEST_F(SettingsTest, EmptyTableLoadsEmpty) {
  auto [list, err] = store_.SettingsLoad();
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(list.empty());
}

TEST_F(SettingsTest, RoundTripFieldByField) {
  const Setting cases[] = {
      {0, "EventName", 0, 0, "City Run 2024", 17},
      {0, "ListDef", 1, 3, "{\"a\":1}\n<b>&", -5},
      {0, "ResultFormat", 2, -12, "", 0},
      {0, "FileGUID", 8, 0, "0123456789abcdef0123456789abcdef", INT64_MAX},
      {0, "Ünïcode", 3, INT64_MIN, "  blanks kept  ", INT64_MIN},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const int64_t id = Store(c);
    ASSERT_GT(id, 0);
    auto [got, err] = store_.SettingLoad(c.Name, c.ForeignID);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    Setting want = c;
    want.ID = id;
    EXPECT_EQ(got, want);
  }
  auto [list, err] = store_.SettingsLoad();
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(list.size(), std::size(cases));
}

TEST_F(SettingsTest, LoadOrderIsNameThenForeignID) {
  Store({0, "b", 0, 0, "b0", 0});
  Store({0, "A", 0, 5, "A5", 0});
  Store({0, "a", 0, -3, "a-3", 0});
  Store({0, "A", 0, 0, "A0", 0});
  Store({0, "C", 0, 1, "C1", 0});
  auto [list, err] = store_.SettingsLoad();
  ASSERT_EQ(err, nullptr);
  std::vector<std::string> values;
  for (const auto& s : list) values.push_back(s.Value);
  // Names without regard to case; a name's result settings (negative) come
  // before its event setting (0) and its contest settings (positive).
  EXPECT_EQ(values, (std::vector<std::string>{"a-3", "A0", "A5", "b0", "C1"}));
}

TEST_F(SettingsTest, SingleSettingByNameInAnyCaseAndForeignID) {
  const int64_t id = Store({0, "EventName", 0, 0, "Run", 1});
  Store({0, "EventName", 0, 4, "Contest 4", 1});

  for (const char* name : {"EventName", "EVENTNAME", "eventname"}) {
    auto [s, err] = store_.SettingLoad(name, 0);
    EXPECT_EQ(err, nullptr) << name;
    EXPECT_EQ(s.ID, id);
    EXPECT_EQ(s.Name, "EventName");  // as stored
  }
  auto [s4, err4] = store_.SettingLoad("eventName", 4);
  EXPECT_EQ(err4, nullptr);
  EXPECT_EQ(s4.Value, "Contest 4");

  struct Missing {
    const char* name;
    int64_t foreignID;
  };
  for (auto [name, foreignID] :
       {Missing{"NoSuchSetting", 0}, Missing{"EventName", 5}, Missing{"EventName", -4}}) {
    SCOPED_TRACE(name);
    auto [s, err] = store_.SettingLoad(name, foreignID);
    EXPECT_EQ(errors::Text(err), "setting not found: sql: no rows in result set");
    EXPECT_TRUE(database::SettingNotFound(err));
    EXPECT_EQ(s, Setting{});
  }
}

TEST_F(SettingsTest, UnreadableRow) {
  // A row as another program might leave it: a text where a number belongs.
  MustExec(raw_, "INSERT INTO settings (Name, Type, ForeignID, Value) VALUES ('Bad', 'x', 0, 'v')");
  auto [s, err] = store_.SettingLoad("Bad", 0);
  EXPECT_THAT(errors::Text(err),
              StartsWith("could not parse setting: sql: Scan error on column index 2, name "
                         "\"Type\": "));
  EXPECT_FALSE(database::SettingNotFound(err));

  // The load of all settings fails with the read error itself.
  auto [list, lerr] = store_.SettingsLoad();
  EXPECT_THAT(errors::Text(lerr), StartsWith("sql: Scan error on column index 2, name \"Type\": "));
  EXPECT_TRUE(list.empty());
}

TEST_F(SettingsTest, CreateOrUpdate) {
  Setting s{0, "EventName", 0, 0, "Run", 1};
  const int64_t id = Store(s);
  EXPECT_GT(id, 0);
  EXPECT_EQ(s.ID, 0);  // the caller takes the ID from the result

  s.ID = id;
  s.Value = "Run 2";
  s.RandomVersionID = 2;
  EXPECT_EQ(Store(s), id);
  EXPECT_EQ(Store(s), id);  // unchanged values: still the same row
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM settings"), 1);
  EXPECT_EQ(QueryText(raw_, "SELECT Value || '/' || RandomVersionID FROM settings"), "Run 2/2");

  // An ID that no row has: the row is made under it.
  EXPECT_EQ(Store({77, "Other", 0, 0, "", 0}), 77);

  // AUTOINCREMENT: the ID of a deleted row is not given again.
  ASSERT_EQ(store_.SettingDelete(77), nullptr);
  EXPECT_GT(Store({0, "Third", 0, 0, "", 0}), 77);
}

TEST_F(SettingsTest, SameNameInAnotherCaseIsRefused) {
  Store({0, "EventName", 0, 0, "Run", 1});
  testing::LogCapture logs;
  auto [id, err] = store_.SettingCreateOrUpdate({0, "EVENTNAME", 0, 0, "Other", 1});
  EXPECT_EQ(id, 0);
  EXPECT_EQ(errors::Text(err),
            "update failed: <nil>: UNIQUE constraint failed: settings.Name, settings.ForeignID");
  EXPECT_EQ(logs.Count("SQLite Exec error"), 0u);
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM settings"), 1);
}

TEST_F(SettingsTest, Delete) {
  const int64_t id = Store({0, "EventName", 0, 0, "Run", 1});
  Store({0, "Keep", 0, 0, "", 0});
  EXPECT_EQ(store_.SettingDelete(id), nullptr);
  EXPECT_EQ(store_.SettingDelete(id), nullptr);  // no such row: no failure
  EXPECT_EQ(store_.SettingDelete(9999), nullptr);
  EXPECT_EQ(QueryText(raw_, "SELECT group_concat(Name) FROM settings"), "Keep");

  MustExec(raw_,
           "CREATE TRIGGER refuse BEFORE DELETE ON settings BEGIN SELECT RAISE(ABORT, 'refused'); "
           "END");
  const int64_t keep = QueryInt(raw_, "SELECT ID FROM settings");
  EXPECT_EQ(errors::Text(store_.SettingDelete(keep)),
            "could not delete id [" + std::to_string(keep) + "] <nil>: refused");
}

TEST_F(SettingsTest, ThroughTheStorageContract) {
  database::Connection& conn = store_;
  auto [id, err] = conn.SettingCreateOrUpdate({0, "EventName", 0, 0, "Run", 1});
  ASSERT_EQ(err, nullptr);
  auto [s, lerr] = conn.SettingLoad("eventname", 0);
  EXPECT_EQ(lerr, nullptr);
  EXPECT_EQ(s.ID, id);
  EXPECT_EQ(conn.SettingDelete(id), nullptr);
  EXPECT_TRUE(database::SettingNotFound(conn.SettingLoad("EventName", 0).err));
}

}  // namespace
}  // namespace omnix::sqlite
