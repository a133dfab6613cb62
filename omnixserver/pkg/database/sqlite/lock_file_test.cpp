#include "omnixserver/pkg/database/sqlite/lock_file.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "omnixserver/pkg/database/sqlite/store_testing.h"

namespace omnix::sqlite {
namespace {

using testing::FileExists;
using testing::TempDir;

TEST(LockFileNameTest, LastThreeBytesReplaced) {
  const std::pair<std::string_view, std::string> cases[] = {
      {"/events/run.ses", "/events/run.ldb"},
      {"run.sqlite", "run.sqlldb"},  // exactly three, whatever the extension
      {"run.db.new", "run.db.ldb"},
      {"abc", "ldb"},
      {"ab", ""},
      {"", ""},
  };
  for (const auto& [in, want] : cases) EXPECT_EQ(LockFileName(in), want) << in;
}

TEST(LockFileTest, HeldUntilRemovedThenGone) {
  TempDir dir;
  const std::string path = dir.File("e.ldb");
  { std::ofstream(path) << "left over"; }
  auto [lock, err] = LockFile::Acquire(path);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(lock->Name(), path);
  EXPECT_EQ(std::filesystem::file_size(path), 0u);  // emptied once held

  // A second holder (another open file, so another lock) is refused.
  auto [second, err2] = LockFile::Acquire(path);
  EXPECT_EQ(second, nullptr);
  EXPECT_TRUE(errors::Is(err2, ErrLockHeld()));
  EXPECT_EQ(errors::Text(err2), "lock file " + path + " is held by another process");

  lock->Remove();
  EXPECT_FALSE(FileExists(path));
  lock->Remove();  // nothing the second time
  auto [third, err3] = LockFile::Acquire(path);
  EXPECT_EQ(err3, nullptr);
}

TEST(LockFileTest, LockOfADeadProcessBlocksNobody) {
  TempDir dir;
  const std::string path = dir.File("e.ldb");
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Takes the lock and dies without cleaning up, as a crashed server would.
    auto [lock, err] = LockFile::Acquire(path);
    _exit(err || !lock ? 1 : 0);  // _exit: the lock file is not removed
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  ASSERT_TRUE(FileExists(path));  // left behind
  auto [lock, err] = LockFile::Acquire(path);
  EXPECT_EQ(err, nullptr);
}

TEST(LockFileTest, OnlyARegularFileIsTaken) {
  // A link named like the lock file must not lead the lock to another file,
  // which taking the lock would empty.
  TempDir dir;
  const std::string victim = dir.File("results.csv");
  { std::ofstream(victim) << "precious"; }
  const std::string link = dir.File("e.ldb");
  std::filesystem::create_symlink(victim, link);
  const std::string dangling = dir.File("d.ldb");
  std::filesystem::create_symlink(dir.File("created-through-the-link"), dangling);
  const std::string folder = dir.File("f.ldb");
  std::filesystem::create_directory(folder);
  const std::string fifo = dir.File("p.ldb");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);

  for (const std::string& path : {link, dangling, folder, fifo}) {
    auto [lock, err] = LockFile::Acquire(path);
    EXPECT_EQ(lock, nullptr) << path;
    EXPECT_EQ(errors::Text(err), "lock file " + path + " is not a regular file") << path;
  }
  std::ifstream in(victim);
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "precious");
  EXPECT_FALSE(FileExists(dir.File("created-through-the-link")));
}

TEST(LockFileTest, FolderThatDoesNotExist) {
  auto [lock, err] = LockFile::Acquire("/nonexistent-folder-of-omnix/e.ldb");
  EXPECT_EQ(lock, nullptr);
  EXPECT_THAT(errors::Text(err), ::testing::HasSubstr("open /nonexistent-folder-of-omnix/e.ldb"));
}

}  // namespace
}  // namespace omnix::sqlite
