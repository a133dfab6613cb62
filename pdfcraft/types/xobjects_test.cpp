#include "pdfcraft/types/xobjects.h"

#include <gtest/gtest.h>

#include <map>

namespace omnix::pdfcraft::types {
namespace {

class TableResolver : public Resolver {
 public:
  std::map<int64_t, ObjectPtr> objects;  // object number to object
  errors::Result<ObjectPtr> ResolveReference(const ObjectPtr& obj) override {
    const auto* r = As<Reference>(obj);
    if (r == nullptr) return {obj, nullptr};
    auto it = objects.find(r->Number);
    if (it == objects.end()) return {nullptr, errors::Foreign("not found")};
    return {it->second, nullptr};
  }
};

DictionaryPtr Dict(std::initializer_list<std::pair<const std::string, ObjectPtr>> entries) {
  return std::make_shared<Dictionary>(Dictionary::Map(entries));
}

TEST(ImageTest, Writes) {
  Image img;
  img.Width = 2;
  img.Height = 1;
  img.ColorSpace = std::make_shared<ColorSpaceFamily>("DeviceRGB");
  img.Decode = std::make_shared<Array>();
  img.Stream = "abcdef";
  EXPECT_EQ(img.ToRawBytes(),
            "<<\n/ColorSpace /DeviceRGB\n/Height 1\n/Length 6\n/Subtype /Image\n/Type /XObject\n"
            "/Width 2\n>>\nstream\nabcdef\nendstream\n");
  img.ImageMask = true;
  img.Interpolate = true;
  img.BitsPerComponent = 8;
  img.SMask = MakeRef({7, 0});
  const std::string out = img.ToRawBytes();
  for (const char* key :
       {"/ImageMask true\n", "/Interpolate true\n", "/BitsPerComponent 8\n", "/SMask 7 0 R\n"}) {
    EXPECT_NE(out.find(key), std::string::npos) << key;
  }
  // A Length that disagrees with the bytes is written as the count of bytes.
  img.Dictionary.Length = 10;
  img.Stream = "twelve bytes";
  EXPECT_NE(img.ToRawBytes().find("/Length 12\n"), std::string::npos);
}

TEST(ImageTest, ReadTable) {
  TableResolver file;
  file.objects[3] = MakeInt(640);
  auto base = [](std::initializer_list<std::pair<const std::string, ObjectPtr>> change,
                 std::initializer_list<const char*> drop = {}) {
    auto d = Dict({{"Type", MakeName("XObject")},
                   {"Subtype", MakeName("Image")},
                   {"Length", MakeInt(3)},
                   {"Width", MakeInt(1)},
                   {"Height", MakeInt(1)}});
    for (const auto& [k, v] : change) d->Set(k, v);
    for (const char* k : drop) d->Value.erase(k);
    return d;
  };
  const std::pair<DictionaryPtr, const char*> cases[] = {
      {base({}, {"Type"}), "XObject missing Type"},
      {base({{"Type", MakeString("XObject")}}), "XObject field Type invalid"},
      {base({{"Type", MakeName("Font")}}), "unexpected value in XObject field Type"},
      {base({}, {"Subtype"}), "XObject field Subtype missing"},
      {base({{"Subtype", MakeName("Form")}}), "XObject field SubType invalid"},
      {base({}, {"Length", "Width"}), "stream dictionary missing Length"},
      {base({}, {"Width"}), "XObject field Width missing"},
      {base({{"Width", MakeNumber(100.0)}}), "XObject field Width invalid"},
      {base({}, {"Height"}), "XObject field Height missing"},
      {base({{"BitsPerComponent", MakeName("x")}}), "XObject field BitsPerComponent invalid"},
      {base({{"Intent", MakeString("x")}}), "XObject field Intent invalid"},
      {base({{"ImageMask", MakeInt(1)}}), "XObject field ImageMask invalid"},
      {base({{"Decode", MakeInt(1)}}), "XObject field Decode invalid"},
      {base({{"Interpolate", MakeInt(1)}}), "XObject field Interpolate invalid"},
      {base({{"Alternates", MakeInt(1)}}), "XObject field Alternates invalid"},
      {base({{"Name", MakeString("x")}}), "XObject field Name invalid"},
      {base({{"StructParent", MakeName("x")}}), "XObject field StructParent invalid"},
      {base({{"ID", MakeName("x")}}), "XObject field ID invalid"},
  };
  for (const auto& [d, err] : cases) {
    Image img;
    EXPECT_EQ(errors::Text(img.Read(*d, &file)), err);
  }
  Image img;
  ASSERT_FALSE(img.Read(*base({{"Width", MakeRef({3, 0})},
                               {"ColorSpace", MakeRef({4, 0})},
                               {"Filter", MakeName("FlateDecode")}}),
                        &file));
  EXPECT_EQ(img.Width, 640);
  EXPECT_TRUE(img.ColorSpace->Equal(MakeRef({4, 0})));
  EXPECT_EQ(img.Dictionary.Length, 3);
  ASSERT_EQ(img.Dictionary.Filter.size(), 1u);
}

TEST(ImageTest, CopyAndEqual) {
  Image img;
  img.Width = 4;
  img.SMask = MakeRef({8, 0});
  img.Stream = "xy";
  auto copied = std::dynamic_pointer_cast<Image>(
      img.Copy([](const Reference& r) { return Reference(r.Number + 1, 0); }));
  EXPECT_TRUE(copied->SMask->Equal(MakeRef({9, 0})));
  EXPECT_EQ(copied->Stream, "xy");
  EXPECT_FALSE(copied->Equal(&img));
  copied->SMask = img.SMask;
  EXPECT_TRUE(copied->Equal(&img));
  Form f;
  EXPECT_FALSE(img.Equal(&f));
}

TEST(FormTest, Writes) {
  Form f;
  EXPECT_EQ(f.ToRawBytes(),
            "<<\n/BBox [0 0 0 0]\n/Length 0\n/Subtype /Form\n/Type /XObject\n>>\nstream\n\n"
            "endstream\n");
  f.Resources = MakeRef({5, 0});
  f.FormType = 1;
  f.Matrix = std::make_shared<Array>(std::vector<ObjectPtr>{MakeInt(1), MakeInt(0), MakeInt(0),
                                                            MakeInt(1), MakeInt(0), MakeInt(0)});
  f.BBox = Rectangle(0, 0, 100, 50);
  f.Stream = "0 0 1 rg 0 0 100 50 re f";
  EXPECT_EQ(f.ToRawBytes(),
            "<<\n/BBox [0 0 100 50]\n/FormType 1\n/Length 24\n/Matrix [1 0 0 1 0 0]\n"
            "/Resources 5 0 R\n/Subtype /Form\n/Type /XObject\n>>\nstream\n"
            "0 0 1 rg 0 0 100 50 re f\nendstream\n");
  auto copied = std::dynamic_pointer_cast<Form>(
      f.Copy([](const Reference& r) { return Reference(r.Number * 2, 0); }));
  EXPECT_TRUE(copied->Resources->Equal(MakeRef({10, 0})));
  EXPECT_TRUE(copied->Matrix->Equal(f.Matrix));
}

}  // namespace
}  // namespace omnix::pdfcraft::types
