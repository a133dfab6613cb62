// Files made by the tools that produce the PDFs users upload (qpdf's object
// streams and linearization) read here as those tools read them, and a file
// changed through the parser and written again passes their checks. Each
// test is skipped when its tools are not installed.
#include <gtest/gtest.h>

#include <chrono>
#include <regex>
#include <set>

#include "pdfcraft/parser/parser.h"
#include "pdfcraft/pdffile/file.h"
#include "pdfcraft/types/document.h"
#include "pdfcraft/types/pages.h"
#include "pdfcraft/types/stream.h"
#include "pdfcraft/types/tool_testing.h"

namespace omnix::pdfcraft::parser {
namespace {

using namespace types;
namespace tt = pdfcraft::testing;

constexpr int kPages = 40;

// A document of this library: resources and media box only at the root of
// a two-level page tree, a content stream per page and an information
// dictionary.
pdffile::File TestDocument() {
  pdffile::File f;
  f.Version = 1.7;
  auto catalog = std::make_shared<DocumentCatalog>();
  f.Root = f.AddObject(catalog);
  auto root = std::make_shared<Dictionary>();
  catalog->Pages = f.AddObject(root);
  auto font = std::make_shared<Dictionary>();
  font->Set("Type", MakeName("Font"));
  font->Set("Subtype", MakeName("Type1"));
  font->Set("BaseFont", MakeName("Helvetica"));
  const Reference fontRef = f.AddObject(font);
  auto fonts = std::make_shared<Dictionary>();
  fonts->Set("F1", MakeRef(fontRef));
  auto resources = std::make_shared<Dictionary>();
  resources->Set("Font", fonts);
  root->Set("Type", MakeName("Pages"));
  root->Set("Resources", resources);
  root->Set("MediaBox", std::make_shared<Rectangle>(0, 0, 300, 200));
  auto rootKids = std::make_shared<Array>();
  for (int n = 0; n < 2; ++n) {
    auto node = std::make_shared<Dictionary>();
    const Reference nodeRef = f.AddObject(node);
    rootKids->Value.push_back(MakeRef(nodeRef));
    auto kids = std::make_shared<Array>();
    for (int i = 0; i < kPages / 2; ++i) {
      auto [content, err] =
          NewStream("BT /F1 24 Tf 20 100 Td (Page " + std::to_string(n * kPages / 2 + i + 1) +
                        " of a test document with some text) Tj ET\n",
                    std::vector<std::string>{"FlateDecode"});
      EXPECT_FALSE(err);
      auto page = std::make_shared<Dictionary>();
      page->Set("Type", MakeName("Page"));
      page->Set("Parent", MakeRef(nodeRef));
      page->Set("Contents", MakeRef(f.AddObject(content)));
      kids->Value.push_back(MakeRef(f.AddObject(page)));
    }
    node->Set("Type", MakeName("Pages"));
    node->Set("Parent", MakeRef(catalog->Pages));
    node->Set("Kids", kids);
    node->Set("Count", MakeInt(kPages / 2));
  }
  root->Set("Kids", rootKids);
  root->Set("Count", MakeInt(kPages));
  auto info = std::make_shared<InformationDictionary>();
  info->Title = "Results";
  info->Producer = "pdfcraft";
  info->CreationDate = Date(Date::Instant(std::chrono::seconds(1706702400)), std::chrono::hours(1));
  f.Info = f.AddObject(info);
  f.ID = {"0123456789abcdef", "fedcba9876543210"};
  return f;
}

std::string Written(const pdffile::File& f) {
  std::string out;
  pdffile::StringWriter w(out);
  auto [n, err] = f.WriteTo(w);
  EXPECT_FALSE(err) << errors::Text(err);
  return out;
}

bool HaveTools() { return tt::HaveTool("qpdf") && tt::HaveTool("pdfinfo"); }

// The page count that pdfinfo reports, -1 when it reports none.
int PdfinfoPages(const std::filesystem::path& path) {
  auto r = tt::RunTool({"pdfinfo", path.string()});
  std::smatch m;
  if (!std::regex_search(r.output, m, std::regex("Pages:\\s+(\\d+)"))) return -1;
  return std::stoi(m[1]);
}

TEST(ParserToolsTest, FilesOfQpdfReadAsPdfinfoAndQpdfReadThem) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf or pdfinfo not installed";
  tt::TempDir dir;
  const auto original = dir.path() / "original.pdf";
  tt::WriteFile(original, Written(TestDocument()));
  struct Variant {
    const char* name;                // the output file
    std::vector<std::string> flags;  // qpdf's options
  };
  const Variant variants[] = {
      {"objstm.pdf", {"--object-streams=generate"}},
      {"linear.pdf", {"--linearize"}},
      {"both.pdf", {"--linearize", "--object-streams=generate"}},
  };
  for (const auto& v : variants) {
    const auto path = dir.path() / v.name;
    std::vector<std::string> args = {"qpdf"};
    args.insert(args.end(), v.flags.begin(), v.flags.end());
    args.push_back(original.string());
    args.push_back(path.string());
    ASSERT_EQ(tt::RunTool(args).status, 0) << v.name;

    auto [p, err] = Parser::New(tt::ReadFile(path));
    ASSERT_FALSE(err) << v.name << ": " << errors::Text(err);
    auto [pages, pagesErr] = p->GetAllPages();
    ASSERT_FALSE(pagesErr) << v.name << ": " << errors::Text(pagesErr);
    EXPECT_EQ(static_cast<int>(pages.size()), PdfinfoPages(path)) << v.name;
    EXPECT_EQ(static_cast<int>(pages.size()), kPages);
    for (const auto& page : pages) {
      // Linearizing moves inherited resources into the pages, by reference.
      auto [resources, resErr] = p->file.ResolveReference(page.Resources);
      ASSERT_NE(As<Dictionary>(resources), nullptr) << v.name;
      EXPECT_NE(As<Dictionary>(resources)->Get("Font"), nullptr) << v.name;
      EXPECT_EQ(page.MediaBox.URX, 300) << v.name;
    }
    auto [info, infoErr] = p->Info();
    ASSERT_FALSE(infoErr) << v.name << ": " << errors::Text(infoErr);
    EXPECT_EQ(info.Title, "Results");

    // Every object qpdf lists, in place or compressed, is found.
    auto xref = tt::RunTool({"qpdf", "--show-xref", path.string()});
    ASSERT_EQ(xref.status, 0) << xref.output;
    std::regex line("(\\d+)/(\\d+): (uncompressed|compressed)");
    int listed = 0;
    bool compressed = false;
    for (auto it = std::sregex_iterator(xref.output.begin(), xref.output.end(), line);
         it != std::sregex_iterator(); ++it) {
      ++listed;
      compressed |= (*it)[3] == "compressed";
      const Reference ref(std::stoll((*it)[1]), std::stoll((*it)[2]));
      EXPECT_FALSE(p->file.GetObject(ref).err) << v.name << " " << (*it)[0];
    }
    EXPECT_GT(listed, kPages * 2) << v.name;
    if (std::string(v.name) != "linear.pdf") {
      EXPECT_TRUE(compressed) << v.name;
    }
  }
}

// Written files read back to the objects they were written from.
TEST(ParserToolsTest, WrittenFilesReadBackToEqualObjects) {
  pdffile::File f = TestDocument();
  auto [p, err] = Parser::New(Written(f));
  ASSERT_FALSE(err) << errors::Text(err);
  EXPECT_EQ(p->file.Version, 1.7);
  EXPECT_EQ(p->file.Root, f.Root);
  EXPECT_EQ(p->file.Info, f.Info);
  EXPECT_EQ(p->file.ID, f.ID);
  ASSERT_EQ(p->file.GetObjects().size(), f.GetObjects().size());
  for (const auto& o : f.GetObjects()) {
    auto [parsed, getErr] = p->file.GetObject(Reference(o.Number, o.Generation));
    ASSERT_FALSE(getErr) << o.Number;
    EXPECT_EQ(parsed->ToRawBytes(), o.Data->ToRawBytes()) << o.Number;
  }
  auto [catalog, catErr] = p->GetCatalog();
  ASSERT_FALSE(catErr) << errors::Text(catErr);
  auto [original, origErr] = f.GetObject(f.Root);
  EXPECT_TRUE(catalog.Equal(original));
  auto [info, infoErr] = p->Info();
  ASSERT_FALSE(infoErr) << errors::Text(infoErr);
  auto [originalInfo, oiErr] = f.GetObject(f.Info);
  EXPECT_TRUE(info.Equal(originalInfo));
  EXPECT_FALSE(info.CreationDate.IsZero());
}

// The statistics form's road: parse, list the pages, change a value through
// GetObject and write the file again.
TEST(ParserToolsTest, ChangedFileWrittenAgainPassesTheChecks) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf or pdfinfo not installed";
  auto [p, err] = Parser::New(Written(TestDocument()));
  ASSERT_FALSE(err) << errors::Text(err);
  auto [pages, pagesErr] = p->GetAllPages();
  ASSERT_FALSE(pagesErr) << errors::Text(pagesErr);
  ASSERT_EQ(pages.size(), static_cast<size_t>(kPages));
  auto [infoObj, infoErr] = p->file.GetObject(p->file.Info);
  ASSERT_FALSE(infoErr);
  As<Dictionary>(infoObj)->Set("Title", MakeString("Final results"));

  tt::TempDir dir;
  const auto path = dir.path() / "changed.pdf";
  tt::WriteFile(path, Written(p->file));
  auto check = tt::RunTool({"qpdf", "--check", path.string()});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  EXPECT_EQ(check.output.find("Loop"), std::string::npos) << check.output;
  auto info = tt::RunTool({"pdfinfo", path.string()});
  EXPECT_NE(info.output.find("Final results"), std::string::npos) << info.output;
  EXPECT_EQ(PdfinfoPages(path), kPages);
}

// A real file cut at every KiB ends with an error, and the cut file with the
// original end put back (startxref and table pointing past the cut) either
// reads or ends with an error; never a crash or a hang.
TEST(ParserToolsTest, CutFilesEndWithAnError) {
  if (!HaveTools()) GTEST_SKIP() << "qpdf not installed";
  tt::TempDir dir;
  const auto original = dir.path() / "original.pdf";
  const auto path = dir.path() / "objstm.pdf";
  tt::WriteFile(original, Written(TestDocument()));
  ASSERT_EQ(
      tt::RunTool({"qpdf", "--object-streams=generate", original.string(), path.string()}).status,
      0);
  const std::string bytes = tt::ReadFile(path);
  ASSERT_GT(bytes.size(), 4096u);
  const std::string tail = bytes.substr(bytes.rfind("startxref"));
  for (size_t cut = 1024; cut < bytes.size(); cut += 1024) {
    auto [p, err] = Parser::New(bytes.substr(0, cut));
    EXPECT_TRUE(err) << cut;
    auto [q, qErr] = Parser::New(bytes.substr(0, cut) + "\n" + tail);
    if (!qErr) {
      auto [pages, pagesErr] = q->GetAllPages();
      (void)pages;
      (void)pagesErr;
    }
  }
}

}  // namespace
}  // namespace omnix::pdfcraft::parser
