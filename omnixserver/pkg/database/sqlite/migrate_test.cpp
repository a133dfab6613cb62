// Each migration step on a file of the older layout it was written for. The
// older files are made from a new one by taking back what the step adds, in
// SQL, on a connection of their own without foreign keys.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <set>

#include "omnixserver/pkg/database/sqlite/schema_testing.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/database/sqlite/store_testing.h"

namespace omnix::sqlite {
namespace {

using ::testing::HasSubstr;
using testing::MustExec;
using testing::OnEveryConnection;
using testing::QueryInt;
using testing::QueryText;
using testing::Raw;
using testing::TempDir;

// What makes a new file look like one of an older version, one entry per step.
struct OlderLayout {
  const char* step;   // what the step does
  const char* setup;  // SQL that takes the step's work back, with rows for it
  // Queries and the text each gives after the file was opened.
  std::vector<std::pair<std::string, std::string>> after;
};

const std::vector<OlderLayout>& OlderLayouts() {
  static const std::vector<OlderLayout> layouts = {
      {"customFieldValues rekeyed (FieldID, PID)",
       "DROP TABLE customFieldValues;"
       "CREATE TABLE customFieldValues (PID INTEGER NOT NULL, FieldID INTEGER NOT NULL, "
       "Value TEXT NOT NULL DEFAULT '', PRIMARY KEY (PID, FieldID), "
       "FOREIGN KEY (FieldID) REFERENCES customFields (ID) ON DELETE CASCADE ON UPDATE CASCADE, "
       "FOREIGN KEY (PID) REFERENCES participants (ID) ON DELETE CASCADE ON UPDATE CASCADE);"
       "INSERT INTO participants (ID, Bib) VALUES (1, 1), (2, 2);"
       "INSERT INTO customFields (ID) VALUES (7), (8);"
       "INSERT INTO customFieldValues (PID, FieldID, Value) VALUES (1, 7, 'a'), (2, 7, 'b'), "
       "(1, 8, 'c')",
       {{"SELECT instr(sql, 'PRIMARY KEY (FieldID, PID)') > 0 FROM sqlite_schema WHERE name = "
         "'customFieldValues'",
         "1"},
        {"SELECT group_concat(FieldID || '/' || PID || '=' || Value, ' ') FROM (SELECT * FROM "
         "customFieldValues ORDER BY FieldID, PID)",
         "7/1=a 7/2=b 8/1=c"},
        {"SELECT count(*) FROM sqlite_schema WHERE name = 'idx_customFieldValues_pid' AND "
         "tbl_name = 'customFieldValues'",
         "1"},
        {"SELECT count(*) FROM sqlite_schema WHERE name = 'old_customFieldValues'", "0"}}},

      {"raw data unique index replaces the old one",
       "DROP INDEX idx_rawdata_all2;"
       "CREATE INDEX idx_rawdata_all ON rawdata (TimingPoint, PID, Time);"
       "DROP INDEX IF EXISTS idx_customFieldValues_pid",
       {{"SELECT group_concat(name, ' ') FROM (SELECT name FROM sqlite_schema WHERE name IN "
         "('idx_rawdata_all', 'idx_rawdata_all2', 'idx_customFieldValues_pid') ORDER BY name)",
         "idx_customFieldValues_pid idx_rawdata_all2"},
        {"SELECT \"unique\" FROM pragma_index_list('rawdata') WHERE name = 'idx_rawdata_all2'",
         "1"}}},

      {"entry fees get positions 100 times their ID",
       "ALTER TABLE entryfees DROP COLUMN OrderPos;"
       "INSERT INTO entryfees (ID, Name) VALUES (1, 'a'), (2, 'b'), (3, 'c')",
       {{"SELECT group_concat(OrderPos, ' ') FROM (SELECT OrderPos FROM entryfees ORDER BY ID)",
         "100 200 300"}}},

      {"participants get OPJSON and ForeignKey",
       "ALTER TABLE participants DROP COLUMN OPJSON;"
       "ALTER TABLE participants DROP COLUMN ForeignKey;"
       "INSERT INTO participants (ID, Bib) VALUES (3, 3)",
       {{"SELECT count(*) FROM pragma_table_info('participants') WHERE name IN ('OPJSON', "
         "'ForeignKey')",
         "2"},
        {"SELECT '[' || OPJSON || ForeignKey || ']' FROM participants WHERE ID = 3", "[]"}}},

      {"contests get their colour from the attributes",
       "ALTER TABLE contests DROP COLUMN Color;"
       "INSERT INTO contests (ID, Attributes) VALUES "
       "(1, '{\"Color\":\"#FF0000\"}'), (2, '{}'), (3, 'not json'), (4, ''), "
       "(5, '{\"COLOR\":null,\"color\":\"#0000FF\"}'), (6, '{\"Color\":5}'), (7, '[1,2]'), "
       "(8, '{\"colour\":\"red\",\"COLOR\":\"\"}'), (9, '{\"color\":9007199254740993}')",
       {{"SELECT group_concat(ID || '=' || Color, ' ') FROM (SELECT * FROM contests ORDER BY ID)",
         "1=#FF0000 2= 3= 4= 5=#0000FF 6=5 7= 8= 9=9007199254740992"},
        {"SELECT Attributes FROM contests WHERE ID = 1", "{\"Color\":\"#FF0000\"}"}}},

      {"invoice tables are created",
       "DROP TABLE invoiceSourceItems; DROP TABLE invoices",
       {{"SELECT count(*) FROM sqlite_schema WHERE name IN ('invoices', 'invoiceSourceItems')",
         "2"}}},

      {"invoice items get Multiplication",
       "ALTER TABLE invoiceSourceItems DROP COLUMN Multiplication;"
       "INSERT INTO invoiceSourceItems (ID) VALUES (1)",
       {{"SELECT Multiplication FROM invoiceSourceItems", "10000"}}},

      {"vouchers get a list of contests",
       "ALTER TABLE vouchers DROP COLUMN Contests;"
       "INSERT INTO vouchers (ID, Contest) VALUES (1, 5), (2, 0)",
       {{"SELECT group_concat(ID || '=' || Contests || ':' || typeof(Contests), ' ') FROM "
         "(SELECT * FROM vouchers ORDER BY ID)",
         "1=5:text 2=:text"}}},

      {"results, rankings, exporters and bib ranges get their new columns",
       "ALTER TABLE results DROP COLUMN GroupName;"
       "ALTER TABLE rankings DROP COLUMN GroupName;"
       "ALTER TABLE exporters DROP COLUMN ProcessingDelay;"
       "ALTER TABLE bibranges DROP COLUMN Disabled",
       {{"SELECT (SELECT count(*) FROM pragma_table_info('results') WHERE name = 'GroupName') + "
         "(SELECT count(*) FROM pragma_table_info('rankings') WHERE name = 'GroupName') + "
         "(SELECT count(*) FROM pragma_table_info('exporters') WHERE name = 'ProcessingDelay') + "
         "(SELECT count(*) FROM pragma_table_info('bibranges') WHERE name = 'Disabled')",
         "4"}}},

      {"table values become texts",
       "ALTER TABLE tableValues DROP COLUMN SIndex1;"
       "ALTER TABLE tableValues DROP COLUMN SIndex2;"
       "ALTER TABLE tableValues DROP COLUMN SIndex3;"
       "ALTER TABLE tableValues DROP COLUMN SIndex4;"
       "ALTER TABLE tableValues DROP COLUMN SValue;"
       "INSERT INTO tableValues (ID, Index1, Index2, Index3, Index4, Value) VALUES "
       "(1, 3, 0, -2, 0, 12500), (2, 0, 0, 0, 0, 0), (3, 1, 1, 1, 1, 25000), "
       "(4, 1, 1, 1, 1, 30000), (5, 1, 1, 1, 1, 1000000)",
       {{"SELECT group_concat(SIndex1 || '|' || SIndex2 || '|' || SIndex3 || '|' || SIndex4 || "
         "'|' || SValue, ' ') FROM (SELECT * FROM tableValues ORDER BY ID)",
         "3|0|-2|0|1.25 0|0|0|0|0 1|1|1|1|2.5 1|1|1|1|3 1|1|1|1|100"}}},
  };
  return layouts;
}

class MigrateTest : public ::testing::Test {
 protected:
  // A new file turned into an older one by the setup SQL.
  void MakeOlderFile(const std::string& setup) {
    SQLite s;
    s.filename = file_;
    ASSERT_EQ(s.Create(), nullptr);
    auto db = Raw(file_);
    MustExec(db, setup);
    db->Close();
  }

  errors::Error Open() {
    store_.filename = file_;
    errors::Error err = store_.Open();
    store_.Close();
    return err;
  }

  TempDir dir_;
  const std::string file_ = dir_.File("old.ses");
  SQLite store_;
};

TEST_F(MigrateTest, EachStepBringsItsOlderLayoutUpToDate) {
  for (const auto& layout : OlderLayouts()) {
    SCOPED_TRACE(layout.step);
    std::filesystem::remove(file_);
    MakeOlderFile(layout.setup);
    ASSERT_EQ(Open(), nullptr);
    auto db = Raw(file_);
    for (const auto& [sql, want] : layout.after) EXPECT_EQ(QueryText(db, sql), want) << sql;
    // A second open finds nothing to do.
    const auto schema = testing::ReadSchema(db);
    ASSERT_EQ(Open(), nullptr);
    EXPECT_EQ(testing::ReadSchema(db), schema);
    for (const auto& [sql, want] : layout.after) EXPECT_EQ(QueryText(db, sql), want) << sql;
  }
}

TEST_F(MigrateTest, OldestFileEndsWithTheCurrentLayout) {
  // Files without the invoice tables had no invoice items either.
  auto inOldest = [](const OlderLayout& l) {
    return std::string_view(l.step) != "invoice items get Multiplication";
  };
  std::string setup;
  for (const auto& layout : OlderLayouts()) {
    if (inOldest(layout)) setup += std::string(layout.setup) + ";";
  }
  MakeOlderFile(setup);
  ASSERT_EQ(Open(), nullptr);
  auto db = Raw(file_);
  // Added columns come after the older ones, so columns compare as sets.
  auto sorted = [](std::vector<testing::ColumnInfo> cols) {
    std::sort(cols.begin(), cols.end(),
              [](const auto& a, const auto& b) { return a.name < b.name; });
    return cols;
  };
  std::set<std::string> tables;
  for (const auto& t : testing::CurrentLayout()) {
    tables.insert(t.name);
    EXPECT_EQ(sorted(testing::ReadColumns(db, t.name)), sorted(t.columns)) << t.name;
    EXPECT_EQ(testing::ReadForeignKeys(db, t.name), t.foreignKeys) << t.name;
    EXPECT_EQ(testing::ReadIndexes(db, t.name), t.indexes) << t.name;
  }
  const auto actual = testing::ReadTables(db);
  EXPECT_EQ(std::set<std::string>(actual.begin(), actual.end()), tables);
  for (const auto& layout : OlderLayouts()) {
    if (!inOldest(layout)) continue;
    for (const auto& [sql, want] : layout.after) EXPECT_EQ(QueryText(db, sql), want) << sql;
  }
}

TEST_F(MigrateTest, FileWithoutCustomFieldValuesCannotBeOpened) {
  MakeOlderFile("DROP TABLE customFieldValues");
  EXPECT_TRUE(errors::Is(Open(), ErrNoRows()));
}

TEST_F(MigrateTest, DuplicateDetectionsKeepTheFileClosedAndUnchanged) {
  MakeOlderFile(
      "DROP INDEX idx_rawdata_all2;"
      "CREATE INDEX idx_rawdata_all ON rawdata (TimingPoint, PID, Time);"
      "INSERT INTO rawdata (TimingPoint, PID, Vodiruvizad, Time) VALUES ('Finish', 1, 'ABC', 5), "
      "('Finish', 1, 'ABC', 5)");
  EXPECT_EQ(errors::Text(Open()),
            "UNIQUE constraint failed: rawdata.TimingPoint, rawdata.PID, rawdata.Vodiruvizad, "
            "rawdata.Time");
  // The old index was dropped in the same step: it is back.
  EXPECT_EQ(QueryInt(Raw(file_),
                     "SELECT count(*) FROM sqlite_schema WHERE name = "
                     "'idx_rawdata_all'"),
            1);
}

TEST_F(MigrateTest, ColourStepThatFailsIsUndoneAndDoneByTheNextOpen) {
  MakeOlderFile(
      "ALTER TABLE contests DROP COLUMN Color;"
      "INSERT INTO contests (ID, Attributes) VALUES (1, '{\"color\":\"green\"}')");
  {
    OnEveryConnection refuse(
        "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main.contests BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    EXPECT_EQ(errors::Text(Open()), "migrate contest color attribute: refused");
  }
  auto db = Raw(file_);
  // Without the undo, the column would be there and the next open would
  // take the colours as migrated.
  EXPECT_EQ(QueryInt(db,
                     "SELECT count(*) FROM pragma_table_info('contests') WHERE name = "
                     "'Color'"),
            0);
  ASSERT_EQ(Open(), nullptr);
  EXPECT_EQ(QueryText(db, "SELECT Color FROM contests"), "green");
}

TEST_F(MigrateTest, TableValueStepThatFailsIsUndoneAndDoneByTheNextOpen) {
  MakeOlderFile(
      "ALTER TABLE tableValues DROP COLUMN SIndex1;"
      "ALTER TABLE tableValues DROP COLUMN SIndex2;"
      "ALTER TABLE tableValues DROP COLUMN SIndex3;"
      "ALTER TABLE tableValues DROP COLUMN SIndex4;"
      "ALTER TABLE tableValues DROP COLUMN SValue;"
      "INSERT INTO tableValues (ID, Index1, Value) VALUES (1, 4, 5000)");
  {
    OnEveryConnection refuse(
        "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main.tableValues BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    EXPECT_EQ(errors::Text(Open()), "refused");
  }
  auto db = Raw(file_);
  // Half the columns would make the next open stop at the first duplicate
  // and never copy the values.
  EXPECT_EQ(QueryInt(db,
                     "SELECT count(*) FROM pragma_table_info('tableValues') WHERE name LIKE "
                     "'S%'"),
            0);
  ASSERT_EQ(Open(), nullptr);
  EXPECT_EQ(QueryText(db, "SELECT SIndex1 || '|' || SValue FROM tableValues"), "4|0.5");
}

TEST_F(MigrateTest, VoucherStepThatFailsIsUndone) {
  MakeOlderFile(
      "ALTER TABLE vouchers DROP COLUMN Contests;"
      "INSERT INTO vouchers (ID, Contest) VALUES (1, 3)");
  {
    OnEveryConnection refuse(
        "CREATE TEMP TRIGGER refuse BEFORE UPDATE ON main.vouchers BEGIN SELECT RAISE(ABORT, "
        "'refused'); END");
    EXPECT_EQ(errors::Text(Open()), "refused");
  }
  auto db = Raw(file_);
  EXPECT_EQ(QueryInt(db,
                     "SELECT count(*) FROM pragma_table_info('vouchers') WHERE name = "
                     "'Contests'"),
            0);
  ASSERT_EQ(Open(), nullptr);
  EXPECT_EQ(QueryText(db, "SELECT Contests FROM vouchers"), "3");
}

}  // namespace
}  // namespace omnix::sqlite
