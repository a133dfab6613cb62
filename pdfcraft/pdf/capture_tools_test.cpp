// Pages of files written by another program (cairo through pdftocairo),
// read by the parser and captured as forms: as written, and after qpdf has
// packed the objects into object streams. The placed forms render like the
// source pages, and objects the pages share are copied once.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "pdfcraft/parser/parser.h"
#include "pdfcraft/pdf/file.h"
#include "pdfcraft/pdf/font_handler_testing.h"
#include "pdfcraft/types/tool_testing.h"

namespace omnix::pdfcraft::pdf {
namespace {

namespace tt = pdfcraft::testing;
namespace fs = std::filesystem;

class StandardFont : public UnmeasuredFont {
 public:
  explicit StandardFont(types::Reference ref) : ref_(ref) {}
  std::string Encode(std::string_view text) override { return std::string(text); }
  types::Reference Reference() const override { return ref_; }
  errors::Error finish() override { return nullptr; }

 private:
  types::Reference ref_;  // the font dictionary
};

std::string Written(File& f) {
  std::string out;
  pdffile::StringWriter w(out);
  auto [n, err] = f.WriteTo(w);
  EXPECT_FALSE(err) << err->Error();
  return out;
}

// Two pages of 200 x 100 points with coloured boxes and text in one font.
std::string Original() {
  File f;
  auto font =
      std::make_shared<StandardFont>(f.creator().AddObject(std::make_shared<types::Dictionary>(
          types::Dictionary::Map{{"Type", types::MakeName("Font")},
                                 {"Subtype", types::MakeName("Type1")},
                                 {"BaseFont", types::MakeName("Helvetica")}})));
  for (int i = 0; i < 2; ++i) {
    auto p = f.NewPage(200, 100);
    p->Color_rg(i == 0 ? 1 : 0, 0, i == 0 ? 0 : 1);
    p->Path_re(10, 10, 80, 40);
    p->Path_f();
    p->Color_k(0, 1, 0, 0);
    p->Path_re(110, 10, 80, 40);
    p->Path_f();
    p->Color_g(0);
    p->TextObjects_BT();
    p->TextState_Tf(font, 20);
    p->TextPosition_Td(10, 70);
    p->TextShowing_Tj(i == 0 ? "Page one" : "Page two");
    p->TextObjects_ET();
  }
  return Written(f);
}

size_t Count(const std::string& text, const std::string& part) {
  size_t n = 0;
  for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
  return n;
}

tt::Picture Render(const fs::path& pdf, int page, const std::string& name) {
  const auto base = pdf.parent_path() / name;
  const std::string no = std::to_string(page);
  auto r = tt::RunTool(
      {"pdftoppm", "-r", "72", "-f", no, "-l", no, "-singlefile", pdf.string(), base.string()});
  EXPECT_EQ(r.status, 0) << r.output;
  return tt::ReadPPM(base.string() + ".ppm");
}

// Share of pixels whose channels differ by more than 48.
double Differing(const tt::Picture& a, const tt::Picture& b) {
  if (a.width != b.width || a.height != b.height || a.rgb.empty()) return 1;
  size_t off = 0;
  for (size_t i = 0; i < a.rgb.size(); i += 3) {
    for (size_t c = 0; c < 3; ++c) {
      const int d =
          static_cast<unsigned char>(a.rgb[i + c]) - static_cast<unsigned char>(b.rgb[i + c]);
      if (std::abs(d) > 48) {
        ++off;
        break;
      }
    }
  }
  return static_cast<double>(off) / static_cast<double>(a.rgb.size() / 3);
}

// Captures the first count pages of source and places each on a page of out.
void CapturePages(const fs::path& source, const fs::path& out, size_t count) {
  auto [parsed, perr] = parser::Parser::New(tt::ReadFile(source));
  ASSERT_FALSE(perr) << perr->Error();
  auto [pages, gerr] = parsed->GetAllPages();
  ASSERT_FALSE(gerr) << gerr->Error();
  ASSERT_EQ(pages.size(), 2u);
  const std::shared_ptr<pdffile::File> sourceFile(parsed, &parsed->file);
  File f;
  pages.resize(count);
  for (const auto& sp : pages) {
    auto [form, err] = f.NewCapturedPage(sourceFile, sp);
    ASSERT_FALSE(err) << err->Error();
    auto p = f.NewPage(sp.MediaBox.URX - sp.MediaBox.LLX, sp.MediaBox.URY - sp.MediaBox.LLY);
    p->XObject_Do(form);
  }
  tt::WriteFile(out, Written(f));
}

TEST(CapturedPageTools, CairoFilesPlainAndPacked) {
  for (const char* tool : {"pdftocairo", "qpdf", "pdftoppm"}) {
    if (!tt::HaveTool(tool)) GTEST_SKIP() << tool << " missing";
  }
  tt::TempDir dir;
  const auto original = dir.path() / "original.pdf";
  tt::WriteFile(original, Original());
  const auto cairo = dir.path() / "cairo.pdf";
  auto made = tt::RunTool({"pdftocairo", "-pdf", original.string(), cairo.string()});
  ASSERT_EQ(made.status, 0) << made.output;
  const auto packed = dir.path() / "packed.pdf";
  auto pack = tt::RunTool({"qpdf", "--object-streams=generate", cairo.string(), packed.string()});
  ASSERT_EQ(pack.status, 0) << pack.output;

  const auto sourceJson = tt::RunTool({"qpdf", "--json", cairo.string()}).output;
  const size_t sourceFonts = Count(sourceJson, "\"/Type\": \"/Font\"");
  ASSERT_GT(sourceFonts, 0u);

  for (const auto& source : {cairo, packed}) {
    SCOPED_TRACE(source.filename().string());
    const auto out = dir.path() / ("captured-" + source.filename().string());
    CapturePages(source, out, 2);
    if (HasFatalFailure()) return;
    const auto firstOnly = dir.path() / ("first-" + source.filename().string());
    CapturePages(source, firstOnly, 1);
    if (HasFatalFailure()) return;
    auto check = tt::RunTool({"qpdf", "--check", out.string()});
    EXPECT_EQ(check.status, 0) << check.output;
    const auto json = tt::RunTool({"qpdf", "--json", out.string()}).output;
    EXPECT_EQ(Count(json, "\"/Type\": \"/Font\""), sourceFonts) << json.substr(0, 4000);
    EXPECT_EQ(Count(json, "\"/Subtype\": \"/Form\""), 2u);
    // The second page's font is the first page's: capturing it added none.
    const auto firstJson = tt::RunTool({"qpdf", "--json", firstOnly.string()}).output;
    EXPECT_EQ(Count(firstJson, "\"/Type\": \"/Font\""), sourceFonts);
    for (int page = 1; page <= 2; ++page) {
      const auto want = Render(source, page, "want");
      const auto got = Render(out, page, "got");
      EXPECT_LT(Differing(want, got), 0.005) << "page " << page;
      // The boxes keep their colours.
      if (got.width == 200 && got.height == 100) {
        EXPECT_EQ(got.At(50, 70), page == 1 ? 0xFF0000u : 0x0000FFu);
      }
    }
  }
}

}  // namespace
}  // namespace omnix::pdfcraft::pdf
