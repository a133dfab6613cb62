#include "pdfcraft/pdffile/file.h"

#include <gtest/gtest.h>

#include <cstring>

#include "pdfcraft/types/document.h"
#include "pdfcraft/types/pages.h"

namespace omnix::pdfcraft::pdffile {
namespace {

using types::MakeInt;
using types::MakeName;

std::string Written(const File& f) {
  std::string out;
  StringWriter w(out);
  auto [n, err] = f.WriteTo(w);
  EXPECT_FALSE(err) << errors::Text(err);
  EXPECT_EQ(n, static_cast<int64_t>(out.size()));
  return out;
}

// The cross-reference part between "xref" and "trailer".
std::string XRef(const std::string& file) {
  const size_t a = file.find("xref\n");
  const size_t b = file.find("trailer\n");
  return file.substr(a, b - a);
}

TEST(FileTest, NoVersionWritesNothing) {
  File f;
  std::string out;
  StringWriter w(out);
  auto [n, err] = f.WriteTo(w);
  EXPECT_EQ(errors::Text(err), "no pdf version set");
  EXPECT_EQ(n, 0);
  EXPECT_EQ(out, "");
}

TEST(FileTest, EmptyFile) {
  File f;
  f.Version = 1.4;
  EXPECT_EQ(Written(f),
            "%PDF-1.4\n%\xFA\xFB\xFC\xFD\n"
            "xref\n0 1\n0000000000 65535 f \n"
            "trailer\n<<\n/Root 0 0 R\n/Size 0\n>>\n"
            "startxref\n15\n%%EOF\n");
}

TEST(FileTest, VersionText) {
  const std::pair<double, const char*> cases[] = {
      {1.4, "1.4"}, {1.7, "1.7"}, {2, "2.0"}, {1.0, "1.0"}, {1.55, "1.55"}};
  for (const auto& [v, want] : cases) EXPECT_EQ(VersionText(v), want);
  File f;
  f.Version = 2;
  EXPECT_EQ(Written(f).substr(0, 9), "%PDF-2.0\n");
  f.Version = 1.4;
  EXPECT_EQ(Written(f).substr(0, 15), "%PDF-1.4\n%\xFA\xFB\xFC\xFD\n");
}

TEST(FileTest, Subsections) {
  struct Case {
    std::vector<int64_t> numbers;
    const char* xref;
    int64_t size;
  };
  const Case cases[] = {
      {{1, 2, 3}, "0 4\n", 4},
      {{1, 2, 5}, "0 3\n", 6},
      {{2, 1}, "0 1\n", 3},
  };
  for (const auto& c : cases) {
    File f;
    f.Version = 1.4;
    for (int64_t n : c.numbers) f.AddIndirectObject({n, 0, MakeInt(n)});
    const std::string out = Written(f);
    const std::string xref = XRef(out);
    EXPECT_EQ(xref.substr(5, 4), c.xref);
    EXPECT_NE(out.find("/Size " + std::to_string(c.size) + "\n"), std::string::npos);
  }
  File f;
  f.Version = 1.4;
  for (int64_t n : {1, 2, 5}) f.AddIndirectObject({n, 0, MakeInt(n)});
  EXPECT_NE(XRef(Written(f)).find("5 1\n"), std::string::npos);

  File back;
  back.Version = 1.4;
  back.AddIndirectObject({2, 0, MakeInt(2)});
  back.AddIndirectObject({1, 0, MakeInt(1)});
  const std::string out = Written(back);
  const std::string xref = XRef(out);
  const size_t first = out.find("2 0 obj");
  const size_t second = out.find("1 0 obj");
  char want[128];
  std::snprintf(want, sizeof want,
                "xref\n0 1\n0000000000 65535 f \n2 1\n%010zu 00000 n \n1 1\n%010zu 00000 n \n",
                first, second);
  EXPECT_EQ(xref, want);
}

TEST(FileTest, ObjectsAndOffsets) {
  File f;
  f.Version = 1.4;
  auto catalog = std::make_shared<types::DocumentCatalog>();
  auto node = std::make_shared<types::PageTreeNode>();
  f.Root = f.AddObject(catalog);
  catalog->Pages = f.AddObject(node);
  f.ID = {"a", "b"};
  const std::string out = Written(f);
  const size_t cat = out.find("1 0 obj\n");
  const size_t pages = out.find("2 0 obj\n");
  const size_t xref = out.find("xref\n");
  char want[160];
  std::snprintf(want, sizeof want,
                "xref\n0 3\n0000000000 65535 f \n%010zu 00000 n \n%010zu 00000 n \ntrailer\n", cat,
                pages);
  EXPECT_EQ(out.substr(xref, std::strlen(want)), want);
  EXPECT_NE(out.find("/Pages 2 0 R"), std::string::npos);  // changed after adding
  EXPECT_NE(out.find("/ID [(a) (b)]\n/Root 1 0 R\n/Size 3\n"), std::string::npos);
  EXPECT_TRUE(out.ends_with("startxref\n" + std::to_string(xref) + "\n%%EOF\n"));
}

TEST(FileTest, NumberingAndLookUp) {
  File f;
  EXPECT_EQ(f.AddObject(MakeInt(1)), Reference(1, 0));
  f.AddIndirectObject({10, 0, MakeInt(10)});
  EXPECT_EQ(f.AddObject(MakeInt(11)), Reference(11, 0));
  f.AddIndirectObject({3, 0, MakeName("old")});
  f.AddIndirectObject({3, 0, MakeName("new")});
  EXPECT_TRUE(f.GetObject({3, 0}).value->Equal(MakeName("new")));
  EXPECT_EQ(errors::Text(f.GetObject({3, 1}).err), "object 3/1 not found");
  EXPECT_EQ(errors::Text(f.GetObject({7, 0}).err), "object 7/0 not found");
  EXPECT_EQ(f.AddObject(MakeInt(4)), Reference(4, 0));  // after the last in the list
  EXPECT_TRUE(f.GetObject({4, 0}).value->Equal(MakeInt(4)));
  EXPECT_EQ(f.GetObjects().size(), 6u);
  auto [r, err] = f.ResolveReference(types::MakeRef({10, 0}));
  EXPECT_TRUE(r->Equal(MakeInt(10)));
  auto [same, err2] = f.ResolveReference(MakeName("x"));
  EXPECT_TRUE(same->Equal(MakeName("x")));
}

TEST(FileTest, OnlyTheLastObjectOfANumberIsWritten) {
  File f;
  f.Version = 1.4;
  f.AddIndirectObject({1, 0, MakeName("first")});
  f.AddIndirectObject({2, 0, MakeName("old")});
  f.AddIndirectObject({2, 0, MakeName("new")});
  const std::string out = Written(f);
  EXPECT_EQ(out.find("/old"), std::string::npos);
  EXPECT_NE(out.find("2 0 obj\n/new\nendobj\n"), std::string::npos);
  EXPECT_NE(XRef(out).find("0 3\n"), std::string::npos);
}

// A writer that fails after a number of bytes.
class FailingWriter : public Writer {
 public:
  explicit FailingWriter(size_t room) : room_(room) {}
  errors::Result<int64_t> Write(std::string_view bytes) override {
    if (bytes.size() > room_) {
      const size_t n = room_;
      room_ = 0;
      return {static_cast<int64_t>(n), errors::Foreign("disk full")};
    }
    room_ -= bytes.size();
    return {static_cast<int64_t>(bytes.size()), nullptr};
  }

 private:
  size_t room_;  // bytes still accepted
};

TEST(FileTest, FirstFailingWriteEndsWriting) {
  File f;
  f.Version = 1.4;
  f.AddObject(MakeInt(1));
  FailingWriter header(3);
  auto [n0, err0] = f.WriteTo(header);
  EXPECT_EQ(errors::Text(err0), "disk full");
  EXPECT_EQ(n0, 0);
  FailingWriter body(20);
  auto [n1, err1] = f.WriteTo(body);
  EXPECT_EQ(errors::Text(err1), "disk full");
  EXPECT_EQ(n1, 15);  // header and marker line
}

}  // namespace
}  // namespace omnix::pdfcraft::pdffile
