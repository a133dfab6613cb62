#include "lib/helpers/strconv_float.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace omnix::helpers {
namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();

struct OkCase {
  std::string in;
  double want;
};

TEST(ParseFloatTest, Accepts) {
  const OkCase cases[] = {
      {"0", 0},
      {"1", 1},
      {"+1.5", 1.5},
      {"-1.5", -1.5},
      {".5", 0.5},
      {"5.", 5},
      {"1e3", 1000},
      {"1E+3", 1000},
      {"2.5e-3", 0.0025},
      {"007", 7},
      {"0.1", 0.1},
      {"1_000.5", 1000.5},
      {"1_23.50_0_0e+1_2", 1.235e14},
      {"0x1p-2", 0.25},
      {"0X1.8P1", 3},
      {"-0x_1_0p0", -16},
      {"inf", kInf},
      {"+Inf", kInf},
      {"-INFINITY", -kInf},
      {"1e-400", 0},  // too small: zero, not an error
      {"4.9e-324", 5e-324},
      {"1.7976931348623157e308", std::numeric_limits<double>::max()},
  };
  for (const auto& c : cases) {
    const auto [v, err] = ParseFloat(c.in);
    EXPECT_EQ(err, nullptr) << c.in;
    EXPECT_EQ(v, c.want) << c.in;
    EXPECT_EQ(TryParseFloat(c.in), c.want) << c.in;
  }
  EXPECT_TRUE(std::signbit(ParseFloat("-0").value));
  EXPECT_TRUE(std::signbit(ParseFloat("-1e-999").value));
  EXPECT_TRUE(std::isnan(ParseFloat("NaN").value));
}

TEST(ParseFloatTest, Refuses) {
  const char* syntax[] = {"",     " 1",   "1 ",   "1,5",  "1.2.3", "e5",    "1e",   "1e+",
                          "0x1",  "0x",   "0xp1", "+nan", "infx",  "infin", "_1",   "1_",
                          "1__0", "1_.5", "1._5", "1e_5", "--1",   "0b101", "1.5f", "nan(1)"};
  for (const char* s : syntax) {
    const auto [v, err] = ParseFloat(s);
    EXPECT_EQ(v, 0) << s;
    ASSERT_NE(err, nullptr) << s;
    EXPECT_TRUE(errors::Is(err, ErrSyntax)) << s;
    EXPECT_FALSE(TryParseFloat(s).has_value()) << s;
  }
  const auto [v, err] = ParseFloat("-1e400");
  EXPECT_EQ(v, -kInf);
  ASSERT_NE(err, nullptr);
  EXPECT_TRUE(errors::Is(err, ErrRange));
  EXPECT_EQ(err->Error(), "strconv.ParseFloat: parsing \"-1e400\": value out of range");
  EXPECT_FALSE(TryParseFloat("0x1p2000").has_value());
  EXPECT_EQ(ParseFloat("x").err->Error(), "strconv.ParseFloat: parsing \"x\": invalid syntax");
}

}  // namespace
}  // namespace omnix::helpers
