#include "pdfcraft/pdf/composite_font.h"

#include <gtest/gtest.h>

#include <thread>

#include "pdfcraft/types/stream.h"
#include "pdfcraft/types/tool_testing.h"

namespace omnix::pdfcraft::pdf {
namespace {

namespace tt = pdfcraft::testing;
using types::Reference;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kLiberationItalic =
    "/usr/share/fonts/truetype/liberation2/LiberationSans-Italic.ttf";
const char* const kLiberationBold = "/usr/share/fonts/truetype/liberation2/LiberationSans-Bold.ttf";
const char* const kNimbus = "/usr/share/fonts/opentype/urw-base35/NimbusSans-Regular.otf";

std::string Font(const char* path) { return tt::ReadFile(path); }

std::string Write(File& f) {
  std::string out;
  pdffile::StringWriter w(out);
  auto [n, err] = f.WriteTo(w);
  EXPECT_FALSE(err) << (err ? err->Error() : "");
  return out;
}

types::ObjectPtr Object(File& f, const Reference& ref) {
  auto [obj, err] = f.creator().GetObject(ref);
  return err ? nullptr : obj;
}

// The CID font and descriptor behind a Type0 font.
struct Parts {
  std::shared_ptr<types::Type0Font> type0;       // the font resource
  std::shared_ptr<types::CIDFont> cid;           // its descendant
  std::shared_ptr<types::FontDescriptor> descr;  // the descriptor
};

Parts PartsOf(File& f, const FontHandler& font) {
  Parts p;
  p.type0 = std::dynamic_pointer_cast<types::Type0Font>(Object(f, font.Reference()));
  if (!p.type0) return p;
  const auto* kids = types::As<types::Array>(p.type0->DescendantFonts);
  p.cid = std::dynamic_pointer_cast<types::CIDFont>(
      Object(f, *types::As<Reference>(kids->Value.at(0))));
  p.descr = std::dynamic_pointer_cast<types::FontDescriptor>(Object(f, p.cid->FontDescriptor));
  return p;
}

std::string StreamBytes(File& f, const types::ObjectPtr& ref) {
  const auto* r = types::As<Reference>(ref);
  if (r == nullptr) return "no reference";
  auto s = std::dynamic_pointer_cast<types::StreamObject>(Object(f, *r));
  return s ? s->Stream : "no stream";
}

TEST(CompositeFont, UnusedFontHasEmptySubsetMapAndWidths) {
  File f;
  auto [font, err] = NewCompositeFontFromTTF(f, Font(kDejaVu), nullptr);
  ASSERT_FALSE(err) << err->Error();
  Write(f);
  const Parts p = PartsOf(f, *font);
  ASSERT_TRUE(p.descr);
  EXPECT_EQ(StreamBytes(f, p.cid->CIDToGIDMap), std::string(2, '\0'));
  EXPECT_EQ(p.cid->W->ToRawBytes(), "[]");
  const std::string program = StreamBytes(f, types::MakeRef(p.descr->FontFile2));
  EXPECT_GT(program.size(), 100u);
  EXPECT_LT(program.size(), Font(kDejaVu).size() / 4);
  // The subset is still a font with every glyph number (and no glyph but 0).
  auto [parsed, perr] = ParseFont(program, true);
  ASSERT_FALSE(perr) << perr->Error();
}

TEST(CompositeFont, EncodeA) {
  File f;
  auto [font, err] = NewCompositeFontFromTTF(f, Font(kDejaVu), nullptr);
  ASSERT_FALSE(err);
  EXPECT_EQ(font->Encode("A"), std::string("\x00\x41", 2));
  Write(f);
  const Parts p = PartsOf(f, *font);
  const std::string map = StreamBytes(f, p.cid->CIDToGIDMap);
  ASSERT_EQ(map.size(), 132u);
  EXPECT_EQ(map.substr(130), std::string("\x00\x24", 2));  // glyph 36
  EXPECT_EQ(map.find_first_not_of('\0'), 131u);
  EXPECT_EQ(p.cid->W->ToRawBytes(), "[65 65 684]");  // 1401 * 1000 / 2048
  EXPECT_EQ(p.type0->Encoding->ToRawBytes(), "/Identity-H");
  EXPECT_EQ(p.cid->DW->ToRawBytes(), "750");
}

TEST(CompositeFont, CharacterAboveBMPBecomesQuestionMark) {
  File f;
  auto [font, err] = NewCompositeFontFromTTF(f, Font(kDejaVu), nullptr);
  ASSERT_FALSE(err);
  // U+1F600 (not in the font) and U+1D400 (in the font) both become "?".
  EXPECT_EQ(font->Encode("a\xF0\x9F\x98\x80\xF0\x9D\x90\x80"), std::string("\x00"
                                                                           "a\x00?\x00?",
                                                                           6));
  EXPECT_EQ(font->UsedRunes(), (std::set<char32_t>{U'?', U'a'}));
  EXPECT_EQ(font->GetWidth("\xF0\x9F\x98\x80", 10), font->GetWidth("?", 10));
  EXPECT_EQ(font->Encode("\xff"), std::string("\xff\xfd", 2));
}

TEST(CompositeFont, DescriptorValues) {
  struct Case {
    const char* path;  // the font file
    int64_t stemV;     // want StemV
    int64_t flags;     // want Flags
    double italic;     // want ItalicAngle
    const char* name;  // want FontName
  };
  const Case cases[] = {
      {kDejaVu, 88, 32, 0, "DejaVu Sans"},
      {kLiberationBold, 166, 32, 0, "Liberation Sans"},
      {kLiberationItalic, 88, 96, -12, "Liberation Sans"},
  };
  for (const auto& c : cases) {
    File f;
    auto [font, err] = NewCompositeFontFromTTF(f, Font(c.path), nullptr);
    ASSERT_FALSE(err) << c.path;
    const Parts p = PartsOf(f, *font);
    EXPECT_EQ(p.descr->StemV, c.stemV) << c.path;
    EXPECT_EQ(p.descr->Flags, c.flags) << c.path;
    EXPECT_EQ(p.descr->ItalicAngle, c.italic) << c.path;
    EXPECT_EQ(p.descr->FontName, c.name) << c.path;
    EXPECT_EQ(p.type0->BaseFont, c.name) << c.path;
  }
  EXPECT_EQ(calcStemV(400), 88);
  EXPECT_EQ(calcStemV(700), 166);
  EXPECT_EQ(calcStemV(0), 50);
}

TEST(CompositeFont, MetricsOfDejaVu) {
  File f;
  auto [font, err] = NewCompositeFontFromTTF(f, Font(kDejaVu), nullptr);
  ASSERT_FALSE(err);
  const Metrics& m = font->GetMetrics();
  EXPECT_EQ(m.Ascent, 1901 * 1000 / 2048);
  EXPECT_EQ(m.CapHeight, m.Ascent);
  EXPECT_EQ(m.Weight, 400);
  EXPECT_EQ(m.DefaultWidth, 3838 * 1000 / 2048);
  EXPECT_EQ(font->GetWidth("", 10), 0);
  EXPECT_DOUBLE_EQ(font->GetWidth("A", 10), 6.84);
  EXPECT_DOUBLE_EQ(font->GetWidth("AA", 1000), 2 * 684);
  EXPECT_DOUBLE_EQ(font->GetAscent(10), 10.0 * m.Ascent / 1000);
  EXPECT_DOUBLE_EQ(font->GetTop(10), 10.0 * m.YMax / 1000);
  EXPECT_LT(font->GetBottom(10), 0);
  EXPECT_DOUBLE_EQ(font->GetHeight(10), 10 * m.TextHeight / 1000);
  EXPECT_LT(font->GetUnderlinePosition(10), 0);
  EXPECT_GT(font->GetUnderlineThickness(10), 0);
  EXPECT_EQ(font->HasGylph({U'A', U'\u05D0', U'\uFE91', U'\U0001F600', 0x10FFFF}),
            (std::vector<bool>{true, true, true, true, false}));
}

TEST(CompositeFont, SecondFontSharesDocumentObjects) {
  File f;
  auto [a, errA] = NewCompositeFontFromTTF(f, Font(kDejaVu), nullptr);
  ASSERT_FALSE(errA);
  const Reference toUnicode = f.toUnicode;
  const Reference info = f.cidSystemInfo;
  auto [b, errB] = NewCompositeFontFromTTF(f, Font(kLiberationBold), a);
  ASSERT_FALSE(errB);
  EXPECT_EQ(b->FallbackFont(), a);
  EXPECT_EQ(f.toUnicode, toUnicode);
  EXPECT_EQ(f.cidSystemInfo, info);
  const Parts pa = PartsOf(f, *a), pb = PartsOf(f, *b);
  EXPECT_EQ(pa.type0->ToUnicode, pb.type0->ToUnicode);
  EXPECT_EQ(pa.cid->CIDSystemInfo->ToRawBytes(), pb.cid->CIDSystemInfo->ToRawBytes());
  const std::string cmap = StreamBytes(f, types::MakeRef(toUnicode));
  EXPECT_EQ(cmap.size(), 345u);
  EXPECT_EQ(cmap.substr(cmap.size() - 8), "\nend\nend");
  EXPECT_EQ(Object(f, info)->ToRawBytes(),
            "<<\n/Ordering (Identity)\n/Registry (Adobe)\n/Supplement 0\n>>\n");
}

TEST(CompositeFont, RefusedFontsAddNothing) {
  std::string dejavu = Font(kDejaVu);
  struct Case {
    const char* what;  // the case
    std::string data;  // the font bytes
  };
  std::string noUnits = dejavu;
  // head starts at its table-record offset; units per em is at +18.
  {
    const auto* d = reinterpret_cast<const unsigned char*>(dejavu.data());
    const int tables = d[4] << 8 | d[5];
    for (int i = 0; i < tables; ++i) {
      const unsigned char* rec = d + 12 + 16 * i;
      if (std::string(reinterpret_cast<const char*>(rec), 4) == "head") {
        const uint32_t off = rec[8] << 24 | rec[9] << 16 | rec[10] << 8 | rec[11];
        noUnits[off + 18] = 0;
        noUnits[off + 19] = 0;
      }
    }
  }
  const Case cases[] = {
      {"empty", ""},
      {"garbage", std::string(1000, 'x')},
      {"truncated", dejavu.substr(0, 300)},
      {"0 units per em", noUnits},
  };
  for (const auto& c : cases) {
    File f;
    auto [font, err] = NewCompositeFontFromTTF(f, c.data, nullptr);
    EXPECT_TRUE(err) << c.what;
    EXPECT_EQ(f.creator().GetObjects().size(), 2u) << c.what;
    auto [otf, errOTF] = NewCompositeFontFromOTF(f, c.data);
    EXPECT_TRUE(errOTF) << c.what;
    EXPECT_EQ(f.creator().GetObjects().size(), 2u) << c.what;
  }
}

TEST(CompositeFontOTF, EmbeddedWhole) {
  File f;
  const std::string data = Font(kNimbus);
  auto [font, err] = NewCompositeFontFromOTF(f, data);
  ASSERT_FALSE(err) << err->Error();
  EXPECT_EQ(font->Encode("Ab"), std::string("\x00"
                                            "A\x00"
                                            "b",
                                            4));
  Write(f);
  const Parts p = PartsOf(f, *font);
  EXPECT_EQ(p.descr->FontName, "Nimbus Sans");
  EXPECT_EQ(p.descr->Flags, 32);
  EXPECT_EQ(p.descr->FontFile2.Number, 0);
  auto program = std::dynamic_pointer_cast<types::StreamObject>(Object(f, p.descr->FontFile3));
  ASSERT_TRUE(program);
  EXPECT_EQ(program->Stream, data);
  const std::string dict = program->Dictionary->ToRawBytes();
  EXPECT_NE(dict.find("/Length3 " + std::to_string(data.size())), std::string::npos) << dict;
  EXPECT_NE(dict.find("/Subtype /OpenType"), std::string::npos) << dict;
  EXPECT_EQ(p.cid->W->ToRawBytes(), "[65 65 667 98 98 556]");
  EXPECT_DOUBLE_EQ(font->GetWidth("Ab", 10), 12.23);
  EXPECT_DOUBLE_EQ(font->GetUnderlinePosition(10), -1);
  EXPECT_DOUBLE_EQ(font->GetUnderlineThickness(10), 1);
  EXPECT_DOUBLE_EQ(font->GetAscent(1000), p.descr->Ascent);
  EXPECT_DOUBLE_EQ(font->GetTop(1000), p.descr->FontBBox.URY);
  EXPECT_DOUBLE_EQ(font->GetBottom(1000), p.descr->FontBBox.LLY);
  EXPECT_EQ(font->FallbackFont(), nullptr);
}

TEST(CompositeFont, ConcurrentEncodeAndMeasure) {
  File f;
  auto [font, err] = NewCompositeFontFromTTF(f, Font(kDejaVu), nullptr);
  ASSERT_FALSE(err);
  std::vector<std::thread> threads;
  for (int t = 0; t < 12; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < 500; ++i) {
        std::string text(1, static_cast<char>('A' + (t + i) % 26));
        if (t < 8) {
          font->Encode(text);
        } else {
          EXPECT_GT(font->GetWidth(text, 10), 0);
          EXPECT_TRUE(font->HasGylph({U'A'}).at(0));
        }
      }
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(font->UsedRunes().size(), 26u);
}

}  // namespace
}  // namespace omnix::pdfcraft::pdf
