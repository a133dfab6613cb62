#include "lib/helpers/strconv.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <string>

namespace omnix::helpers {
namespace {

constexpr int64_t kMax = std::numeric_limits<int64_t>::max();
constexpr int64_t kMin = std::numeric_limits<int64_t>::min();

struct OkCase {
  std::string in;
  int base;
  int bitSize;
  int64_t want;
};

TEST(ParseIntTest, Accepts) {
  const OkCase cases[] = {
      {"0", 10, 64, 0},
      {"+0", 10, 64, 0},
      {"-0", 10, 64, 0},
      {"123", 10, 64, 123},
      {"-123", 10, 64, -123},
      {"+7", 10, 0, 7},
      {"007", 10, 64, 7},
      {"999999999999999999", 10, 64, 999999999999999999},  // longest run of the short loop
      {"9223372036854775807", 10, 64, kMax},
      {"-9223372036854775808", 10, 64, kMin},
      {"0000000000000000000000000042", 10, 64, 42},
      {"127", 10, 8, 127},
      {"-128", 10, 8, -128},
      {"ff", 16, 64, 255},
      {"-FF", 16, 64, -255},
      {"-101", 2, 64, -5},
      {"zz", 36, 64, 35 * 36 + 35},
      {"0x1F", 0, 64, 31},
      {"-0o17", 0, 64, -15},
      {"017", 0, 64, 15},
      {"0b101", 0, 64, 5},
      {"0", 0, 64, 0},
      {"1_000_000", 0, 64, 1000000},
      {"0x_1f", 0, 64, 31},
  };
  for (const auto& c : cases) {
    auto [v, err] = ParseInt(c.in, c.base, c.bitSize);
    EXPECT_EQ(err, nullptr) << c.in << ": " << errors::Text(err);
    EXPECT_EQ(v, c.want) << c.in;
  }
}

struct ErrCase {
  std::string in;
  int base;
  int bitSize;
  int64_t want;          // the value returned with the error
  errors::Error reason;  // ErrSyntax or ErrRange
};

TEST(ParseIntTest, RejectsWithSentinels) {
  const ErrCase cases[] = {
      {"", 10, 64, 0, ErrSyntax},
      {"+", 10, 64, 0, ErrSyntax},
      {"-", 10, 64, 0, ErrSyntax},
      {"1,5", 10, 64, 0, ErrSyntax},
      {"1e3", 10, 64, 0, ErrSyntax},
      {" 1", 10, 64, 0, ErrSyntax},
      {"1 ", 10, 64, 0, ErrSyntax},
      {"++1", 10, 64, 0, ErrSyntax},
      {"+-1", 10, 64, 0, ErrSyntax},
      {"1.5", 10, 64, 0, ErrSyntax},
      {"12a", 10, 64, 0, ErrSyntax},
      {"1_000", 10, 64, 0, ErrSyntax},  // separators only with base 0
      {"1__0", 0, 64, 0, ErrSyntax},
      {"_1", 0, 64, 0, ErrSyntax},
      {"1_", 0, 64, 0, ErrSyntax},
      {"0x", 0, 64, 0, ErrSyntax},
      {"2", 2, 64, 0, ErrSyntax},
      // Beyond the range the value is the nearest limit.
      {"9223372036854775808", 10, 64, kMax, ErrRange},
      {"-9223372036854775809", 10, 64, kMin, ErrRange},
      {"18446744073709551616", 10, 64, kMax, ErrRange},
      {"-123456789012345678901234", 10, 64, kMin, ErrRange},
      {"128", 10, 8, 127, ErrRange},
      {"-129", 10, 8, -128, ErrRange},
      {"0x8000000000000000", 0, 64, kMax, ErrRange},
      // The range is found before a later bad character is seen.
      {"99999999999999999999x", 10, 64, kMax, ErrRange},
  };
  for (const auto& c : cases) {
    auto [v, err] = ParseInt(c.in, c.base, c.bitSize);
    ASSERT_NE(err, nullptr) << c.in;
    EXPECT_EQ(v, c.want) << c.in;
    EXPECT_TRUE(errors::Is(err, c.reason)) << c.in << ": " << errors::Text(err);
    const auto* ne = dynamic_cast<const NumError*>(err.get());
    ASSERT_NE(ne, nullptr) << c.in;
    EXPECT_EQ(ne->Func, "ParseInt");
    EXPECT_EQ(ne->Num, c.in);
    EXPECT_EQ(ne->Unwrap(), c.reason);
  }
}

TEST(ParseIntTest, ErrorTexts) {
  const struct {
    std::string in;
    int base;
    int bitSize;
    std::string want;
  } cases[] = {
      {"1,5", 10, 64, R"(strconv.ParseInt: parsing "1,5": invalid syntax)"},
      {"", 10, 64, R"(strconv.ParseInt: parsing "": invalid syntax)"},
      {"-99999999999999999999", 10, 64,
       R"(strconv.ParseInt: parsing "-99999999999999999999": value out of range)"},
      // The number is quoted with escapes.
      {"a\"b\n\x01", 10, 64, R"(strconv.ParseInt: parsing "a\"b\n\x01": invalid syntax)"},
      {"12", 1, 64, R"(strconv.ParseInt: parsing "12": invalid base 1)"},
      {"12", 37, 64, R"(strconv.ParseInt: parsing "12": invalid base 37)"},
      {"12", 10, 65, R"(strconv.ParseInt: parsing "12": invalid bit size 65)"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(errors::Text(ParseInt(c.in, c.base, c.bitSize).err), c.want);
  }
}

TEST(ParseIntTest, SentinelsAreDistinct) {
  EXPECT_EQ(errors::Text(ErrSyntax), "invalid syntax");
  EXPECT_EQ(errors::Text(ErrRange), "value out of range");
  auto [v, err] = ParseInt("x", 10, 64);
  EXPECT_TRUE(errors::Is(err, ErrSyntax));
  EXPECT_FALSE(errors::Is(err, ErrRange));
  // Wrapping keeps the reason findable.
  EXPECT_TRUE(errors::Is(errors::Wrap(err, errors::Msg("bad count")), ErrSyntax));
}

}  // namespace
}  // namespace omnix::helpers
