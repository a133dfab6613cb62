#include "lib/helpers/unicode.h"

#include <gtest/gtest.h>

#include <string>

#include "lib/helpers/format/format.h"

namespace omnix::helpers {
namespace {

TEST(UnicodeTest, CaseMappingIsSimple) {
  EXPECT_EQ(ToUpper("wahr"), "WAHR");
  EXPECT_EQ(ToUpper("straße"), "STRAßE");  // no one-to-many mapping
  EXPECT_EQ(ToUpper("ǆemal ıi"), "ǄEMAL II");
  EXPECT_EQ(ToUpper("yeſ"), "YES");
  EXPECT_EQ(ToLower("ÄÖÜ İ"), "äöü i");
  EXPECT_EQ(ToUpper("a\xff"), "A\xef\xbf\xbd");
  EXPECT_EQ(ToLower("ABC"), "abc");
}

TEST(UnicodeTest, IsSpace) {
  for (const char32_t c : {U' ', U'\t', U'\n', U'\u00a0', U'\u2003', U'\u3000', U'\u2028'}) {
    EXPECT_TRUE(IsSpace(c)) << static_cast<int>(c);
  }
  for (const char32_t c : {U'a', U'\u200b', U'_', U'\0'}) {
    EXPECT_FALSE(IsSpace(c)) << static_cast<int>(c);
  }
}

TEST(UnicodeTest, LettersAndDigits) {
  for (const char32_t c : {U'a', U'Z', U'\u00e4', U'\u00df', U'\u03a9', U'\u4e2d', U'\u02b0'}) {
    EXPECT_TRUE(IsLetter(c)) << static_cast<int>(c);
  }
  for (const char32_t c : {U'0', U'_', U'.', U' ', U'\u00b2', U'\u0660', U'\uFFFD'}) {
    EXPECT_FALSE(IsLetter(c)) << static_cast<int>(c);
  }
  // Decimal digits of any script; superscripts and Roman numerals are numbers but no digits.
  for (const char32_t c : {U'0', U'9', U'\u0660', U'\u0966', U'\uff10'}) {
    EXPECT_TRUE(IsDigit(c)) << static_cast<int>(c);
  }
  for (const char32_t c : {U'a', U'\u00b2', U'\u2163', U'\u00bd'}) {
    EXPECT_FALSE(IsDigit(c)) << static_cast<int>(c);
  }
}

struct FoldCase {
  std::string a;
  std::string b;
  bool want;
};

TEST(UnicodeTest, EqualFold) {
  const FoldCase cases[] = {
      {"", "", true},
      {"abc", "ABC", true},
      {"abc", "abd", false},
      {"abc", "abcd", false},
      {"Grüße", "GRÜßE", true},
      {"Straße", "STRASSE", false},  // simple folding only
      {"ǆ", "ǅ", true},
      {"ǅ", "Ǆ", true},
      {"σ", "ς", true},
      {"k", "\u212a", true},  // Kelvin sign
      {"\xff", "\xff", true},
      {"\xff", "\xfe", false},  // two bad bytes are not one character
      {"\xff", "\xef\xbf\xbd", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(EqualFold(c.a, c.b), c.want) << c.a << " / " << c.b;
    EXPECT_EQ(EqualFold(c.b, c.a), c.want) << c.b << " / " << c.a;
  }
}

TEST(UnicodeTest, TrimSpace) {
  struct Case {
    std::string_view in, want;
  };
  const Case cases[] = {
      {"", ""},
      {"abc", "abc"},
      {" \t\n\v\f\r a b \r\n", "a b"},
      {"\u00a0x\u3000", "x"},        // no-break and ideographic space
      {"\u2028\u0085y\u202f", "y"},  // line separator, NEL, narrow no-break space
      {"   ", ""},
      {"\xff ", "\xff"},       // an invalid byte is not white space
      {" \u200b ", "\u200b"},  // zero width space is not White_Space
  };
  for (const Case& c : cases) EXPECT_EQ(TrimSpace(c.in), c.want) << Quote(c.in);
}

}  // namespace
}  // namespace omnix::helpers
