#include "omnixserver/pkg/database/sqlite/schema.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "omnixserver/pkg/database/sqlite/schema_testing.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/database/sqlite/store_testing.h"

namespace omnix::sqlite {
namespace {

using testing::CurrentLayout;
using testing::Raw;
using testing::ReadColumns;
using testing::ReadForeignKeys;
using testing::ReadIndexes;
using testing::ReadSchema;
using testing::ReadTables;
using testing::TempDir;

TEST(SchemaTest, NewFileHasExactlyTheLayout) {
  TempDir dir;
  SQLite s;
  s.filename = dir.File("new.ses");
  ASSERT_EQ(s.Create(), nullptr);
  auto db = Raw(s.filename);

  std::vector<std::string> want;
  for (const auto& t : CurrentLayout()) want.push_back(t.name);
  EXPECT_EQ(ReadTables(db), want);
  EXPECT_EQ(want.size(), 24u);
  for (const auto& t : CurrentLayout()) {
    EXPECT_EQ(ReadColumns(db, t.name), t.columns) << t.name;
    EXPECT_EQ(ReadForeignKeys(db, t.name), t.foreignKeys) << t.name;
    EXPECT_EQ(ReadIndexes(db, t.name), t.indexes) << t.name;
  }
  // Setting names compare without regard to case, also in their unique index.
  EXPECT_EQ(testing::QueryText(db,
                               "SELECT coll FROM pragma_index_xinfo('idx_settings_name_foreignid') "
                               "WHERE name = 'Name'"),
            "NOCASE");
  // AUTOINCREMENT tables keep their counters in sqlite_sequence; contests,
  // customFieldValues, times and timingpoints have none.
  for (const char* table : {"agegroups", "participants", "settings", "invoiceSourceItems"}) {
    EXPECT_NE(testing::QueryText(
                  db, std::string("SELECT sql FROM sqlite_schema WHERE name = '") + table + "'")
                  .find("AUTOINCREMENT"),
              std::string::npos)
        << table;
  }
  for (const char* table : {"contests", "customFieldValues", "times", "timingpoints"}) {
    EXPECT_EQ(testing::QueryText(
                  db, std::string("SELECT sql FROM sqlite_schema WHERE name = '") + table + "'")
                  .find("AUTOINCREMENT"),
              std::string::npos)
        << table;
  }
}

TEST(SchemaTest, OpeningANewFileChangesNothing) {
  TempDir dir;
  SQLite s;
  s.filename = dir.File("new.ses");
  ASSERT_EQ(s.Create(), nullptr);
  const auto schema = ReadSchema(Raw(s.filename));
  ASSERT_EQ(s.Open(), nullptr);
  // Rows that the data migrations would touch if they ran.
  for (const char* sql : {
           "INSERT INTO contests (ID, Attributes) VALUES (1, '{\"Color\":\"#FF0000\"}')",
           "INSERT INTO entryfees (ID, OrderPos) VALUES (1, 0)",
           "INSERT INTO vouchers (ID, Contest) VALUES (1, 5)",
           "INSERT INTO tableValues (ID, Index1, Value) VALUES (1, 3, 12500)",
       }) {
    ASSERT_EQ(s.Exec(sql).err, nullptr) << sql;
  }
  ASSERT_EQ(s.Close(), nullptr);
  testing::LogCapture logs;
  ASSERT_EQ(s.Open(), nullptr);
  ASSERT_EQ(s.Close(), nullptr);
  EXPECT_TRUE(logs.Records().empty());  // not even an expected failure is logged

  auto db = Raw(s.filename);
  EXPECT_EQ(ReadSchema(db), schema);
  EXPECT_EQ(testing::QueryText(db, "SELECT Color FROM contests"), "");
  EXPECT_EQ(testing::QueryInt(db, "SELECT OrderPos FROM entryfees"), 0);
  EXPECT_EQ(testing::QueryText(db, "SELECT Contests FROM vouchers"), "");
  EXPECT_EQ(testing::QueryText(db, "SELECT SIndex1 || SValue FROM tableValues"), "");
}

TEST(SchemaTest, TableTextsRunAgainHarmlessly) {
  TempDir dir;
  SQLite s;
  s.filename = dir.File("new.ses");
  ASSERT_EQ(s.Create(), nullptr);
  ASSERT_EQ(s.Open(), nullptr);
  const auto schema = ReadSchema(Raw(s.filename));
  EXPECT_EQ(s.initDBTables(), nullptr);
  EXPECT_EQ(ReadSchema(Raw(s.filename)), schema);
}

TEST(SchemaTest, FailingStepIsLoggedAndEndsCreation) {
  TempDir dir;
  SQLite s;
  s.filename = dir.File("new.ses");
  ASSERT_EQ(s.Create(), nullptr);
  ASSERT_EQ(s.Open(), nullptr);
  // A table in the place of history's index makes history's text fail.
  ASSERT_EQ(s.Exec("DROP TABLE history; DROP TABLE invoiceSourceItems; DROP TABLE invoices; "
                   "CREATE TABLE idx_history_pid (x)")
                .err,
            nullptr);
  testing::LogCapture logs;
  EXPECT_EQ(errors::Text(s.initDBTables()), "there is already a table named idx_history_pid");
  EXPECT_EQ(logs.Count("\"msg\":\"error creating history table\""), 1u);
  auto db = Raw(s.filename);
  // The table went with its failed index, and the later steps did not run.
  EXPECT_EQ(testing::QueryInt(db,
                              "SELECT count(*) FROM sqlite_schema WHERE name IN ('history', "
                              "'invoices', 'invoiceSourceItems')"),
            0);
}

TEST(SchemaTest, RawDataLookupTables) {
  EXPECT_EQ(statusFlagFilterMapping.at(1), "((StatusFlags / 64) % 2 = 1)");
  EXPECT_EQ(statusFlagFilterMapping.at(2), "((StatusFlags / 8) % 8 > 0)");
  EXPECT_EQ(statusFlagFilterMapping.at(3), "(StatusFlags % 8 > 0)");
  // Sort order n names the n-th column of rawdata.
  const auto& rawdata = CurrentLayout()[11];
  ASSERT_EQ(rawdata.name, "rawdata");
  ASSERT_EQ(sortOrderFilterMapping.size(), rawdata.columns.size());
  for (size_t n = 1; n <= rawdata.columns.size(); ++n) {
    EXPECT_EQ(sortOrderFilterMapping.at(static_cast<int64_t>(n)), rawdata.columns[n - 1].name);
  }
}

}  // namespace
}  // namespace omnix::sqlite
