#include "lib/helpers/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/helpers/utf8.h"

namespace omnix::helpers {
namespace {

std::string Utf8(char32_t r) {
  std::string s;
  utf8::AppendRune(s, r);
  return s;
}

// ---------------------------------------------------------------------------
// Text

struct TextCase {
  std::string s;
  std::string wl;
  std::string want;
};

TEST(TextTest, ResolvesMultiLanguageTexts) {
  const std::vector<TextCase> cases = {
      // The wanted language, the English fallback, and "de" for no language.
      {"{de:Hallo|en:Hello}", "en", "Hello"},
      {"{de:Hallo|en:Hello}", "fr", "Hello"},
      {"{de:Hallo|en:Hello}", "", "Hallo"},
      {"{de:Hallo|en:Hello}", "DE", "Hallo"},
      // Doubled bars are text; an odd run ends the item at its last bar.
      {"{de:A||B|en:C}", "de", "A|B"},
      {"{de:A||B|en:C}", "en", "C"},
      {"{de:a|||en:b}", "de", "a|"},
      {"{de:a|||en:b}", "en", "b"},
      {"{de:a||||en:b}", "de", "a||en:b"},
      // Bars that nothing, or no language head, follows stay in the text.
      {"{de:x|}", "de", "x|"},
      {"{de:x||}", "de", "x|"},
      {"{de:x|fr}", "de", "x|fr"},
      {"{de:x|:y}", "de", "x|:y"},
      // Text before the first language head belongs to no item.
      {"{Hallo|en:Hello}", "de", "Hello"},
      {"{}", "de", ""},
      {"{Hallo}", "de", ""},
      // "cz" is read as "cs", so asking for "cz" finds nothing.
      {"{cz:Ahoj|en:Hi}", "cs", "Ahoj"},
      {"{cz:Ahoj|en:Hi}", "cz", "Hi"},
      // Region parts are tried before the base language.
      {"{de:x|at:y}", "de-AT", "y"},
      {"{de:x|en:y}", "de-AT", "x"},
      {"{de:x|at:y}", "de", "x"},
      // Codes are one to four letters.
      {"{abcd:x|en:y}", "abcd", "x"},
      {"{de:a|abcde:b}", "de", "a|abcde:b"},
      {"{abcde:x}", "abcde", ""},
      {"{d1:x|en:y}", "d1", "y"},  // "d1:x" is text before the first item
      // Fallback: the English item, else the first non-empty one.
      {"{fr:Bonjour|it:Ciao}", "de", "Bonjour"},
      {"{fr:|it:Ciao}", "de", "Ciao"},
      {"{fr:Bonjour|EN:Hello}", "de", "Hello"},
      {"{en:Hello|fr:Bonjour}", "de", "Hello"},
      // A matching item with an empty text is still the match.
      {"{de:|en:Hello}", "de", ""},
      // The text after the first colon is the item's text.
      {"{de:a:b|en:c}", "de", "a:b"},
      {"{de:Grüße|en:Regards}", "de", "Grüße"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Text(c.s, c.wl), c.want) << c.s << " for " << c.wl;
  }
}

TEST(TextTest, ReturnsOtherTextsUnchanged) {
  for (const std::string s :
       {"", "{", "}", "plain", "de:Hallo|en:Hello", "{de:Hallo", "de:Hallo}", "{\"de\":\"x\"}"}) {
    EXPECT_EQ(Text(s, "de"), s);
  }
}

// ---------------------------------------------------------------------------
// RemoveAccents

TEST(RemoveAccentsTest, FoldsTheTableRange) {
  const std::vector<std::pair<char32_t, std::string>> cases = {
      {0x00C0, "A"},  {0x00C6, "AE"}, {0x00D7, "?"}, {0x00DE, "?"},  {0x00DF, "ss"},
      {0x00E6, "ae"}, {0x00F0, "?"},  {0x00F7, "?"}, {0x00FE, "?"},  {0x00FF, "y"},
      {0x0132, "IJ"}, {0x0138, "k"},  {0x0149, "n"}, {0x014A, "n"},  {0x014B, "n"},
      {0x0152, "OE"}, {0x017F, "?"},  {0x0180, "?"}, {0x01BF, "?"},  {0x01C4, "DZ"},
      {0x01C5, "Dz"}, {0x01CC, "nj"}, {0x01DD, "?"}, {0x0238, "db"}, {0x0239, "cp"},
      {0x0263, "Y"},  {0x0268, "i"},  {0x0269, "?"}, {0x02A3, "dz"}, {0x02A6, "ts"},
      {0x02AA, "ls"}, {0x02AB, "lz"},
  };
  for (const auto& [r, want] : cases) {
    EXPECT_EQ(RemoveAccents(Utf8(r)), want) << std::hex << static_cast<uint32_t>(r);
  }
}

TEST(RemoveAccentsTest, CopiesEverythingElse) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"Crème Brûlée, Ærøskøbing", "Creme Brulee, AEroskobing"},
      {"Straße", "Strasse"},
      {Utf8(0x00BF) + Utf8(0x02AC), Utf8(0x00BF) + Utf8(0x02AC)},  // just outside the table
      {"\xE1\xBA\x9E", "\xE1\xBA\x9E"},                            // U+1E9E capital sharp s
      {"\xF0\x9F\x8F\x83", "\xF0\x9F\x8F\x83"},                    // a four-byte character
      {"\xEF\xBF\xBD", "\xEF\xBF\xBD"},                            // a genuine U+FFFD
      {"a\xFFz", "a\xEF\xBF\xBDz"},                                // invalid byte
      {"\xC3", "\xEF\xBF\xBD"},                                    // truncated É
      {"\xC0\xAF", "\xEF\xBF\xBD\xEF\xBF\xBD"},                    // overlong form
      {"\xED\xA0\x80", "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},    // surrogate
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(RemoveAccents(in), want) << testing::PrintToString(in);
  }
}

// ---------------------------------------------------------------------------
// ReplaceForSmartSearch

TEST(ReplaceForSmartSearchTest, FoldsOnlyTheListedLetters) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"c", "k"},
      {"ß", "s"},
      {"àáâä", "aaaa"},
      {"èéê", "eee"},
      {"ìíî", "iii"},
      {"òóôö", "oooo"},
      {"ùúûü", "uuuu"},
      {"schröder", "skhroder"},
      {"müller-lüdenscheidt", "muller-ludenskheidt"},
      // Unfolded: tilde, ring and the remaining diaeresis forms, other letters,
      // and capitals (the caller lower-cases first).
      {"ãåëïõ", "ãåëïõ"},
      {"çñýÿæø", "çñýÿæø"},
      {"CÀÉÜ", "CÀÉÜ"},
      {"k", "k"},
      {"a\xFFz", "a\xEF\xBF\xBDz"},
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(ReplaceForSmartSearch(in), want) << in;
  }
}

// ---------------------------------------------------------------------------
// ReduceChars

struct ReduceCase {
  std::string s;
  std::string chars;
  std::string want;
};

TEST(ReduceCharsTest, KeepsBytesOfTheSet) {
  const std::vector<ReduceCase> cases = {
      {"a1b2c3", "0123456789", "123"},
      {"hello world", "lo ", "llo ol"},
      {"+49 (0) 30-123", "+0123456789", "+49030123"},
      {"", "abc", ""},
      {"abc", "", ""},
      {std::string("a\0b", 3), std::string("\0", 1), std::string("\0", 1)},
      // Multi-byte characters are dropped even when the set holds them ...
      {"aéb", "abé", "ab"},
      {"Zürich", "abcdefghijklmnopqrstuvwxyzZü", "Zrich"},
      // ... and kept whole when the set holds U+FFFD or an invalid byte, which
      // is what every byte from 0x80 up is looked up as.
      {"aéb", "ab\xEF\xBF\xBD", "aéb"},
      {"aéb", "ab\xFF", "aéb"},
      {"aéb", "\xFF", "é"},
      {"x\xFFy\xC3", "\xEF\xBF\xBD", "\xFF\xC3"},
      {"a\xFFz", "az", "az"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ReduceChars(c.s, c.chars), c.want)
        << testing::PrintToString(c.s) << " with " << testing::PrintToString(c.chars);
  }
}

// ---------------------------------------------------------------------------
// Windows-1252

struct CP1252Case {
  unsigned char byte;
  char32_t rune;
};

// The 27 bytes of 0x80..0x9F that the code page defines.
const std::vector<CP1252Case> kSpecialBytes = {
    {0x80, 0x20AC}, {0x82, 0x201A}, {0x83, 0x0192}, {0x84, 0x201E}, {0x85, 0x2026}, {0x86, 0x2020},
    {0x87, 0x2021}, {0x88, 0x02C6}, {0x89, 0x2030}, {0x8A, 0x0160}, {0x8B, 0x2039}, {0x8C, 0x0152},
    {0x8E, 0x017D}, {0x91, 0x2018}, {0x92, 0x2019}, {0x93, 0x201C}, {0x94, 0x201D}, {0x95, 0x2022},
    {0x96, 0x2013}, {0x97, 0x2014}, {0x98, 0x02DC}, {0x99, 0x2122}, {0x9A, 0x0161}, {0x9B, 0x203A},
    {0x9C, 0x0153}, {0x9E, 0x017E}, {0x9F, 0x0178},
};

TEST(Windows1252Test, SpecialBytesBothWays) {
  ASSERT_EQ(kSpecialBytes.size(), 27u);
  for (const auto& c : kSpecialBytes) {
    const std::string b(1, static_cast<char>(c.byte));
    EXPECT_EQ(Windows1252ToString(b), Utf8(c.rune)) << std::hex << int{c.byte};
    EXPECT_EQ(StringToWindows1252(Utf8(c.rune)), b) << std::hex << int{c.byte};
  }
}

TEST(Windows1252Test, UndefinedAndLatin1BytesKeepTheirNumber) {
  for (const unsigned b : {0x00u, 0x41u, 0x7Fu, 0x81u, 0x8Du, 0x8Fu, 0x90u, 0x9Du, 0xA0u, 0xC4u,
                           0xDFu, 0xE9u, 0xFFu}) {
    const std::string byte(1, static_cast<char>(b));
    EXPECT_EQ(Windows1252ToString(byte), Utf8(b)) << std::hex << b;
    EXPECT_EQ(StringToWindows1252(Utf8(b)), byte) << std::hex << b;
  }
}

TEST(Windows1252Test, EveryByteSurvivesARoundTrip) {
  std::string all;
  for (int b = 0; b < 256; ++b) all.push_back(static_cast<char>(b));
  const std::string text = Windows1252ToString(all);
  EXPECT_EQ(StringToWindows1252(text), all);
}

TEST(Windows1252Test, ConvertsTexts) {
  EXPECT_EQ(Windows1252ToString("Gr\xFC\xDF"
                                "e \x80 5 \x96 \x93ok\x94"),
            "Grüße € 5 – “ok”");
  EXPECT_EQ(StringToWindows1252("Grüße € 5 – “ok”"),
            "Gr\xFC\xDF"
            "e \x80 5 \x96 \x93ok\x94");
}

TEST(Windows1252Test, UnmappableCharactersTakeOneByteEach) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"日本", "??"},          {"a\xF0\x9F\x8F\x83z", "a?z"},  // four-byte character
      {"\xC4\x80", "?"},                                       // U+0100 is not in the code page
      {"\xEF\xBF\xBD", "?"},                                   // U+FFFD
      {"a\xFFz", "a?z"},                                       // invalid byte
      {"\xED\xA0\x80", "???"},                                 // surrogate: three invalid bytes
      {"\xC2\x80", "\x80"},                                    // U+0080 keeps its number
  };
  for (const auto& [in, want] : cases) {
    EXPECT_EQ(StringToWindows1252(in), want) << testing::PrintToString(in);
  }
}

// ---------------------------------------------------------------------------
// IsEmailValid

TEST(IsEmailValidTest, Addresses) {
  const std::vector<std::pair<std::string, bool>> cases = {
      {"ab", false},
      {"a@", false},
      {"a@b", false},
      {"a@b.c", true},  // one-letter top-level label
      {"a@b.de", true},
      {"a@b.de.", false},   // the pattern allows a final full stop, the check not
      {"a@b..c.de", true},  // consecutive full stops after a label's first character
      {"a@b.c.d", true},
      {"john.doe@example.com", true},
      {"user+tag@sub.example.org", true},
      {"!#$%&'*+-/=?^_`{|}~@example.com", true},
      {"a.b.c@example.com", true},
      {".john@example.com", false},
      {"john.@example.com", false},
      {"john..doe@example.com", false},
      {"jo hn@example.com", false},
      {"john@@example.com", false},
      {"@example.com", false},
      {"john@.example.com", false},
      {"john@-example.com", false},
      {"john@example-.com", false},
      {"john@ex_am~ple.com", true},
      {"john@1.de", true},
      {"john@example.co1", false},  // top-level label ends in a digit
      {"john@example.c0m", true},
      {"john@example.1com", false},
      {"john@example.c_m", true},
      {"john@example.c.m", true},
      {"john@example.com-", false},
      {"jörg@müller.de", true},
      {"jörg@müller.dé", true},
      {"a\xFF@b.de", false},          // invalid byte
      {"a\xEF\xBF\xBD@b.de", false},  // U+FFFD is not an address character
      {"a\xEE\x80\x80@b.de", false},  // private use U+E000
      {"a\xEF\xB7\x90@b.de", false},  // U+FDD0
      {"a@b.d\xEF\xBF\xAF", true},    // U+FFEF, the last allowed character
      // Quoted local parts: groups of a quotation mark and one element, then
      // the closing quotation mark.
      {"\"@b.de", true},
      {"\"a\"@b.de", true},
      {"\"ab\"@b.de", false},
      {"\"a\"b\"@b.de", true},
      {"\"@\"@b.de", true},
      {"\" a\"@b.de", true},
      {"\"a \"@b.de", true},
      {"\"\r\n a\"@b.de", true},
      {"\"\ra\"@b.de", false},
      {"\"(x\"@b.de", true},
      {"\"(\n\"@b.de", false},
      {"\"\x01\"@b.de", true},
      {"\"\n\"@b.de", false},
      {"\"\"@b.de", false},
  };
  for (const auto& [e, want] : cases) {
    EXPECT_EQ(IsEmailValid(e), want) << testing::PrintToString(e);
  }
}

TEST(IsEmailValidTest, LengthLimits) {
  const std::string domain = std::string(200, 'd') + ".de";  // 203 bytes
  const std::string at254 = std::string(254 - 1 - domain.size(), 'x') + "@" + domain;
  const std::string at255 = "x" + at254;
  ASSERT_EQ(at254.size(), 254u);
  EXPECT_TRUE(IsEmailValid(at254));
  EXPECT_FALSE(IsEmailValid(at255));
  EXPECT_FALSE(IsEmailValid("@."));
}

}  // namespace
}  // namespace omnix::helpers
