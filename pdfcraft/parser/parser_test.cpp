#include "pdfcraft/parser/parser.h"

#include <gtest/gtest.h>

#include "pdfcraft/parser/file_builder_testing.h"
#include "pdfcraft/types/document.h"
#include "pdfcraft/types/pages.h"
#include "pdfcraft/types/stream.h"

namespace omnix::pdfcraft::parser {
namespace {

using namespace types;
using testing::FileBuilder;
using testing::FlateStreamBody;

const std::string kCatalog = "<</Type /Catalog /Pages 2 0 R>>";
const std::string kPage = "<</Type /Page /Parent 2 0 R /MediaBox [0 0 200 100]>>";

std::string ErrorOf(const std::string& bytes) {
  auto [p, err] = Parser::New(bytes);
  if (!err) return "no error";
  EXPECT_EQ(p, nullptr);
  return errors::Text(err);
}

// A file of one page in the plainest form.
std::string OnePage() {
  FileBuilder b;
  b.Object(1, kCatalog);
  b.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1 /Resources <<>>>>");
  b.Object(3, kPage);
  return b.Classic("/Size 4 /Root 1 0 R");
}

TEST(ParserTest, HeaderAndStartxref) {
  const std::string good = OnePage();
  struct Case {
    std::string bytes;  // the file
    std::string want;   // the error text
  };
  const Case cases[] = {
      {"\n" + good, "file does not have %PDF- prefix"},
      {"%PDF-1.7 \n" + good.substr(9), "file does not have valid PDF version number"},
      {"%PDF-x\n" + good.substr(9), "file does not have valid PDF version number"},
      {"%PDF-0\n" + good.substr(9), "file does not have valid PDF version number"},
      {"%PDF-\n" + good.substr(9), "file does not have valid PDF version number"},
      {"%PDF-1.7\n1 0 obj 1 endobj\n", "startxref not found"},
      {"%PDF-1.7\nstartxref\n999\n%%EOF\n", "startxref value invalid "},
      {"%PDF-1.7\nstartxref\n-1\n%%EOF\n", "startxref value invalid "},
      {"%PDF-1.7\nstartxref\n%%EOF\n", "startxref value invalid "},
      {"", "file does not have %PDF- prefix"},
  };
  for (const auto& c : cases) EXPECT_EQ(ErrorOf(c.bytes), c.want) << c.bytes;

  auto [p, err] = Parser::New(good);
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_EQ(p->file.Version, 1.7);
  EXPECT_EQ(p->file.Root, Reference(1, 0));
  EXPECT_EQ(p->file.GetObjects().size(), 3u);
}

TEST(ParserTest, GarbageBetweenObjectsEndsTheParse) {
  FileBuilder b;
  b.Object(1, kCatalog);
  b.Raw("garbage\n");
  EXPECT_EQ(ErrorOf(b.Classic("/Size 2 /Root 1 0 R")), "error parsing object header");
}

TEST(ParserTest, TwoRevisionsTheLaterWins) {
  FileBuilder b;
  b.Object(1, kCatalog);
  b.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1 /Resources <<>>>>");
  b.Object(3, kPage);
  b.Object(4, "<</Title (old)>>");
  b.Classic("/Size 5 /Root 1 0 R /Info 4 0 R /ID [(a) (b)]");
  b.Object(5, "<</Title (new)>>");
  b.Object(4, "<</Title (changed)>>");
  const std::string bytes = b.Classic("/Size 6 /Root 1 0 R /Info 5 0 R /ID [(c) (d)]");
  auto [p, err] = Parser::New(bytes);
  ASSERT_FALSE(err) << errors::Text(err);
  int fours = 0;
  for (const auto& o : p->file.GetObjects()) fours += o.Number == 4;
  EXPECT_EQ(fours, 2);
  auto [four, e4] = p->file.GetObject(Reference(4, 0));
  ASSERT_FALSE(e4);
  EXPECT_EQ(As<String>(As<Dictionary>(four)->Get("Title"))->Value, "changed");
  EXPECT_EQ(p->file.Info, Reference(5, 0));
  EXPECT_EQ(p->file.ID[0], "c");
  EXPECT_EQ(p->file.ID[1], "d");
  auto [info, infoErr] = p->Info();
  ASSERT_FALSE(infoErr) << errors::Text(infoErr);
  EXPECT_EQ(info.Title, "new");
}

TEST(ParserTest, BrokenTrailerAfterRootIsSkipped) {
  FileBuilder b;
  b.Object(1, kCatalog);
  b.Object(2, "<</Type /Pages /Kids [] /Count 0>>");
  b.Classic("/Size 3 /Root 1 0 R");
  b.Raw("trailer\n<</Root 1 0 R>>\n");  // no Size
  b.Object(3, "7");
  const std::string bytes = b.Classic("/Size 4 /Root 1 0 R");
  auto [p, err] = Parser::New(bytes);
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_FALSE(p->file.GetObject(Reference(3, 0)).err);

  FileBuilder first;
  first.Raw("trailer\n<</Root 1 0 R>>\n");
  first.Object(1, kCatalog);
  EXPECT_EQ(ErrorOf(first.Classic("/Size 2 /Root 1 0 R")), "trailer missing Size");
}

// Objects in an object stream, found through a cross-reference stream.
std::string ObjectStreamFile(const std::string& streamData, int64_t n) {
  FileBuilder b;
  b.Object(1, kCatalog);
  b.Object(7, FlateStreamBody(streamData, " /Type /ObjStm /N " + std::to_string(n) + " /First 8"));
  b.Object(3, kPage);
  return b.XRefStream(9,
                      {{0, 0, 65535},
                       {1, static_cast<uint32_t>(b.OffsetOf(1)), 0},
                       {2, 7, 0},
                       {1, static_cast<uint32_t>(b.OffsetOf(3)), 0},
                       {2, 7, 1},
                       {0, 0, 0},
                       {0, 0, 0},
                       {1, static_cast<uint32_t>(b.OffsetOf(7)), 0},
                       {0, 0, 0},
                       {0, 0, 0}},
                      " /Size 10 /Root 1 0 R /Info 4 0 R");
}

TEST(ParserTest, CrossReferenceStreamAndObjectStream) {
  const std::string bytes = ObjectStreamFile(
      "2 0 4 50 <</Type /Pages /Kids [3 0 R] /Count 1 /Resources <</Font <<>>>>>> "
      "<</Title (in a stream)>>",
      2);
  auto [p, err] = Parser::New(bytes);
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_EQ(p->file.Root, Reference(1, 0));
  EXPECT_EQ(p->file.Info, Reference(4, 0));
  // Read in place first, unpacked objects after them.
  const auto& objs = p->file.GetObjects();
  ASSERT_EQ(objs.size(), 6u);
  EXPECT_EQ(objs[4].Number, 2);
  EXPECT_EQ(objs[5].Number, 4);
  auto [pages, pagesErr] = p->GetAllPages();
  ASSERT_FALSE(pagesErr) << errors::Text(pagesErr);
  ASSERT_EQ(pages.size(), 1u);
  EXPECT_NE(As<Dictionary>(pages[0].Resources)->Get("Font"), nullptr);
  auto [info, infoErr] = p->Info();
  ASSERT_FALSE(infoErr) << errors::Text(infoErr);
  EXPECT_EQ(info.Title, "in a stream");
}

TEST(ParserTest, ObjectStreamValues) {
  Parser p;
  auto stream = [](const std::string& data, const std::string& entries) {
    auto [s, err] = NewStream(data, std::vector<std::string>{"FlateDecode"});
    auto d = std::make_shared<Dictionary>();
    d->Set("Type", MakeName("ObjStm"));
    d->Set("Filter", MakeName("FlateDecode"));
    d->Set("Length", MakeInt(static_cast<int64_t>(s->Stream.size())));
    d->Set("First", MakeInt(0));
    auto parsed = std::make_shared<StreamObject>();
    parsed->Dictionary = d;
    parsed->Stream = s->Stream;
    if (!entries.empty()) d->Set("N", MakeInt(std::stoll(entries)));
    return parsed;
  };
  // The first object is an integer: the header stops after 2 N values.
  auto [objs, err] = p.unpackObjectStreams(stream("5 0 6 3 42 (x) (extra)", "2"));
  ASSERT_FALSE(err) << errors::Text(err);
  ASSERT_EQ(objs.size(), 2u);
  EXPECT_EQ(objs[0].Number, 5);
  EXPECT_EQ(As<Int>(objs[0].Data)->Value, 42);
  EXPECT_EQ(objs[1].Number, 6);
  EXPECT_EQ(As<String>(objs[1].Data)->Value, "x");

  // Not an object stream: nothing, no error.
  EXPECT_TRUE(p.unpackObjectStreams(stream("5 0 1", "")).value.empty());
  EXPECT_TRUE(p.unpackObjectStreams(MakeInt(3)).value.empty());
  // A huge N allocates nothing: the header ends with the data.
  auto [none, noneErr] = p.unpackObjectStreams(stream("5 0 6 3", "4611686018427387904"));
  EXPECT_FALSE(noneErr);
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(errors::Text(p.unpackObjectStreams(stream("5 0 abc", "1")).err), "unknown value type");
}

TEST(ParserTest, ClassicTableReadsBack) {
  pdffile::File f;
  f.Version = 1.4;
  f.Root = f.AddObject(MakeInt(1));
  f.AddObject(MakeName("x"));
  std::string out;
  pdffile::StringWriter w(out);
  ASSERT_FALSE(f.WriteTo(w).err);
  Parser p;
  const std::string tableText = out.substr(out.find("xref"));
  auto [table, rest, err] = p.readXRef(tableText);
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_TRUE(rest.substr(0, 7) == "trailer");
  ASSERT_EQ(table.Sections.size(), 1u);
  const auto& s = table.Sections[0];
  EXPECT_EQ(s.Start, 0);
  EXPECT_EQ(s.Count, 3);
  ASSERT_EQ(s.Entries.size(), 3u);
  EXPECT_TRUE(s.Entries[0].Free);
  EXPECT_EQ(s.Entries[0].Generation, 65535);
  EXPECT_FALSE(s.Entries[1].Free);
  EXPECT_EQ(s.Entries[1].Start, static_cast<int64_t>(out.find("1 0 obj")));
  EXPECT_EQ(s.Entries[2].Start, static_cast<int64_t>(out.find("2 0 obj")));

  struct Case {
    std::string text;  // a table
    std::string want;  // the error text
  };
  const Case cases[] = {
      {"trailer", "value is not a n xref table"},
      {"xref\n", "unexpected end of xref table"},
      {"xref\n0 1\n0000000000 65535 f \n", "unexpected end of xref table"},
      {"xref\n0 2\n0000000000 65535 f \n", "invalid xref table section start"},
      {"xref\n0 4611686018427387904\n0000000000 65535 f \n", "invalid xref table section start"},
      {"xref\n0 -1\n0000000000 65535 f \n", "invalid xref table section start"},
      {"xref\n0 1 2\n0000000000 65535 f \n", "invalid xref table section start"},
      {"xref\n9223372036854775807 1\n0000000000 65535 f \ntrailer",
       "invalid xref table section start"},
  };
  for (const auto& c : cases) EXPECT_EQ(errors::Text(p.readXRef(c.text).err), c.want) << c.text;
}

TEST(ParserTest, PagesInheritFromTheirNodes) {
  FileBuilder b;
  b.Object(1, kCatalog);
  b.Object(2,
           "<</Type /Pages /Kids [3 0 R 4 0 R] /Count 3 /Resources <</Font <</F1 9 0 R>>>> "
           "/MediaBox [0 0 600 800] /Rotate 90>>");
  b.Object(3, "<</Type /Page /Parent 2 0 R>>");
  b.Object(4, "<</Type /Pages /Parent 2 0 R /Kids [5 0 R 6 0 R] /Count 2>>");
  b.Object(5, "<</Type /Page /Parent 4 0 R /Resources <</XObject <<>>>>>>");
  b.Object(6, "<</Type /Page /Parent 4 0 R /MediaBox [0 0 10 10]>>");
  auto [p, err] = Parser::New(b.Classic("/Size 7 /Root 1 0 R"));
  ASSERT_FALSE(err) << errors::Text(err);
  auto [pages, pagesErr] = p->GetAllPages();
  ASSERT_FALSE(pagesErr) << errors::Text(pagesErr);
  ASSERT_EQ(pages.size(), 3u);
  EXPECT_NE(As<Dictionary>(pages[0].Resources)->Get("Font"), nullptr);
  EXPECT_NE(As<Dictionary>(pages[1].Resources)->Get("XObject"), nullptr);
  EXPECT_EQ(As<Dictionary>(pages[1].Resources)->Get("Font"), nullptr);
  EXPECT_NE(As<Dictionary>(pages[2].Resources)->Get("Font"), nullptr);
  EXPECT_EQ(pages[0].MediaBox.URY, 800);
  EXPECT_EQ(pages[2].MediaBox.URY, 10);
  EXPECT_EQ(pages[2].Rotate, 90);
  // The parsed page itself changed; the node's own keys stay with the node.
  auto [inner, innerErr] = p->file.GetObject(Reference(4, 0));
  ASSERT_FALSE(innerErr);
  const auto* node = As<Dictionary>(inner);
  EXPECT_NE(node->Get("Resources"), nullptr);
  EXPECT_EQ(As<Reference>(node->Get("Parent"))->Number, 2);
  EXPECT_EQ(As<Int>(node->Get("Count"))->Value, 2);
  auto [page5, e5] = p->file.GetObject(Reference(5, 0));
  EXPECT_EQ(As<Dictionary>(page5)->Get("Kids"), nullptr);
  EXPECT_EQ(As<Dictionary>(page5)->Get("Count"), nullptr);

  // A second call gives the same.
  auto [again, againErr] = p->GetAllPages();
  ASSERT_FALSE(againErr);
  ASSERT_EQ(again.size(), 3u);
  for (size_t i = 0; i < 3; ++i) EXPECT_TRUE(again[i].Equal(&pages[i]));

  EXPECT_EQ(errors::Text(p->GetPage(0).err), "invalid page no");
  EXPECT_EQ(errors::Text(p->GetPage(-1).err), "invalid page no");
  EXPECT_EQ(errors::Text(p->GetPage(4).err), "invalid page no");
  auto [last, lastErr] = p->GetPage(3);
  ASSERT_FALSE(lastErr);
  EXPECT_EQ(last.MediaBox.URY, 10);
  EXPECT_EQ(errors::Text(p->Info().err), "object 0/0 not found");
}

TEST(ParserTest, PageTreeErrors) {
  struct Case {
    std::string catalog;  // object 1
    std::string root;     // object 2
    std::string kid;      // object 3
    std::string want;     // the error of GetAllPages
  };
  const Case cases[] = {
      {"5", "", "", "catalog invalid"},
      {"<</Type /Catalog /Pages 2 0 R>>", "[1]", "", "catalog pages is not a dictionary"},
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Kids []>>", "", "page tree item does not have Type"},
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type (Pages)>>", "",
       "page tree item Type is not Name"},
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Outline>>", "",
       "unknown page tree item type Outline"},
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>", "[]",
       "kid object is not a dictionary"},
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [8 0 R] /Count 1>>", "[]",
       "object 8/0 not found"},
      // Kids that lead back to an ancestor.
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [3 0 R] /Count 1>>",
       "<</Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1>>", "page tree has a loop"},
      {"<</Type /Catalog /Pages 2 0 R>>", "<</Type /Pages /Kids [2 0 R] /Count 1>>", "[]",
       "page tree has a loop"},
  };
  for (const auto& c : cases) {
    FileBuilder b;
    b.Object(1, c.catalog);
    if (!c.root.empty()) b.Object(2, c.root);
    if (!c.kid.empty()) b.Object(3, c.kid);
    auto [p, err] = Parser::New(b.Classic("/Size 4 /Root 1 0 R"));
    ASSERT_FALSE(err) << errors::Text(err);
    EXPECT_EQ(errors::Text(p->GetAllPages().err), c.want) << c.root;
  }
}

// Kids shared over and over double the pages at every level: 2^60 pages
// from a file of sixty nodes.
TEST(ParserTest, SharedKidsCannotMultiplyWithoutEnd) {
  FileBuilder b;
  b.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
  for (int i = 2; i < 62; ++i) {
    const std::string next = std::to_string(i + 1) + " 0 R";
    b.Object(i, "<</Type /Pages /Kids [" + next + " " + next + "] /Count 2>>");
  }
  b.Object(62, "<</Type /Page /Parent 61 0 R /MediaBox [0 0 1 1] /Resources <<>>>>");
  auto [p, err] = Parser::New(b.Classic("/Size 63 /Root 1 0 R"));
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_EQ(errors::Text(p->GetAllPages().err), "page tree too large");
}

// A chain of nodes deeper than any real tree ends before the stack does.
TEST(ParserTest, PageTreeDepthHasALimit) {
  for (int depth : {100, kMaxNesting + 10}) {
    FileBuilder b;
    b.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    for (int i = 2; i < depth + 2; ++i) {
      b.Object(i, "<</Type /Pages /Kids [" + std::to_string(i + 1) + " 0 R] /Count 1>>");
    }
    b.Object(depth + 2, "<</Type /Page /Parent 2 0 R /MediaBox [0 0 1 1] /Resources <<>>>>");
    auto [p, err] = Parser::New(b.Classic("/Size " + std::to_string(depth + 3) + " /Root 1 0 R"));
    ASSERT_FALSE(err) << errors::Text(err);
    auto [pages, pagesErr] = p->GetAllPages();
    if (depth == 100) {
      EXPECT_FALSE(pagesErr) << errors::Text(pagesErr);
      EXPECT_EQ(pages.size(), 1u);
    } else {
      EXPECT_EQ(errors::Text(pagesErr), "page tree too deep");
    }
  }
}

TEST(ParserTest, LookupsAheadThatLeadBackToThemselves) {
  // The stream's length is object 5, which the table places in object
  // stream 5 itself.
  FileBuilder b;
  b.Object(1, kCatalog);
  b.Object(4, "<</Length 5 0 R>>\nstream\nabc\nendstream");
  const std::string selfStream = b.XRefStream(9,
                                              {{0, 0, 65535},
                                               {1, static_cast<uint32_t>(b.OffsetOf(1)), 0},
                                               {0, 0, 0},
                                               {0, 0, 0},
                                               {1, static_cast<uint32_t>(b.OffsetOf(4)), 0},
                                               {2, 5, 0}},
                                              " /Size 6 /Root 1 0 R");
  EXPECT_EQ(ErrorOf(selfStream), "object reference loop");

  // The stream's length is the stream itself: a look-up ahead only reads
  // after the stream line, so it never meets the stream again.
  FileBuilder c;
  c.Object(1, kCatalog);
  c.Object(4, "<</Length 4 0 R>>\nstream\nabc\nendstream");
  EXPECT_EQ(ErrorOf(c.Classic("/Size 5 /Root 1 0 R")), "object 4/0 not found");
}

TEST(ParserTest, CrossReferenceStreamFailuresAreTolerated) {
  // Widths from the file far beyond the data: the table is dropped, the
  // trailer entries are still taken, and the forward length then cannot be
  // found.
  FileBuilder b;
  b.Object(1, kCatalog);
  b.Object(4, "<</Length 5 0 R>>\nstream\nabc\nendstream");
  b.Object(5, "3");
  std::string bytes = b.XRefStream(9, {{0, 0, 65535}}, " /Size 6 /Root 1 0 R");
  const std::string w = "/W [1 4 2]";
  bytes.replace(bytes.find(w), w.size(), "/W [0 4294967295 0]");
  EXPECT_EQ(ErrorOf(bytes), "object 5/0 not found");

  // Without the forward length the file reads, its Root from the stream.
  FileBuilder c;
  c.Object(1, kCatalog);
  std::string plain = c.XRefStream(9, {{0, 0, 65535}}, " /Size 2 /Root 1 0 R /Index [0 3]");
  auto [p, err] = Parser::New(plain);
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_EQ(p->file.Root, Reference(1, 0));

  Parser q;
  struct Case {
    std::string change;  // replaces "/W [1 4 2]"
    bool table;          // a table results
  };
  const Case cases[] = {
      {"/W [1 4 2]", true},
      {"/W [0 0 0]", false},
      {"/W [1 4]", false},
      {"/W [1 -4 2]", false},
      {"/W [1 4 2] /Index [0 4611686018427387904]", false},
      {"/W [1 4 2] /Index [9223372036854775807 1]", false},
      {"/W [1 4 2] /Index [0]", false},
      {"/W [1 4 2] /DecodeParms <</Predictor 12 /Columns 0>> /Filter /FlateDecode", false},
  };
  for (const auto& cs : cases) {
    FileBuilder d;
    std::string text = d.XRefStream(9, {{0, 0, 65535}}, " /Size 1 /Root 1 0 R");
    text.replace(text.find(w), w.size(), cs.change);
    const size_t at = text.find("9 0 obj");
    XRefStreamRead r = q.readXRefObj(text.substr(at));
    EXPECT_EQ(r.haveTable, cs.table) << cs.change;
    EXPECT_TRUE(r.haveTrailer) << cs.change;
  }
}

// Uploaded files built to exhaust the reader: each ends with an error, at
// New or at GetAllPages.
TEST(ParserTest, MalformedFilesEndWithAnError) {
  struct Case {
    const char* name;   // what the file tries
    std::string bytes;  // the file
    std::string want;   // the error text
  };
  std::vector<Case> cases;

  FileBuilder kids;
  kids.Object(1, kCatalog);
  kids.Object(2, "<</Type /Pages /Kids [3 0 R] /Count 1>>");
  kids.Object(3, "<</Type /Pages /Parent 2 0 R /Kids [2 0 R] /Count 1>>");
  cases.push_back({"kids cycle", kids.Classic("/Size 4 /Root 1 0 R"), "page tree has a loop"});

  FileBuilder self;
  self.Object(1, kCatalog);
  self.Object(4, "<</Length 5 0 R>>\nstream\nabc\nendstream");
  cases.push_back({"self-referencing object stream",
                   self.XRefStream(9,
                                   {{0, 0, 65535},
                                    {1, static_cast<uint32_t>(self.OffsetOf(1)), 0},
                                    {0, 0, 0},
                                    {0, 0, 0},
                                    {1, static_cast<uint32_t>(self.OffsetOf(4)), 0},
                                    {2, 5, 0}},
                                   " /Size 6 /Root 1 0 R"),
                   "object reference loop"});

  FileBuilder nested;
  nested.Object(1, std::string(100000, '['));
  cases.push_back({"nested arrays", nested.Classic("/Size 2 /Root 1 0 R"), "nesting too deep"});

  FileBuilder huge;
  huge.Object(1, kCatalog);
  std::string hugeBytes = huge.Classic("/Size 2 /Root 1 0 R");
  hugeBytes.replace(hugeBytes.find("\n1 1\n"), 5, "\n1 4611686018427387904\n");
  cases.push_back({"subsection count 2^62", hugeBytes, "invalid xref table section start"});

  FileBuilder wide;
  wide.Object(1, kCatalog);
  wide.Object(4, "<</Length 5 0 R>>\nstream\nabc\nendstream");
  wide.Object(5, "3");
  std::string wideBytes = wide.XRefStream(9, {{0, 0, 65535}}, " /Size 6 /Root 1 0 R");
  wideBytes.replace(wideBytes.find("/W [1 4 2]"), 10, "/W [0 4294967295 0]");
  cases.push_back({"W [0 4294967295 0]", wideBytes, "object 5/0 not found"});

  FileBuilder predictor;
  predictor.Object(1, kCatalog);
  predictor.Object(7, FlateStreamBody("2 0 <<>>",
                                      " /Type /ObjStm /N 1 /First 4 "
                                      "/DecodeParms <</Predictor 12 /Columns 0>>"));
  cases.push_back(
      {"Predictor 12 Columns 0", predictor.Classic("/Size 8 /Root 1 0 R"), "invalid DecodeParms"});

  // An object stream that inflates past the decoding limit (a setting; the
  // test takes 16 MiB so that the bomb is quick under the sanitizers).
  const size_t oldLimit = MaxDecodedSize();
  SetMaxDecodedSize(16u << 20);
  FileBuilder bomb;
  bomb.Object(1, kCatalog);
  std::string zeros;
  {
    auto [s, err] =
        NewStream(std::string(MaxDecodedSize() + 1, ' '), std::vector<std::string>{"FlateDecode"});
    ASSERT_FALSE(err);
    zeros = s->Stream;
  }
  bomb.Object(7, "<</Type /ObjStm /N 1 /First 0 /Filter /FlateDecode /Length " +
                     std::to_string(zeros.size()) + ">>\nstream\n" + zeros + "\nendstream");
  cases.push_back({"Flate bomb", bomb.Classic("/Size 8 /Root 1 0 R"), "stream too large"});

  for (const auto& c : cases) {
    auto [p, err] = Parser::New(c.bytes);
    if (!err) err = p->GetAllPages().err;
    EXPECT_EQ(errors::Text(err), c.want) << c.name;
  }
  SetMaxDecodedSize(oldLimit);
}

}  // namespace
}  // namespace omnix::pdfcraft::parser
