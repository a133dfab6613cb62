#include "omnixserver/pkg/database/sqlite/sqlite.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "lib/log/testing.h"
#include "omnixserver/pkg/database/sqlite/schema.h"
#include "omnixserver/pkg/database/sqlite/store_testing.h"

namespace omnix::sqlite {
namespace {

using testing::FileExists;
using ::testing::HasSubstr;
using testing::LogCapture;
using testing::MustExec;
using testing::QueryInt;
using testing::Raw;
using ::testing::StartsWith;
using testing::TempDir;
using namespace std::chrono_literals;

class StoreTest : public ::testing::Test {
 protected:
  // A store on the file with waits short enough for tests.
  std::unique_ptr<SQLite> NewStore(const std::string& file) {
    auto s = std::make_unique<SQLite>();
    s->filename = file;
    s->timing.busyTimeout = 20ms;
    s->timing.beginRetryPause = 30ms;
    s->errorCallback = [this](const errors::Error& err) {
      std::lock_guard lock(mu_);
      callbackErrors_.push_back(errors::Text(err));
    };
    return s;
  }

  // A new event file, opened.
  std::unique_ptr<SQLite> CreateAndOpen() {
    auto s = NewStore(file_);
    EXPECT_EQ(s->Create(), nullptr);
    EXPECT_EQ(s->Open(), nullptr);
    return s;
  }

  std::vector<std::string> CallbackErrors() {
    std::lock_guard lock(mu_);
    return callbackErrors_;
  }

  TempDir dir_;
  const std::string file_ = dir_.File("event.ses");
  const std::string ldb_ = dir_.File("event.ldb");
  std::mutex mu_;                            // guards callbackErrors_
  std::vector<std::string> callbackErrors_;  // what errorCallback got, in order
};

TEST_F(StoreTest, CreateOpenClose) {
  auto s = NewStore(file_);
  EXPECT_EQ(s->Create(), nullptr);
  EXPECT_TRUE(FileExists(file_));
  EXPECT_FALSE(FileExists(ldb_));  // Create takes no lock and closes again
  EXPECT_EQ(errors::Text(s->Create()), "file " + file_ + " already exists, will not overwrite");

  EXPECT_EQ(s->Open(), nullptr);
  EXPECT_TRUE(FileExists(ldb_));
  EXPECT_EQ(errors::Text(s->Open()), "database already open, close before");

  EXPECT_EQ(s->Close(), nullptr);
  EXPECT_FALSE(FileExists(ldb_));
  EXPECT_EQ(s->Close(), nullptr);    // a second Close does nothing
  EXPECT_EQ(s->Compact(), nullptr);  // nothing to do on a closed store

  EXPECT_EQ(s->Open(), nullptr);  // again, with a new lock file
  EXPECT_TRUE(FileExists(ldb_));
}

TEST_F(StoreTest, OpenFailures) {
  auto s = NewStore(file_);
  EXPECT_THAT(errors::Text(s->Open()),
              StartsWith("file [" + file_ + "] not found, create before open: stat " + file_));

  { std::ofstream(file_) << "this is no database, but long enough to look like one at first"; }
  auto g = NewStore(file_);
  EXPECT_THAT(errors::Text(g->Open()), HasSubstr("file is not a database"));
  EXPECT_TRUE(FileExists(ldb_));  // taken before the migration failed
  EXPECT_EQ(g->Close(), nullptr);
  EXPECT_FALSE(FileExists(ldb_));
}

TEST_F(StoreTest, FilesWithViewsOrTriggersAreRefusedBeforeAnyLoad) {
  // A view over an endless query would stall every load of the event, and
  // a trigger runs statements of the file's author on each write.
  struct Case {
    const char* setup;  // what turns a new file into an untrusted one
    const char* err;    // Open's error
  };
  const Case cases[] = {
      {"DROP TABLE settings; CREATE VIEW settings AS WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL "
       "SELECT i + 1 FROM n) SELECT i AS ID, '' AS Name FROM n",
       "could not open file: table settings is a view; an event file holds no views"},
      {"DROP TABLE participants; CREATE VIEW PARTICIPANTS AS SELECT 1 AS ID",
       "could not open file: table PARTICIPANTS is a view; an event file holds no views"},
      {"CREATE TRIGGER grow AFTER INSERT ON history BEGIN INSERT INTO history (PID) VALUES "
       "(NEW.PID); END",
       "could not open file: trigger grow found; an event file holds no triggers"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setup);
    std::filesystem::remove(file_);
    auto s = NewStore(file_);
    ASSERT_EQ(s->Create(), nullptr);
    auto raw = Raw(file_);
    MustExec(raw, c.setup);
    const auto schema = QueryInt(raw, "PRAGMA schema_version");
    raw->Close();
    EXPECT_EQ(errors::Text(s->Open()), c.err);
    EXPECT_EQ(s->Close(), nullptr);
    EXPECT_EQ(QueryInt(Raw(file_), "PRAGMA schema_version"), schema);  // nothing migrated
  }
  // A view of the user's own beside the event tables is no event table.
  std::filesystem::remove(file_);
  auto s = NewStore(file_);
  ASSERT_EQ(s->Create(), nullptr);
  MustExec(Raw(file_), "CREATE VIEW finishers AS SELECT ID FROM participants");
  EXPECT_EQ(s->Open(), nullptr);
}

TEST_F(StoreTest, EventTablesAreTheTablesOfANewFile) {
  auto s = NewStore(file_);
  ASSERT_EQ(s->Create(), nullptr);
  std::set<std::string> created;
  auto [rows, err] = Raw(file_)->Query(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%'");
  ASSERT_EQ(err, nullptr);
  while (rows.Next()) {
    std::string name;
    ASSERT_EQ(rows.Scan(&name), nullptr);
    created.insert(name);
  }
  EXPECT_EQ(std::set<std::string>(std::begin(kEventTables), std::end(kEventTables)), created);
}

TEST_F(StoreTest, CreateWhereNoFileCanBe) {
  LogCapture logs;
  auto s = NewStore(dir_.File("no-such-folder/event.ses"));
  EXPECT_EQ(errors::Text(s->Create()), "could not open file: unable to open database file");
  EXPECT_EQ(
      logs.Count("\"msg\":\"Could not ping database " + dir_.File("no-such-folder/event.ses")), 1u);
  EXPECT_EQ(s->Close(), nullptr);
}

TEST_F(StoreTest, FileThatWouldBeItsOwnLockFile) {
  const std::string file = dir_.File("event.ldb");
  auto s = NewStore(file);
  ASSERT_EQ(s->Create(), nullptr);
  const auto size = std::filesystem::file_size(file);
  EXPECT_EQ(errors::Text(s->Open()), "could not create ldb file: file name \"" + file +
                                         "\" is the name of its own lock file");
  s->Close();
  EXPECT_EQ(std::filesystem::file_size(file), size);  // not emptied
}

TEST_F(StoreTest, PathWithBlanksAndNonASCIILetters) {
  const std::string file = dir_.File("Stadtlauf Zürich 2024.ses");
  auto s = NewStore(file);
  ASSERT_EQ(s->Create(), nullptr);
  ASSERT_EQ(s->Open(), nullptr);
  EXPECT_TRUE(FileExists(dir_.File("Stadtlauf Zürich 2024.ldb")));
  EXPECT_EQ(s->Exec("INSERT INTO contests (ID, Name) VALUES (1, 'x')").err, nullptr);
  EXPECT_EQ(s->Close(), nullptr);
  EXPECT_EQ(QueryInt(Raw(file), "SELECT count(*) FROM contests"), 1);
}

TEST_F(StoreTest, SecondOpenByAnotherProcessFails) {
  auto s = CreateAndOpen();
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SQLite second;
    second.filename = file_;
    const errors::Error err = second.Open();
    const bool refused = errors::Is(err, ErrLockHeld()) &&
                         errors::Text(err).starts_with("could not create ldb file: lock file ");
    second.Close();  // as the opener does after a failure: must not delete the holder's file
    _exit(refused ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
  EXPECT_TRUE(FileExists(ldb_));
  // The first store goes on undisturbed.
  EXPECT_EQ(s->Exec("INSERT INTO contests (ID) VALUES (1)").err, nullptr);
}

TEST_F(StoreTest, StaleLockFileDoesNotBlock) {
  ASSERT_EQ(NewStore(file_)->Create(), nullptr);
  { std::ofstream(ldb_) << "left over"; }
  auto s = NewStore(file_);
  EXPECT_EQ(s->Open(), nullptr);
  EXPECT_EQ(s->Close(), nullptr);

  // A server that died with the event open leaves its lock file behind.
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    SQLite crashed;
    crashed.filename = file_;
    _exit(crashed.Open() ? 1 : 0);  // _exit: no Close, the lock file stays
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(FileExists(ldb_));
  EXPECT_EQ(s->Open(), nullptr);
}

TEST_F(StoreTest, NestedBracketsFromTwoThreadsGiveOneCommit) {
  auto s = CreateAndOpen();
  auto other = Raw(file_);
  s->StartTransaction();
  std::thread([&] {
    s->StartTransaction();
    EXPECT_EQ(s->Exec("INSERT INTO contests (ID, Name) VALUES (1, 'b')").err, nullptr);
    s->CommitTransaction();  // inner: only counts
  }).join();
  EXPECT_EQ(QueryInt(other, "SELECT count(*) FROM contests"), 0);
  EXPECT_EQ(s->Exec("INSERT INTO contests (ID, Name) VALUES (2, 'a')").err, nullptr);
  s->CommitTransaction();
  EXPECT_EQ(QueryInt(other, "SELECT count(*) FROM contests"), 2);

  // Three levels commit at the third.
  for (int i = 0; i < 3; ++i) s->StartTransaction();
  EXPECT_EQ(s->Exec("DELETE FROM contests").err, nullptr);
  s->CommitTransaction();
  s->CommitTransaction();
  EXPECT_EQ(QueryInt(other, "SELECT count(*) FROM contests"), 2);
  s->CommitTransaction();
  EXPECT_EQ(QueryInt(other, "SELECT count(*) FROM contests"), 0);

  // A commit without a level changes nothing and reports nothing.
  s->CommitTransaction();
  EXPECT_TRUE(CallbackErrors().empty());
}

TEST_F(StoreTest, CheckedCommitReportsTheFailureOfTheOutermostCommit) {
  auto s = CreateAndOpen();
  auto reader = Raw(file_);
  s->StartTransaction();
  s->StartTransaction();
  EXPECT_EQ(s->Exec("INSERT INTO contests (ID, Name) VALUES (1, 'a')").err, nullptr);
  EXPECT_EQ(s->CommitTransactionChecked(), nullptr);  // inner: only counts
  // A reader in the middle of its read keeps the commit from writing the file.
  MustExec(reader, "BEGIN");
  EXPECT_EQ(QueryInt(reader, "SELECT count(*) FROM contests"), 0);
  errors::Error err = s->CommitTransactionChecked();
  ASSERT_NE(err, nullptr);
  EXPECT_THAT(errors::Text(err), HasSubstr("database is locked"));
  ASSERT_EQ(CallbackErrors().size(), 1u);
  EXPECT_THAT(CallbackErrors()[0], HasSubstr("database is locked"));
  MustExec(reader, "COMMIT");
}

TEST_F(StoreTest, ManyThreadsBracketingTheirOwnWrites) {
  auto s = CreateAndOpen();
  constexpr int kThreads = 4;
  constexpr int kWrites = 50;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kWrites; ++i) {
        s->StartTransaction();
        EXPECT_EQ(
            s->Exec("INSERT INTO contests (ID, Name) VALUES (?, ?)", {t * 1000 + i + 1, "c"}).err,
            nullptr);
        s->CommitTransaction();
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_TRUE(CallbackErrors().empty());
  EXPECT_EQ(QueryInt(Raw(file_), "SELECT count(*) FROM contests"), kThreads * kWrites);
}

TEST_F(StoreTest, DeadlineThatPassesRollsBack) {
  auto s = NewStore(file_);
  s->timing.txDeadline = 150ms;
  ASSERT_EQ(s->Create(), nullptr);
  ASSERT_EQ(s->Open(), nullptr);
  LogCapture logs;

  s->StartTransaction();
  EXPECT_EQ(s->Exec("INSERT INTO contests (ID) VALUES (1)").err, nullptr);
  std::this_thread::sleep_for(600ms);
  EXPECT_TRUE(errors::Is(s->Exec("INSERT INTO contests (ID) VALUES (2)").err, ErrTxDone()));
  s->CommitTransaction();
  ASSERT_EQ(CallbackErrors().size(), 1u);
  EXPECT_EQ(CallbackErrors()[0], errors::Text(ErrTxDone()));
  EXPECT_EQ(logs.Count("SQLite commit error"), 1u);
  EXPECT_EQ(QueryInt(Raw(file_), "SELECT count(*) FROM contests"), 0);

  // The finished transaction stays until the store is closed.
  s->StartTransaction();
  EXPECT_NE(s->Exec("INSERT INTO contests (ID) VALUES (3)").err, nullptr);
  s->CommitTransaction();
  EXPECT_EQ(CallbackErrors().size(), 2u);

  EXPECT_EQ(s->Close(), nullptr);
  ASSERT_EQ(s->Open(), nullptr);
  s->StartTransaction();
  EXPECT_EQ(s->Exec("INSERT INTO contests (ID) VALUES (4)").err, nullptr);
  s->CommitTransaction();
  EXPECT_EQ(CallbackErrors().size(), 2u);
  EXPECT_EQ(QueryInt(Raw(file_), "SELECT count(*) FROM contests"), 1);
}

TEST_F(StoreTest, CommittedInTimeKeepsItsRows) {
  auto s = NewStore(file_);
  s->timing.txDeadline = 300ms;
  ASSERT_EQ(s->Create(), nullptr);
  ASSERT_EQ(s->Open(), nullptr);
  s->StartTransaction();
  EXPECT_EQ(s->Exec("INSERT INTO contests (ID) VALUES (1)").err, nullptr);
  s->CommitTransaction();
  std::this_thread::sleep_for(500ms);  // the released deadline must not fire
  EXPECT_EQ(QueryInt(Raw(file_), "SELECT count(*) FROM contests"), 1);
  EXPECT_TRUE(CallbackErrors().empty());
}

TEST_F(StoreTest, BeginThatFailsThreeTimes) {
  auto s = CreateAndOpen();
  auto blocker = Raw(file_);
  MustExec(blocker, "BEGIN IMMEDIATE");
  LogCapture logs;

  const auto start = std::chrono::steady_clock::now();
  s->StartTransaction();
  EXPECT_GE(std::chrono::steady_clock::now() - start, 2 * s->timing.beginRetryPause);
  EXPECT_EQ(CallbackErrors(), std::vector<std::string>{"database is locked"});
  EXPECT_EQ(logs.Count("SQLite Begin error, retrying 3 times"), 1u);
  EXPECT_EQ(logs.Count("SQLite Begin error, retry failed"), 1u);
  EXPECT_EQ(logs.Count("success at retry"), 0u);

  // The matching commit finds no level: nothing happens.
  s->CommitTransaction();
  EXPECT_EQ(CallbackErrors().size(), 1u);
  MustExec(blocker, "COMMIT");
  // Statements run by themselves, and the next bracket works.
  s->StartTransaction();
  EXPECT_EQ(s->Exec("INSERT INTO contests (ID) VALUES (1)").err, nullptr);
  s->CommitTransaction();
  EXPECT_EQ(QueryInt(blocker, "SELECT count(*) FROM contests"), 1);
}

TEST_F(StoreTest, BeginThatSucceedsAtTheSecondAttempt) {
  auto s = CreateAndOpen();
  s->timing.beginRetryPause = 400ms;
  auto blocker = Raw(file_);
  MustExec(blocker, "BEGIN IMMEDIATE");
  LogCapture logs;
  std::thread release([&] {
    std::this_thread::sleep_for(150ms);
    MustExec(blocker, "COMMIT");
  });
  s->StartTransaction();
  release.join();
  EXPECT_EQ(logs.Count("SQLite Begin error, retrying 3 times"), 1u);
  EXPECT_EQ(logs.Count("\"msg\":\"SQLite Begin error, success at retry #1\""), 1u);
  EXPECT_EQ(s->Exec("INSERT INTO contests (ID) VALUES (1)").err, nullptr);
  s->CommitTransaction();
  EXPECT_TRUE(CallbackErrors().empty());
  EXPECT_EQ(QueryInt(blocker, "SELECT count(*) FROM contests"), 1);
}

TEST_F(StoreTest, FailedStatementsAreLogged) {
  auto s = CreateAndOpen();
  LogCapture logs;
  ASSERT_EQ(s->Exec("INSERT INTO settings (Name, ForeignID) VALUES ('a', 0)").err, nullptr);
  // A duplicate caught by a unique index is the caller's business.
  EXPECT_THAT(errors::Text(s->Exec("INSERT INTO settings (Name, ForeignID) VALUES ('A', 0)").err),
              HasSubstr("UNIQUE constraint failed"));  // the name compares without case
  EXPECT_THAT(errors::Text(s->Exec("ALTER TABLE contests ADD COLUMN Color TEXT").err),
              HasSubstr("duplicate column name"));
  EXPECT_EQ(logs.Count("SQLite Exec error"), 0u);
  EXPECT_THAT(errors::Text(s->Exec("INSERT INTO nowhere VALUES (1)").err),
              HasSubstr("no such table"));
  EXPECT_EQ(logs.Count("SQLite Exec error"), 1u);
  EXPECT_NE(s->Query("SELECT nosuchcolumn FROM contests").err, nullptr);
  EXPECT_EQ(logs.Count("SQLite Query error"), 1u);
  EXPECT_NE(s->QueryRow("SELECT nosuchcolumn FROM contests").Err(), nullptr);
  EXPECT_EQ(logs.Records().size(), 2u);  // QueryRow logs nothing
}

TEST_F(StoreTest, ForeignKeysAreEnforced) {
  auto s = CreateAndOpen();
  ASSERT_EQ(s->Exec("INSERT INTO contests (ID) VALUES (5)").err, nullptr);
  ASSERT_EQ(s->Exec("INSERT INTO bibranges (ContestID) VALUES (5)").err, nullptr);
  EXPECT_THAT(errors::Text(s->Exec("INSERT INTO bibranges (ContestID) VALUES (6)").err),
              HasSubstr("FOREIGN KEY constraint failed"));
  ASSERT_EQ(s->Exec("UPDATE contests SET ID = 7 WHERE ID = 5").err, nullptr);
  int64_t contest = 0;
  ASSERT_EQ(s->QueryRow("SELECT ContestID FROM bibranges").Scan(&contest), nullptr);
  EXPECT_EQ(contest, 7);
  ASSERT_EQ(s->Exec("DELETE FROM contests WHERE ID = 7").err, nullptr);
  EXPECT_EQ(QueryInt(Raw(file_), "SELECT count(*) FROM bibranges"), 0);
}

TEST_F(StoreTest, InsertOrUpdate) {
  auto s = CreateAndOpen();
  ASSERT_EQ(s->Exec("CREATE TABLE items (ID INTEGER PRIMARY KEY AUTOINCREMENT, Name TEXT UNIQUE, "
                    "[Group] TEXT)")
                .err,
            nullptr);
  const std::string_view cols[] = {"Name", "[Group]"};
  auto put = [&](int64_t id, std::string name) {
    const Arg values[] = {std::move(name), "g"};
    s->StartTransaction();
    auto r = s->insertOrUpdate("items", "ID", id, cols, values);
    s->CommitTransaction();
    return r;
  };

  EXPECT_EQ(put(0, "a").value, 1);
  EXPECT_EQ(put(0, "b").value, 2);
  EXPECT_EQ(put(1, "a").value, 1);  // no value changed: still the row's ID
  EXPECT_EQ(put(7, "c").value, 7);  // no row 7: inserted under that ID
  int64_t n = 0;
  ASSERT_EQ(s->QueryRow("SELECT count(*) FROM items WHERE [Group] = 'g'").Scan(&n), nullptr);
  EXPECT_EQ(n, 3);

  const struct {
    int64_t id;
    std::string name;
    std::string want;
  } failures[] = {
      {0, "a", "update failed: <nil>: UNIQUE constraint failed: items.Name"},
      {2, "a", "update failed: <nil>: UNIQUE constraint failed: items.Name"},
      {9, "a", "insert or ignore failed: <nil>: UNIQUE constraint failed: items.Name"},
  };
  for (const auto& f : failures) {
    auto [id, err] = put(f.id, f.name);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(errors::Text(err), f.want);
  }

  // Names become statement text, so only identifiers are taken.
  const std::string_view evil[] = {"Name = 'x'; DROP TABLE items; --"};
  const Arg one[] = {"x"};
  EXPECT_EQ(errors::Text(s->insertOrUpdate("items", "ID", 1, evil, one).err),
            "query build failed: : invalid column name \"Name = 'x'; DROP TABLE items; --\"");
  EXPECT_THAT(errors::Text(s->insertOrUpdate("items; --", "ID", 1, cols, one).err),
              StartsWith("query build failed: : invalid table or key column name"));
  EXPECT_THAT(errors::Text(s->insertOrUpdate("items", "ID", 1, cols, one).err),
              HasSubstr("2 columns but only 1 values"));
  EXPECT_EQ(errors::Text(
                s->insertOrUpdate("items", "ID", 5, std::span<const std::string_view>(), {}).err),
            "query build failed: : update statements must have at least one Set clause");
  EXPECT_EQ(
      errors::Text(s->insertOrUpdate("items", "ID", 0, std::span<const std::string>(), {}).err),
      "query build failed: : insert statements must have at least one set of values or select "
      "clause");
  ASSERT_EQ(s->QueryRow("SELECT count(*) FROM items").Scan(&n), nullptr);
  EXPECT_EQ(n, 3);
}

TEST_F(StoreTest, SavepointUndoesAllOfAFailedOperation) {
  auto s = CreateAndOpen();
  const log::testhook::Capture logs(log::WarnLevel);
  auto other = Raw(file_);
  s->StartTransaction();
  ASSERT_EQ(s->Exec("INSERT INTO contests (ID) VALUES (1)").err, nullptr);
  std::atomic<bool> otherDone{false};
  std::thread otherTask;
  const errors::Error err = s->WithSavepoint([&]() -> errors::Error {
    EXPECT_EQ(s->Exec("INSERT INTO contests (ID) VALUES (2)").err, nullptr);
    // Another task's statement waits until the savepoint is over, so it is
    // not undone with this one's.
    otherTask = std::thread([&] {
      EXPECT_EQ(s->Exec("INSERT INTO contests (ID) VALUES (10)").err, nullptr);
      otherDone = true;
    });
    std::this_thread::sleep_for(50ms);
    EXPECT_FALSE(otherDone);
    // Nested: its own failure undoes only its own work.
    EXPECT_NE(s->WithSavepoint([&]() -> errors::Error {
      EXPECT_EQ(s->Exec("INSERT INTO contests (ID) VALUES (3)").err, nullptr);
      return s->Exec("INSERT INTO contests (ID) VALUES (1)").err;
    }),
              nullptr);
    return s->Exec("INSERT INTO contests (ID) VALUES (1)").err;  // a duplicate
  });
  otherTask.join();
  EXPECT_THAT(errors::Text(err), HasSubstr("UNIQUE constraint failed"));
  s->CommitTransaction();
  std::vector<int64_t> ids;
  auto [rows, qerr] = other->Query("SELECT ID FROM contests ORDER BY ID");
  ASSERT_EQ(qerr, nullptr);
  while (rows.Next()) {
    int64_t id = 0;
    ASSERT_EQ(rows.Scan(&id), nullptr);
    ids.push_back(id);
  }
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 10}));

  // Succeeding work stays, also without a transaction open.
  EXPECT_EQ(s->WithSavepoint([&] { return s->Exec("INSERT INTO contests (ID) VALUES (4)").err; }),
            nullptr);
  EXPECT_EQ(QueryInt(other, "SELECT count(*) FROM contests WHERE ID = 4"), 1);
  // Undoing worked each time, so it reported no failure.
  EXPECT_EQ(logs.count("savepoint rollback error"), 0u) << logs.text();
}

TEST(ShouldCompactPagesTest, Thresholds) {
  const struct {
    int64_t pages, freePages;
    bool want;
  } cases[] = {
      {200, 100, false},   // 100 free pages are not more than 100
      {1010, 101, false},  // exactly a tenth is not more than a tenth
      {1000, 101, true},  {100000, 5000, false}, {0, 0, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ShouldCompactPages(c.pages, c.freePages), c.want) << c.pages << " " << c.freePages;
  }
}

TEST_F(StoreTest, CompactFreesPages) {
  auto s = CreateAndOpen();
  auto [before, err] = s->ShouldCompact();
  ASSERT_EQ(err, nullptr);
  EXPECT_FALSE(before);
  s->StartTransaction();
  for (int i = 1; i <= 600; ++i) {
    ASSERT_EQ(
        s->Exec("INSERT INTO contests (ID, Attributes) VALUES (?, ?)", {i, std::string(2000, 'x')})
            .err,
        nullptr);
  }
  s->CommitTransaction();
  ASSERT_EQ(s->Exec("DELETE FROM contests").err, nullptr);
  auto [after, err2] = s->ShouldCompact();
  ASSERT_EQ(err2, nullptr);
  EXPECT_TRUE(after);
  EXPECT_EQ(s->Compact(), nullptr);
  EXPECT_FALSE(s->ShouldCompact().value);

  s->Close();
  EXPECT_TRUE(errors::Is(s->ShouldCompact().err, ErrConnDone()));
}

}  // namespace
}  // namespace omnix::sqlite
