#include "omnixserver/pkg/events/memdb/memdb.h"

#include <gtest/gtest.h>
#include <sqlite3.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/log/testing.h"
#include "omnixserver/pkg/database/sqlite/lock_file.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

extern char** environ;

namespace omnix::memdb {
namespace {

using std::chrono::milliseconds;

// Environment of the child process of the lock test: the event file it tries
// to open, and what it expects ("locked" or "open").
constexpr const char* kChildPathEnv = "OMNIX_MEMDB_CHILD_PATH";
constexpr const char* kChildExpectEnv = "OMNIX_MEMDB_CHILD_EXPECT";

// Waits that keep the lock tests short.
OpenTiming shortTiming() {
  OpenTiming t;
  t.lockWait = milliseconds(300);
  t.lockRetryPause = milliseconds(20);
  t.lockedRetryPause = milliseconds(10);
  t.storeBusyTimeout = milliseconds(10);
  return t;
}

using log::testhook::Capture;

class MemDBTest : public ::testing::Test {
 protected:
  MemDBTest() : path_(dir_.File("event.ses")) {
    sqlite::SQLite maker;
    maker.filename = path_;
    errors::Error err = maker.Create();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
  }

  // Opens path_ with short waits; the error of Open.
  errors::Error open(MemDB& m, const std::string& path) {
    m.timing = shortTiming();
    return m.Open(path, fatal_, gen::NewLogAugmentor());
  }
  errors::Error open(MemDB& m) { return open(m, path_); }

  memdbtest::TempDir dir_;
  std::string path_;  // a new event file
  FatalCallback fatal_ = [](const errors::Error& err) {
    ADD_FAILURE() << "fatal: " << errors::Text(err);
  };
};

TEST_F(MemDBTest, ChangesReachTheFileAndComeBack) {
  {
    MemDB m;
    ASSERT_EQ(open(m), nullptr);
    ASSERT_NE(m.Settings(), nullptr);
    ASSERT_NE(m.Contests(), nullptr);
    ASSERT_NE(m.PartIDs(), nullptr);
    ASSERT_NE(m.DB(), nullptr);
    ASSERT_EQ(m.Settings()->EventIDUpdate("EV-1"), nullptr);
    ASSERT_EQ(m.Settings()->SaveValue("EventName", variant::RString("City Run"), 0, 0).err,
              nullptr);
    model::Contest c;
    c.Name = "10 km";
    auto [id, err] = m.Contests()->InsertChange(0, c);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(id, 1);
    ASSERT_EQ(m.Close(true), nullptr);
  }
  MemDB again;
  auto la = gen::NewLogAugmentor();
  again.timing = shortTiming();
  ASSERT_EQ(again.Open(path_, fatal_, la), nullptr);
  // The settings table sets the event ID while Open builds the tables.
  EXPECT_EQ(la->EventID(), "EV-1");
  EXPECT_EQ(again.Settings()->GetValue("EventName").value.toString(), "City Run");
  auto [c, err] = again.Contests()->GetByID(1);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(c->Name(), "10 km");
  ASSERT_EQ(again.Close(false), nullptr);
}

TEST_F(MemDBTest, FileWithoutIdentifierOpens) {
  MemDB m;
  auto la = gen::NewLogAugmentor();
  m.timing = shortTiming();
  ASSERT_EQ(m.Open(path_, fatal_, la), nullptr);
  EXPECT_EQ(la->EventID(), "");
  EXPECT_EQ(m.Settings()->EventID(), "");
  EXPECT_EQ(m.Close(false), nullptr);
}

TEST_F(MemDBTest, FilesThatCannotBeOpened) {
  const std::string missing = dir_.File("missing.ses");
  const std::string readOnly = dir_.File("ro.ses");
  ASSERT_EQ(std::filesystem::copy_file(path_, readOnly), true);
  ASSERT_EQ(::chmod(readOnly.c_str(), 0444), 0);
  const std::string jet = dir_.File("old.ses");
  std::ofstream(jet, std::ios::binary)
      << std::string("\x00\x01\x00\x00Standard Jet DB\x00\x00", 21) << std::string(100, 'x');
  const std::string ace = dir_.File("ace.ses");
  std::ofstream(ace, std::ios::binary)
      << std::string("\x00\x01\x00\x00Standard ACE DB\x00\x00", 21) << std::string(100, 'x');
  const std::string tiny = dir_.File("tiny.ses");
  std::ofstream(tiny, std::ios::binary) << "SQLite";
  const std::string empty = dir_.File("empty.ses");
  std::ofstream(empty, std::ios::binary).flush();

  struct Case {
    std::string path;
    std::string want;
  } cases[] = {
      {missing, "File \"" + missing + "\" does not exist."},
      {readOnly, "File \"" + readOnly + "\" is read only."},
      {jet, "File \"" + jet + "\" is an old Access event file; converting it is not supported yet"},
      {ace, "File \"" + ace + "\" is an old Access event file; converting it is not supported yet"},
      {tiny, "unexpected EOF"},
      {empty, "EOF"},
  };
  for (const auto& c : cases) {
    MemDB m;
    errors::Error err = open(m, c.path);
    ASSERT_NE(err, nullptr) << c.path;
    EXPECT_EQ(errors::Text(err), c.want);
    EXPECT_EQ(errors::No(err), 0);
    EXPECT_EQ(m.DB(), nullptr);
    // Nothing was left behind that would keep the file locked.
    EXPECT_FALSE(std::filesystem::exists(sqlite::LockFileName(c.path))) << c.path;
  }
}

TEST_F(MemDBTest, StaleLockFileIsNoObstacle) {
  // A lock file that nobody holds is what a server that died leaves behind.
  std::ofstream(sqlite::LockFileName(path_)) << "";
  MemDB m;
  ASSERT_EQ(open(m), nullptr);
  // Now it is held.
  auto [lock, err] = sqlite::LockFile::Acquire(sqlite::LockFileName(path_));
  EXPECT_TRUE(errors::Is(err, sqlite::ErrLockHeld()));
  ASSERT_EQ(m.Close(false), nullptr);
  EXPECT_FALSE(std::filesystem::exists(sqlite::LockFileName(path_)));
}

TEST_F(MemDBTest, HeldLockFileIsWaitedForThenRefused) {
  auto [lock, lerr] = sqlite::LockFile::Acquire(sqlite::LockFileName(path_));
  ASSERT_EQ(lerr, nullptr);
  MemDB m;
  const auto start = std::chrono::steady_clock::now();
  errors::Error err = open(m);
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_NE(err, nullptr);
  EXPECT_TRUE(errors::Text(err).starts_with("file seems to be opened on other server: "))
      << errors::Text(err);
  EXPECT_TRUE(errors::Is(err, sqlite::ErrLockHeld()));
  EXPECT_GE(waited, shortTiming().lockWait);
  // The holder's lock file is neither deleted nor taken over.
  EXPECT_TRUE(std::filesystem::exists(sqlite::LockFileName(path_)));
  auto [again, aerr] = sqlite::LockFile::Acquire(sqlite::LockFileName(path_));
  EXPECT_TRUE(errors::Is(aerr, sqlite::ErrLockHeld()));
}

TEST_F(MemDBTest, LockReleasedWhileWaitingLetsTheOpenThrough) {
  auto [lock, lerr] = sqlite::LockFile::Acquire(sqlite::LockFileName(path_));
  ASSERT_EQ(lerr, nullptr);
  std::thread release([&lock = lock] {
    std::this_thread::sleep_for(milliseconds(100));
    lock->Remove();
  });
  MemDB m;
  errors::Error err = open(m);
  release.join();
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(m.Close(false), nullptr);
}

TEST_F(MemDBTest, SecondOpenOfTheSameEventFails) {
  MemDB first;
  ASSERT_EQ(open(first), nullptr);
  MemDB second;
  errors::Error err = open(second);
  ASSERT_NE(err, nullptr);
  EXPECT_TRUE(errors::Text(err).starts_with("file seems to be opened on other server"));
  ASSERT_EQ(first.Close(false), nullptr);
  MemDB third;
  EXPECT_EQ(open(third), nullptr);
  EXPECT_EQ(third.Close(false), nullptr);
}

// Runs this test program again as a second process that tries to open the
// event; its exit status tells whether it found what it expected.
int runChild(const std::string& path, const std::string& expect) {
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) env.emplace_back(*e);
  env.push_back(std::string(kChildPathEnv) + "=" + path);
  env.push_back(std::string(kChildExpectEnv) + "=" + expect);
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string self = "/proc/self/exe";
  std::string filter = "--gtest_filter=MemDBChild.TriesToOpen";
  char* argv[] = {self.data(), filter.data(), nullptr};

  const pid_t pid = ::fork();
  if (pid == 0) {
    ::execve(argv[0], argv, envp.data());
    ::_exit(127);
  }
  int status = 0;
  if (pid < 0 || ::waitpid(pid, &status, 0) != pid) return -1;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(MemDBTest, SecondProcessCannotOpenWhileOpen) {
  MemDB m;
  ASSERT_EQ(open(m), nullptr);
  EXPECT_EQ(runChild(path_, "locked"), 0);
  ASSERT_EQ(m.Close(false), nullptr);
  EXPECT_EQ(runChild(path_, "open"), 0);
}

// The second process of SecondProcessCannotOpenWhileOpen; skipped when run
// on its own.
TEST(MemDBChild, TriesToOpen) {
  const char* path = getenv(kChildPathEnv);
  const char* expect = getenv(kChildExpectEnv);
  if (path == nullptr || expect == nullptr) GTEST_SKIP() << "runs only as a child process";
  MemDB m;
  m.timing = shortTiming();
  errors::Error err = m.Open(path, nullptr, gen::NewLogAugmentor());
  if (std::string(expect) == "locked") {
    ASSERT_NE(err, nullptr);
    EXPECT_TRUE(errors::Text(err).starts_with("file seems to be opened on other server"))
        << errors::Text(err);
  } else {
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(m.Close(false), nullptr);
  }
}

TEST_F(MemDBTest, LockedDatabaseIsTriedFiveTimes) {
  // Another connection holds the file itself locked.
  sqlite3* other = nullptr;
  ASSERT_EQ(sqlite3_open(path_.c_str(), &other), SQLITE_OK);
  ASSERT_EQ(sqlite3_exec(other, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr), SQLITE_OK);
  Capture cap;
  MemDB m;
  errors::Error err = open(m);
  sqlite3_exec(other, "ROLLBACK", nullptr, nullptr, nullptr);
  sqlite3_close(other);
  ASSERT_NE(err, nullptr);
  EXPECT_NE(errors::Text(err).find("database is locked"), std::string::npos) << errors::Text(err);
  EXPECT_EQ(cap.count(path_ + ": database is locked, retrying open in 1 second..."), 4u)
      << cap.text();
  EXPECT_FALSE(std::filesystem::exists(sqlite::LockFileName(path_)));
}

TEST_F(MemDBTest, SettingsFailureClosesTheFile) {
  {
    sqlite::SQLite s;
    s.filename = path_;
    ASSERT_EQ(s.Open(), nullptr);
    ASSERT_EQ(s.Exec("DROP TABLE settings").err, nullptr);
    ASSERT_EQ(s.Close(), nullptr);
  }
  MemDB m;
  errors::Error err = open(m);
  ASSERT_NE(err, nullptr);
  EXPECT_NE(errors::Text(err).find("no such table"), std::string::npos) << errors::Text(err);
  // The lock is gone with the connection.
  auto [lock, lerr] = sqlite::LockFile::Acquire(sqlite::LockFileName(path_));
  EXPECT_EQ(lerr, nullptr);
}

TEST_F(MemDBTest, CloseCompactsOnlyWhenAllowedAndAdvised) {
  auto fill = [](MemDB& m) {
    // Many pages that a delete then frees.
    auto* store = dynamic_cast<sqlite::SQLite*>(m.DB().get());
    ASSERT_NE(store, nullptr);
    ASSERT_EQ(store->Exec("CREATE TABLE filler (x TEXT)").err, nullptr);
    for (int i = 0; i < 400; ++i) {
      ASSERT_EQ(store->Exec("INSERT INTO filler VALUES (?)", {std::string(4000, 'f')}).err,
                nullptr);
    }
    ASSERT_EQ(store->Exec("DELETE FROM filler").err, nullptr);
  };
  {
    MemDB m;
    ASSERT_EQ(open(m), nullptr);
    ASSERT_EQ(m.Settings()->EventIDUpdate("EV-C"), nullptr);
    fill(m);
    ASSERT_TRUE(m.DB()->ShouldCompact().value);
    Capture cap;
    ASSERT_EQ(m.Close(false), nullptr);
    EXPECT_EQ(cap.text().find("Compacting database"), std::string::npos);
  }
  const auto big = std::filesystem::file_size(path_);
  {
    MemDB m;
    ASSERT_EQ(open(m), nullptr);
    ASSERT_TRUE(m.DB()->ShouldCompact().value);
    Capture cap;
    ASSERT_EQ(m.Close(true), nullptr);
    EXPECT_NE(cap.text().find("Compacting database EV-C"), std::string::npos) << cap.text();
  }
  EXPECT_LT(std::filesystem::file_size(path_), big / 2);
}

TEST_F(MemDBTest, NumbersWithoutParticipant) {
  MemDB m;
  ASSERT_EQ(open(m), nullptr);
  auto [bib, err] = m.BibByPID(12);
  EXPECT_EQ(bib, 0);
  EXPECT_EQ(errors::Text(err), "pid 12 not found");
  EXPECT_EQ(errors::No(err), 0);
  auto [id, ierr] = m.PartIDs()->IDByPID(3);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(errors::Text(ierr), "pid 3 not found");
  EXPECT_EQ(m.Close(false), nullptr);
}

TEST(ReadFirstXBytesTest, ExactlyOrError) {
  memdbtest::TempDir dir;
  std::ofstream(dir.File("f"), std::ios::binary) << "0123456789";
  EXPECT_EQ(readFirstXBytes(dir.File("f"), 4).value, "0123");
  EXPECT_EQ(readFirstXBytes(dir.File("f"), 10).value, "0123456789");
  EXPECT_EQ(errors::Text(readFirstXBytes(dir.File("f"), 11).err), "unexpected EOF");
  EXPECT_NE(readFirstXBytes(dir.File("missing"), 4).err, nullptr);
}

}  // namespace
}  // namespace omnix::memdb
