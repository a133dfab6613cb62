// Shaped Arabic in a composite font, read back by pdftotext.
#include <gtest/gtest.h>

#include "lib/helpers/utf8.h"
#include "pdfcraft/pdf/composite_font.h"
#include "pdfcraft/pdftext/string_modifications.h"
#include "pdfcraft/types/tool_testing.h"

namespace omnix::pdfcraft::pdftext {
namespace {

namespace tt = pdfcraft::testing;

std::string U8(std::u32string_view s) {
  std::string out;
  for (const char32_t c : s) helpers::utf8::AppendRune(out, c);
  return out;
}

TEST(StringModificationsTools, ArabicLineReadsBackAsPresentationForms) {
  if (!tt::HaveTool("pdftotext")) GTEST_SKIP() << "poppler missing";
  tt::TempDir dir;
  const auto path = dir.path() / "arabic.pdf";
  pdf::File f;
  auto [font, err] = pdf::NewCompositeFontFromTTF(
      f, tt::ReadFile("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf"), nullptr);
  ASSERT_FALSE(err);
  // "مرحبا بكم" (welcome): two words, shaped and in display order.
  const std::string shown =
      StringModifications(U8(U"\u0645\u0631\u062D\u0628\u0627 \u0628\u0643\u0645"), *font);
  const std::string want = U8(U"\uFEE2\uFEDC\uFE91 \uFE8E\uFE92\uFEA3\uFEAE\uFEE3");
  ASSERT_EQ(shown, want);
  auto page = f.NewPage(300, 100);
  page->TextObjects_BT();
  page->TextState_Tf(font, 20);
  page->TextPosition_Td(20, 50);
  page->TextShowing_Tj(shown);
  page->TextObjects_ET();
  std::string out;
  pdffile::StringWriter w(out);
  ASSERT_FALSE(f.WriteTo(w).err);
  tt::WriteFile(path, out);
  // pdftotext turns each right-to-left word back into reading order and
  // wraps it in embedding marks; the words stay where the page shows them.
  auto text = tt::RunTool({"pdftotext", "-raw", path.string(), "-"});
  ASSERT_EQ(text.status, 0) << text.output;
  std::string read;
  for (std::size_t pos = 0; pos < text.output.size();) {
    const auto r = helpers::utf8::DecodeRune(text.output, pos);
    if (r.rune != U'\u202B' && r.rune != U'\u202C' && r.rune != U'\n' && r.rune != U'\f') {
      helpers::utf8::AppendRune(read, r.rune);
    }
    pos += r.size;
  }
  EXPECT_EQ(read, U8(U"\uFE91\uFEDC\uFEE2 \uFEE3\uFEAE\uFEA3\uFE92\uFE8E")) << text.output;
}

}  // namespace
}  // namespace omnix::pdfcraft::pdftext
