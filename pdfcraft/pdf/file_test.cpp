#include "pdfcraft/pdf/file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "pdfcraft/pdf/font_handler_testing.h"
#include "pdfcraft/types/stream.h"
#include "pdfcraft/types/xobjects.h"

namespace omnix::pdfcraft::pdf {
namespace {

using types::Reference;

std::string Write(File& f) {
  std::string out;
  pdffile::StringWriter w(out);
  auto [n, err] = f.WriteTo(w);
  EXPECT_FALSE(err) << (err ? err->Error() : "");
  EXPECT_EQ(n, static_cast<int64_t>(out.size()));
  return out;
}

// The object's PDF syntax as the file holds it.
std::string ObjectText(File& f, int64_t number) {
  auto [obj, err] = f.creator().GetObject(Reference(number, 0));
  if (err) return "missing";
  return obj->ToRawBytes();
}

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

class FailingFont : public UnmeasuredFont {
 public:
  std::string Encode(std::string_view text) override { return std::string(text); }
  types::Reference Reference() const override { return {}; }
  errors::Error finish() override { return errors::Foreign("font broken"); }
};

TEST(DocumentFile, EmptyFile) {
  auto f = NewFile();
  const std::string out = Write(*f);
  EXPECT_EQ(out.rfind("%PDF-1.4\n", 0), 0u);
  EXPECT_EQ(ObjectText(*f, 1), "<<\n/Pages 2 0 R\n/Type /Catalog\n>>\n");
  EXPECT_EQ(ObjectText(*f, 2), "<<\n/Count 0\n/Kids []\n/Type /Pages\n>>\n");
  const std::string info = ObjectText(*f, 3);
  EXPECT_TRUE(Has(info, "/Producer (Hurdlex pdfcraft)")) << info;
  EXPECT_TRUE(Has(info, "/CreationDate (D:")) << info;
  EXPECT_TRUE(Has(out, "/Info 3 0 R"));
}

TEST(DocumentFile, CallerProducerAndDateKept) {
  File f;
  f.Info.Producer = "Mine";
  f.Info.CreationDate =
      types::Date(types::Date::Instant(std::chrono::seconds(1700000000)), std::chrono::hours(1));
  Write(f);
  const std::string info = ObjectText(f, 3);
  EXPECT_TRUE(Has(info, "/Producer (Mine)")) << info;
  EXPECT_TRUE(Has(info, "/CreationDate (D:20231114231320+01'00')")) << info;
}

TEST(DocumentFile, WrittenOnce) {
  File f;
  f.NewPage(100, 100)->Path_f();
  const std::string first = Write(f);
  const size_t objects = f.creator().GetObjects().size();
  std::string again;
  pdffile::StringWriter w(again);
  auto [n, err] = f.WriteTo(w);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Error(), "file already written");
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(again.empty());
  EXPECT_EQ(f.creator().GetObjects().size(), objects);
}

TEST(DocumentFile, FontFailureWritesNothing) {
  File f;
  f.addFont(std::make_shared<FailingFont>());
  f.NewPage(100, 100);
  std::string out;
  pdffile::StringWriter w(out);
  auto [n, err] = f.WriteTo(w);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Error(), "font broken");
  EXPECT_EQ(n, 0);
  EXPECT_TRUE(out.empty());
  auto [n2, err2] = f.WriteTo(w);
  ASSERT_TRUE(err2);
  EXPECT_EQ(err2->Error(), "file already written");
}

TEST(DocumentFile, VersionZeroRefused) {
  File f;
  f.Version = 0;
  std::string out;
  pdffile::StringWriter w(out);
  auto [n, err] = f.WriteTo(w);
  ASSERT_TRUE(err);
  EXPECT_EQ(err->Error(), "no pdf version set");
  EXPECT_TRUE(out.empty());
}

TEST(DocumentFile, PagesInOrderUnderTheTree) {
  File f;
  f.NewPage(100, 200)->Color_g(0);
  f.NewPage(300, 400);
  Write(f);
  // Info 3, then content and page object per page.
  EXPECT_EQ(ObjectText(f, 2), "<<\n/Count 2\n/Kids [5 0 R 7 0 R]\n/Type /Pages\n>>\n");
  EXPECT_EQ(ObjectText(f, 4), "<<\n/Length 3\n>>\nstream\n0 g\nendstream\n");
  const std::string page = ObjectText(f, 5);
  EXPECT_TRUE(Has(page, "/Contents 4 0 R")) << page;
  EXPECT_TRUE(Has(page, "/Parent 2 0 R")) << page;
  EXPECT_TRUE(Has(page, "/MediaBox [0 0 100 200]")) << page;
  EXPECT_TRUE(Has(page, "/Resources <<\n>>")) << page;
  EXPECT_TRUE(Has(ObjectText(f, 7), "/MediaBox [0 0 300 400]"));
}

TEST(DocumentFile, SameCallsSameBytes) {
  const auto build = [] {
    File f;
    f.Info.CreationDate = types::Date(types::Date::Instant(std::chrono::seconds(1)), {});
    f.ID = {"abc", "def"};
    auto p = f.NewPage(595, 842);
    p->AddExtGState(std::make_shared<types::Dictionary>(
        types::Dictionary::Map{{"ca", types::MakeNumber(0.5)}, {"CA", types::MakeNumber(0.5)}}));
    p->GraphicsState_gs("GS1");
    p->Color_rg(1, 0, 0);
    p->Path_re(10, 10, 100, 100);
    p->Path_f();
    EXPECT_FALSE(f.AddMetaData("Page 1: warning", ""));
    std::string out;
    pdffile::StringWriter w(out);
    EXPECT_FALSE(f.WriteTo(w).err);
    return out;
  };
  EXPECT_EQ(build(), build());
}

TEST(DocumentFile, MetaDataTwiceKeepsTheSecond) {
  File f;
  ASSERT_FALSE(f.AddMetaData("first", ""));
  ASSERT_FALSE(f.AddMetaData("second", "XML"));
  EXPECT_EQ(f.catalog().Metadata, Reference(4, 0));
  EXPECT_EQ(ObjectText(f, 3), "<<\n/Length 5\n/Type /Metadata\n>>\nstream\nfirst\nendstream\n");
  EXPECT_EQ(ObjectText(f, 4),
            "<<\n/Length 6\n/Subtype /XML\n/Type /Metadata\n>>\nstream\nsecond\nendstream\n");
  Write(f);
  EXPECT_TRUE(Has(ObjectText(f, 1), "/Metadata 4 0 R"));
}

TEST(DocumentFile, TwoAssociatedFiles) {
  File f;
  auto [a, errA] = f.AddAssociatedFile("<a/>", "Alternative", "ZUGFeRD Rechnung",
                                       "zugferd-invoice.xml", "zugferd-invoice.xml", "text/xml");
  ASSERT_FALSE(errA);
  auto [b, errB] = f.AddAssociatedFile("second", "Data", "", "", "b.txt", "text/plain");
  ASSERT_FALSE(errB);
  EXPECT_EQ(a, Reference(4, 0));
  EXPECT_EQ(b, Reference(6, 0));
  const std::string catalog = ObjectText(f, 1);
  EXPECT_TRUE(Has(catalog, "/AF [4 0 R 6 0 R]")) << catalog;
  EXPECT_TRUE(Has(catalog,
                  "/Names <<\n/EmbeddedFiles <<\n/Names [(b.txt) 6 0 R (zugferd-invoice.xml) 4 0 "
                  "R]\n>>\n\n>>"))
      << catalog;
  EXPECT_TRUE(Has(catalog, "/PageMode /UseAttachments")) << catalog;
  const std::string embedded = ObjectText(f, 3);
  EXPECT_TRUE(Has(embedded, "/Subtype /text#2Fxml")) << embedded;
  EXPECT_TRUE(Has(embedded, "/Size 4")) << embedded;
  EXPECT_TRUE(Has(embedded, "/Filter /FlateDecode")) << embedded;
  const std::string spec = ObjectText(f, 4);
  EXPECT_TRUE(Has(spec, "/AFRelationship /Alternative")) << spec;
  EXPECT_TRUE(Has(spec, "/EF <<\n/F 3 0 R\n/UF 3 0 R\n>>")) << spec;
  EXPECT_FALSE(Has(ObjectText(f, 6), "/Desc")) << ObjectText(f, 6);
}

TEST(DocumentFile, EmbeddedFilesNameTreeSortedByKey) {
  File f;
  for (const char* name : {"b.txt", "Z.xml", "a.txt", "b.txt", "\xc3\xa4.txt", "B.txt"}) {
    ASSERT_FALSE(f.AddAssociatedFile("x", "Data", "", "", name, "text/plain").err);
  }
  // Specifications are objects 4, 6, ... in call order; keys in byte order.
  const std::string catalog = ObjectText(f, 1);
  EXPECT_TRUE(Has(catalog,
                  "/Names [(B.txt) 14 0 R (Z.xml) 6 0 R (a.txt) 8 0 R (b.txt) 4 0 R (b.txt) 10 0 R "
                  "(\xc3\xa4.txt) 12 0 R]"))
      << catalog;
}

TEST(DocumentFile, RefusedNameTreeAddsNothing) {
  struct Case {
    types::ObjectPtr names;  // the catalog's Names entry
    const char* want;        // the error
  };
  const auto dict = [](const char* key, types::ObjectPtr v) {
    return std::make_shared<types::Dictionary>(types::Dictionary::Map{{key, std::move(v)}});
  };
  const Case cases[] = {
      {types::MakeInt(1), "Names is not a Dictionary"},
      {dict("EmbeddedFiles", types::MakeInt(1)), "EmbeddedFiles is not a Dictionary"},
      {dict("EmbeddedFiles", dict("Names", types::MakeInt(1))), "Names is not an Array"},
  };
  for (const auto& c : cases) {
    File f;
    f.catalog().Names = c.names;
    auto [ref, err] = f.AddAssociatedFile("x", "Data", "", "", "x", "text/plain");
    ASSERT_TRUE(err);
    EXPECT_EQ(err->Error(), c.want);
    EXPECT_EQ(f.creator().GetObjects().size(), 2u);
    EXPECT_FALSE(f.catalog().AF);
    EXPECT_TRUE(f.catalog().PageMode.empty());
  }
}

TEST(DocumentFile, FormFromPage) {
  File f;
  auto page = NewPage(50, 60);
  page->Color_rg(0, 0, 1);
  page->XObject_Do(Reference(9, 0));
  auto [ref, err] = f.NewFormFromPage(*page);
  ASSERT_FALSE(err);
  EXPECT_TRUE(f.Pages.empty());
  auto [obj, gerr] = f.creator().GetObject(ref);
  ASSERT_FALSE(gerr);
  const auto* form = types::As<types::Form>(obj);
  ASSERT_NE(form, nullptr);
  EXPECT_TRUE(form->BBox.SameValues(types::Rectangle(0, 0, 50, 60)));
  ASSERT_EQ(form->Dictionary.Filter.size(), 1u);
  EXPECT_EQ(form->Dictionary.Filter[0].Value, "FlateDecode");
  EXPECT_EQ(form->Resources->ToRawBytes(),
            "<<\n/ProcSet [/ImageB /ImageC /ImageI]\n/XObject <<\n/img1 9 0 R\n>>\n\n>>\n");
  types::StreamObject s;
  s.Dictionary = form->Dictionary.createDict();
  s.Stream = form->Stream;
  auto [bytes, derr] = s.Decode(nullptr);
  ASSERT_FALSE(derr);
  EXPECT_EQ(bytes, "0 0 1 rg\n/img1 Do");
  // Built further, the page changes nothing in the form.
  page->XObject_Do(Reference(10, 0));
  EXPECT_FALSE(Has(form->Resources->ToRawBytes(), "img2"));
}

// ---- Captured pages ----

types::StreamObjectPtr Stream(std::string data, bool flate) {
  std::vector<std::string> filters;
  if (flate) filters.emplace_back("FlateDecode");
  auto [s, err] = types::NewStream(std::move(data), filters);
  EXPECT_FALSE(err);
  // A parsed stream carries a plain dictionary.
  s->Dictionary = types::As<types::StreamDictionary>(s->Dictionary)->createDict();
  return s;
}

types::DictionaryPtr Dict(types::Dictionary::Map m) {
  return std::make_shared<types::Dictionary>(std::move(m));
}

// Decoded content of the form at ref.
std::string FormContent(File& f, const Reference& ref) {
  auto [obj, err] = f.creator().GetObject(ref);
  if (err) return "missing";
  const auto* form = types::As<types::Form>(obj);
  if (form == nullptr) return "no form";
  types::StreamObject s;
  s.Dictionary = form->Dictionary.createDict();
  s.Stream = form->Stream;
  auto [bytes, derr] = s.Decode(nullptr);
  return derr ? "undecodable" : bytes;
}

// A source file: 1 font descriptor, 2 font (referring to 1), 3 and 4 content
// streams, 5 an image, 6 resources dictionary (font and image).
std::shared_ptr<pdffile::File> Source() {
  auto src = std::make_shared<pdffile::File>();
  src->Version = 1.5;
  src->AddObject(Dict({{"Type", types::MakeName("FontDescriptor")}}));
  src->AddObject(Dict(
      {{"Type", types::MakeName("Font")}, {"FontDescriptor", types::MakeRef(Reference(1, 0))}}));
  src->AddObject(Stream("BT /F1 12 Tf (a) Tj ET", true));
  src->AddObject(Stream("1 0 0 rg 0 0 5 5 re f", false));
  src->AddObject(Stream("\xff\x00\x00", false));
  src->AddObject(Dict({{"Font", Dict({{"F1", types::MakeRef(Reference(2, 0))}})},
                       {"XObject", Dict({{"Im1", types::MakeRef(Reference(5, 0))}})}}));
  return src;
}

types::Page SourcePage(types::ObjectPtr contents, types::ObjectPtr resources) {
  types::Page p;
  p.MediaBox = types::Rectangle(0, 0, 200, 100);
  p.Contents = std::move(contents);
  p.Resources = std::move(resources);
  return p;
}

TEST(CapturedPage, ArrayOfTwoStreamsAndSharedResourcesCopiedOnce) {
  auto src = Source();
  File f;
  auto both = std::make_shared<types::Array>(std::vector<types::ObjectPtr>{
      types::MakeRef(Reference(3, 0)), types::MakeRef(Reference(4, 0))});
  auto [first, err] = f.NewCapturedPage(src, SourcePage(both, types::MakeRef(Reference(6, 0))));
  ASSERT_FALSE(err) << err->Error();
  EXPECT_EQ(FormContent(f, first), "BT /F1 12 Tf (a) Tj ET\n1 0 0 rg 0 0 5 5 re f\n");
  // Copies in the order a recursive copy makes them: descriptor, font,
  // image, resources, then the form.
  EXPECT_EQ(first, Reference(7, 0));
  EXPECT_EQ(ObjectText(f, 4), "<<\n/FontDescriptor 3 0 R\n/Type /Font\n>>\n");
  EXPECT_EQ(ObjectText(f, 6), "<<\n/Font <<\n/F1 4 0 R\n>>\n\n/XObject <<\n/Im1 5 0 R\n>>\n\n>>\n");
  auto [formObj, ferr] = f.creator().GetObject(first);
  ASSERT_FALSE(ferr);
  const std::string form = formObj->ToRawBytes();
  EXPECT_TRUE(Has(form, "/Resources 6 0 R")) << form;
  EXPECT_TRUE(Has(form, "/BBox [0 0 200 100]")) << form;
  EXPECT_TRUE(Has(form, "/Subtype /Form")) << form;
  EXPECT_FALSE(Has(form, "/Matrix")) << form;
  EXPECT_FALSE(Has(form, "/FormType")) << form;

  // A second page of the same file with direct resources naming the same
  // font: only the new form is added.
  const size_t before = f.creator().GetObjects().size();
  auto res = Dict({{"Font", Dict({{"F9", types::MakeRef(Reference(2, 0))}})}});
  auto [second, err2] = f.NewCapturedPage(src, SourcePage(types::MakeRef(Reference(4, 0)), res));
  ASSERT_FALSE(err2);
  EXPECT_EQ(f.creator().GetObjects().size(), before + 1);
  auto [obj2, gerr2] = f.creator().GetObject(second);
  ASSERT_FALSE(gerr2);
  EXPECT_TRUE(Has(obj2->ToRawBytes(), "/F9 4 0 R")) << obj2->ToRawBytes();
  EXPECT_EQ(FormContent(f, second), "1 0 0 rg 0 0 5 5 re f\n");

  // Another source file gets copies of its own.
  auto [third, err3] = f.NewCapturedPage(Source(), SourcePage(nullptr, res));
  ASSERT_FALSE(err3);
  EXPECT_EQ(f.creator().GetObjects().size(), before + 4);
  EXPECT_EQ(FormContent(f, third), "");
}

TEST(CapturedPage, ContentErrors) {
  auto src = Source();
  // 7: an array holding a reference to itself; 8: an array holding an array.
  const Reference self = src->AddObject(std::make_shared<types::Array>());
  types::As<types::Array>(src->GetObject(self).value)->Value.push_back(types::MakeRef(self));
  const Reference nested = src->AddObject(std::make_shared<types::Array>(
      std::vector<types::ObjectPtr>{std::make_shared<types::Array>()}));
  // 9: a reference to itself.
  const Reference loop = src->AddObject(types::MakeRef(Reference(9, 0)));
  auto bad = std::make_shared<types::StreamObject>();
  bad->Dictionary = Dict({{"Filter", types::MakeName("DCTDecode")}, {"Length", types::MakeInt(1)}});
  bad->Stream = "x";
  const Reference undecodable = src->AddObject(bad);

  struct Case {
    types::ObjectPtr contents;  // the page's Contents
    std::string want;           // the error
  };
  const Case cases[] = {
      {types::MakeRef(Reference(1, 0)), "content stream has unexpected type"},
      {types::MakeRef(self), "content stream has unexpected type"},
      {types::MakeRef(nested), "content stream has unexpected type"},
      {types::MakeRef(loop), "content stream has unexpected type"},
      {types::MakeInt(3), "content stream has unexpected type"},
      {types::MakeRef(Reference(99, 0)), "error reading object 99/0: object 99/0 not found"},
      {types::MakeRef(undecodable), "error decoding stream: filter DCTDecode not implemented"},
  };
  for (const auto& c : cases) {
    File f;
    auto [ref, err] = f.NewCapturedPage(src, SourcePage(c.contents, nullptr));
    ASSERT_TRUE(err) << c.want;
    EXPECT_EQ(err->Error(), c.want);
  }
}

TEST(CapturedPage, LongReferenceChainAndCycles) {
  auto src = std::make_shared<pdffile::File>();
  constexpr int kChain = 100000;
  // Object i refers to i + 1; the last one back to the first.
  for (int i = 1; i <= kChain; ++i) {
    const int next = i == kChain ? 1 : i + 1;
    src->AddObject(Dict({{"Next", types::MakeRef(Reference(next, 0))}}));
  }
  File f;
  auto [ref, err] = f.NewCapturedPage(
      src, SourcePage(nullptr, Dict({{"Properties", types::MakeRef(Reference(1, 0))}})));
  ASSERT_FALSE(err);
  // Copies are added deepest first; the way back to the first object, still
  // being copied then, became 0 0.
  EXPECT_EQ(ObjectText(f, 3), "<<\n/Next 0 0 R\n>>\n");
  EXPECT_EQ(ObjectText(f, 4), "<<\n/Next 3 0 R\n>>\n");
  EXPECT_EQ(ObjectText(f, kChain + 2), "<<\n/Next " + std::to_string(kChain + 1) + " 0 R\n>>\n");
  EXPECT_EQ(ref, Reference(kChain + 3, 0));
  // Missing objects are copied as null.
  auto [r2, err2] = f.NewCapturedPage(
      src, SourcePage(nullptr, Dict({{"X", types::MakeRef(Reference(kChain + 5, 0))}})));
  ASSERT_FALSE(err2);
  EXPECT_EQ(ObjectText(f, kChain + 4), "null");
}

}  // namespace
}  // namespace omnix::pdfcraft::pdf
