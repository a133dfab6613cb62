#include "pdfcraft/types/pages.h"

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
ArrayPtr Arr(std::vector<ObjectPtr> v) { return std::make_shared<Array>(std::move(v)); }
ArrayPtr Box(double a, double b, double c, double d) {
  return Arr({MakeNumber(a), MakeNumber(b), MakeNumber(c), MakeNumber(d)});
}

// A page dictionary with what every page needs, plus the entries given.
DictionaryPtr PageDict(std::initializer_list<std::pair<const std::string, ObjectPtr>> extra) {
  auto d = Dict({{"Type", MakeName("Page")},
                 {"Parent", MakeRef({2, 0})},
                 {"Resources", MakeRef({6, 0})},
                 {"MediaBox", Box(0, 0, 595, 842)}});
  for (const auto& [k, v] : extra) d->Set(k, v);
  return d;
}

TEST(PageTest, Writes) {
  Page p;
  p.MediaBox = Rectangle(0, 0, 595.2755905, 841.8897637);
  EXPECT_EQ(p.ToRawBytes(),
            "<<\n/MediaBox [0 0 595.275591 841.889764]\n/Parent 0 0 R\n/Resources <<\n>>\n\n"
            "/Type /Page\n>>\n");
  p.Rotate = 90;
  p.B = std::make_shared<Array>();
  p.Contents = MakeRef({4, 0});
  const std::string out = p.ToRawBytes();
  EXPECT_NE(out.find("/Rotate 90\n"), std::string::npos);
  EXPECT_NE(out.find("/B []\n"), std::string::npos);
  EXPECT_NE(out.find("/Contents 4 0 R\n"), std::string::npos);
  for (const char* absent : {"/Dur", "/PZ", "/StructParents", "/ID", "/LastModified"}) {
    EXPECT_EQ(out.find(absent), std::string::npos) << absent;
  }
}

TEST(PageTest, ReadErrorsInOrder) {
  TableResolver file;
  file.objects[8] = Box(0, 0, 612, 792);
  const std::pair<DictionaryPtr, const char*> cases[] = {
      {Dict({}), "page missing Type"},
      {Dict({{"Type", MakeString("Page")}}), "page field Type invalid"},
      {Dict({{"Type", MakeName("Pages")}}), "unexpected value in page field Type"},
      {Dict({{"Type", MakeName("Page")}}), "page field Parent missing"},
      {Dict({{"Type", MakeName("Page")}, {"Parent", MakeInt(2)}}), "page field Parent invalid"},
      {Dict({{"Type", MakeName("Page")}, {"Parent", MakeRef({2, 0})}}),
       "page field Resource missing"},
      {Dict({{"Type", MakeName("Page")}, {"Parent", MakeRef({2, 0})}, {"Resources", Dict({})}}),
       "page field MediaBox missing"},
      {PageDict({{"MediaBox", MakeRef({99, 0})}}), "page field MediaBox missing"},
      {PageDict({{"MediaBox", Arr({MakeInt(0), MakeInt(0), MakeInt(1)})}}),
       "rectangle requires array with 4 values"},
      {PageDict({{"MediaBox", MakeName("A4")}}), "page field MediaBox invalid"},
      {PageDict({{"CropBox", MakeString("x")}}), "page field CropBox invalid"},
      {PageDict({{"BleedBox", MakeInt(1)}}), "page field BleedBox invalid"},
      {PageDict({{"TrimBox", MakeInt(1)}}), "page field TrimBox invalid"},
      {PageDict({{"ArtBox", MakeInt(1)}}), "page field ArtBox invalid"},
      {PageDict({{"Rotate", MakeNumber(90)}}), "page field Rotate invalid"},
      {PageDict({{"B", MakeInt(1)}}), "page field B invalid"},
      {PageDict({{"Dur", MakeName("x")}}), "page field Dur invalid"},
      {PageDict({{"StructParents", MakeNumber(1)}}), "page field StructParents invalid"},
      {PageDict({{"ID", MakeName("x")}}), "page field ID invalid"},
      {PageDict({{"PZ", MakeName("x")}}), "page field PZ invalid"},
      {PageDict({{"MediaBox", MakeRef({8, 0})}, {"Dur", MakeInt(5)}}), ""},
  };
  for (const auto& [d, err] : cases) {
    Page p;
    EXPECT_EQ(errors::Text(p.Read(*d, &file)), err);
  }
  Page p;
  ASSERT_FALSE(p.Read(*PageDict({{"MediaBox", MakeRef({8, 0})},
                                 {"CropBox", Box(0, 0, 595, 842)},
                                 {"Contents", MakeRef({4, 0})},
                                 {"Dur", MakeInt(5)},
                                 {"LastModified", MakeString("not a date")}}),
                      &file));
  EXPECT_TRUE(p.MediaBox.SameValues(Rectangle(0, 0, 612, 792)));
  EXPECT_TRUE(p.CropBox->Equal(std::make_shared<Rectangle>(0, 0, 595, 842)));
  EXPECT_TRUE(p.Contents->Equal(MakeRef({4, 0})));
  EXPECT_TRUE(p.Resources->Equal(MakeRef({6, 0})));
  EXPECT_EQ(p.Dur, 5.0);
  EXPECT_TRUE(p.LastModified.IsZero());
}

TEST(PageTest, CopyAndEqual) {
  Page p;
  p.Parent = {2, 0};
  p.Resources = Dict({{"Font", Dict({{"F1", MakeRef({7, 0})}})}});
  auto copied = std::dynamic_pointer_cast<Page>(
      p.Copy([](const Reference& r) { return Reference(r.Number * 10, 0); }));
  ASSERT_NE(copied, nullptr);
  EXPECT_EQ(copied->Parent, Reference(0, 0));
  EXPECT_TRUE(copied->Resources->Equal(Dict({{"Font", Dict({{"F1", MakeRef({70, 0})}})}})));
  ASSERT_TRUE(copied->B);
  Page q = p;
  EXPECT_TRUE(p.Equal(&q));
  q.Parent = {3, 0};
  EXPECT_FALSE(p.Equal(&q));
}

TEST(PageTreeNodeTest, WriteReadCopy) {
  PageTreeNode n;
  n.Kids = {{3, 0}, {4, 0}, {5, 0}};
  n.Count = 99;
  EXPECT_EQ(n.ToRawBytes(), "<<\n/Count 3\n/Kids [3 0 R 4 0 R 5 0 R]\n/Type /Pages\n>>\n");
  n.Parent = {1, 0};
  EXPECT_NE(n.ToRawBytes().find("/Parent 1 0 R\n"), std::string::npos);
  auto copied = std::dynamic_pointer_cast<PageTreeNode>(
      n.Copy([](const Reference& r) { return Reference(r.Number + 1, 0); }));
  EXPECT_EQ(copied->Parent, Reference(2, 0));
  EXPECT_EQ(copied->Kids, (std::vector<Reference>{{4, 0}, {5, 0}, {6, 0}}));
  EXPECT_EQ(copied->Count, 99);

  const auto pages = MakeName("Pages");
  const std::pair<DictionaryPtr, const char*> cases[] = {
      {Dict({}), "pages missing Type"},
      {Dict({{"Type", MakeString("Pages")}}), "pages field Type invalid"},
      {Dict({{"Type", MakeName("Page")}}), "unexpected value in pages field Type"},
      {Dict({{"Type", pages}}), "pages field Kids missing"},
      {Dict({{"Type", pages}, {"Kids", MakeRef({3, 0})}}), "pages field Kids invalid"},
      {Dict({{"Type", pages}, {"Kids", Arr({Dict({})})}}), "pages field Kids invalid"},
      {Dict({{"Type", pages}, {"Kids", Arr({MakeRef({3, 0})})}}), "pages field Count missing"},
      {Dict({{"Type", pages}, {"Kids", Arr({})}, {"Count", MakeNumber(1)}}),
       "pages field Count invalid"},
  };
  for (const auto& [d, err] : cases) {
    PageTreeNode x;
    EXPECT_EQ(errors::Text(x.Read(*d)), err);
  }
  PageTreeNode r;
  ASSERT_FALSE(r.Read(*Dict({{"Type", pages},
                             {"Kids", Arr({MakeRef({3, 0}), MakeRef({4, 0})})},
                             {"Count", MakeInt(2)},
                             {"Parent", MakeRef({1, 0})}})));
  EXPECT_EQ(r.Kids.size(), 2u);
  EXPECT_EQ(r.Count, 2);
  EXPECT_EQ(r.Parent, Reference(0, 0));
}

TEST(ResourceDictionaryTest, WriteReadCopy) {
  ResourceDictionary r;
  EXPECT_EQ(r.ToRawBytes(), "<<\n>>\n");
  ASSERT_FALSE(r.Read(*Dict({{"Font", Dict({{"F1", MakeRef({5, 0})}})},
                             {"ProcSet", Arr({std::make_shared<ProcedureSet>("PDF")})},
                             {"Other", MakeInt(1)}})));
  EXPECT_EQ(r.ToRawBytes(), "<<\n/Font <<\n/F1 5 0 R\n>>\n\n/ProcSet [/PDF]\n>>\n");
  auto copied = std::dynamic_pointer_cast<ResourceDictionary>(
      r.Copy([](const Reference&) { return Reference(9, 0); }));
  EXPECT_TRUE(copied->Font->Equal(Dict({{"F1", MakeRef({9, 0})}})));
  EXPECT_FALSE(copied->Equal(&r));
  EXPECT_TRUE(r.Equal(&r));
}

}  // namespace
}  // namespace omnix::pdfcraft::types
