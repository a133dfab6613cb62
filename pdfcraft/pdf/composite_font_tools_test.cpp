// Documents set in composite fonts, read back by poppler (pdffonts,
// pdftotext, pdftoppm), qpdf, mupdf and fontTools. Each test is skipped
// when its tools are missing.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "pdfcraft/pdf/composite_font.h"
#include "pdfcraft/types/tool_testing.h"

namespace omnix::pdfcraft::pdf {
namespace {

namespace tt = pdfcraft::testing;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";
const char* const kPython = "/usr/bin/python3";

void WriteTo(File& f, const std::filesystem::path& path) {
  std::string out;
  pdffile::StringWriter w(out);
  auto [n, err] = f.WriteTo(w);
  ASSERT_FALSE(err) << err->Error();
  tt::WriteFile(path, out);
}

void Show(Page& p, const std::shared_ptr<FontHandler>& font, double size, double x, double y,
          std::string_view text) {
  p.TextObjects_BT();
  p.TextState_Tf(font, size);
  p.TextPosition_Td(x, y);
  p.TextShowing_Tj(text);
  p.TextObjects_ET();
}

TEST(CompositeFontTools, TrueTypeAndOpenTypeReadBack) {
  for (const char* tool : {"qpdf", "pdffonts", "pdftotext"}) {
    if (!tt::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
  }
  tt::TempDir dir;
  const auto path = dir.path() / "fonts.pdf";
  File f;
  auto [dejavu, err] = NewCompositeFontFromTTF(f, tt::ReadFile(kDejaVu), nullptr);
  ASSERT_FALSE(err);
  auto [nimbus, errOTF] = NewCompositeFontFromOTF(f, tt::ReadFile(kNimbus));
  ASSERT_FALSE(errOTF);
  auto page = f.NewPage(400, 200);
  Show(*page, dejavu, 20, 20, 150, "W\xC3\xB6rld");
  // Hebrew in display order (as the text elements put it): שלום עולם.
  Show(*page, dejavu, 20, 20, 100,
       "\xD7\x9D\xD7\x9C\xD7\x95\xD7\xA2 \xD7\x9D\xD7\x95\xD7\x9C\xD7\xA9");
  Show(*page, nimbus, 20, 20, 50, "Nimbus text");
  WriteTo(f, path);

  auto check = tt::RunTool({"qpdf", "--check", path.string()});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;

  auto fonts = tt::RunTool({"pdffonts", path.string()});
  ASSERT_EQ(fonts.status, 0) << fonts.output;
  int embedded = 0;
  for (std::size_t at = 0;
       (at = fonts.output.find("Identity-H       yes no  yes", at)) != std::string::npos; ++at) {
    ++embedded;
  }
  EXPECT_EQ(embedded, 2) << fonts.output;
  EXPECT_NE(fonts.output.find("CID TrueType"), std::string::npos) << fonts.output;
  EXPECT_NE(fonts.output.find("DejaVu"), std::string::npos) << fonts.output;
  EXPECT_NE(fonts.output.find("Nimbus"), std::string::npos) << fonts.output;

  auto text = tt::RunTool({"pdftotext", path.string(), "-"});
  ASSERT_EQ(text.status, 0) << text.output;
  EXPECT_NE(text.output.find("W\xC3\xB6rld"), std::string::npos) << text.output;
  EXPECT_NE(text.output.find("Nimbus text"), std::string::npos) << text.output;
  // pdftotext gives right-to-left text back in reading order.
  EXPECT_NE(text.output.find("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D \xD7\xA2\xD7\x95\xD7\x9C\xD7\x9D"),
            std::string::npos)
      << text.output;

  // The whole OpenType program is drawn through the glyph map as well.
  if (!tt::HaveTool("pdftoppm")) return;
  auto r = tt::RunTool(
      {"pdftoppm", "-r", "72", "-singlefile", path.string(), (dir.path() / "page").string()});
  ASSERT_EQ(r.status, 0) << r.output;
  const tt::Picture pic = tt::ReadPPM(dir.path() / "page.ppm");
  int dark = 0;
  for (int y = 200 - 50 - 16; y < 200 - 50; ++y) {
    for (int x = 20; x < 140; ++x) dark += (pic.At(x, y) & 0xFF) < 128 ? 1 : 0;
  }
  EXPECT_GT(dark, 200);
}

TEST(CompositeFontTools, SubsetKeepsGlyphNumbersWithUsedOutlinesOnly) {
  if (!tt::HaveTool("mutool") || !std::filesystem::exists(kPython)) GTEST_SKIP() << "tools missing";
  tt::TempDir dir;
  const auto path = dir.path() / "subset.pdf";
  File f;
  auto [font, err] = NewCompositeFontFromTTF(f, tt::ReadFile(kDejaVu), nullptr);
  ASSERT_FALSE(err);
  auto page = f.NewPage(200, 100);
  // "é" is a composite glyph in DejaVu Sans: its components stay too.
  Show(*page, font, 20, 10, 50, "Hi \xC3\xA9");
  WriteTo(f, path);
  auto extract = tt::RunTool(
      {"sh", "-c", "cd '" + dir.path().string() + "' && mutool extract '" + path.string() + "'"});
  ASSERT_EQ(extract.status, 0) << extract.output;
  const std::string script =
      "import glob,sys\n"
      "from fontTools.ttLib import TTFont\n"
      "sub = TTFont(glob.glob(sys.argv[1] + '/font-*.ttf')[0])\n"
      "orig = TTFont(sys.argv[2])\n"
      "glyf = sub['glyf']\n"
      "order = sub.getGlyphOrder()\n"
      "used = set()\n"
      "cmap = orig.getBestCmap()\n"
      "og = orig['glyf']\n"
      "def add(name):\n"
      "    used.add(orig.getGlyphID(name))\n"
      "    g = og[name]\n"
      "    if g.isComposite():\n"
      "        for c in g.components: add(c.glyphName)\n"
      "for ch in 'Hi \\u00e9': add(cmap[ord(ch)])\n"
      "drawn = set(i for i, n in enumerate(order) if glyf[n].numberOfContours != 0)\n"
      "same = all(glyf[order[i]].numberOfContours == og[orig.getGlyphName(i)].numberOfContours "
      "for i in used)\n"
      "print(len(order) == max(used) + 1, same, drawn - {0} == used - {0, "
      "orig.getGlyphID(cmap[32])}, len(used))\n";
  tt::WriteFile(dir.path() / "check.py", script);
  auto r = tt::RunTool({kPython, (dir.path() / "check.py").string(), dir.path().string(), kDejaVu});
  ASSERT_EQ(r.status, 0) << r.output;
  // Glyphs after the last used one are left out; all others keep their
  // numbers, and only the used ones and their components have outlines.
  EXPECT_EQ(r.output, "True True True 6\n");
}

TEST(CompositeFontTools, LargeGlyphDarkOnlyInsideItsBox) {
  if (!tt::HaveTool("pdftoppm")) GTEST_SKIP() << "poppler missing";
  tt::TempDir dir;
  const auto path = dir.path() / "h.pdf";
  File f;
  auto [font, err] = NewCompositeFontFromTTF(f, tt::ReadFile(kDejaVu), nullptr);
  ASSERT_FALSE(err);
  auto page = f.NewPage(200, 200);
  Show(*page, font, 100, 50, 50, "H");
  WriteTo(f, path);
  auto r = tt::RunTool(
      {"pdftoppm", "-r", "72", "-singlefile", path.string(), (dir.path() / "page").string()});
  ASSERT_EQ(r.status, 0) << r.output;
  const tt::Picture pic = tt::ReadPPM(dir.path() / "page.ppm");
  ASSERT_EQ(pic.width, 200);
  // The H of DejaVu Sans: x from 201 to 1302, y from 0 to 1493 font units
  // of 2048, at 100 points from (50, 50); y of the picture from the top.
  const double s = 100.0 / 2048;
  const int left = static_cast<int>(50 + 201 * s), right = static_cast<int>(50 + 1302 * s) + 1;
  const int top = static_cast<int>(200 - 50 - 1493 * s), bottom = 150;
  int inside = 0;
  for (int y = 0; y < pic.height; ++y) {
    for (int x = 0; x < pic.width; ++x) {
      const bool dark = (pic.At(x, y) & 0xFF) < 128;
      const bool in = x >= left - 1 && x <= right && y >= top - 1 && y <= bottom;
      if (dark && !in) ADD_FAILURE() << "dark at " << x << ", " << y;
      if (dark && in) ++inside;
      if (::testing::Test::HasFailure()) return;
    }
  }
  EXPECT_GT(inside, 1000);
}

}  // namespace
}  // namespace omnix::pdfcraft::pdf
