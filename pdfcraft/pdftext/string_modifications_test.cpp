#include "pdfcraft/pdftext/string_modifications.h"

#include <gtest/gtest.h>

#include "lib/helpers/utf8.h"
#include "pdfcraft/pdf/font_handler_testing.h"

namespace omnix::pdfcraft::pdftext {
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

TEST(ReverseRTL, Cases) {
  struct Case {
    const char* what;     // the case
    std::u32string in;    // the text
    std::u32string want;  // in display order
  };
  const Case cases[] = {
      {"empty", U"", U""},
      {"latin", U"abc \u05D0", U"abc \u05D0"},
      {"hebrew reversed", U"\u05E9\u05DC\u05D5\u05DD", U"\u05DD\u05D5\u05DC\u05E9"},
      {"hebrew then number", U"\u05E9\u05DC\u05D5\u05DD 12", U" \u05DD\u05D5\u05DC\u05E912"},
      {"ends with full stop", U"\u05D0\u05D1 \u05D2.", U"\u05D0\u05D1 \u05D2."},
      {"ends with bracket", U"\u05D0\u05D1 (\u05D2)", U"\u05D0\u05D1 (\u05D2)"},
      {"runs both ways", U"\u05D0\u05D1 12 \u05D2\u05D3", U" \u05D1\u05D012 \u05D3\u05D2"},
      {"latin inside", U"\u05D0 (x) \u05D1", U"( \u05D0x) \u05D1"},
      {"presentation forms are not rtl", U"\uFE8F\u05D0", U"\uFE8F\u05D0"},
  };
  for (const auto& c : cases) EXPECT_EQ(reverseRTLString(U8(c.in)), U8(c.want)) << c.what;
}

TEST(StringModifications, LatinUnchanged) {
  const GlyphFont full(true);
  EXPECT_EQ(StringModifications("Wörld (12) x", full), "Wörld (12) x");
}

TEST(StringModifications, ShapedArabicStaysInShapedOrder) {
  const GlyphFont full(true);
  EXPECT_EQ(StringModifications(U8(U"\u0628\u064A\u062A 12"), full), U8(U"12 \uFE96\uFEF4\uFE91"));
}

TEST(StringModifications, PlainLettersReorderedOnceMore) {
  // Without the forms the shaped word is the reversed plain word; it starts
  // with a right-to-left letter, so the run is reversed again.
  const GlyphFont empty(false);
  EXPECT_EQ(StringModifications(U8(U"\u0628\u064A\u062A"), empty), U8(U"\u0628\u064A\u062A"));
}

}  // namespace
}  // namespace omnix::pdfcraft::pdftext
