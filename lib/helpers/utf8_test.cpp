#include "lib/helpers/utf8.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace omnix::helpers::utf8 {
namespace {

struct DecodeCase {
  std::string in;
  char32_t rune;
  std::size_t size;
};

TEST(Utf8Test, DecodeRuneBoundaries) {
  const std::vector<DecodeCase> cases = {
      {"", kRuneError, 0},
      {std::string(1, '\0'), 0, 1},
      {"\x7F", 0x7F, 1},
      {"\xC2\x80", 0x80, 2},
      {"\xDF\xBF", 0x7FF, 2},
      {"\xE0\xA0\x80", 0x800, 3},
      {"\xED\x9F\xBF", 0xD7FF, 3},
      {"\xEE\x80\x80", 0xE000, 3},
      {"\xEF\xBF\xBD", 0xFFFD, 3},  // a genuine replacement character
      {"\xEF\xBF\xBF", 0xFFFF, 3},
      {"\xF0\x90\x80\x80", 0x10000, 4},
      {"\xF4\x8F\xBF\xBF", 0x10FFFF, 4},
  };
  for (const auto& c : cases) {
    const Rune r = DecodeRune(c.in);
    EXPECT_EQ(r.rune, c.rune) << testing::PrintToString(c.in);
    EXPECT_EQ(r.size, c.size) << testing::PrintToString(c.in);
  }
}

TEST(Utf8Test, DecodeRuneRejectsInvalidFormsOneByteAtATime) {
  const std::vector<std::string> invalid = {
      "\x80",              // lone continuation byte
      "\xBF",              //
      "\xC0\x80",          // overlong NUL
      "\xC1\xBF",          // overlong 0x7F
      "\xE0\x9F\xBF",      // overlong U+07FF
      "\xED\xA0\x80",      // surrogate U+D800
      "\xED\xBF\xBF",      // surrogate U+DFFF
      "\xF0\x8F\xBF\xBF",  // overlong U+FFFF
      "\xF4\x90\x80\x80",  // U+110000
      "\xF5\x80\x80\x80",  // lead byte beyond the Unicode range
      "\xFF",              //
      "\xC3",              // truncated two-byte form
      "\xE2\x82",          // truncated three-byte form
      "\xF0\x9F\x98",      // truncated four-byte form
      "\xC3\x28",          // continuation expected, ASCII found
  };
  for (const auto& in : invalid) {
    const Rune r = DecodeRune(in);
    EXPECT_EQ(r.rune, kRuneError) << testing::PrintToString(in);
    EXPECT_EQ(r.size, 1u) << testing::PrintToString(in);
  }
}

TEST(Utf8Test, WalkingCountsOneReplacementPerBadByte) {
  const std::string s =
      "a\xED\xA0\x80"
      "b\xF0\x9F\x98";
  std::vector<char32_t> runes;
  for (std::size_t i = 0; i < s.size();) {
    const Rune r = DecodeRune(s, i);
    runes.push_back(r.rune);
    i += r.size;
  }
  const std::vector<char32_t> want = {'a', kRuneError, kRuneError, kRuneError,
                                      'b', kRuneError, kRuneError, kRuneError};
  EXPECT_EQ(runes, want);
}

TEST(Utf8Test, AppendRuneEncodesEveryCodePointAndDecodesBack) {
  std::string buf;
  for (char32_t r = 0; r <= kMaxRune; ++r) {
    if (!ValidRune(r)) continue;
    buf.clear();
    AppendRune(buf, r);
    const Rune d = DecodeRune(buf);
    ASSERT_EQ(d.rune, r);
    ASSERT_EQ(d.size, buf.size());
  }
}

TEST(Utf8Test, AppendRuneReplacesValuesWithoutEncoding) {
  for (const char32_t r :
       {char32_t{0xD800}, char32_t{0xDFFF}, char32_t{0x110000}, char32_t{0xFFFFFFFF}}) {
    std::string out = "x";
    AppendRune(out, r);
    EXPECT_EQ(out, "x\xEF\xBF\xBD") << std::hex << static_cast<uint32_t>(r);
  }
}

}  // namespace
}  // namespace omnix::helpers::utf8
