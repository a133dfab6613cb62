#include "lib/log/json_append.h"

#include <gtest/gtest.h>

namespace omnix::log::json {
namespace {

std::string Str(std::string_view s) {
  detail::Buffer b;
  AppendString(b, s);
  return std::string(b.view());
}

// Every byte value at every position of a text longer than the eight bytes
// the scanner looks at at once.
TEST(AppendStringTest, EachByteAtEachPosition) {
  for (int c = 0; c < 256; ++c) {
    std::string want;
    switch (c) {
      case '"':
        want = "\\\"";
        break;
      case '\\':
        want = "\\\\";
        break;
      case '\b':
        want = "\\b";
        break;
      case '\f':
        want = "\\f";
        break;
      case '\n':
        want = "\\n";
        break;
      case '\r':
        want = "\\r";
        break;
      case '\t':
        want = "\\t";
        break;
      default:
        if (c < 0x20) {
          char buf[8];
          std::snprintf(buf, sizeof buf, "\\u%04x", c);
          want = buf;
        } else if (c >= 0x80) {
          want = "\\ufffd";  // a lone byte of a multi-byte sequence
        } else {
          want = std::string(1, static_cast<char>(c));
        }
    }
    for (size_t pos = 0; pos < 19; ++pos) {
      std::string s(19, 'a');
      s[pos] = static_cast<char>(c);
      ASSERT_EQ(Str(s), "\"" + std::string(pos, 'a') + want + std::string(18 - pos, 'a') + "\"")
          << c << " at " << pos;
    }
  }
}

TEST(AppendStringTest, Utf8) {
  const std::pair<std::string, std::string> cases[] = {
      {"\xc3\xa9", "\xc3\xa9"},                              // é
      {"\xe2\x82\xac", "\xe2\x82\xac"},                      // €
      {"\xf0\x9f\x98\x80", "\xf0\x9f\x98\x80"},              // an emoji
      {"\xef\xbf\xbd", "\xef\xbf\xbd"},                      // U+FFFD itself stays
      {"\xc0\xaf", "\\ufffd\\ufffd"},                        // overlong
      {"\xed\xa0\x80", "\\ufffd\\ufffd\\ufffd"},             // surrogate
      {"\xf4\x90\x80\x80", "\\ufffd\\ufffd\\ufffd\\ufffd"},  // above U+10FFFF
      {"\xe2\x82", "\\ufffd\\ufffd"},                        // cut short
  };
  for (const auto& [in, out] : cases) EXPECT_EQ(Str(in), "\"" + out + "\"") << in;
}

TEST(AppendNumberTest, Forms) {
  const auto f64 = [](double v) {
    detail::Buffer b;
    AppendFloat64(b, v);
    return std::string(b.view());
  };
  const auto f32 = [](float v) {
    detail::Buffer b;
    AppendFloat32(b, v);
    return std::string(b.view());
  };
  const auto dur = [](std::chrono::nanoseconds d) {
    detail::Buffer b;
    AppendDuration(b, d);
    return std::string(b.view());
  };
  EXPECT_EQ(f64(1.0), "1");
  EXPECT_EQ(f64(-0.0), "-0");
  EXPECT_EQ(f64(123456789.125), "123456789.125");
  EXPECT_EQ(f64(1e-7), "0.0000001");
  EXPECT_EQ(f64(5e-324).size(), 326u);  // "0." and 324 digits, no exponent
  EXPECT_EQ(f32(16777216.0f), "16777216");
  EXPECT_EQ(f32(0.3f), "0.3");
  EXPECT_EQ(dur(std::chrono::seconds(-2)), "-2000");
  EXPECT_EQ(dur(std::chrono::nanoseconds(1)), "0.000001");
}

}  // namespace
}  // namespace omnix::log::json
