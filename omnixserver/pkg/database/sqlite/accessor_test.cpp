#include "omnixserver/pkg/database/sqlite/accessor.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "model/date/date.h"
#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using ::testing::ElementsAre;
using ::testing::HasSubstr;
using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;
using ::testing::StartsWith;

// ---- Storage forms -----------------------------------------------------------

TEST(StorageForms, DatesAreWrittenAsMidnightUTCAndReadBackDefined) {
  struct Case {
    const char* name;
    date::Date in;
    std::string stored;  // the column text
    date::Date back;     // the date read back from it
  };
  const Case cases[] = {
      {"a day", date::New(2024, 5, 17), "2024-05-17 00:00:00+00:00", date::New(2024, 5, 17)},
      {"leap day", date::New(2024, 2, 29), "2024-02-29 00:00:00+00:00", date::New(2024, 2, 29)},
      {"day after the zero date", date::New(1899, 12, 31), "1899-12-31 00:00:00+00:00",
       date::New(1899, 12, 31)},
      {"undefined", date::Date(), "0001-01-01 00:00:00+00:00", date::ZeroDate},
      {"zero date", date::ZeroDate, "0001-01-01 00:00:00+00:00", date::ZeroDate},
      {"zero date of the desktop programs", date::ZeroDateVB, "0001-01-01 00:00:00+00:00",
       date::ZeroDate},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const date::Time t = DateToInstant(c.in);
    EXPECT_EQ(FormatTimestamp(t), c.stored);
    const date::Date back = InstantToDate(ParseTimestamp(c.stored));
    EXPECT_TRUE(back.Equal(c.back)) << back.String();
    EXPECT_FALSE(back.Equal(date::Date())) << "always defined";
  }
}

TEST(StorageForms, BytesKeepTheirLowEightBits) {
  const std::pair<int64_t, uint8_t> cases[] = {{0, 0}, {255, 255}, {256, 0}, {300, 44}, {-1, 255}};
  for (auto [stored, want] : cases) EXPECT_EQ(ByteFromInt64(stored), want) << stored;
  EXPECT_EQ(ByteToInt64(255), 255);
}

TEST(StorageForms, IntegerListsAsText) {
  const std::vector<int64_t> list = {3, 12, 7};
  EXPECT_EQ(IntsToText(list), "3,12,7");
  EXPECT_EQ(IntsToText({}), "");

  const std::pair<std::string, std::vector<int64_t>> reads[] = {
      {"3,12,7", {3, 12, 7}}, {"", {}}, {" 3, ,7 ", {3, 7}}, {"-1,0", {-1, 0}}};
  for (const auto& [text, want] : reads) {
    auto [got, err] = IntsFromText(text);
    EXPECT_EQ(err, nullptr) << text;
    EXPECT_EQ(got, want) << text;
  }
  auto [got, err] = IntsFromText("3,x");
  EXPECT_NE(err, nullptr);
  EXPECT_TRUE(got.empty());
}

// ---- Statements --------------------------------------------------------------

TEST(Statements, Texts) {
  const std::array<std::string_view, 3> cols = {"ID", "Name", "[Group]"};
  EXPECT_EQ(BuildSelect("t", cols, "", "").value, "SELECT ID, Name, [Group] FROM t");
  EXPECT_EQ(BuildSelect("t", cols, "ID > ?", "Name, ID").value,
            "SELECT ID, Name, [Group] FROM t WHERE ID > ? ORDER BY Name, ID");
  EXPECT_EQ(BuildUpdate("t", cols, "ID").value,
            "UPDATE t SET ID = ?, Name = ?, [Group] = ? WHERE ID = ?");
  EXPECT_EQ(BuildDelete("t", "ID").value, "DELETE FROM t WHERE ID = ?");
}

TEST(Statements, OnlyIdentifiersBecomeStatementText) {
  const std::array<std::string_view, 1> good = {"Name"};
  const std::array<std::string_view, 2> bad = {"Name", "Name; DROP TABLE t"};
  struct Case {
    const char* name;
    errors::Result<std::string> got;
    std::string err;
  };
  const Case cases[] = {
      {"select without columns", BuildSelect("t", {}, "", ""),
       "select statements must have at least one result column"},
      {"select of a bad column", BuildSelect("t", bad, "", ""),
       "invalid column name \"Name; DROP TABLE t\""},
      {"select from a bad table", BuildSelect("t x", good, "", ""), "invalid table name \"t x\""},
      {"update without columns", BuildUpdate("t", {}, "ID"),
       "update statements must have at least one Set clause"},
      {"update of a bad key", BuildUpdate("t", good, "1ID"), "invalid column name \"1ID\""},
      {"delete without table", BuildDelete("", "ID"),
       "delete statements must specify a From table"},
      {"delete by a bad key", BuildDelete("t", "ID)"), "invalid column name \"ID)\""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errors::Text(c.got.err), c.err);
    EXPECT_EQ(c.got.value, "");
  }
}

// ---- Operations on a table of every storage form -------------------------------

// A row record with one field of each storage form.
struct itemSQL {
  int64_t ID = 0;
  std::string Name;
  bool Flag = false;
  double Pos = 0;
  int64_t Amount = 0;  // a raw decimal
  date::Time Day;
  int32_t Small = 0;

  itemSQL model() const { return *this; }
};

constexpr std::array<Column<itemSQL>, 7> kItemColumns = {{
    {"ID", &itemSQL::ID},
    {"Name", &itemSQL::Name},
    {"Flag", &itemSQL::Flag},
    {"Pos", &itemSQL::Pos},
    {"Amount", &itemSQL::Amount},
    {"Day", &itemSQL::Day},
    {"Small", &itemSQL::Small},
}};
constexpr Table<itemSQL> kItems{"items", kItemColumns, {}, "ID > ?", "Name, ID"};

class AccessorOpsTest : public testing::AccessorTest {
 protected:
  void SetUp() override {
    AccessorTest::SetUp();
    MustExec(raw_,
             "CREATE TABLE items (ID INTEGER NOT NULL PRIMARY KEY, Name TEXT NOT NULL DEFAULT '', "
             "Flag BOOL NOT NULL DEFAULT FALSE, Pos FLOAT NOT NULL DEFAULT 0, "
             "Amount INTEGER NOT NULL DEFAULT 0, Day DATE NOT NULL DEFAULT '0000-00-00', "
             "Small INTEGER NOT NULL DEFAULT 0)");
  }

  errors::Result<std::vector<std::shared_ptr<itemSQL>>> Load(const Table<itemSQL>& t = kItems) {
    const Arg args[] = {int64_t{0}};
    return LoadAll(store_, t, args);
  }
};

TEST_F(AccessorOpsTest, RoundTripInStorageForm) {
  itemSQL full;
  full.Name = "Ä line\nbreak";
  full.Flag = true;
  full.Pos = 2.5;
  full.Amount = -300000;
  full.Day = DateToInstant(date::New(2024, 5, 17));
  full.Small = -2147483647 - 1;
  itemSQL empty;

  auto [id1, err1] = CreateOrUpdate(store_, kItems, 0, full);
  ASSERT_EQ(err1, nullptr);
  EXPECT_GT(id1, 0);
  auto [id2, err2] = CreateOrUpdate(store_, kItems, 0, empty);
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(id2, id1 + 1);

  // The columns as the file holds them.
  EXPECT_EQ(
      QueryText(raw_,
                "SELECT typeof(Flag) || ' ' || Flag || ' ' || typeof(Pos) || ' ' || Pos || ' ' "
                "|| typeof(Amount) || ' ' || Amount || ' ' || typeof(Day) || ' ' || Day "
                "FROM items WHERE Name <> ''"),
      "integer 1 real 2.5 integer -300000 text 2024-05-17 00:00:00+00:00");
  EXPECT_EQ(QueryText(raw_, "SELECT Flag || ' ' || Day FROM items WHERE Name = ''"),
            "0 0001-01-01 00:00:00+00:00");

  auto [list, err] = Load();
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(list.size(), 2u);
  // Ordered by Name: the empty name first.
  const itemSQL& e = *list[0];
  const itemSQL& f = *list[1];
  EXPECT_EQ(e.ID, id2);
  EXPECT_EQ(e.Name, "");
  EXPECT_FALSE(e.Flag);
  EXPECT_TRUE(e.Day.IsZero());
  EXPECT_EQ(f.ID, id1);
  EXPECT_EQ(f.Name, full.Name);
  EXPECT_TRUE(f.Flag);
  EXPECT_EQ(f.Pos, 2.5);
  EXPECT_EQ(f.Amount, -300000);
  EXPECT_TRUE(f.Day.Equal(full.Day));
  EXPECT_EQ(f.Small, full.Small);

  // Stored again under its ID: the same row.
  full.ID = id1;
  full.Name = "changed";
  auto [id3, err3] = CreateOrUpdate(store_, kItems, id1, full);
  EXPECT_EQ(err3, nullptr);
  EXPECT_EQ(id3, id1);
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM items"), 2);
  EXPECT_EQ(QueryText(raw_, "SELECT Name FROM items WHERE ID = " + std::to_string(id1)), "changed");
}

TEST_F(AccessorOpsTest, EmptyTableAndLoadCondition) {
  auto [list, err] = Load();
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(list.empty());

  MustExec(raw_, "INSERT INTO items (ID, Name) VALUES (0, 'zero'), (-4, 'neg'), (3, 'three')");
  auto [list2, err2] = Load();
  ASSERT_EQ(err2, nullptr);
  ASSERT_EQ(list2.size(), 1u);
  EXPECT_EQ(list2[0]->Name, "three");
}

TEST_F(AccessorOpsTest, InstantColumnsReadInEveryStoredForm) {
  struct Case {
    std::string stored;
    date::Date want;
  };
  const Case cases[] = {
      {"2024-05-17 00:00:00+00:00", date::New(2024, 5, 17)},
      {"2024-05-17 00:00:00.5+00:00", date::New(2024, 5, 17)},
      // The day in the text's own offset, not in UTC.
      {"2024-05-17 23:30:00-02:00", date::New(2024, 5, 17)},
      {"2024-05-17T01:00:00+02:00", date::New(2024, 5, 17)},
      {"2024-05-17 10:00:00Z", date::New(2024, 5, 17)},
      {"2024-05-17T10:00:00", date::New(2024, 5, 17)},
      {"2024-05-17 10:00", date::New(2024, 5, 17)},
      {"2024-05-17", date::New(2024, 5, 17)},
      {"0000-00-00", date::ZeroDate},
      {"17.05.2024", date::ZeroDate},
      {"", date::ZeroDate},
  };
  int64_t id = 1;
  for (const auto& c : cases) {
    auto [res, err] = raw_->Exec("INSERT INTO items (ID, Name, Day) VALUES (?, ?, ?)",
                                 {id, helpers::Sprintf("%03d", id), c.stored});
    ASSERT_EQ(err, nullptr);
    ++id;
  }
  auto [list, err] = Load();
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(list.size(), std::size(cases));
  for (size_t i = 0; i < list.size(); ++i) {
    const date::Date got = InstantToDate(list[i]->Day);
    EXPECT_TRUE(got.Equal(cases[i].want)) << cases[i].stored << " gave " << got.String();
  }
}

TEST_F(AccessorOpsTest, UpsertWritesInTheTablesUpsertOrder) {
  // A table whose upsert names its columns in another order than the load.
  constexpr std::array<Column<itemSQL>, 3> upsert = {
      {{"Small", &itemSQL::Small}, {"Name", &itemSQL::Name}, {"Amount", &itemSQL::Amount}}};
  const Table<itemSQL> t{"items", kItemColumns, upsert, "ID > ?", ""};
  itemSQL row;
  row.Name = "n";
  row.Amount = 7;
  row.Small = 9;
  row.Flag = true;  // not among the upsert columns: the default stays
  auto [id, err] = CreateOrUpdate(store_, t, 0, row);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(QueryText(raw_, "SELECT Name || Amount || Small || Flag FROM items"), "n790");
}

TEST_F(AccessorOpsTest, LoadFailures) {
  const Table<itemSQL> noColumns{"items", {}, {}, "", ""};
  auto [l1, e1] = LoadAll(store_, noColumns);
  EXPECT_EQ(errors::Text(e1),
            "build query failed: select statements must have at least one result column");
  EXPECT_TRUE(l1.empty());

  const Table<itemSQL> missing{"missing", kItemColumns, {}, "", ""};
  testing::LogCapture logs;
  auto [l2, e2] = LoadAll(store_, missing);
  EXPECT_EQ(errors::Text(e2), "query failed: no such table: missing");
  EXPECT_EQ(logs.Count("SQLite Query error"), 1u);

  // A row that cannot be read fails the load with the read error itself, and
  // the rows read before it are dropped.
  struct Case {
    const char* name;
    const char* insert;
    const char* err;
  };
  const Case cases[] = {
      {"text in an integer column", "INSERT INTO items (ID, Name, Amount) VALUES (9, 'b', 'abc')",
       "sql: Scan error on column index 4, name \"Amount\": "},
      {"integer beyond 32 bits", "INSERT INTO items (ID, Name, Small) VALUES (9, 'b', 2147483648)",
       "sql: Scan error on column index 6, name \"Small\": "},
  };
  MustExec(raw_, "INSERT INTO items (ID, Name) VALUES (1, 'a')");
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MustExec(raw_, c.insert);
    auto [list, err] = Load();
    EXPECT_THAT(errors::Text(err), StartsWith(c.err));
    EXPECT_TRUE(list.empty());
    MustExec(raw_, "DELETE FROM items WHERE ID = 9");
  }

  // No failure left a transaction open: a write is in the file at once.
  itemSQL row;
  row.Name = "after";
  auto [id, err] = CreateOrUpdate(store_, kItems, 0, row);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM items WHERE Name = 'after'"), 1);
}

TEST_F(AccessorOpsTest, OperationsJoinTheCallersTransaction) {
  itemSQL row;
  row.Name = "a";
  store_.StartTransaction();
  auto [id, err] = CreateOrUpdate(store_, kItems, 0, row);
  ASSERT_EQ(err, nullptr);
  auto [list, lerr] = Load();  // reads see the transaction's own writes
  ASSERT_EQ(lerr, nullptr);
  EXPECT_EQ(list.size(), 1u);
  EXPECT_EQ(DeleteByID(store_, "items", 999), nullptr);
  // Not yet in the file for anyone else...
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM items"), 0);
  store_.CommitTransaction();
  // ...until the caller's own commit.
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM items"), 1);
}

TEST_F(AccessorOpsTest, DeleteByID) {
  MustExec(raw_, "INSERT INTO items (ID, Name) VALUES (1, 'a'), (12, 'b')");
  EXPECT_EQ(DeleteByID(store_, "items", 12), nullptr);
  EXPECT_EQ(DeleteByID(store_, "items", 12), nullptr);  // no such row: no failure
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM items"), 1);

  MustExec(
      raw_,
      "CREATE TRIGGER refuse BEFORE DELETE ON items BEGIN SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(errors::Text(DeleteByID(store_, "items", 1)), "could not delete id [1] <nil>: refused");
  // A table's own text, here one that ends with a line feed.
  EXPECT_EQ(errors::Text(DeleteByID(store_, "items", 1, "could not delete ID[%d] %+v\n")),
            "could not delete ID[1] <nil>\n: refused");
  EXPECT_EQ(errors::Text(DeleteByID(store_, "bad name", 1)),
            "query build failed: : invalid table name \"bad name\"");
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM items"), 1);
}

TEST_F(AccessorOpsTest, UpsertFailureGivesIDZero) {
  MustExec(
      raw_,
      "CREATE TRIGGER refuse BEFORE INSERT ON items BEGIN SELECT RAISE(ABORT, 'refused'); END");
  itemSQL row;
  auto [id, err] = CreateOrUpdate(store_, kItems, 0, row);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(errors::Text(err), "update failed: <nil>: refused");
}

TEST(Statements, Insert) {
  const std::array<std::string_view, 3> cols = {"PID", "[Group]", "InfoText"};
  EXPECT_EQ(BuildInsert("times", cols).value,
            "INSERT INTO times (PID,[Group],InfoText) VALUES (?,?,?)");
  const std::array<std::string_view, 1> bad = {"a,b"};
  EXPECT_EQ(errors::Text(BuildInsert("t", bad).err), "invalid column name \"a,b\"");
  EXPECT_EQ(errors::Text(BuildInsert("t", {}).err),
            "insert statements must have at least one set of values");
}

}  // namespace
}  // namespace omnix::sqlite
