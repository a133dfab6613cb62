#include "pdfcraft/pdftext/arabic/arabic.h"

#include <gtest/gtest.h>

#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "lib/helpers/utf8.h"
#include "pdfcraft/pdf/font_handler_testing.h"

namespace omnix::pdfcraft::pdftext::arabic {
namespace {

// A font that has either every glyph or none.
class GlyphFont : public pdf::UnmeasuredFont {
 public:
  explicit GlyphFont(bool all) : all_(all) {}
  std::vector<bool> HasGylph(const std::vector<char32_t>& runes) const override {
    return std::vector<bool>(runes.size(), all_);
  }
  std::string Encode(std::string_view text) override { return std::string(text); }
  types::Reference Reference() const override { return {}; }
  errors::Error finish() override { return nullptr; }

 private:
  bool all_;  // whether every code point has a glyph
};

std::string U8(std::u32string_view s) {
  std::string out;
  for (const char32_t c : s) helpers::utf8::AppendRune(out, c);
  return out;
}

TEST(ArabicShape, Words) {
  const GlyphFont full(true), empty(false);
  struct Case {
    const char* what;     // the case
    std::u32string in;    // the text
    bool glyphs;          // whether the font has the forms
    std::u32string want;  // Shape's result
  };
  const Case cases[] = {
      {"latin unchanged", U"Hello  world 12", true, U"Hello  world 12"},
      {"one letter isolated", U"\u0628", true, U"\uFE8F"},
      {"initial medial final", U"\u0628\u064A\u062A", true, U"\uFE96\uFEF4\uFE91"},
      {"isolated after non-joining", U"\u0628\u062F\u0628", true, U"\uFE8F\uFEAA\uFE91"},
      {"initial after non-joining", U"\u062F\u0628\u0628", true, U"\uFE90\uFE91\u062F"},
      {"no forms in font", U"\u0628\u064A\u062A", false, U"\u062A\u064A\u0628"},
      {"marks kept in place", U"\u0628\u064E\u062A", true, U"\uFE96\u064E\uFE91"},
      {"alef wasla joins as alef", U"\u0628\u0671", true, U"\uFE8E\uFE91"},
      {"arabic-indic digits reversed with word", U"\u0628\u0661\u0662", true,
       U"\u0662\u0661\uFE91"},
      {"sections reversed", U"\u0645\u0646 12 \u0641\u064A", true, U"\uFEF2\uFED3 12 \uFEE6\uFEE3"},
      {"blanks around sections reduced", U"  \u0628   hello  world   \u0628  ", true,
       U"\uFE8F hello  world \uFE8F"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Shape(U8(c.in), c.glyphs ? full : empty), U8(c.want)) << c.what;
  }
}

TEST(ArabicShape, AlefWaslaWithMarkKeepsItsPlace) {
  // The plain alef replaces alef wasla only in the joining copy; with a mark
  // removed, the word's own characters are kept where the table has none.
  const GlyphFont full(true);
  EXPECT_EQ(shapeWord(U8(U"\u0628\u064E\u0671"), full), U8(U"\u0671\u064E\uFE91"));
  EXPECT_EQ(shapeWord("abc", full), "abc");
}

TEST(ArabicShape, AdjustLetter) {
  struct Case {
    letterGroup g;  // the letter with its neighbours
    char32_t want;  // the form
  };
  const Case cases[] = {
      {{0, U'\u0628', 0}, U'\uFE8F'},
      {{0, U'\u0628', U'x'}, U'\uFE91'},
      {{U'x', U'\u0628', U'x'}, U'\uFE92'},
      {{U'x', U'\u0628', 0}, U'\uFE90'},
      {{U'\u0627', U'\u0628', 0}, U'\uFE8F'},
      {{U'\u0627', U'\u0628', U'x'}, U'\uFE91'},
      {{0, U'\u0627', U'\u0628'}, U'\u0627'},
      {{U'\u0628', U'\u0627', 0}, U'\uFE8E'},
      {{U'\u0628', U'\u0649', U'\u0628'}, U'\uFEF0'},
      {{U'\u0628', U'\u0629', 0}, U'\uFE94'},
      {{U'\u0628', U'\u0629', U'\u0628'}, U'\u0629'},
      {{0, U'\u0621', 0}, U'\uFE80'},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(adjustLetter(c.g), c.want) << std::hex << static_cast<uint32_t>(c.g.letter);
  }
}

TEST(ArabicShape, MarksAndIsArabic) {
  EXPECT_EQ(RemoveHarakat(U8(U"\u0640\u0628\u064B\u0652\u0670\u0671")), U8(U"\u0628\u0627"));
  EXPECT_EQ(normalizeTransform(U8(U"\u0628\u064F\u0671")), U8(U"\u0628\u0671"));
  EXPECT_TRUE(IsArabic(""));
  EXPECT_TRUE(IsArabic(U8(U"\u0628 \u3000\u0660")));
  EXPECT_FALSE(IsArabic(U8(U"\u0628a")));
  EXPECT_FALSE(IsArabic(U8(U"\uFE8F")));
}

// Every form of the letter table is the letter itself or a presentation form
// that Unicode decomposes to the letter with the matching position.
TEST(ArabicShape, TableAgreesWithUnicodeData) {
  std::ifstream in("/usr/share/unicode/UnicodeData.txt");
  ASSERT_TRUE(in) << "unicode-data is not installed";
  std::map<char32_t, std::pair<std::string, char32_t>> decomposition;  // form -> tag, letter
  std::string line;
  while (std::getline(in, line)) {
    std::vector<std::string> f;
    std::stringstream ss(line);
    std::string field;
    while (std::getline(ss, field, ';')) f.push_back(field);
    if (f.size() < 6 || f[5].empty() || f[5][0] != '<') continue;
    const auto space = f[5].find(' ');
    if (space == std::string::npos || f[5].find(' ', space + 1) != std::string::npos) continue;
    decomposition[std::stoul(f[0], nullptr, 16)] = {
        f[5].substr(0, space),
        static_cast<char32_t>(std::stoul(f[5].substr(space + 1), nullptr, 16))};
  }
  ASSERT_FALSE(decomposition.empty());
  const std::set<char32_t> rightJoining = {0x622, 0x623, 0x624, 0x625, 0x627, 0x62F,
                                           0x630, 0x631, 0x632, 0x648, 0x649};
  int letters = 0;
  for (char32_t c = 0x600; c <= 0x6FF; ++c) {
    if (!isLetter(c)) continue;
    ++letters;
    const char32_t joining = U'\u0628';
    const std::pair<const char*, char32_t> forms[] = {
        {"<isolated>", adjustLetter({0, c, 0})},
        {"<initial>", adjustLetter({0, c, joining})},
        {rightJoining.count(c) ? "<final>" : "<medial>", adjustLetter({joining, c, joining})},
        {"<final>", adjustLetter({joining, c, 0})},
    };
    for (const auto& [tag, form] : forms) {
      if (form == c) {
        // Only letters without a form of that kind stay themselves.
        EXPECT_TRUE(rightJoining.count(c) || c == 0x621 || c == 0x629 || c == 0x640)
            << std::hex << static_cast<uint32_t>(c) << " " << tag;
        continue;
      }
      const auto it = decomposition.find(form);
      ASSERT_NE(it, decomposition.end()) << std::hex << static_cast<uint32_t>(form);
      EXPECT_EQ(it->second.first, tag) << std::hex << static_cast<uint32_t>(form);
      EXPECT_EQ(it->second.second, c) << std::hex << static_cast<uint32_t>(form);
    }
  }
  EXPECT_EQ(letters, 37);
}

}  // namespace
}  // namespace omnix::pdfcraft::pdftext::arabic
