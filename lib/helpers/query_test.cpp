#include "lib/helpers/query.h"

#include <gtest/gtest.h>

namespace omnix::helpers {
namespace {

TEST(QueryTest, EncodesSortedWithPlusForBlank) {
  EXPECT_EQ(EncodeQuery({{"filter", "a b"}, {"contest", "3"}}), "contest=3&filter=a+b");
  EXPECT_EQ(EncodeQuery({}), "");
  EXPECT_EQ(EncodeQuery({{"k", ""}}), "k=");
}

TEST(QueryTest, EscapesEverythingButUnreservedBytes) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"aZ09-_.~", "aZ09-_.~"}, {"a+b", "a%2Bb"},   {"x&y=z", "x%26y%3Dz"},
      {"\xC3\xA4", "%C3%A4"},   {"/?#", "%2F%3F%23"}, {std::string("\0", 1), "%00"},
  };
  for (const auto& c : cases) EXPECT_EQ(QueryEscape(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace omnix::helpers
