#include "lib/information/textfile.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <filesystem>

#include "lib/information/testing.h"

namespace omnix::information {
namespace {

using testing::TempDir;

size_t FilesIn(const TempDir& dir) {
  return static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.path()),
                                           std::filesystem::directory_iterator()));
}

TEST(TextFile, SplitLinesDropsCarriageReturns) {
  EXPECT_EQ(SplitLines("a\r\nb\nc"), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(SplitLines("a\rb\n"), (std::vector<std::string>{"ab", ""}));
  EXPECT_EQ(SplitLines(""), (std::vector<std::string>{""}));
  EXPECT_EQ(SplitFields(";a;", ';'), (std::vector<std::string_view>{"", "a", ""}));
}

TEST(TextFile, WriteFileAtomicReplacesTheFile) {
  TempDir dir;
  dir.Write("f.csv", "old");
  ASSERT_EQ(WriteFileAtomic(dir.file("f.csv"), "new content", 0777), nullptr);
  EXPECT_EQ(dir.Read("f.csv"), "new content");
  EXPECT_EQ(FilesIn(dir), 1u);
  struct stat st {};
  ASSERT_EQ(::stat(dir.file("f.csv").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & S_IWOTH, 0u);  // never writable for everyone
  EXPECT_NE(st.st_mode & S_IRUSR, 0u);
}

TEST(TextFile, FailedWriteKeepsTheOldFile) {
  TempDir dir;
  dir.Write("f.csv", "old");
  // A file size limit makes the write fail halfway, as a full disk would.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto* oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 4;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  errors::Error err = WriteFileAtomic(dir.file("f.csv"), std::string(1000, 'x'), 0777);
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);

  EXPECT_NE(err, nullptr);
  EXPECT_EQ(dir.Read("f.csv"), "old");
  EXPECT_EQ(FilesIn(dir), 1u);  // the temporary file is gone
}

TEST(TextFile, MissingFolderIsAnError) {
  TempDir dir;
  EXPECT_NE(WriteFileAtomic(dir.file("no/such/f.csv"), "x", 0777), nullptr);
  EXPECT_EQ(FilesIn(dir), 0u);
}

}  // namespace
}  // namespace omnix::information
