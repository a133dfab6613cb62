#include "pdfcraft/text.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "pdfcraft/pdf/font_handler_testing.h"
#include "pdfcraft/types/tool_testing.h"

namespace omnix::pdfcraft {
namespace {

// A font whose characters all advance half the size; height = size, top =
// three quarters of it. Characters in missing have no glyph.
class FixedFont : public pdf::UnmeasuredFont {
 public:
  FixedFont(double advance, int64_t ref, std::u32string missing = U"",
            std::shared_ptr<pdf::FontHandler> fallback = nullptr)
      : advance_(advance),
        ref_(ref),
        missing_(std::move(missing)),
        fallback_(std::move(fallback)) {}
  std::string Encode(std::string_view text) override { return std::string(text); }
  std::shared_ptr<pdf::FontHandler> FallbackFont() const override { return fallback_; }
  double GetHeight(double size) const override { return size; }
  double GetTop(double size) const override { return 0.75 * size; }
  double GetUnderlinePosition(double size) const override { return -0.1 * size; }
  double GetUnderlineThickness(double size) const override { return 0.05 * size; }
  double GetWidth(std::string_view text, double size) const override {
    size_t n = 0;
    for (const char c : text) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
    return advance_ * size * static_cast<double>(n);
  }
  std::vector<bool> HasGylph(const std::vector<char32_t>& runes) const override {
    std::vector<bool> out;
    for (const char32_t r : runes) out.push_back(missing_.find(r) == std::u32string::npos);
    return out;
  }
  types::Reference Reference() const override { return {ref_, 0}; }
  errors::Error finish() override { return nullptr; }

 private:
  double advance_;                              // advance per character, em
  int64_t ref_;                                 // object number of the font
  std::u32string missing_;                      // characters without a glyph
  std::shared_ptr<pdf::FontHandler> fallback_;  // fallback font, or none
};

std::shared_ptr<pdf::FontHandler> Fixed() { return std::make_shared<FixedFont>(0.5, 5); }

TextChunk Chunk(std::string text, double size = 10,
                std::shared_ptr<pdf::FontHandler> font = Fixed()) {
  TextChunk c;
  c.Text = std::move(text);
  c.FontSize = size;
  c.Font = std::move(font);
  return c;
}

std::string ErrText(const errors::Error& err) { return err ? err->Error() : ""; }

// The pieces of each line joined by "|", with the line's height.
std::vector<std::string> Pieces(const std::vector<chunkLine>& lines) {
  std::vector<std::string> out;
  for (const auto& line : lines) {
    std::string s;
    for (size_t i = 0; i < line.Chunks.size(); ++i) s += (i ? "|" : "") + line.Chunks[i].Text;
    std::ostringstream h;
    h << line.Height;
    out.push_back(s + " @" + h.str());
  }
  return out;
}

TEST(Wrapping, Cases) {
  struct Case {
    std::string name;                // what the row shows
    std::vector<TextChunk> chunks;   // the box's chunks
    double width;                    // box width, points
    double height;                   // box height, points
    double buffer;                   // HeightBufferRel
    std::vector<std::string> lines;  // pieces of each line and its height
    std::string warning;             // expected warning
  };
  const auto bold = [](std::string text) {
    auto c = Chunk(std::move(text));
    c.Bold = true;
    return c;
  };
  const std::vector<Case> cases = {
      {"width 0 never breaks",
       {Chunk("aaaa bbbb cccc dddd")},
       0,
       0,
       0,
       {"aaaa bbbb cccc dddd @10"},
       ""},
      {"fits whole", {Chunk("hello world")}, 60, 0, 0, {"hello world @10"}, ""},
      {"word by word", {Chunk("aaaa bbbb cccc")}, 50, 0, 0, {"aaaa| bbbb @10", "cccc @10"}, ""},
      {"line breaks, carriage return dropped",
       {Chunk("ab\r\ncd\nef")},
       0,
       0,
       0,
       {"ab @10", "cd @10", "ef @10"},
       ""},
      {"empty chunk raises its line",
       {Chunk("ab"), Chunk("", 20), Chunk("cd")},
       0,
       0,
       0,
       {"ab|cd @20"},
       ""},
      {"empty words become blanks beside a piece",
       {Chunk("aa  bb ")},
       30,
       0,
       0,
       {"aa| | bb @10", " @0"},
       ""},
      {"leading blank dropped on an empty line",
       {Chunk(" aaaa bbbb")},
       30,
       0,
       0,
       {"aaaa @10", "bbbb @10"},
       ""},
      {"long word broken 0.1 before the edge",
       {Chunk("abcdefgh")},
       20.05,
       0,
       0,
       {"abc @10", "def @10", "gh @10"},
       ""},
      {"long word broken at the edge",
       {Chunk("abcdefgh")},
       20.2,
       0,
       0,
       {"abcd @10", "efgh @10"},
       ""},
      {"truncated at the height with its buffer",
       {Chunk("a\n"), Chunk("b\n"), Chunk("c", 11)},
       0,
       25,
       0.2,
       {"a @10", "b @10"},
       "Text \"a\nb\nc\" truncated"},
      {"height 0 never cuts",
       {Chunk("a\nb\nc\nd")},
       0,
       0,
       0.2,
       {"a @10", "b @10", "c @10", "d @10"},
       ""},
      {"a word split over two runs stays whole",
       {bold("W"), Chunk("orld and more")},
       30,
       0,
       0,
       {"W|orld @10", "and @10", "more @10"},
       ""},
      {"a run that starts with a blank keeps one blank",
       {Chunk("Name"), Chunk(" and more")},
       60,
       0,
       0,
       {"Name| and @10", "more @10"},
       ""},
      {"later chunks continue the line",
       {Chunk("ab"), Chunk("cd", 20)},
       0,
       0,
       0,
       {"ab|cd @20"},
       ""},
  };
  for (const auto& c : cases) {
    TextChunkBoxElement box;
    box.Chunks = c.chunks;
    box.Width = Pt(c.width);
    box.Height = Pt(c.height);
    box.HeightBufferRel = c.buffer;
    auto [lines, warning] = box.wrapLines();
    EXPECT_EQ(Pieces(lines), c.lines) << c.name;
    EXPECT_EQ(warning, c.warning) << c.name;
  }
}

TEST(Wrapping, PieceWidthsPlaceThePiecesSideBySide) {
  TextChunkBoxElement box;
  box.Chunks = {Chunk("W"), Chunk("orld and more")};
  box.Chunks[1].CharSpacing = Pt(1);
  box.Width = Pt(60);
  auto [lines, warning] = box.wrapLines();
  ASSERT_EQ(lines.size(), 2u);
  // "orld": 4 × 5 + 3 spacing, then one spacing to the previous run; " and":
  // 3 × 5 + 2 spacing, the blank and two spacings.
  EXPECT_EQ(lines[0].ChunkWidths, (std::vector<double>{5, 24, 24}));
  EXPECT_DOUBLE_EQ(lines[0].Width, 53);
  EXPECT_EQ(lines[0].MaxTop, 7.5);
}

TEST(Wrapping, TextHeightSumsTheKeptLines) {
  TextBoxElement box;
  static_cast<TextChunk&>(box) = Chunk("a\nb\nc");
  EXPECT_EQ(box.TextHeight().Pt(), 30);
  box.Height = Pt(25);
  EXPECT_EQ(box.TextHeight().Pt(), 20);
  box.LineHeight = 8;
  EXPECT_EQ(box.TextHeight().Pt(), 24);

  TextElement text;
  static_cast<TextChunk&>(text) = Chunk("a\nb\nc");
  text.LineHeight = 12;
  EXPECT_EQ(text.TextHeight().Pt(), 36);
  EXPECT_EQ(text.TextHeight().Unit, kPoints);
  EXPECT_EQ(text.FontHeight().Pt(), 10);
}

TEST(ShrinkToFit, OneStep) {
  struct Case {
    std::string text;  // the text
    double width;      // box width
    double height;     // box height
    double spacing;    // CharSpacing, points
    double want;       // the font size afterwards
  };
  for (const auto& c :
       std::vector<Case>{{"abcd", 100, 100, 0, 10},  // already fits
                         {"abcdefghij", 25, 0, 0, 10 * 25.0 / 50 * 0.999},
                         {"a\nb\nc\nd", 0, 20, 0, 10 * 20.0 / 40 * 0.999},
                         {"abcdefghij", 100, 5, 0, 10 * 5.0 / 10 * 0.999},  // height is the tighter
                         {"abcd", 20, 0, 1, 10 * (20.0 - 4) / 23 * 0.999}}) {
    TextBoxElement box;
    static_cast<TextChunk&>(box) = Chunk(c.text);
    box.CharSpacing = Pt(c.spacing);
    box.Width = Pt(c.width);
    box.Height = Pt(c.height);
    box.ShrinkToFit();
    EXPECT_DOUBLE_EQ(box.FontSize, c.want) << c.text;
    EXPECT_EQ(box.Width.Value, c.width);
    EXPECT_EQ(box.Height.Value, c.height);
  }
}

TEST(SetFontAndColor, Modes) {
  struct Case {
    std::string name;     // what the row shows
    bool bold;            // Bold
    bool color;           // a red Color
    bool outline;         // a blue OutlineColor
    double outlineWidth;  // OutlineWidth, points
    std::string content;  // the page's content afterwards
  };
  const std::string tail = "\n100 Tz\n/F1 10 Tf";
  for (const auto& c : std::vector<Case>{
           {"black by default", false, false, false, 0, "0 w\n0 0 0 rg" + tail},
           {"simulated bold", true, true, false, 0,
            "0.996094 0 0 rg\n0.996094 0 0 RG\n0.5 w\n2 Tr" + tail},
           {"bold without colour is black bold", true, false, false, 0,
            "0 0 0 rg\n0 0 0 RG\n0.5 w\n2 Tr" + tail},
           {"outline wins over bold", true, true, true, 2,
            "2 w\n0.996094 0 0 rg\n0 0 0.996094 RG\n2 Tr" + tail},
           {"outline only", false, false, true, 2, "2 w\n1 Tr\n0 0 0.996094 RG" + tail},
           {"outline colour without width sets nothing", false, false, true, 0, "0 w" + tail}}) {
    pdf::Page page(100, 100);
    auto chunk = Chunk("x");
    chunk.Bold = c.bold;
    if (c.color) chunk.Color = NewColorRGB(255, 0, 0);
    if (c.outline) chunk.OutlineColor = NewColorRGB(0, 0, 255);
    chunk.OutlineWidth = Pt(c.outlineWidth);
    auto [warning, err] = chunk.setFontAndColor(page);
    EXPECT_FALSE(err);
    EXPECT_EQ(page.Content(), c.content) << c.name;
  }
}

TEST(Draw, ItalicUnderlineAndStrikeThrough) {
  pdf::Page page(100, 100);
  auto chunk = Chunk("ab");
  chunk.Italic = true;
  chunk.Underline = true;
  chunk.StrikeThrough = true;
  ASSERT_FALSE(chunk.draw(page, 3, 4).err);
  const std::string content = page.Content();
  EXPECT_NE(content.find("BT\n1 0 0.333 1 3 4 Tm\n(ab) Tj\nET"), std::string::npos) << content;
  // Underline at 4 - 1 - 0.5, strike-through at 4 + 7.5 / 3, both 10 wide.
  EXPECT_NE(content.find("3 2.5 10 0.5 re\nf\n3 6.5 10 0.5 re\nf"), std::string::npos) << content;
}

TEST(Draw, FallbackRunsEachInTheirOwnTextObject) {
  auto fallback = std::make_shared<FixedFont>(0.6, 6);
  auto font = std::make_shared<FixedFont>(0.5, 5, U"X", fallback);
  pdf::Page page(100, 100);
  auto chunk = Chunk("aXXb", 10, font);
  chunk.Underline = true;
  EXPECT_EQ(chunk.getLineWidth("aXXb"), 5 + 12 + 5);
  ASSERT_FALSE(chunk.draw(page, 1, 0).err);
  const std::string content = page.Content();
  EXPECT_NE(
      content.find(
          "/F1 10 Tf\nBT\n1 0 0 1 1 0 Tm\n(a) Tj\nET\n/F2 10 Tf\nBT\n1 0 0 1 6 0 Tm\n(XX) Tj\n"
          "ET\n/F1 10 Tf\nBT\n1 0 0 1 18 0 Tm\n(b) Tj\nET\n"),
      std::string::npos)
      << content;
  // The bar starts where the chunk was drawn and spans all runs.
  EXPECT_NE(content.find("1 -1.5 22 0.5 re\nf"), std::string::npos) << content;
}

TEST(Draw, NoFontWritesNothing) {
  pdf::Page page(100, 100);
  TextChunk chunk;
  chunk.Text = "x";
  EXPECT_EQ(ErrText(chunk.draw(page, 0, 0).err), "no font set");
  TextElement text;
  text.Text = "x";
  EXPECT_EQ(ErrText(text.Build(page).err), "no font set");
  TextBoxElement box;
  box.Text = "x";
  EXPECT_EQ(ErrText(box.Build(page).err), "no font set");
  EXPECT_EQ(page.Content(), "");
}

TEST(TextElementBuild, LinesAlignedAndRotated) {
  pdf::Page page(200, 300);
  TextElement text;
  static_cast<TextChunk&>(text) = Chunk("ab\r\nc");
  text.Left = Pt(50);
  text.Top = Pt(100);
  text.TextAlign = 2;
  text.LineHeight = 12;
  text.Rotate = 90;
  text.Transparency = 0.25;
  ASSERT_FALSE(text.Build(page).err);
  const std::string content = page.Content();
  // The carriage return stays in the first line and is measured.
  EXPECT_NE(
      content.find(
          "q\n0 1 -1 0 50 200 cm\n/GS1 gs\n0 w\n0 0 0 rg\nBT\n1 0 0 1 -15 0 Tm\n(ab\\r) Tj\nET\n"
          "BT\n1 0 0 1 -5 -12 Tm\n(c) Tj\nET\nQ"),
      std::string::npos)
      << content;
  EXPECT_NE(page.Data.Resources->ToRawBytes().find("/CA 0.75"), std::string::npos);

  pdf::Page empty(100, 100);
  TextElement none;
  EXPECT_FALSE(none.Build(empty).err);
  EXPECT_EQ(empty.Content(), "");
}

TEST(ChunkBoxBuild, VerticalAlignment) {
  struct Case {
    int align;       // VerticalAlign
    double height;   // box height
    double buffer;   // HeightBufferRel
    std::string tm;  // the expected baseline position
  };
  // One line of 10 points with a top of 7.5.
  for (const auto& c : std::vector<Case>{{0, 40, 0, "1 0 0 1 0 -7.5 Tm"},
                                         {1, 40, 0, "1 0 0 1 0 -22.5 Tm"},
                                         {2, 40, 0, "1 0 0 1 0 -37.5 Tm"},
                                         {2, 0, 0, "1 0 0 1 0 -7.5 Tm"},
                                         // taller than its box: moved up above the box top
                                         {2, 8, 0.5, "1 0 0 1 0 -5.5 Tm"}}) {
    pdf::Page page(100, 100);
    TextChunkBoxElement box;
    box.Chunks = {Chunk("ab")};
    box.Height = Pt(c.height);
    box.HeightBufferRel = c.buffer;
    box.VerticalAlign = c.align;
    ASSERT_FALSE(box.Build(page).err);
    EXPECT_NE(page.Content().find(c.tm), std::string::npos) << c.align << " " << page.Content();
  }
}

TEST(ChunkBoxBuild, FirstRunsSettingsStayOnThePage) {
  pdf::Page page(100, 100);
  TextChunkBoxElement box;
  const auto font = Fixed();
  box.Chunks = {Chunk("a", 10, font), Chunk("b", 20, font)};
  box.Chunks[1].Color = NewColorRGB(0, 0, 128);
  box.Width = Pt(100);
  box.TextAlign = 1;
  ASSERT_FALSE(box.Build(page).err);
  const std::string content = page.Content();
  // The first run's state is set before q; the line (15 wide) is centred.
  EXPECT_EQ(content.rfind("0 w\n0 0 0 rg\n100 Tz\n/F1 10 Tf\nq\n1 0 0 1 0 100 cm\n", 0), 0u)
      << content;
  EXPECT_NE(content.find("1 0 0 1 42.5 -15 Tm\n(a) Tj"), std::string::npos) << content;
  EXPECT_NE(content.find("0 0 0.5 rg\n/F1 20 Tf\nBT\n1 0 0 1 47.5 -15 Tm\n(b) Tj"),
            std::string::npos)
      << content;
  EXPECT_EQ(page.GraphicsState().Text.Tfs, 10);
}

TEST(ChunkBoxBuild, TruncatedLinesAreNotDrawnAndWarned) {
  pdf::Page page(100, 100);
  TextBoxElement box;
  static_cast<TextChunk&>(box) = Chunk("one\ntwo");
  box.Height = Pt(10);
  auto [warning, err] = box.Build(page);
  EXPECT_FALSE(err);
  EXPECT_EQ(warning, "Text \"one\ntwo\" truncated");
  EXPECT_NE(page.Content().find("(one) Tj"), std::string::npos);
  EXPECT_EQ(page.Content().find("two"), std::string::npos);
}

// ---- Boxes of a real font, read back by poppler ----

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kLiberation = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// One word's box as pdftotext -bbox gives it, top-left origin.
struct Word {
  std::string text;               // the word
  double xMin, yMin, xMax, yMax;  // its box, points
};

std::vector<Word> Words(const std::string& pdf) {
  testing::TempDir dir;
  testing::WriteFile(dir.path() / "in.pdf", pdf);
  auto res = testing::RunTool(
      {"pdftotext", "-bbox", (dir.path() / "in.pdf").string(), (dir.path() / "out.html").string()});
  EXPECT_EQ(res.status, 0) << res.output;
  const std::string html = testing::ReadFile(dir.path() / "out.html");
  std::vector<Word> words;
  size_t pos = 0;
  while ((pos = html.find("<word ", pos)) != std::string::npos) {
    Word w;
    char text[256] = {0};
    if (std::sscanf(html.c_str() + pos,
                    "<word xMin=\"%lf\" yMin=\"%lf\" xMax=\"%lf\" yMax=\"%lf\">%255[^<]", &w.xMin,
                    &w.yMin, &w.xMax, &w.yMax, text) == 5) {
      w.text = text;
      words.push_back(w);
    }
    pos += 6;
  }
  return words;
}

TEST(RealFont, BoxesInEveryAlignment) {
  if (!testing::HaveTool("pdftotext") || !std::filesystem::exists(kDejaVu)) {
    GTEST_SKIP() << "pdftotext or DejaVu Sans missing";
  }
  auto b = New();
  auto [font, err] = b->NewCompositeFont(testing::ReadFile(kDejaVu));
  ASSERT_FALSE(err) << ErrText(err);
  b->NewPage({Pt(600), Pt(900)});
  // Nine boxes of 150 by 80 points in a grid, each with one word naming it.
  for (int v = 0; v < 3; ++v) {
    for (int h = 0; h < 3; ++h) {
      auto box = std::make_shared<TextBoxElement>();
      box->Text = "W" + std::to_string(v) + std::to_string(h);
      box->Font = font;
      box->FontSize = 12;
      box->Left = Pt(50 + h * 180);
      box->Top = Pt(50 + v * 120);
      box->Width = Pt(150);
      box->Height = Pt(80);
      box->TextAlign = h;
      box->VerticalAlign = v;
      b->AddElement(box);
    }
  }
  auto [pdf, berr] = b->Build();
  ASSERT_FALSE(berr) << ErrText(berr);
  const auto words = Words(pdf);
  ASSERT_EQ(words.size(), 9u);
  for (const auto& w : words) {
    const int v = w.text[1] - '0';
    const int h = w.text[2] - '0';
    const double left = 50 + h * 180, right = left + 150, top = 50 + v * 120, bottom = top + 80;
    EXPECT_GE(w.xMin, left - 0.5) << w.text;
    EXPECT_LE(w.xMax, right + 0.5) << w.text;
    EXPECT_GE(w.yMin, top - 0.5) << w.text;
    EXPECT_LE(w.yMax, bottom + 0.5) << w.text;
    // How close to its edge a word is set, points: the side bearing across;
    // down, the space between the font's box top and the glyphs' ascent.
    const double across = 3, down = 0.4 * 12;
    if (h == 0) {
      EXPECT_LT(w.xMin - left, across) << w.text;
    } else if (h == 1) {
      EXPECT_NEAR((w.xMin + w.xMax) / 2, (left + right) / 2, 0.5) << w.text;
    } else {
      EXPECT_LT(right - w.xMax, across) << w.text;
    }
    if (v == 0) {
      EXPECT_LT(w.yMin - top, down) << w.text;
    } else if (v == 1) {
      EXPECT_NEAR((w.yMin + w.yMax) / 2, (top + bottom) / 2, down) << w.text;
    } else {
      EXPECT_LT(bottom - w.yMax, down) << w.text;
    }
  }
}

TEST(RealFont, ShrunkTextFillsItsBox) {
  if (!testing::HaveTool("pdftotext") || !std::filesystem::exists(kDejaVu)) {
    GTEST_SKIP() << "pdftotext or DejaVu Sans missing";
  }
  auto b = New();
  auto [font, err] = b->NewCompositeFont(testing::ReadFile(kDejaVu));
  ASSERT_FALSE(err) << ErrText(err);
  b->NewPage({Pt(600), Pt(600)});
  auto wide = std::make_shared<TextBoxElement>();
  wide->Text = "Marathon";
  wide->Font = font;
  wide->FontSize = 10000;
  wide->Left = Pt(50);
  wide->Top = Pt(50);
  wide->Width = Pt(300);
  wide->Height = Pt(200);
  wide->ShrinkToFit();
  b->AddElement(wide);
  auto [pdf, berr] = b->Build();
  ASSERT_FALSE(berr) << ErrText(berr);
  const auto words = Words(pdf);
  ASSERT_EQ(words.size(), 1u);
  EXPECT_NEAR(words[0].xMax - words[0].xMin, 300, 3);
  // Its one line fits the height too.
  EXPECT_LE(wide->TextHeight().Pt(), 200);
}

TEST(RealFont, AWordSplitOverTwoRunsIsReadAsOneWord) {
  if (!testing::HaveTool("pdftotext") || !std::filesystem::exists(kDejaVu)) {
    GTEST_SKIP() << "pdftotext or DejaVu Sans missing";
  }
  auto b = New();
  auto [font, err] = b->NewCompositeFont(testing::ReadFile(kDejaVu));
  ASSERT_FALSE(err) << ErrText(err);
  b->NewPage({Pt(300), Pt(300)});
  auto box = std::make_shared<TextChunkBoxElement>();
  box->Chunks = {Chunk("W", 12, font), Chunk("orld and more", 12, font)};
  box->Chunks[0].Bold = true;
  box->Left = Pt(20);
  box->Top = Pt(20);
  box->Width = Pt(60);
  b->AddElement(box);
  auto [pdf, berr] = b->Build();
  ASSERT_FALSE(berr) << ErrText(berr);
  std::vector<std::string> texts;
  for (const auto& w : Words(pdf)) texts.push_back(w.text);
  EXPECT_EQ(texts, (std::vector<std::string>{"World", "and", "more"}));
}

TEST(RealFont, SameDocumentWithOneAndSixWorkers) {
  if (!std::filesystem::exists(kDejaVu) || !std::filesystem::exists(kLiberation)) {
    GTEST_SKIP() << "DejaVu Sans or Liberation Serif missing";
  }
  const auto make = [](int workers) {
    auto b = New();
    b->WorkerRoutines = workers;
    b->Info.CreationDate = types::Date(types::Date::Instant(std::chrono::seconds(1800000000)),
                                       std::chrono::seconds(0));
    auto sans = b->NewCompositeFont(testing::ReadFile(kDejaVu)).value;
    auto serif = b->NewCompositeFont(testing::ReadFile(kLiberation)).value;
    for (int p = 0; p < 13; ++p) {
      b->NewPage(GetStandardPageSize(kA4, false));
      for (int row = 0; row < 40; ++row) {
        auto box = std::make_shared<TextChunkBoxElement>();
        box->Chunks = {Chunk(std::to_string(p * 40 + row + 1) + ". ", 9, sans),
                       Chunk("Ärger Ölberg Straße " + std::to_string(row * 7919 % 1000), 9, serif)};
        box->Chunks[0].Bold = true;
        box->Chunks[1].Color = NewColorRGB(row * 5, 0, 100);
        box->Left = Mm(15);
        box->Top = Mm(15 + row * 6);
        box->Width = Mm(row % 2 ? 60 : 20);
        box->Height = Mm(6);
        box->HeightBufferRel = 10;
        b->AddElement(box);
      }
    }
    auto [pdf, err] = b->Build();
    EXPECT_FALSE(err) << ErrText(err);
    return pdf;
  };
  const std::string one = make(1);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(one.find("/Metadata"), std::string::npos);
  for (int rep = 0; rep < 3; ++rep) EXPECT_TRUE(make(6) == one) << "repeat " << rep;
  if (!testing::HaveTool("qpdf")) return;
  testing::TempDir dir;
  testing::WriteFile(dir.path() / "list.pdf", one);
  const auto check = testing::RunTool({"qpdf", "--check", (dir.path() / "list.pdf").string()});
  EXPECT_EQ(check.status, 0) << check.output;
}

}  // namespace
}  // namespace omnix::pdfcraft
