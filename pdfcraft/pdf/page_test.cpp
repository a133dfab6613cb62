#include "pdfcraft/pdf/page.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "pdfcraft/pdf/font_handler_testing.h"
#include "pdfcraft/types/stream.h"

namespace omnix::pdfcraft::pdf {
namespace {

using types::Reference;
using Lines = std::vector<std::string>;

// A font that encodes text as a marked copy and remembers what it saw.
class FakeFont : public UnmeasuredFont {
 public:
  explicit FakeFont(int64_t number) : ref_(number, 0) {}
  std::string Encode(std::string_view text) override {
    seen.emplace_back(text);
    return "<" + std::string(text) + ">";
  }
  types::Reference Reference() const override { return ref_; }
  errors::Error finish() override { return nullptr; }
  std::vector<std::string> seen;  // texts given to Encode, in order

 private:
  types::Reference ref_;  // the font object's reference
};

std::string ProcSets(const Page& p) {
  const auto* res = types::As<types::ResourceDictionary>(p.Data.Resources);
  if (res == nullptr || !res->ProcSet) return "";
  return res->ProcSet->ToRawBytes();
}

struct OperatorCase {
  const char* name;                  // what the row shows
  std::function<void(Page&)> calls;  // the calls on a new page
  Lines want;                        // the recorded lines
};

class OperatorTable : public ::testing::TestWithParam<OperatorCase> {};

TEST_P(OperatorTable, RecordsExactlyItsLines) {
  Page page(200, 100);
  GetParam().calls(page);
  EXPECT_EQ(page.Commands(), GetParam().want);
}

auto fontA = std::make_shared<FakeFont>(7);

INSTANTIATE_TEST_SUITE_P(
    Rows, OperatorTable,
    ::testing::Values(
        OperatorCase{"ColoursTrackedApart",
                     [](Page& p) {
                       p.Color_rg(1, 0, 0);
                       p.Color_rg(1, 0, 0);
                       p.Color_RG(1, 0, 0);
                     },
                     {"1 0 0 rg", "1 0 0 RG"}},
        OperatorCase{"FirstGreyWritten", [](Page& p) { p.Color_g(0); }, {"0 g"}},
        OperatorCase{"InitialWidthLeftOut", [](Page& p) { p.GraphicsState_w(1); }, {}},
        OperatorCase{"ZeroWidth", [](Page& p) { p.GraphicsState_w(0); }, {"0 w"}},
        OperatorCase{"SaveRestoreForgets",
                     [](Page& p) {
                       p.GraphicsState_q();
                       p.GraphicsState_w(2);
                       p.GraphicsState_Q();
                       p.GraphicsState_w(2);
                     },
                     {"q", "2 w", "Q", "2 w"}},
        OperatorCase{"RestoreAlone", [](Page& p) { p.GraphicsState_Q(); }, {"Q"}},
        OperatorCase{"GsResetsWidth",
                     [](Page& p) {
                       p.GraphicsState_w(2);
                       p.GraphicsState_gs("GS1");
                       p.GraphicsState_w(2);
                     },
                     {"2 w", "/GS1 gs", "2 w"}},
        OperatorCase{"GsKeepsDash",
                     [](Page& p) {
                       p.GraphicsState_d({3, 2}, 0);
                       p.GraphicsState_gs("GS1");
                       p.GraphicsState_d({3, 2}, 0);
                     },
                     {"[3 2] 0 d", "/GS1 gs"}},
        OperatorCase{"DashWithPhase",
                     [](Page& p) {
                       p.GraphicsState_d({3, 2}, 0);
                       p.GraphicsState_d({3, 2}, 0);
                       p.GraphicsState_d({3, 2}, 1);
                     },
                     {"[3 2] 0 d", "[3 2] 1 d"}},
        OperatorCase{"CharSpacing", [](Page& p) { p.TextState_Tc(0.5); }, {"0.5 Tc"}},
        OperatorCase{"Scaling", [](Page& p) { p.TextState_Tz(100); }, {"100 Tz"}},
        OperatorCase{"FontAndSize",
                     [](Page& p) {
                       p.TextState_Tf(fontA, 12);
                       p.TextState_Tf(fontA, 12);
                       p.TextState_Tf(fontA, 10);
                     },
                     {"/F1 12 Tf", "/F1 10 Tf"}},
        OperatorCase{"SpaceTwice",
                     [](Page& p) {
                       p.Color_CS("S1");
                       p.Color_CS("S1");
                       p.Color_SC({0.5});
                     },
                     {"/S1 CS", "0.5 SC"}},
        OperatorCase{"SpaceClearsComponents",
                     [](Page& p) {
                       p.Color_SC({0.5});
                       p.Color_CS("S1");
                       p.Color_SC({0.5});
                     },
                     {"0.5 SC", "/S1 CS", "0.5 SC"}},
        OperatorCase{"NameEscaped", [](Page& p) { p.MarkedContent_BMC("a b"); }, {"/a#20b BMC"}},
        // Further rows: operand kinds and forms of the remaining operators.
        OperatorCase{"IntegersForCapJoinMode",
                     [](Page& p) {
                       p.GraphicsState_J(1);
                       p.GraphicsState_j(2);
                       p.TextState_Tr(3);
                       p.GraphicsState_J(1);
                     },
                     {"1 J", "2 j", "3 Tr"}},
        OperatorCase{"RealForms",
                     [](Page& p) {
                       p.Path_m(2.83464567, 0.99609375);
                       p.Path_l(0.0000001, -0.0000001);
                       p.Path_re(750, 0.5, 1e20, -3);
                     },
                     {"2.834646 0.996094 m", "0 -0 l", "750 0.5 100000000000000000000 -3 re"}},
        OperatorCase{"NaNAlwaysWritten",
                     [](Page& p) {
                       const double nan = std::numeric_limits<double>::quiet_NaN();
                       p.GraphicsState_w(nan);
                       p.GraphicsState_w(nan);
                       p.Color_g(nan);
                       p.Color_g(nan);
                     },
                     {"0 w", "0 w", "0 g", "0 g"}},
        OperatorCase{"PatternColours",
                     [](Page& p) {
                       p.Color_cs("Pattern");
                       p.Color_scn("P1", {});
                       p.Color_scn("P1", {});
                       p.Color_scn("P2", {});
                       p.Color_SCN("P1", {0.2, 0.3});
                     },
                     {"/Pattern cs", "/P1 scn", "/P2 scn", "0.2 0.3 /P1 SCN"}},
        OperatorCase{"CMYKAndGrey",
                     [](Page& p) {
                       p.Color_K(0, 1, 0, 0);
                       p.Color_k(0, 0, 1, 0);
                       p.Color_k(0, 0, 1, 0);
                       p.Color_G(0.25);
                       p.Color_g(0.75);
                     },
                     {"0 1 0 0 K", "0 0 1 0 k", "0.25 G", "0.75 g"}},
        OperatorCase{"GsForgetsEverythingButDashAndText",
                     [](Page& p) {
                       p.Color_rg(1, 0, 0);
                       p.GraphicsState_J(1);
                       p.GraphicsState_M(4);
                       p.GraphicsState_ri("Perceptual");
                       p.GraphicsState_i(1);
                       p.TextState_Tc(1);
                       p.GraphicsState_gs("GS1");
                       p.Color_rg(1, 0, 0);
                       p.GraphicsState_J(1);
                       p.GraphicsState_M(4);
                       p.GraphicsState_ri("Perceptual");
                       p.GraphicsState_i(1);
                       p.TextState_Tc(1);
                     },
                     {"1 0 0 rg", "1 J", "4 M", "/Perceptual ri", "1 i", "1 Tc", "/GS1 gs",
                      "1 0 0 rg", "1 J", "4 M", "/Perceptual ri", "1 i"}},
        OperatorCase{"NestedSaves",
                     [](Page& p) {
                       p.Color_g(0.5);
                       p.GraphicsState_q();
                       p.Color_g(0.1);
                       p.GraphicsState_q();
                       p.Color_g(0.2);
                       p.GraphicsState_Q();
                       p.Color_g(0.1);
                       p.GraphicsState_Q();
                       p.Color_g(0.5);
                       p.Color_g(0.1);
                     },
                     {"0.5 g", "q", "0.1 g", "q", "0.2 g", "Q", "Q", "0.1 g"}},
        OperatorCase{"UntrackedOperators",
                     [](Page& p) {
                       p.Compatibility_BX();
                       p.Compatibility_EX();
                       p.GraphicsState_cm(1, 0, 0, 1, 0, 0);
                       p.GraphicsState_cm(1, 0, 0, 1, 0, 0);
                       p.InlineImage_BI();
                       p.InlineImage_ID();
                       p.InlineImage_EI();
                       p.MarkedContent_MP("T");
                       p.MarkedContent_DP("T", "P");
                       p.MarkedContent_BDC("T", "P");
                       p.MarkedContent_EMC();
                       p.Path_c(1, 2, 3, 4, 5, 6);
                       p.Path_v(1, 2, 3, 4);
                       p.Path_y(1, 2, 3, 4);
                       p.Path_h();
                       p.Shading_sh("Sh1");
                       p.TextPosition_Td(1, 2);
                       p.TextPosition_TD(3, 4);
                       p.TextPosition_Tm(1, 0, 0, 1, 5, 6);
                       p.TextPosition_Tstar();
                       p.Type3Font_d0(1, 0);
                       p.Type3Font_d1(1, 0, 0, 0, 1, 1);
                     },
                     {"BX",
                      "EX",
                      "1 0 0 1 0 0 cm",
                      "1 0 0 1 0 0 cm",
                      "BI",
                      "ID",
                      "EI",
                      "/T MP",
                      "/T /P DP",
                      "/T /P BDC",
                      "EMC",
                      "1 2 3 4 5 6 c",
                      "1 2 3 4 v",
                      "1 2 3 4 y",
                      "h",
                      "/Sh1 sh",
                      "1 2 Td",
                      "3 4 TD",
                      "1 0 0 1 5 6 Tm",
                      "T*",
                      "1 0 d0",
                      "1 0 0 0 1 1 d1"}},
        OperatorCase{"TextStateRows",
                     [](Page& p) {
                       p.TextState_Tw(2);
                       p.TextState_Tw(2);
                       p.TextState_TL(14);
                       p.TextState_Ts(-3);
                       p.TextState_Ts(-3);
                     },
                     {"2 Tw", "14 TL", "-3 Ts"}},
        OperatorCase{"StringEscapes",
                     [](Page& p) {
                       p.TextShowing_Tj("a(b)");
                       p.TextShowing_Pos("x\\y\n");
                       p.TextShowing_Quot(1, 2, "q");
                     },
                     {"(a\\(b\\)) Tj", "(x\\\\y\\n) '", "1 2 (q) \""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PageText, ShowsTextThroughTheCurrentFont) {
  Page page(100, 100);
  auto a = std::make_shared<FakeFont>(5);
  auto b = std::make_shared<FakeFont>(6);
  page.TextShowing_Tj("raw");
  page.TextState_Tf(a, 12);
  page.TextShowing_Tj("x");
  page.TextState_Tf(b, 12);
  page.GraphicsState_q();
  page.TextState_Tf(a, 12);
  page.GraphicsState_Q();
  // Q brings back the tracked name F2, but the font stays a: the content
  // shows the next text in the font last selected.
  page.TextShowing_Tj("y");
  EXPECT_EQ(page.Commands(), (Lines{"(raw) Tj", "/F1 12 Tf", "(<x>) Tj", "/F2 12 Tf", "q",
                                    "/F1 12 Tf", "Q", "(<y>) Tj"}));
  EXPECT_EQ(a->seen, (std::vector<std::string>{"x", "y"}));
}

TEST(PageText, LeftOutSelectionStillMakesTheFontCurrent) {
  Page page(100, 100);
  auto a = std::make_shared<FakeFont>(5);
  auto b = std::make_shared<FakeFont>(6);
  page.TextState_Tf(a, 12);
  page.TextState_Tf(b, 12);
  page.TextState_Tf(a, 12);
  page.TextShowing_Tj("z");
  EXPECT_EQ(page.Commands(), (Lines{"/F1 12 Tf", "/F2 12 Tf", "/F1 12 Tf", "(<z>) Tj"}));
  EXPECT_EQ(a->seen.size(), 1u);
  EXPECT_TRUE(b->seen.empty());
}

TEST(PageText, TJEncodesStringsAndKeepsNumbers) {
  Page page(100, 100);
  types::Array arr;
  arr.Value = {types::MakeString("Wa"), types::MakeInt(-120), types::MakeString("ve")};
  page.TextShowing_TJ(arr);
  page.TextState_Tf(std::make_shared<FakeFont>(3), 9);
  page.TextShowing_TJ(arr);
  EXPECT_EQ(page.Commands(), (Lines{"[(Wa) -120 (ve)] TJ", "/F1 9 Tf", "[(<Wa>) -120 (<ve>)] TJ"}));
}

TEST(PageResources, DoTwiceNamesOneImageAndOneProcSetTriple) {
  Page page(100, 100);
  page.XObject_Do(Reference(9, 0));
  page.XObject_Do(Reference(9, 0));
  page.XObject_Do(Reference(10, 0));
  EXPECT_EQ(page.Commands(), (Lines{"/img1 Do", "/img1 Do", "/img2 Do"}));
  EXPECT_EQ(ProcSets(page), "[/ImageB /ImageC /ImageI]");
}

TEST(PageResources, ProcSetsOncePerPageAndNoneForFStar) {
  Page fstar(100, 100);
  fstar.Path_re(0, 0, 1, 1);
  fstar.Path_fstar();
  EXPECT_EQ(ProcSets(fstar), "");

  Page fill(100, 100);
  fill.Path_f();
  fill.Path_f();
  fill.TextObjects_BT();
  fill.Path_S();
  fill.Path_n();
  fill.TextObjects_BT();
  EXPECT_EQ(ProcSets(fill), "[/PDF /Text]");

  for (auto paint : {&Page::Path_S, &Page::Path_s, &Page::Path_F, &Page::Path_B, &Page::Path_Bstar,
                     &Page::Path_b, &Page::Path_bstar, &Page::Path_n}) {
    Page p(10, 10);
    (p.*paint)();
    EXPECT_EQ(ProcSets(p), "[/PDF]");
  }
}

TEST(PageResources, NamesFoundAgainByValue) {
  Page page(100, 100);
  FakeFont a(3), b(4);
  EXPECT_EQ(page.AddFont(a), "F1");
  EXPECT_EQ(page.AddFont(a), "F1");
  EXPECT_EQ(page.AddFont(b), "F2");

  Page other(100, 100);
  EXPECT_EQ(page.AddXObject(Reference(8, 0)), "img1");
  EXPECT_EQ(other.AddXObject(Reference(8, 0)), "img1");

  const auto gs = [](double alpha) {
    return std::make_shared<types::Dictionary>(
        types::Dictionary::Map{{"ca", types::MakeNumber(alpha)}, {"CA", types::MakeNumber(alpha)}});
  };
  EXPECT_EQ(page.AddExtGState(gs(0.5)), "GS1");
  EXPECT_EQ(page.AddExtGState(gs(0.5)), "GS1");
  EXPECT_EQ(page.AddExtGState(gs(0.25)), "GS2");
  EXPECT_EQ(page.Data.Resources->ToRawBytes(),
            "<<\n/ExtGState <<\n/GS1 <<\n/CA 0.5\n/ca 0.5\n>>\n\n/GS2 <<\n/CA 0.25\n/ca 0.25\n>>\n"
            "\n>>\n\n/Font <<\n/F1 3 0 R\n/F2 4 0 R\n>>\n\n/XObject <<\n/img1 8 0 R\n>>\n\n>>\n");
}

TEST(PageCommands, AddCommandWritesOperandsInSyntax) {
  Page page(100, 100);
  page.AddCommand("BT", {});
  page.AddCommand("Tf", {types::MakeName("F1"), types::MakeNumber(12)});
  page.AddCommand("TJ", {std::make_shared<types::Array>(std::vector<types::ObjectPtr>{
                            types::MakeString("a"), types::MakeInt(-5)})});
  EXPECT_EQ(page.Commands(), (Lines{"BT", "/F1 12 Tf", "[(a) -5] TJ"}));
  EXPECT_EQ(page.Content(), "BT\n/F1 12 Tf\n[(a) -5] TJ");
}

TEST(Operands, RealsAsTheValueWriterWritesThem) {
  std::vector<double> values = {0,          -0.0,         1,
                                0.5,        2.83464567,   0.99609375,
                                1e-7,       -1e-7,        0.0000005,
                                -0.0000005, 0.0000015,    123456.1234565,
                                1e20,       4294967295.5, 4294967296.25,
                                -3.25,      std::nan(""), std::numeric_limits<double>::infinity()};
  uint64_t x = 88172645463325252ull;
  const auto next = [&x] {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    return x;
  };
  for (int i = 0; i < 200000; ++i) {
    const double scale = std::pow(10.0, static_cast<int>(next() % 16) - 7);
    double v = static_cast<double>(next() % 2000001) / 1000.0 * scale;
    if (next() % 2) v = -v;
    if (i % 3 == 0) v = std::round(v * 1e6) / 1e6;
    values.push_back(v);
  }
  for (double v : values) {
    std::string got, want;
    AppendReal(got, v);
    types::AppendNumber(want, v);
    ASSERT_EQ(got, want) << v;
  }
}

TEST(TrackedColour, EqualAndSetIfNotEqual) {
  graphicsStateColor c;
  EXPECT_TRUE(c.SetIfNotEqual("CalRGB", "", {1, 0.5, 0}));
  EXPECT_FALSE(c.SetIfNotEqual("CalRGB", "", {1, 0.5, 0}));
  EXPECT_TRUE(c.SetIfNotEqual("CalRGB", "", {1, 0.5, 0.25}));
  EXPECT_EQ(c.Values, (std::vector<double>{1, 0.5, 0.25}));
  EXPECT_TRUE(c.SetIfNotEqual("CalRGB", "", {1, 0.5}));
  EXPECT_EQ(c.Values.size(), 2u);
  EXPECT_TRUE(c.SetIfNotEqual("CalRGB", "P", {1, 0.5}));
  EXPECT_EQ(c.AddName, "P");
  EXPECT_TRUE(c.SetIfNotEqual("DeviceRGB", "P", {1, 0.5}));
  EXPECT_FALSE(c.Equal("DeviceRGB", "P", {1, std::nan("")}));
}

TEST(PageCreate, ThresholdDecidesCompression) {
  struct Case {
    size_t length;  // bytes of content
    bool flate;     // compressed
  };
  for (const Case& c : {Case{0, false}, Case{499, false}, Case{500, true}, Case{501, true}}) {
    Page page(100, 100);
    if (c.length > 0) page.AddCommand(std::string(c.length, 'n'), {});
    pdffile::File file;
    auto [ref, err] = page.create(file, 500);
    ASSERT_FALSE(err);
    auto [obj, gerr] = file.GetObject(Reference(1, 0));
    ASSERT_FALSE(gerr);
    const auto* stream = types::As<types::StreamObject>(obj);
    ASSERT_NE(stream, nullptr);
    const std::string dict = stream->Dictionary->ToRawBytes();
    EXPECT_EQ(dict.find("FlateDecode") != std::string::npos, c.flate) << c.length;
    auto [bytes, derr] = stream->Decode(&file);
    ASSERT_FALSE(derr);
    EXPECT_EQ(bytes.size(), c.length);
    EXPECT_EQ(ref, Reference(2, 0));
  }
}

TEST(PageCreate, SetContentsIsKept) {
  Page page(100, 100);
  page.Path_f();
  page.Data.Contents = types::MakeRef(Reference(42, 0));
  pdffile::File file;
  auto [ref, err] = page.create(file, 500);
  ASSERT_FALSE(err);
  EXPECT_EQ(ref, Reference(1, 0));
  EXPECT_EQ(file.GetObjects().size(), 1u);
  EXPECT_NE(file.GetObjects()[0].Data->ToRawBytes().find("/Contents 42 0 R"), std::string::npos);
}

}  // namespace
}  // namespace omnix::pdfcraft::pdf
