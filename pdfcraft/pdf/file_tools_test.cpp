// Documents written through pages and operators, read by the tools that
// readers of our documents resemble: qpdf, poppler (pdftoppm, pdfdetach,
// pdftotext) and mupdf. Each test is skipped when its tools are missing.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pdfcraft/pdf/file.h"
#include "pdfcraft/pdf/font_handler_testing.h"
#include "pdfcraft/types/tool_testing.h"

namespace omnix::pdfcraft::pdf {
namespace {

namespace tt = pdfcraft::testing;
using types::Reference;

// Helvetica of the standard fonts: text bytes pass as they are.
class StandardFont : public UnmeasuredFont {
 public:
  explicit StandardFont(types::Reference ref) : ref_(ref) {}
  std::string Encode(std::string_view text) override { return std::string(text); }
  types::Reference Reference() const override { return ref_; }
  errors::Error finish() override { return nullptr; }

 private:
  types::Reference ref_;  // the font dictionary
};

void WriteTo(File& f, const std::filesystem::path& path) {
  std::string out;
  pdffile::StringWriter w(out);
  auto [n, err] = f.WriteTo(w);
  ASSERT_FALSE(err) << err->Error();
  tt::WriteFile(path, out);
}

// The first page rendered at 72 dpi: one pixel per point, y from the top.
tt::Picture Render(const std::filesystem::path& pdf) {
  const auto base = pdf.parent_path() / "page";
  auto r = tt::RunTool(
      {"pdftoppm", "-r", "72", "-f", "1", "-l", "1", "-singlefile", pdf.string(), base.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return tt::ReadPPM(base.string() + ".ppm");
}

// True when every channel is within tol of want (0xRRGGBB).
bool Near(unsigned got, unsigned want, int tol = 8) {
  for (int shift : {16, 8, 0}) {
    const int a = static_cast<int>((got >> shift) & 255);
    const int b = static_cast<int>((want >> shift) & 255);
    if (std::abs(a - b) > tol) return false;
  }
  return true;
}

::testing::AssertionResult PixelIs(const tt::Picture& p, int x, int y, unsigned want) {
  if (p.width <= x || p.height <= y) return ::testing::AssertionFailure() << "no picture";
  const unsigned got = p.At(x, y);
  if (Near(got, want)) return ::testing::AssertionSuccess();
  char buf[80];
  std::snprintf(buf, sizeof buf, "pixel (%d, %d) is %06X, want %06X", x, y, got, want);
  return ::testing::AssertionFailure() << buf;
}

TEST(DocumentTools, EveryOperatorGroupRendersItsColours) {
  if (!tt::HaveTool("qpdf") || !tt::HaveTool("pdftoppm")) GTEST_SKIP() << "qpdf or poppler missing";
  tt::TempDir dir;
  File f;
  auto font =
      std::make_shared<StandardFont>(f.creator().AddObject(std::make_shared<types::Dictionary>(
          types::Dictionary::Map{{"Type", types::MakeName("Font")},
                                 {"Subtype", types::MakeName("Type1")},
                                 {"BaseFont", types::MakeName("Helvetica")}})));
  // A form of a green square, placed twice.
  auto body = NewPage(20, 20);
  body->Color_rg(0, 1, 0);
  body->Path_re(0, 0, 20, 20);
  body->Path_f();
  auto [form, ferr] = f.NewFormFromPage(*body);
  ASSERT_FALSE(ferr);

  auto p = f.NewPage(200, 100);
  const auto half = std::make_shared<types::Dictionary>(
      types::Dictionary::Map{{"ca", types::MakeNumber(0.5)}, {"CA", types::MakeNumber(0.5)}});
  // Row 1 (y 10 to 40): grey, RGB, CMYK, red over blue at half opacity.
  p->Color_g(0.5);
  p->Path_re(10, 10, 30, 30);
  p->Path_f();
  p->Color_rg(1, 0, 0);
  p->Path_re(50, 10, 30, 30);
  p->Path_f();
  p->Color_k(0, 0, 1, 0);
  p->Path_re(90, 10, 30, 30);
  p->Path_f();
  p->Color_rg(0, 0, 1);
  p->Path_re(130, 10, 30, 30);
  p->Path_fstar();
  p->GraphicsState_q();
  p->GraphicsState_gs(p->AddExtGState(half));
  p->Color_rg(1, 0, 0);
  p->Path_re(130, 10, 30, 30);
  p->Path_f();
  p->GraphicsState_Q();
  // Row 2 (y 50 to 80): nested saves with a translation; after both
  // restores the tracked red is the colour PDF has again.
  p->Color_rg(1, 0, 0);
  p->GraphicsState_q();
  p->GraphicsState_cm(1, 0, 0, 1, 0, 50);
  p->GraphicsState_q();
  p->Color_rg(0, 1, 0);
  p->Path_re(10, 0, 30, 30);
  p->Path_f();
  p->GraphicsState_Q();
  p->GraphicsState_Q();
  p->Color_rg(1, 0, 0);  // left out: red is in force again
  p->Path_re(50, 50, 30, 30);
  p->Path_f();
  // A dashed blue line at y 60 from x 100: dashes 6 on, 4 off.
  p->GraphicsState_w(4);
  p->GraphicsState_J(0);
  p->GraphicsState_d({6, 4}, 0);
  p->Color_RG(0, 0, 1);
  p->Path_m(100, 60);
  p->Path_l(190, 60);
  p->Path_S();
  // Grey and CMYK strokes, curves and a closed path.
  p->GraphicsState_d({}, 0);
  p->Color_G(0.2);
  p->Path_m(100, 90);
  p->Path_c(120, 95, 140, 85, 160, 90);
  p->Path_S();
  p->Color_K(1, 0, 0, 0);
  p->Path_m(165, 85);
  p->Path_v(170, 95, 175, 85);
  p->Path_y(180, 95, 185, 85);
  p->Path_h();
  p->Path_s();
  // The form, scaled to 10 x 10 at (170, 10).
  p->GraphicsState_q();
  p->GraphicsState_cm(0.5, 0, 0, 0.5, 170, 10);
  p->XObject_Do(form);
  p->GraphicsState_Q();
  // Text.
  p->TextObjects_BT();
  p->TextState_Tf(font, 8);
  p->TextPosition_Td(10, 88);
  p->TextShowing_Tj("Hello (pdf)");
  p->TextObjects_ET();
  ASSERT_FALSE(f.AddMetaData("Page 1: a warning", ""));

  const auto path = dir.path() / "groups.pdf";
  WriteTo(f, path);
  auto check = tt::RunTool({"qpdf", "--check", path.string()});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors"), std::string::npos)
      << check.output;

  const auto pic = Render(path);
  ASSERT_EQ(pic.width, 200);
  ASSERT_EQ(pic.height, 100);
  EXPECT_TRUE(PixelIs(pic, 25, 75, 0x7F7F7F));
  EXPECT_TRUE(PixelIs(pic, 65, 75, 0xFF0000));
  // poppler converts pure yellow through its CMYK rules to FFF200.
  EXPECT_TRUE(PixelIs(pic, 105, 75, 0xFFF200));
  EXPECT_TRUE(PixelIs(pic, 145, 75, 0x800080));
  EXPECT_TRUE(PixelIs(pic, 25, 35, 0x00FF00));
  EXPECT_TRUE(PixelIs(pic, 65, 35, 0xFF0000));
  EXPECT_TRUE(PixelIs(pic, 103, 40, 0x0000FF));
  EXPECT_TRUE(PixelIs(pic, 108, 40, 0xFFFFFF));
  EXPECT_TRUE(PixelIs(pic, 175, 85, 0x00FF00));
  EXPECT_TRUE(PixelIs(pic, 185, 85, 0xFFFFFF));

  if (tt::HaveTool("pdftotext")) {
    auto text = tt::RunTool({"pdftotext", path.string(), "-"});
    EXPECT_NE(text.output.find("Hello (pdf)"), std::string::npos) << text.output;
  }
  if (tt::HaveTool("mutool")) {
    auto draw =
        tt::RunTool({"mutool", "draw", "-q", "-o", (dir.path() / "m.png").string(), path.string()});
    EXPECT_EQ(draw.status, 0) << draw.output;
    EXPECT_EQ(draw.output.find("error"), std::string::npos) << draw.output;
  }
}

TEST(DocumentTools, EmptyFileAndThreshold) {
  if (!tt::HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  tt::TempDir dir;
  {
    File f;
    const auto path = dir.path() / "empty.pdf";
    WriteTo(f, path);
    auto check = tt::RunTool({"qpdf", "--check", path.string()});
    EXPECT_EQ(check.status, 0) << check.output;
    auto tree = tt::RunTool({"qpdf", "--show-object=2", path.string()});
    EXPECT_NE(tree.output.find("/Count 0"), std::string::npos) << tree.output;
  }
  // Content of 499 bytes stays plain, 500 bytes are compressed: objects 4
  // and 6 are the content streams of the two pages.
  File f;
  f.NewPage(100, 100)->AddCommand(std::string(497, '%') + " n", {});
  f.NewPage(100, 100)->AddCommand(std::string(498, '%') + " n", {});
  EXPECT_EQ(f.Pages[0]->Content().size(), 499u);
  EXPECT_EQ(f.Pages[1]->Content().size(), 500u);
  const auto path = dir.path() / "threshold.pdf";
  WriteTo(f, path);
  auto check = tt::RunTool({"qpdf", "--check", path.string()});
  EXPECT_EQ(check.status, 0) << check.output;
  auto plain = tt::RunTool({"qpdf", "--show-object=4", path.string()});
  EXPECT_NE(plain.output.find("/Length 499"), std::string::npos) << plain.output;
  EXPECT_EQ(plain.output.find("/Filter"), std::string::npos) << plain.output;
  auto packed = tt::RunTool({"qpdf", "--show-object=6", path.string()});
  EXPECT_NE(packed.output.find("/Filter /FlateDecode"), std::string::npos) << packed.output;
  auto data = tt::RunTool({"qpdf", "--show-object=6", "--filtered-stream-data", path.string()});
  EXPECT_EQ(data.output, std::string(498, '%') + " n");
}

TEST(DocumentTools, TwoAssociatedFilesListed) {
  if (!tt::HaveTool("pdfdetach") || !tt::HaveTool("qpdf")) GTEST_SKIP() << "poppler missing";
  tt::TempDir dir;
  File f;
  f.NewPage(100, 100)->Color_g(0);
  const std::string xml = "<?xml version=\"1.0\"?>\n<Invoice/>\n";
  ASSERT_FALSE(f.AddAssociatedFile(xml, "Alternative", "ZUGFeRD Invoice", "zugferd-invoice.xml",
                                   "zugferd-invoice.xml", "text/xml")
                   .err);
  ASSERT_FALSE(
      f.AddAssociatedFile("second", "Data", "", "notes.txt", "notes.txt", "text/plain").err);
  const auto path = dir.path() / "attached.pdf";
  WriteTo(f, path);
  auto check = tt::RunTool({"qpdf", "--check", path.string()});
  EXPECT_EQ(check.status, 0) << check.output;
  auto list = tt::RunTool({"pdfdetach", "-list", path.string()});
  EXPECT_EQ(list.status, 0) << list.output;
  EXPECT_NE(list.output.find("2 embedded files"), std::string::npos) << list.output;
  const auto first = list.output.find("zugferd-invoice.xml");
  const auto second = list.output.find("notes.txt");
  EXPECT_NE(first, std::string::npos) << list.output;
  EXPECT_NE(second, std::string::npos) << list.output;
  const auto saved = dir.path() / "out.xml";
  auto save = tt::RunTool(
      {"pdfdetach", "-savefile", "zugferd-invoice.xml", "-o", saved.string(), path.string()});
  EXPECT_EQ(save.status, 0) << save.output;
  EXPECT_EQ(tt::ReadFile(saved), xml);
}

}  // namespace
}  // namespace omnix::pdfcraft::pdf
