#include "omnixserver/pkg/database/sqlite/driver.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <future>
#include <thread>

#include "omnixserver/pkg/database/sqlite/store_testing.h"

namespace omnix::sqlite {
namespace {

using ::testing::HasSubstr;
using testing::MustExec;
using testing::QueryInt;
using testing::Raw;
using testing::TempDir;

class DriverTest : public ::testing::Test {
 protected:
  void SetUp() override {
    db_ = Raw(dir_.File("test.db"));
    MustExec(db_, "CREATE TABLE t (ID INTEGER PRIMARY KEY, Name TEXT NOT NULL UNIQUE)");
  }
  void TearDown() override { db_->Close(); }

  TempDir dir_;
  std::shared_ptr<DB> db_;
};

TEST(DriverOpenTest, DataSourceNames) {
  EXPECT_THAT(errors::Text(DB::Open("file:?_txlock=immediate", {}).err), HasSubstr("no file"));
  EXPECT_EQ(errors::Text(DB::Open("file:x.db?_txlock=sometimes", {}).err),
            "Invalid _txlock: sometimes");
  // Nothing is touched before the first call that needs the file.
  TempDir dir;
  auto [db, err] = DB::Open("file:" + dir.File("lazy.db"), {});
  ASSERT_EQ(err, nullptr);
  EXPECT_FALSE(testing::FileExists(dir.File("lazy.db")));
  EXPECT_EQ(db->Ping(), nullptr);
  EXPECT_TRUE(testing::FileExists(dir.File("lazy.db")));
}

TEST(DriverOpenTest, PercentEscapedPath) {
  TempDir dir;
  // "a b ä.db" with every byte but letters and digits escaped.
  auto [db, err] = DB::Open("file:" + dir.path() + "/a%20b%20%C3%A4%2Edb", {});
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(db->Ping(), nullptr);
  EXPECT_TRUE(testing::FileExists(dir.path() + "/a b ä.db"));
}

TEST_F(DriverTest, ColumnsReadByDeclaredType) {
  MustExec(db_,
           "CREATE TABLE k (d DATE, dt DATETIME, ts TIMESTAMP, b BOOL, bb BOOLEAN, i INTEGER, "
           "s TEXT, f FLOAT, x BLOB, n)");
  MustExec(db_,
           "INSERT INTO k VALUES ('2024-05-17 00:00:00+00:00', '0000-00-00 00:00:00', 86400, 2, 0, "
           "7, '2024-05-17', 1.5, x'0102', NULL)");
  MustExec(db_, "INSERT INTO k VALUES (1715904000000, 'garbage', NULL, 1, -3, 0, '', 0, x'', 5)");
  auto [rows, err] = db_->Query("SELECT d, dt, ts, b, bb, i, s, f, x, n FROM k ORDER BY rowid");
  ASSERT_EQ(err, nullptr);

  ASSERT_TRUE(rows.Next());
  const std::vector<Value>& v = rows.Values();
  const date::Time may17 = date::MakeTime(2024, 5, 17, 0, 0, 0, 0, date::Location::UTC());
  EXPECT_TRUE(std::get<date::Time>(v[0]).Equal(may17));
  EXPECT_TRUE(std::get<date::Time>(v[1]).IsZero());     // unreadable texts give the zero instant
  EXPECT_EQ(std::get<date::Time>(v[2]).Unix(), 86400);  // an integer counts seconds
  EXPECT_EQ(std::get<bool>(v[3]), true);                // 2 is true
  EXPECT_EQ(std::get<bool>(v[4]), false);
  EXPECT_EQ(std::get<int64_t>(v[5]), 7);
  EXPECT_EQ(std::get<std::string>(v[6]), "2024-05-17");  // TEXT stays text
  EXPECT_EQ(std::get<double>(v[7]), 1.5);
  EXPECT_EQ(std::get<helpers::SqlBytes>(v[8]), (helpers::SqlBytes{1, 2}));
  EXPECT_TRUE(std::holds_alternative<helpers::SqlNull>(v[9]));

  ASSERT_TRUE(rows.Next());
  EXPECT_TRUE(std::get<date::Time>(rows.Values()[0]).Equal(may17));  // 13 digits: milliseconds
  EXPECT_TRUE(std::get<date::Time>(rows.Values()[1]).IsZero());
  EXPECT_EQ(std::get<bool>(rows.Values()[4]), true);  // -3 is true
  EXPECT_EQ(std::get<int64_t>(rows.Values()[9]), 5);  // no declared type: as stored
  EXPECT_FALSE(rows.Next());
  EXPECT_EQ(rows.Err(), nullptr);
}

TEST_F(DriverTest, ParametersAsWritten) {
  MustExec(db_, "CREATE TABLE p (d DATE, b BOOL, x BLOB)");
  const date::Time t = date::MakeTime(2024, 5, 17, 0, 0, 0, 0, date::Location::UTC());
  auto [res, err] = db_->Exec("INSERT INTO p VALUES (?, ?, ?)", {t, true, helpers::SqlBytes{}});
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(testing::QueryText(db_, "SELECT CAST(d AS TEXT) FROM p"), "2024-05-17 00:00:00+00:00");
  EXPECT_EQ(QueryInt(db_, "SELECT typeof(b) = 'integer' AND b = 1 FROM p"), 1);
  EXPECT_EQ(QueryInt(db_, "SELECT typeof(x) = 'blob' FROM p"), 1);  // an empty blob is no NULL

  EXPECT_EQ(errors::Text(db_->Exec("INSERT INTO t (Name) VALUES (?)", {uint64_t{1} << 63}).err),
            "sql: uint64 values with high bit set are not supported");
  EXPECT_EQ(errors::Text(db_->Exec("INSERT INTO t (Name) VALUES (?)", {}).err),
            "sql: expected 1 arguments, got 0");
  EXPECT_EQ(errors::Text(db_->Exec("INSERT INTO t (Name) VALUES (?)", {"a", "b"}).err),
            "sql: expected 1 arguments, got 2");
  EXPECT_EQ(QueryInt(db_, "SELECT count(*) FROM t"), 0);
}

TEST_F(DriverTest, ExecResult) {
  auto [r1, err1] = db_->Exec("INSERT INTO t (Name) VALUES (?)", {"a"});
  ASSERT_EQ(err1, nullptr);
  EXPECT_EQ(r1->LastInsertId(), 1);
  EXPECT_EQ(r1->RowsAffected(), 1);
  EXPECT_EQ(helpers::Sprintf("%+v", r1), "{LastInsertID:1 RowsAffected:1}");
  auto [r2, err2] = db_->Exec("INSERT INTO t (Name) VALUES (?)", {"a"});
  EXPECT_EQ(r2, nullptr);
  EXPECT_EQ(errors::Text(err2), "UNIQUE constraint failed: t.Name");
  EXPECT_EQ(DriverCode(err2), SQLITE_CONSTRAINT);
  EXPECT_EQ(helpers::Sprintf("%+v", r2), "<nil>");
}

TEST_F(DriverTest, SeveralStatementsChangeAllOrNothing) {
  // Parameters are taken from the front for each statement in turn.
  auto [res, err] =
      db_->Exec("INSERT INTO t (Name) VALUES (?); INSERT INTO t (Name) VALUES (?)", {"a", "b"});
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(res->LastInsertId(), 2);
  // The second statement fails: the first one's row must not stay.
  auto [res2, err2] = db_->Exec(
      "INSERT INTO t (Name) VALUES ('c'); UPDATE t SET Name = 'z' WHERE ID = 2; "
      "INSERT INTO t (Name) VALUES ('a')");
  EXPECT_THAT(errors::Text(err2), HasSubstr("UNIQUE constraint failed"));
  EXPECT_EQ(QueryInt(db_, "SELECT count(*) FROM t"), 2);
  EXPECT_EQ(testing::QueryText(db_, "SELECT Name FROM t WHERE ID = 2"), "b");

  // Inside a transaction the same holds, and the transaction goes on.
  auto [tx, berr] = db_->Begin();
  ASSERT_EQ(berr, nullptr);
  const std::span<const Arg> none;
  EXPECT_EQ(tx->Exec("INSERT INTO t (Name) VALUES ('d')", none).err, nullptr);
  EXPECT_NE(
      tx->Exec("INSERT INTO t (Name) VALUES ('e'); INSERT INTO t (Name) VALUES ('d')", none).err,
      nullptr);
  EXPECT_EQ(tx->Commit(), nullptr);
  EXPECT_EQ(QueryInt(db_, "SELECT count(*) FROM t WHERE Name IN ('d', 'e')"), 1);
}

TEST_F(DriverTest, RowsAndRow) {
  MustExec(db_, "INSERT INTO t (Name) VALUES ('a'), ('b'), ('c')");
  // The same text twice at once: the cached statement is not handed out twice.
  auto [r1, e1] = db_->Query("SELECT ID, Name FROM t ORDER BY ID");
  auto [r2, e2] = db_->Query("SELECT ID, Name FROM t ORDER BY ID");
  ASSERT_EQ(e1, nullptr);
  ASSERT_EQ(e2, nullptr);
  EXPECT_EQ(r1.Columns(), (std::vector<std::string>{"ID", "Name"}));
  std::vector<std::string> names;
  while (r1.Next() && r2.Next()) {
    int64_t id1 = 0, id2 = 0;
    std::string n1, n2;
    ASSERT_EQ(r1.Scan(&id1, &n1), nullptr);
    ASSERT_EQ(r2.Scan(&id2, &n2), nullptr);
    EXPECT_EQ(id1, id2);
    names.push_back(n1);
  }
  EXPECT_EQ(names, (std::vector<std::string>{"a", "b", "c"}));
  r1.Close();
  r2.Close();

  int64_t id = 0;
  std::string name;
  EXPECT_EQ(db_->QueryRow("SELECT ID, Name FROM t WHERE Name = ?", {"b"}).Scan(&id, &name),
            nullptr);
  EXPECT_EQ(id, 2);
  EXPECT_TRUE(
      errors::Is(db_->QueryRow("SELECT ID FROM t WHERE ID = ?", {99}).Scan(&id), ErrNoRows()));
  EXPECT_EQ(errors::Text(db_->QueryRow("SELECT ID, Name FROM t").Scan(&id)),
            "sql: expected 2 destination arguments in Scan, not 1");
  EXPECT_EQ(errors::Text(db_->QueryRow("SELECT NULL AS Gone").Scan(&id)),
            "sql: Scan error on column index 0, name \"Gone\": converting NULL to int64 is "
            "unsupported");
  EXPECT_THAT(errors::Text(db_->QueryRow("SELECT nosuchcolumn FROM t").Err()),
              HasSubstr("no such column"));
  EXPECT_NE(db_->Query("SELECT 1; SELECT 2").err, nullptr);
}

TEST_F(DriverTest, TextsAreBoundInPlaceOnlyWhileTheStatementRuns) {
  // Each text lives only for its own call; the cached statement is used
  // again for the next one and must not reach the last call's text.
  for (char c : {'a', 'b', 'c'}) {
    ASSERT_EQ(db_->Exec("INSERT INTO t (Name) VALUES (?)", {std::string(300, c)}).err, nullptr);
  }
  std::string seen;
  ASSERT_EQ(db_->QueryRow("SELECT group_concat(length(Name) || substr(Name, 1, 1) || "
                          "substr(Name, 300, 1)) FROM t WHERE Name <> ?",
                          {std::string(300, 'x')})
                .Scan(&seen),
            nullptr);
  EXPECT_EQ(seen, "300aa,300bb,300cc");
  // Texts referred to are bound where they lie; an empty one without any
  // storage is an empty text, not NULL.
  const std::string kept(300, 'k');
  ASSERT_EQ(db_->Exec("INSERT INTO t (Name) VALUES (?), (?)",
                      {TextRef{kept}, TextRef{std::string_view()}})
                .err,
            nullptr);
  ASSERT_EQ(db_->QueryRow("SELECT group_concat(quote(substr(Name, 1, 2)) || length(Name)) FROM t "
                          "WHERE ID > 3")
                .Scan(&seen),
            nullptr);
  EXPECT_EQ(seen, "'kk'300,''0");
  // A result set read after its arguments are gone still has its own copies.
  auto [rows, err] = db_->Query("SELECT ID FROM t WHERE Name = ?", {std::string(300, 'b')});
  ASSERT_EQ(err, nullptr);
  ASSERT_TRUE(rows.Next());
  int64_t id = 0;
  ASSERT_EQ(rows.Scan(&id), nullptr);
  EXPECT_EQ(id, 2);
}

TEST_F(DriverTest, ACachedStatementInUseIsNotHandedOutAndEndsWithItsRows) {
  MustExec(db_, "INSERT INTO t (Name) VALUES ('a'), ('b')");
  const char* q = "SELECT Name FROM t ORDER BY ID";
  std::string name;
  ASSERT_EQ(db_->QueryRow(q).Scan(&name), nullptr);  // now kept prepared
  for (int round = 0; round < 2; ++round) {
    SCOPED_TRACE(round);
    auto [rows, err] = db_->Query(q);  // the kept statement
    ASSERT_EQ(err, nullptr);
    ASSERT_TRUE(rows.Next());
    ASSERT_EQ(rows.Scan(&name), nullptr);
    EXPECT_EQ(name, "a");
    // The same text meanwhile runs on a statement of its own.
    ASSERT_EQ(db_->QueryRow(q).Scan(&name), nullptr);
    EXPECT_EQ(name, "a");
    ASSERT_EQ(db_->Exec(q).err, nullptr);
    ASSERT_TRUE(rows.Next());
    ASSERT_EQ(rows.Scan(&name), nullptr);
    EXPECT_EQ(name, "b");
    EXPECT_FALSE(rows.Next());
    EXPECT_EQ(rows.Err(), nullptr);
  }
  // Closing the connection while the kept statement is in use leaves it to
  // its result set.
  auto [open, err] = db_->Query(q);
  ASSERT_EQ(err, nullptr);
  ASSERT_TRUE(open.Next());
  EXPECT_EQ(db_->Close(), nullptr);
  EXPECT_FALSE(open.Next());
  EXPECT_TRUE(errors::Is(open.Err(), ErrConnDone()));
  EXPECT_EQ(open.Close(), nullptr);
}

TEST_F(DriverTest, TransactionsCommitRollbackAndEnd) {
  auto other = Raw(dir_.File("test.db"));
  const std::span<const Arg> none;
  auto [tx, err] = db_->Begin();
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(tx->Exec("INSERT INTO t (Name) VALUES ('a')", none).err, nullptr);
  EXPECT_EQ(QueryInt(other, "SELECT count(*) FROM t"), 0);  // not yet committed
  EXPECT_EQ(tx->Commit(), nullptr);
  EXPECT_EQ(QueryInt(other, "SELECT count(*) FROM t"), 1);
  EXPECT_TRUE(errors::Is(tx->Commit(), ErrTxDone()));
  EXPECT_TRUE(errors::Is(tx->Exec("SELECT 1", none).err, ErrTxDone()));

  auto [tx2, err2] = db_->Begin();
  ASSERT_EQ(err2, nullptr);
  ASSERT_EQ(tx2->Exec("INSERT INTO t (Name) VALUES ('b')", none).err, nullptr);
  EXPECT_EQ(tx2->Rollback(), nullptr);
  EXPECT_EQ(QueryInt(db_, "SELECT count(*) FROM t"), 1);

  // BEGIN IMMEDIATE of a second connection waits for the first and then
  // reports the lock.
  auto [held, herr] = db_->Begin();
  ASSERT_EQ(herr, nullptr);
  ASSERT_EQ(held->Exec("INSERT INTO t (Name) VALUES ('x')", none).err, nullptr);
  auto [late, lerr] = DB::Open("file:" + dir_.File("test.db") + "?_txlock=immediate",
                               DB::Options{std::chrono::milliseconds(10)});
  ASSERT_EQ(lerr, nullptr);
  auto [tx3, err3] = late->Begin();
  EXPECT_EQ(tx3, nullptr);
  EXPECT_EQ(errors::Text(err3), "database is locked");
  EXPECT_EQ(held->Commit(), nullptr);
}

TEST_F(DriverTest, ExpiryInterruptsTheRunningStatementAndRollsBack) {
  const std::span<const Arg> none;
  auto [tx, err] = db_->Begin();
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(tx->Exec("INSERT INTO t (Name) VALUES ('a')", none).err, nullptr);
  // A statement that would run for minutes.
  auto running = std::async(std::launch::async, [&] {
    return tx->Exec(
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10000000000) "
        "SELECT count(*) FROM n",
        none);
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  const auto start = std::chrono::steady_clock::now();
  tx->Expire();
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
  EXPECT_THAT(errors::Text(running.get().err), HasSubstr("interrupt"));
  EXPECT_TRUE(tx->Done());
  EXPECT_TRUE(errors::Is(tx->Commit(), ErrTxDone()));
  EXPECT_EQ(QueryInt(db_, "SELECT count(*) FROM t"), 0);
  // The connection is usable afterwards, statements are no longer interrupted.
  EXPECT_EQ(db_->Exec("INSERT INTO t (Name) VALUES ('b')").err, nullptr);
  EXPECT_EQ(QueryInt(db_, "SELECT count(*) FROM t"), 1);
}

TEST_F(DriverTest, ConnectionsRunDefensively) {
  // Functions in a file's schema run only when harmless, and the schema
  // cannot be edited by hand.
  EXPECT_EQ(QueryInt(db_, "PRAGMA trusted_schema"), 0);
  MustExec(db_, "PRAGMA writable_schema = ON");
  auto [res, err] =
      db_->Exec("UPDATE sqlite_schema SET sql = 'CREATE TABLE t (x)' WHERE name = 't'");
  EXPECT_THAT(errors::Text(err), HasSubstr("may not be modified"));
  EXPECT_EQ(QueryInt(db_, "SELECT count(*) FROM sqlite_schema WHERE sql LIKE '%Name TEXT%'"), 1);
}

TEST_F(DriverTest, TemporaryStoreIsBounded) {
  // A sort far larger than memory spills into temporary files; past the
  // limit the statement fails as on a full disk, and the limit is whole
  // again once it failed.
  const int64_t before = SetTempStoreLimit(1 << 20);
  const std::string sort =
      "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n LIMIT 20000) "
      "SELECT count(*) FROM (SELECT i, randomblob(1000) AS b FROM n ORDER BY b)";
  MustExec(db_, "PRAGMA cache_size = 50");  // spill early
  int64_t rows = 0;
  const errors::Error err = db_->QueryRow(sort).Scan(&rows);
  EXPECT_EQ(DriverCode(err), SQLITE_FULL) << errors::Text(err);
  EXPECT_EQ(TempStoreUsed(), 0);
  SetTempStoreLimit(before);
  EXPECT_EQ(db_->QueryRow(sort).Scan(&rows), nullptr);
  EXPECT_EQ(rows, 20000);
  EXPECT_EQ(TempStoreUsed(), 0);
}

TEST_F(DriverTest, ClosedConnection) {
  auto [rows, err] = db_->Query("SELECT ID FROM t");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(db_->Close(), nullptr);
  EXPECT_EQ(db_->Close(), nullptr);
  EXPECT_FALSE(rows.Next());
  EXPECT_TRUE(errors::Is(rows.Err(), ErrConnDone()));
  EXPECT_TRUE(errors::Is(db_->Exec("SELECT 1").err, ErrConnDone()));
  EXPECT_TRUE(errors::Is(db_->QueryRow("SELECT 1").Err(), ErrConnDone()));
  EXPECT_TRUE(errors::Is(db_->Begin().err, ErrConnDone()));
}

}  // namespace
}  // namespace omnix::sqlite
