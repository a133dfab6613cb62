#include "lib/helpers/filepath.h"

#include <gtest/gtest.h>

namespace omnix::helpers {
namespace {

TEST(FilePathTest, CleanPath) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"", "."},        {"a//b", "a/b"},   {"a/./b/", "a/b"},       {"a/b/../c", "a/c"},
      {"../a", "../a"}, {"a/../..", ".."}, {"/../a", "/a"},         {"/", "/"},
      {"//a/.", "/a"},  {"a/..", "."},     {"../../a/..", "../.."},
  };
  for (const auto& c : cases) EXPECT_EQ(CleanPath(c.in), c.want) << c.in;
}

TEST(FilePathTest, JoinPath) {
  EXPECT_EQ(JoinPath("/srv", "a/b.txt"), "/srv/a/b.txt");
  EXPECT_EQ(JoinPath("/srv/", "/a"), "/srv/a");
  EXPECT_EQ(JoinPath("/srv", "../x"), "/x");
  EXPECT_EQ(JoinPath("/srv", ""), "/srv");
  EXPECT_EQ(JoinPath("", "a/./b"), "a/b");
  EXPECT_EQ(JoinPath("", ""), "");
}

TEST(FilePathTest, IsLocalPath) {
  for (const char* p : {"a", "a/b", "a/../b", "./a", "."}) EXPECT_TRUE(IsLocalPath(p)) << p;
  for (const char* p : {"", "/a", "..", "../a", "a/../../b"}) EXPECT_FALSE(IsLocalPath(p)) << p;
}

}  // namespace
}  // namespace omnix::helpers
