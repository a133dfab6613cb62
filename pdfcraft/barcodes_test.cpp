#include "pdfcraft/barcodes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pdfcraft/types/tool_testing.h"

namespace omnix::pdfcraft {
namespace {

std::string ErrText(const errors::Error& err) { return err ? err->Error() : ""; }

std::vector<Bar> Bars(BarcodeType type, const std::string& text, double length) {
  BarcodeElement e;
  e.Type = type;
  e.Text = text;
  auto [bars, err] = e.encode(length);
  EXPECT_FALSE(err) << text << ": " << ErrText(err);
  return bars;
}

// The widths of the dark and light runs from the first bar to the last, in
// multiples of the narrowest bar.
std::vector<int> Modules(const std::vector<Bar>& bars) {
  std::vector<int> out;
  if (bars.empty()) return out;
  double unit = bars[0].Width;
  for (const auto& b : bars) unit = std::min(unit, b.Width);
  for (size_t i = 0; i < bars.size(); ++i) {
    if (i > 0)
      out.push_back(static_cast<int>(
          std::lround((bars[i].Pos - bars[i - 1].Pos - bars[i - 1].Width) / unit)));
    out.push_back(static_cast<int>(std::lround(bars[i].Width / unit)));
  }
  return out;
}

int Sum(const std::vector<int>& v) {
  int s = 0;
  for (const int x : v) s += x;
  return s;
}

TEST(Code39, BothTypesAreCode39AndOthersAreUnknown) {
  const auto a = Bars(kBarcodeCode39, "ab", 100);
  const auto b = Bars(kBarcodeCode39b, "ab", 100);
  ASSERT_EQ(a.size(), b.size());
  for (size_t i = 0; i < a.size(); ++i) {
    EXPECT_EQ(a[i].Pos, b[i].Pos);
    EXPECT_EQ(a[i].Width, b[i].Width);
  }
  for (const BarcodeType t : {4, -1}) {
    BarcodeElement e;
    e.Type = t;
    e.Text = "1";
    EXPECT_EQ(ErrText(e.encode(100).err), "unknown barcode type") << t;
    pdf::Page page(100, 100);
    EXPECT_EQ(ErrText(e.Build(page).err), "unknown barcode type");
    // The saved state is closed again.
    EXPECT_EQ(page.Content().substr(page.Content().size() - 2), "\nQ");
  }
}

TEST(Code39, StarsAroundTheUpperCasedTextAndBytesCounted) {
  const double wide = 100.0 / 4 / 5.333;
  const auto bars = Bars(kBarcodeCode39, "ab", 100);
  ASSERT_EQ(bars.size(), 20u);
  EXPECT_EQ(bars[0].Pos, 0);
  EXPECT_DOUBLE_EQ(bars[0].Width, wide / 3);
  // "*" is nwnnwnwnn: its second bar is wide and starts after a narrow bar
  // and a wide space.
  EXPECT_DOUBLE_EQ(bars[1].Pos, wide / 3 + wide);
  EXPECT_DOUBLE_EQ(bars[1].Width, wide / 3);
  // "A" (wnnnnwnnw) starts one narrow gap after the 15 narrow units of "*".
  EXPECT_DOUBLE_EQ(bars[5].Pos, 16 * wide / 3);
  EXPECT_DOUBLE_EQ(bars[5].Width, wide);

  // "#" has no pattern: skipped, but its byte narrows every element.
  const auto skipped = Bars(kBarcodeCode39, "a#b", 100);
  ASSERT_EQ(skipped.size(), 20u);
  EXPECT_DOUBLE_EQ(skipped[0].Width, 100.0 / 5 / 5.333 / 3);
  EXPECT_EQ(Modules(skipped), Modules(bars));
  // A character outside ASCII counts with both its bytes.
  EXPECT_DOUBLE_EQ(Bars(kBarcodeCode39, "\xc3\xa9", 100)[0].Width, 100.0 / 4 / 5.333 / 3);
}

TEST(Code39, EveryPatternHasThreeWideElementsOfNine) {
  EXPECT_EQ(code39Chars.size(), 44u);
  for (const auto& [c, pattern] : code39Chars) {
    ASSERT_EQ(pattern.size(), 9u) << static_cast<char>(c);
    EXPECT_EQ(std::count(pattern.begin(), pattern.end(), 'w'), 3) << static_cast<char>(c);
  }
  EXPECT_EQ(code39Chars.at('0'), "nnnwwnwnn");
  EXPECT_EQ(code39Chars.at('1'), "wnnwnnnnw");
  EXPECT_EQ(code39Chars.at('*'), "nwnnwnwnn");
  EXPECT_EQ(code39Chars.at('$'), "nwnwnwnnn");
}

TEST(EAN, PaddingLengthsAndErrors) {
  struct Case {
    std::string text;   // the element's text
    int modules;        // 67 for EAN-8, 95 for EAN-13; 0 when it fails
    std::string error;  // the error answered
  };
  for (const auto& c : std::vector<Case>{
           {"123", 67, ""},
           {"", 67, ""},
           {"1234567", 67, ""},
           {"12345678", 95, ""},
           {"400638133393", 95, ""},
           {"4006381333931", 95, ""},
           {"4006381333932", 0, "checksum missmatch"},
           {"12a", 0, "invalid ean code data"},
           {"12345678901234", 0, "invalid ean code data"},
       }) {
    auto [bars, err] = encodeEAN13(c.text, 200);
    EXPECT_EQ(ErrText(err), c.error) << c.text;
    if (c.modules == 0) continue;
    const auto modules = Modules(bars);
    EXPECT_EQ(Sum(modules), c.modules) << c.text;
    // Start guard: bar, space, bar of one module.
    ASSERT_GE(modules.size(), 3u);
    EXPECT_EQ(std::vector<int>(modules.begin(), modules.begin() + 3), (std::vector<int>{1, 1, 1}));
  }
  // A given check digit draws what the computed one draws.
  auto [given, e1] = encodeEAN13("4006381333931", 200);
  auto [computed, e2] = encodeEAN13("400638133393", 200);
  EXPECT_EQ(Modules(given), Modules(computed));
}

TEST(Code128, SetsAndCheckCharacter) {
  // Start B, "A", check (104 + 33) % 103 = 34, stop.
  auto [widths, err] = code128Modules("A");
  ASSERT_FALSE(err);
  EXPECT_EQ(widths, (std::vector<int>{2, 1, 1, 2, 1, 4, 1, 1, 1, 3, 2, 3, 1,
                                      3, 1, 1, 2, 3, 2, 3, 3, 1, 1, 1, 2}));
  struct Case {
    std::string text;  // the content
    int symbols;       // characters between start and check
  };
  for (const auto& c : std::vector<Case>{
           {"123456", 3},        // set C from the start
           {"Bib 12345678", 9},  // 4 in B, code C, 4 pairs
           {"Bib 123", 7},       // a short digit run stays in B
           {"x12345", 5},        // x, 1, code C, 2 pairs
           {"1234\xc3\xb1"
            "5678",
            5},  // pairs, FNC1, pairs, all in C
           {"\x01"
            "a",
            3},  // start A, code B, a
       }) {
    auto [w, e] = code128Modules(c.text);
    ASSERT_FALSE(e) << c.text << ErrText(e);
    EXPECT_EQ(Sum(w), 11 * (c.symbols + 2) + 13) << c.text;
  }
  EXPECT_EQ(ErrText(code128Modules("").err),
            "content length should be between 1 and 80 runes but got 0");
  EXPECT_EQ(ErrText(code128Modules(std::string(81, '1')).err),
            "content length should be between 1 and 80 runes but got 81");
  EXPECT_EQ(ErrText(code128Modules("\xc3\xa9").err), "\"\xc3\xa9\" could not be encoded");
}

TEST(Rasterise, WholePixelsPerModuleCentred) {
  // 99.9 points are 9900 pixels of 1/100 point: 9900 / 35 = 282 per module,
  // (9900 - 35 * 282) / 2 = 15 pixels before.
  auto [bars, err] = rasterise({2, 1, 2, 30}, 99.9);
  ASSERT_FALSE(err);
  ASSERT_EQ(bars.size(), 2u);
  EXPECT_DOUBLE_EQ(bars[0].Pos, 0.15);
  EXPECT_DOUBLE_EQ(bars[0].Width, 5.64);
  EXPECT_DOUBLE_EQ(bars[1].Pos, 0.15 + 8.46);
  EXPECT_DOUBLE_EQ(bars[1].Width, 5.64);
  EXPECT_EQ(ErrText(encodeEAN13("123", 0.5).err),
            "can not scale barcode to an image smaller than 67x1");
}

TEST(BarcodeElement, VerticalBarsOrFlippedFromTheBottom) {
  BarcodeElement e;
  e.Type = kBarcodeCode128;
  e.Text = "A";
  e.Left = Pt(10);
  e.Top = Pt(20);
  e.Width = Pt(46);
  e.Height = Pt(10);
  pdf::Page page(100, 100);
  ASSERT_FALSE(e.Build(page).err);
  // 46 modules on 4600 pixels: one point each.
  EXPECT_EQ(page.Content().rfind(
                "0 0 0 rg\nq\n1 0 0 1 10 80 cm\n1 0 0 1 0 0 cm\n0 -10 2 10 re\n3 -10 1 10 re\n", 0),
            0u)
      << page.Content();
  EXPECT_EQ(page.Content().substr(page.Content().size() - 4), "\nf\nQ");

  e.Flipped = true;
  e.Width = Pt(10);
  e.Height = Pt(46);
  e.Rotate = 90;
  e.Transparency = 0.5;
  pdf::Page flipped(100, 100);
  ASSERT_FALSE(e.Build(flipped).err);
  EXPECT_NE(flipped.Content().find("1 0 0 1 10 80 cm\n0 1 -1 0 0 0 cm\n/GS1 gs\n0 -46 10 2 re\n"
                                   "0 -43 10 1 re\n"),
            std::string::npos)
      << flipped.Content();
}

TEST(QRCode, ModulesFromTheTopLeftWithoutQuietZone) {
  // 20 bytes need version 2 at level L: 25 modules.
  QRCodeElement e;
  e.Text = "abcdefghijklmnopqrst";
  e.Size = Pt(25);
  e.Left = Pt(5);
  e.Top = Pt(10);
  auto [matrix, err] = encodeQR(e.Text, 0);
  ASSERT_FALSE(err);
  EXPECT_EQ(matrix.Size, 25);
  pdf::Page page(100, 100);
  ASSERT_FALSE(e.Build(page).err);
  EXPECT_EQ(page.Content().rfind("q\n0 0 0 rg\n1 0 0 1 5 90 cm\n0 -1 1 1 re\n1 -1 1 1 re\n", 0), 0u)
      << page.Content();

  // Higher levels need larger symbols for the same text.
  EXPECT_GT(encodeQR(e.Text, 3).value.Size, 25);
  EXPECT_EQ(ErrText(encodeQR(std::string(3000, 'x'), 3).err), "content too long to encode");
  e.Text = std::string(3000, 'x');
  e.RecoveryLevel = 3;
  pdf::Page refused(100, 100);
  EXPECT_EQ(ErrText(e.Build(refused).err), "content too long to encode");
  EXPECT_EQ(refused.Content(), "");
}

// One printed code and what the scanner must read from it.
struct ScanCase {
  std::string name;                        // what the page shows
  std::shared_ptr<const Element> element;  // the code on the page
  std::string expected;                    // zbarimg's line
};

std::shared_ptr<BarcodeElement> Barcode(BarcodeType type, std::string text, double w, double h,
                                        double rotate = 0, bool flipped = false) {
  auto e = std::make_shared<BarcodeElement>();
  e->Type = type;
  e->Text = std::move(text);
  e->Left = Pt(100);
  e->Top = Pt(rotate != 0 ? 300 : 100);
  e->Width = Pt(w);
  e->Height = Pt(h);
  e->Rotate = rotate;
  e->Flipped = flipped;
  return e;
}

std::shared_ptr<QRCodeElement> QR(std::string text, int64_t level, double size, double rotate = 0) {
  auto e = std::make_shared<QRCodeElement>();
  e->Text = std::move(text);
  e->RecoveryLevel = level;
  e->Left = Pt(100);
  e->Top = Pt(rotate != 0 ? 300 : 100);
  e->Size = Pt(size);
  e->Rotate = rotate;
  return e;
}

TEST(Scanning, EveryCodeReadsBackFromAPrintedPage) {
  if (!testing::HaveTool("pdftoppm") || !testing::HaveTool("zbarimg")) {
    GTEST_SKIP() << "pdftoppm or zbarimg missing";
  }
  const std::string fnc1 = "\xc3\xb1";
  std::vector<ScanCase> cases;
  struct Code {
    std::string name;      // the symbology and content
    BarcodeType type;      // the symbology
    std::string text;      // the element's text
    std::string expected;  // zbarimg's line
    double length;         // the smaller length of the code, points
  };
  for (const auto& c : std::vector<Code>{
           {"Code 39", kBarcodeCode39, "AB", "CODE-39:AB", 60},
           {"EAN-8 from three digits", kBarcodeEAN, "123", "EAN-8:00001236", 70},
           {"EAN-13 from eight digits", kBarcodeEAN, "12345678", "EAN-13:0000123456784", 100},
           {"Code 128 with a digit run", kBarcodeCode128, "Bib 12345678", "CODE-128:Bib 12345678",
            100},
           {"Code 128 with group separators", kBarcodeCode128, "1234" + fnc1 + "56789" + fnc1 + "x",
            "CODE-128:1234\x1d"
            "56789\x1dx",
            120},
       }) {
    const double l = c.length;
    cases.push_back({c.name + ", small", Barcode(c.type, c.text, l, 40), c.expected});
    cases.push_back({c.name + ", large", Barcode(c.type, c.text, 2 * l, 60), c.expected});
    cases.push_back({c.name + ", turned", Barcode(c.type, c.text, l, 40, 90), c.expected});
    cases.push_back({c.name + ", flipped", Barcode(c.type, c.text, 40, l, 0, true), c.expected});
  }
  for (const int64_t level : {0, 3}) {
    const std::string text = "https://example.org/bib?no=" + std::to_string(level);
    cases.push_back({"QR small", QR(text, level, 60), "QR-Code:" + text});
    cases.push_back({"QR large", QR(text, level, 150), "QR-Code:" + text});
    cases.push_back({"QR turned", QR(text, level, 60, 90), "QR-Code:" + text});
  }

  auto b = New();
  for (const auto& c : cases) b->NewPage({Pt(400), Pt(400)})->AddElement(c.element);
  auto [pdf, err] = b->Build();
  ASSERT_FALSE(err) << ErrText(err);
  testing::TempDir dir;
  testing::WriteFile(dir.path() / "codes.pdf", pdf);
  auto render =
      testing::RunTool({"pdftoppm", "-r", "300", "-png", (dir.path() / "codes.pdf").string(),
                        (dir.path() / "p").string()});
  ASSERT_EQ(render.status, 0) << render.output;
  for (size_t i = 0; i < cases.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "p-%02zu.png", i + 1);
    auto scan = testing::RunTool({"zbarimg", "-q", "--nodbus", (dir.path() / name).string()});
    EXPECT_EQ(scan.output, cases[i].expected + "\n") << cases[i].name;
  }
}

// The encoders run on every page-building worker at once.
TEST(BarcodeElement, SameDocumentWithOneAndSixWorkers) {
  const auto document = [](int workers) {
    auto b = New();
    b->WorkerRoutines = workers;
    // A fixed date: the two documents may be made in different seconds.
    b->Info.CreationDate = types::Date(types::Date::Instant(std::chrono::seconds(1800000000)),
                                       std::chrono::seconds(0));
    for (int i = 0; i < 24; ++i) {
      auto page = b->NewPage({Pt(200), Pt(200)});
      const std::string no = std::to_string(1000 + i);
      page->AddElement(Barcode(kBarcodeCode128, "BIB" + no, 100, 30));
      page->AddElement(Barcode(kBarcodeEAN, no, 80, 30, 90));
      page->AddElement(QR("https://example.org/" + no, i % 4, 50));
    }
    auto [pdf, err] = b->Build();
    EXPECT_FALSE(err) << ErrText(err);
    return pdf;
  };
  const std::string one = document(1);
  ASSERT_FALSE(one.empty());
  EXPECT_EQ(document(6), one);
}

}  // namespace
}  // namespace omnix::pdfcraft
