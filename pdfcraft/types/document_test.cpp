#include "pdfcraft/types/document.h"

#include <gtest/gtest.h>

#include <map>

namespace omnix::pdfcraft::types {
namespace {

using namespace std::chrono;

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

const CopyRefFunc kPlus100 = [](const Reference& r) { return Reference(r.Number + 100, 0); };

TEST(CatalogTest, Writes) {
  DocumentCatalog c;
  EXPECT_EQ(c.ToRawBytes(), "<<\n/Pages 0 0 R\n/Type /Catalog\n>>\n");
  c.Pages = {2, 0};
  c.Dests = {0, 0};
  c.Outlines = {0, 0};
  c.AF = std::make_shared<Array>();
  EXPECT_EQ(c.ToRawBytes(), "<<\n/Pages 2 0 R\n/Type /Catalog\n>>\n");
  c.Dests = {5, 0};
  c.Outlines = {5, 0};
  c.Metadata = {5, 0};
  c.Version = "1.7";
  c.Lang = "de";
  c.Threads = std::make_shared<Array>();
  c.AdditionalActions = Dict({});
  c.PageMode = "UseAttachments";
  c.AF->Value.push_back(MakeRef({9, 0}));
  EXPECT_EQ(c.ToRawBytes(),
            "<<\n/AA <<\n>>\n\n/AF [9 0 R]\n/Dests 5 0 R\n/Lang (de)\n/Metadata 5 0 R\n"
            "/Outlines 5 0 R\n/PageMode /UseAttachments\n/Pages 2 0 R\n/Threads []\n"
            "/Type /Catalog\n/Version /1.7\n>>\n");
}

TEST(CatalogTest, ReadErrorsInOrder) {
  struct Case {
    DictionaryPtr dict;
    const char* err;
  };
  const auto cat = MakeName("Catalog");
  const auto pages = MakeRef({2, 0});
  const Case cases[] = {
      {Dict({}), "catalog missing Type"},
      {Dict({{"Type", MakeString("Catalog")}}), "catalog field Type invalid"},
      {Dict({{"Type", MakeName("Pages")}}), "unexpected value in catalog field Type"},
      {Dict({{"Type", cat}}), "catalog field Pages missing"},
      {Dict({{"Type", cat}, {"Pages", Dict({})}}), "catalog field Pages invalid"},
      {Dict({{"Type", cat}, {"Pages", pages}, {"Version", MakeNumber(1.7)}}),
       "unexpected value type in catalog field Version"},
      {Dict({{"Type", cat}, {"Pages", pages}, {"Dests", Dict({})}}),
       "unexpected value type in catalog field Dests"},
      {Dict({{"Type", cat}, {"Pages", pages}, {"PageLayout", MakeString("x")}}),
       "unexpected value type in catalog field PageLayout"},
      {Dict({{"Type", cat}, {"Pages", pages}, {"PageMode", MakeString("x")}}),
       "unexpected value type in catalog field PageMode"},
      {Dict({{"Type", cat}, {"Pages", pages}, {"Outlines", Dict({})}}),
       "unexpected value type in catalog field Outlines"},
      {Dict({{"Type", cat}, {"Pages", pages}, {"Threads", MakeRef({4, 0})}}),
       "unexpected value type in catalog field Threads"},
      {Dict({{"Type", cat}, {"Pages", pages}, {"Metadata", MakeInt(3)}}),
       "unexpected value type in catalog field Metadata"},
      {Dict({{"Type", cat}, {"Pages", pages}, {"Lang", MakeName("de")}}),
       "unexpected value type in catalog field Lang"},
      {Dict({{"Type", cat}, {"Pages", pages}, {"AcroForm", MakeRef({7, 0})}}), ""},
  };
  for (const auto& c : cases) {
    DocumentCatalog catalog;
    EXPECT_EQ(errors::Text(catalog.Read(*c.dict)), c.err);
  }
  DocumentCatalog c;
  ASSERT_FALSE(c.Read(*Dict({{"Type", cat},
                             {"Pages", pages},
                             {"AA", Dict({{"O", MakeInt(1)}})},
                             {"AcroForm", MakeRef({7, 0})},
                             {"Lang", MakeString("fr")}})));
  EXPECT_TRUE(c.AdditionalActions->Equal(Dict({{"O", MakeInt(1)}})));
  EXPECT_TRUE(c.AcroForm->Equal(MakeRef({7, 0})));
  EXPECT_EQ(c.Lang, "fr");
  EXPECT_EQ(c.Pages, Reference(2, 0));
}

TEST(CatalogTest, CopyAndEqual) {
  DocumentCatalog c;
  c.Pages = {2, 0};
  c.URI = Dict({{"Base", MakeRef({3, 0})}});
  auto copied = std::dynamic_pointer_cast<DocumentCatalog>(c.Copy(kPlus100));
  ASSERT_NE(copied, nullptr);
  EXPECT_TRUE(copied->URI->Equal(Dict({{"Base", MakeRef({103, 0})}})));
  EXPECT_EQ(copied->Pages, Reference(102, 0));
  EXPECT_EQ(copied->Dests, Reference(0, 0));
  ASSERT_TRUE(copied->Threads);  // an unset list copies to an empty one
  EXPECT_TRUE(copied->Threads->Value.empty());
  DocumentCatalog none;
  EXPECT_FALSE(std::dynamic_pointer_cast<DocumentCatalog>(none.Copy(kPlus100))->URI);
  EXPECT_TRUE(c.Equal(&c));
  EXPECT_FALSE(c.Equal(copied));
  EXPECT_FALSE(c.Equal(Dict({})));
}

TEST(InformationTest, WriteAndRead) {
  InformationDictionary info;
  EXPECT_EQ(info.ToRawBytes(), "<<\n>>\n");
  info.Title = "Results (final)";
  info.CreationDate = Date(sys_days{year{2024} / May / 4} + hours{8}, hours{2});
  info.Trapped = "False";
  EXPECT_EQ(info.ToRawBytes(),
            "<<\n/CreationDate (D:20240504100000+02'00')\n/Title (Results \\(final\\))\n"
            "/Trapped /False\n>>\n");

  TableResolver file;
  file.objects[4] = MakeString("Referenced title");
  InformationDictionary read;
  ASSERT_FALSE(read.Read(
      *Dict({{"Title", MakeRef({4, 0})}, {"ModDate", std::make_shared<Date>(info.CreationDate)}}),
      &file));
  EXPECT_EQ(read.Title, "Referenced title");
  EXPECT_TRUE(read.ModDate.Equal(&info.CreationDate));

  const std::pair<const char*, ObjectPtr> bad[] = {
      {"Title", MakeName("x")},
      {"Author", MakeInt(1)},
      {"Subject", MakeName("x")},
      {"Keywords", MakeName("x")},
      {"Creator", MakeName("x")},
      {"Producer", MakeName("x")},
      {"CreationDate", MakeString("D:2024")},
      {"ModDate", MakeString("x")},
      {"Trapped", MakeString("True")},
  };
  for (const auto& [key, value] : bad) {
    InformationDictionary d;
    EXPECT_EQ(errors::Text(d.Read(*Dict({{key, value}}), &file)),
              std::string("information dictionary field ") + key + " invalid");
  }
  EXPECT_TRUE(std::dynamic_pointer_cast<InformationDictionary>(info.Copy(kPlus100))->Equal(&info));
}

TEST(MetaDataTest, WriteAndRead) {
  MetaData m;
  m.Stream = "warning one\nwarning two";
  m.Dictionary.Length = 3;  // the written Length is the bytes written
  EXPECT_EQ(m.ToRawBytes(),
            "<<\n/Length 23\n/Type /Metadata\n>>\nstream\nwarning one\nwarning two\n"
            "endstream\n");
  m.Subtype = "XML";
  EXPECT_NE(m.ToRawBytes().find("/Subtype /XML\n"), std::string::npos);

  TableResolver file;
  file.objects[2] = MakeName("Metadata");
  MetaData r;
  ASSERT_FALSE(r.Read(*Dict({{"Type", MakeRef({2, 0})}, {"Subtype", MakeName("XML")}}), &file));
  EXPECT_EQ(r.Subtype, "XML");
  const std::pair<DictionaryPtr, const char*> cases[] = {
      {Dict({}), "Metadata missing Type"},
      {Dict({{"Type", MakeRef({9, 0})}}), "Metadata missing Type"},
      {Dict({{"Type", MakeString("Metadata")}}), "Metadata field Type invalid"},
      {Dict({{"Type", MakeName("XObject")}}), "unexpected value in Metadata field Type"},
      {Dict({{"Type", MakeName("Metadata")}}), "Metadata missing Subtype"},
      {Dict({{"Type", MakeName("Metadata")}, {"Subtype", MakeString("XML")}}),
       "Metadata field Subtype invalid"},
  };
  for (const auto& [d, err] : cases) {
    MetaData x;
    EXPECT_EQ(errors::Text(x.Read(*d, &file)), err);
  }
}

TEST(EmbeddedFileTest, WritesSubtypeAndParamsAlways) {
  EmbeddedFile e;
  e.Stream = "<x/>";
  EXPECT_EQ(e.ToRawBytes(),
            "<<\n/Length 4\n/Params <<\n>>\n\n/Subtype /\n/Type /EmbeddedFile\n>>\nstream\n<x/>\n"
            "endstream\n");
  e.Subtype = "text/xml";
  e.Params = Dict({{"Size", MakeInt(4)}});
  EXPECT_NE(e.ToRawBytes().find("/Params <<\n/Size 4\n>>\n\n/Subtype /text#2Fxml\n"),
            std::string::npos);
  auto copied = std::dynamic_pointer_cast<EmbeddedFile>(e.Copy(kPlus100));
  EXPECT_TRUE(copied->Equal(&e));
  copied->Params->Set("Size", MakeInt(5));
  EXPECT_FALSE(copied->Equal(&e));
}

TEST(FileSpecTest, Writes) {
  FileSpec f;
  f.F = "invoice.xml";
  f.EF = Dict({});
  EXPECT_EQ(f.ToRawBytes(), "<<\n/F (invoice.xml)\n/Type /Filespec\n>>\n");
  f.EF = Dict({{"F", MakeRef({4, 0})}, {"UF", MakeRef({4, 0})}});
  f.UF = "invoice.xml";
  f.AFRelationship = "Alternative";
  f.Desc = "Invoice data";
  EXPECT_EQ(f.ToRawBytes(),
            "<<\n/AFRelationship /Alternative\n/Desc (Invoice data)\n/EF <<\n/F 4 0 R\n"
            "/UF 4 0 R\n>>\n\n/F (invoice.xml)\n/Type /Filespec\n/UF (invoice.xml)\n>>\n");
  auto copied = std::dynamic_pointer_cast<FileSpec>(f.Copy(kPlus100));
  EXPECT_TRUE(copied->EF->Equal(Dict({{"F", MakeRef({104, 0})}, {"UF", MakeRef({104, 0})}})));
}

}  // namespace
}  // namespace omnix::pdfcraft::types
