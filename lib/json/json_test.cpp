#include "lib/json/json.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace omnix::json {
namespace {

struct StringCase {
  std::string in;
  std::string want;
};

TEST(AppendStringTest, Escapes) {
  const StringCase cases[] = {
      {"", R"("")"},
      {"plain text", R"("plain text")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"line\nfeed\rtab\t", R"("line\nfeed\rtab\t")"},
      {std::string("nul\0x", 5), R"("nul\u0000x")"},
      {"\x01\x08\x0c\x1f", R"("\u0001\u0008\u000c\u001f")"},
      {"<b>&amp;</b>", R"("\u003cb\u003e\u0026amp;\u003c/b\u003e")"},
      {"\x7f", "\"\x7f\""},  // DEL is not a control character of JSON
      {"Grüße, 日本, 😀", "\"Grüße, 日本, 😀\""},
      {"a\u2028b\u2029c", R"("a\u2028b\u2029c")"},
      {"bad\xff", R"("bad\ufffd")"},
      {"\xc3", R"("\ufffd")"},                      // cut-off sequence
      {"\xc0\xaf", R"("\ufffd\ufffd")"},            // overlong form, one mark per byte
      {"\xed\xa0\x80", R"("\ufffd\ufffd\ufffd")"},  // surrogate
      {"\xef\xbf\xbd", "\"\xef\xbf\xbd\""},         // a real U+FFFD stays as it is
  };
  for (const auto& c : cases) {
    std::string out = "x";
    AppendString(out, c.in);
    EXPECT_EQ(out, "x" + c.want) << c.in;
  }
}

struct FloatCase {
  double in;
  std::string want;
};

TEST(AppendFloatTest, ShortestForm) {
  const FloatCase cases[] = {
      {0, "0"},
      {-0.0, "-0"},
      {1, "1"},
      {-2.5, "-2.5"},
      {0.1, "0.1"},
      {1.0 / 3, "0.3333333333333333"},
      {123456789, "123456789"},
      {1e20, "100000000000000000000"},
      {1e21, "1e+21"},
      {9007199254740993.0, "9007199254740992"},
      {1.2345678901234568e20, "123456789012345680000"},
      {-9.999999999999999e20, "-999999999999999900000"},
      {1e15 + 0.5, "1000000000000000.5"},
      {-1.5e300, "-1.5e+300"},
      {1e-6, "0.000001"},
      {9.99e-7, "9.99e-7"},
      {1e-7, "1e-7"},
      {1.5e-10, "1.5e-10"},
      {5e-324, "5e-324"},
      {std::numeric_limits<double>::max(), "1.7976931348623157e+308"},
  };
  for (const auto& c : cases) {
    std::string out;
    EXPECT_EQ(AppendFloat(out, c.in), nullptr);
    EXPECT_EQ(out, c.want) << c.in;
  }
}

TEST(AppendFloatTest, RefusesNonFinite) {
  const FloatCase cases[] = {
      {std::nan(""), "json: unsupported value: NaN"},
      {std::numeric_limits<double>::infinity(), "json: unsupported value: +Inf"},
      {-std::numeric_limits<double>::infinity(), "json: unsupported value: -Inf"},
  };
  for (const auto& c : cases) {
    std::string out = "[";
    const errors::Error err = AppendFloat(out, c.in);
    ASSERT_NE(err, nullptr);
    EXPECT_EQ(err->Error(), c.want);
    EXPECT_EQ(out, "[");
  }
}

}  // namespace
}  // namespace omnix::json
