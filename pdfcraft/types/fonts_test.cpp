#include "pdfcraft/types/fonts.h"

#include <gtest/gtest.h>

namespace omnix::pdfcraft::types {
namespace {

DictionaryPtr Dict(std::initializer_list<std::pair<const std::string, ObjectPtr>> entries) {
  return std::make_shared<Dictionary>(Dictionary::Map(entries));
}
ArrayPtr Arr(std::vector<ObjectPtr> v) { return std::make_shared<Array>(std::move(v)); }

TEST(FontDescriptorTest, WritesNineKeysAtLeast) {
  FontDescriptor fd;
  fd.FontName = "DejaVuSans";
  fd.Flags = 32;
  fd.FontBBox = Rectangle(-1021, -463, 1793, 1232);
  fd.Ascent = 928;
  fd.Descent = -236;
  fd.CapHeight = 729;
  fd.StemV = 80.5;
  EXPECT_EQ(fd.ToRawBytes(),
            "<<\n/Ascent 928\n/CapHeight 729\n/Descent -236\n/Flags 32\n"
            "/FontBBox [-1021 -463 1793 1232]\n/FontName /DejaVuSans\n/ItalicAngle 0\n"
            "/StemV 80.5\n/Type /FontDescriptor\n>>\n");
  fd.FontFile2 = {12, 0};
  fd.XHeight = 500;
  EXPECT_NE(fd.ToRawBytes().find("/FontFile2 12 0 R\n"), std::string::npos);
  auto copied = std::dynamic_pointer_cast<FontDescriptor>(
      fd.Copy([](const Reference& r) { return Reference(r.Number + 1, 0); }));
  EXPECT_EQ(copied->FontFile2, Reference(13, 0));
  EXPECT_EQ(copied->FontFile, Reference(0, 0));
  EXPECT_FALSE(copied->Equal(&fd));
  copied->FontFile2 = fd.FontFile2;
  EXPECT_TRUE(copied->Equal(&fd));
}

// A descriptor dictionary with every required key, then the changes given.
DictionaryPtr DescriptorDict(std::initializer_list<std::pair<const std::string, ObjectPtr>> change,
                             std::initializer_list<const char*> drop = {}) {
  auto d = Dict({{"Type", MakeName("FontDescriptor")},
                 {"FontName", MakeName("F")},
                 {"Flags", MakeInt(32)},
                 {"FontBBox", Arr({MakeInt(0), MakeInt(-200), MakeInt(1000), MakeInt(900)})},
                 {"ItalicAngle", MakeInt(0)},
                 {"Ascent", MakeInt(800)},
                 {"Descent", MakeInt(-200)},
                 {"CapHeight", MakeInt(700)},
                 {"StemV", MakeInt(80)}});
  for (const auto& [k, v] : change) d->Set(k, v);
  for (const char* k : drop) d->Value.erase(k);
  return d;
}

TEST(FontDescriptorTest, ReadTable) {
  struct Case {
    DictionaryPtr dict;
    const char* err;
  };
  const Case cases[] = {
      {DescriptorDict({}, {"Type"}), "fontdescriptor missing Type"},
      {DescriptorDict({{"Type", MakeRef({1, 0})}}), "fontdescriptor field Type invalid"},
      {DescriptorDict({{"Type", MakeName("Font")}}),
       "unexpected value in fontdescriptor field Type"},
      {DescriptorDict({}, {"FontName"}), "fontdescriptor missing field FontName"},
      {DescriptorDict({{"FontName", MakeString("F")}}), "fontdescriptor field FontName invalid"},
      {DescriptorDict({}, {"Flags"}), "fontdescriptor missing field Flags"},
      {DescriptorDict({{"Flags", MakeNumber(32.0)}}), "fontdescriptor field Flags invalid"},
      {DescriptorDict({}, {"FontBBox"}), "font field FontBBox missing"},
      {DescriptorDict({{"FontBBox", MakeName("x")}}), "font field FontBBox invalid"},
      {DescriptorDict({{"FontBBox", Arr({MakeInt(0), MakeInt(0), MakeInt(1)})}}),
       "rectangle requires array with 4 values"},
      {DescriptorDict({}, {"ItalicAngle"}), "fontdescriptor missing field ItalicAngle"},
      {DescriptorDict({{"Ascent", MakeName("x")}}), "fontdescriptor field Ascent invalid"},
      {DescriptorDict({}, {"Descent"}), "fontdescriptor missing field Descent"},
      {DescriptorDict({{"Leading", MakeName("x")}}), "fontdescriptor field Leading invalid"},
      {DescriptorDict({}, {"CapHeight"}), "fontdescriptor missing field CapHeight"},
      {DescriptorDict({{"XHeight", MakeString("1")}}), "fontdescriptor field XHeight invalid"},
      {DescriptorDict({}, {"StemV"}), "fontdescriptor missing field StemV"},
      {DescriptorDict({{"MissingWidth", MakeRef({3, 0})}}),
       "fontdescriptor field MissingWidth invalid"},
      {DescriptorDict({{"FontFile2", MakeInt(3)}}), "fontdescriptor field FontFile2 invalid"},
      {DescriptorDict({{"CharSet", MakeName("x")}}), "fontdescriptor field CharSet invalid"},
  };
  for (const auto& c : cases) {
    FontDescriptor fd;
    EXPECT_EQ(errors::Text(fd.Read(*c.dict)), c.err);
  }
  FontDescriptor fd;
  ASSERT_FALSE(fd.Read(*DescriptorDict({{"FontFile2", MakeRef({9, 0})}})));
  EXPECT_EQ(fd.Ascent, 800.0);
  EXPECT_TRUE(fd.FontBBox.SameValues(Rectangle(0, -200, 1000, 900)));
  EXPECT_EQ(fd.FontFile2, Reference(9, 0));
  FontDescriptor flags;
  flags.Flags = 4;
  EXPECT_TRUE(flags.Read(*DescriptorDict({{"Flags", MakeNumber(32)}})));
  EXPECT_EQ(flags.Flags, 0);
}

TEST(CIDFontTest, WriteAndRead) {
  CIDFont f;
  f.Subtype.Value = "CIDFontType2";
  f.BaseFont = "DejaVuSans";
  auto info = std::make_shared<CIDSystemInfoDictionary>();
  info->Registry = "Adobe";
  info->Ordering = "Identity";
  f.CIDSystemInfo = info;
  f.CIDToGIDMap = MakeName("Identity");
  EXPECT_EQ(f.ToRawBytes(),
            "<<\n/BaseFont /DejaVuSans\n/CIDSystemInfo <<\n/Ordering (Identity)\n"
            "/Registry (Adobe)\n/Supplement 0\n>>\n\n/CIDToGIDMap /Identity\n"
            "/FontDescriptor 0 0 R\n/Subtype /CIDFontType2\n/Type /Font\n>>\n");

  auto base = [](std::initializer_list<std::pair<const std::string, ObjectPtr>> change) {
    auto d = Dict({{"Type", MakeName("Font")},
                   {"Subtype", MakeName("CIDFontType0")},
                   {"BaseFont", MakeName("X")},
                   {"CIDSystemInfo", MakeRef({4, 0})},
                   {"FontDescriptor", MakeRef({5, 0})}});
    for (const auto& [k, v] : change) d->Set(k, v);
    return d;
  };
  const std::pair<DictionaryPtr, const char*> cases[] = {
      {Dict({}), "font missing Type"},
      {base({{"Type", MakeRef({1, 0})}}), "font field Type invalid"},
      {base({{"Type", MakeName("FontDescriptor")}}), "unexpected value in font field Type"},
      {Dict({{"Type", MakeName("Font")}}), "font field Subtype missing"},
      {base({{"Subtype", MakeName("Type0")}}), "font field Subtype invalid"},
      {base({{"BaseFont", MakeString("X")}}), "font field BaseFont invalid"},
      {base({{"FontDescriptor", Dict({})}}), "font field FontDescriptor invalid"},
      {base({{"W", Arr({MakeInt(1)})}}), ""},
  };
  for (const auto& [d, err] : cases) {
    CIDFont x;
    EXPECT_EQ(errors::Text(x.Read(*d)), err);
  }
  CIDFont two;
  ASSERT_FALSE(two.Read(*base({{"Subtype", MakeName("CIDFontType2")}})));
  EXPECT_EQ(two.Subtype.Value, "CIDFontType2");
  EXPECT_TRUE(two.CIDSystemInfo->Equal(MakeRef({4, 0})));
}

TEST(Type0FontTest, WriteAndRead) {
  Type0Font f;
  f.BaseFont = "DejaVuSans";
  f.Encoding = MakeName("Identity-H");
  f.DescendantFonts = Arr({MakeRef({6, 0})});
  EXPECT_EQ(f.ToRawBytes(),
            "<<\n/BaseFont /DejaVuSans\n/DescendantFonts [6 0 R]\n/Encoding /Identity-H\n"
            "/Subtype /Type0\n/Type /Font\n>>\n");
  auto d = Dict({{"Type", MakeName("Font")},
                 {"Subtype", MakeName("Type0")},
                 {"BaseFont", MakeName("X")},
                 {"Encoding", MakeName("Identity-H")},
                 {"DescendantFonts", Arr({MakeRef({6, 0})})}});
  Type0Font r;
  r.ToUnicode = {3, 0};
  ASSERT_FALSE(r.Read(*d));
  EXPECT_EQ(r.ToUnicode, Reference(3, 0));  // left as it was
  d->Set("ToUnicode", MakeName("x"));
  EXPECT_EQ(errors::Text(r.Read(*d)), "font field ToUnicode invalid");
  EXPECT_EQ(r.ToUnicode, Reference(0, 0));
  d->Set("Subtype", MakeName("CIDFontType2"));
  EXPECT_EQ(errors::Text(r.Read(*d)), "font field Subtype invalid");
  d->Set("Subtype", MakeName("Type0"));
  d->Value.erase("Encoding");
  EXPECT_EQ(errors::Text(r.Read(*d)), "font field Encoding missing");
}

}  // namespace
}  // namespace omnix::pdfcraft::types
