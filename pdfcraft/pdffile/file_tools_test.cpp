// Files written by this library, read by the tools that readers of our
// documents resemble: qpdf, poppler (pdfinfo, pdffonts, pdfdetach, pdftoppm)
// and mupdf. Each test is skipped when its tools are not installed.
#include <gtest/gtest.h>

#include <filesystem>

#include "pdfcraft/pdffile/file.h"
#include "pdfcraft/types/document.h"
#include "pdfcraft/types/fonts.h"
#include "pdfcraft/types/pages.h"
#include "pdfcraft/types/tool_testing.h"
#include "pdfcraft/types/xobjects.h"

namespace omnix::pdfcraft::pdffile {
namespace {

using namespace types;
using namespace std::chrono;
namespace tt = pdfcraft::testing;

const char* kFontPath = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const std::string kXML = "<?xml version=\"1.0\"?>\n<Invoice><ID>R-2024-17</ID></Invoice>\n";

DictionaryPtr Dict(std::initializer_list<std::pair<const std::string, ObjectPtr>> entries) {
  return std::make_shared<Dictionary>(Dictionary::Map(entries));
}
ArrayPtr Arr(std::vector<ObjectPtr> v) { return std::make_shared<Array>(std::move(v)); }

StreamObjectPtr Flate(std::string data) {
  auto [s, err] = NewStream(std::move(data), std::vector<std::string>{"FlateDecode"});
  EXPECT_FALSE(err);
  return s;
}

// Adds a page of 200 x 100 points with the content and resources to the tree.
void AddPage(File& f, PageTreeNode& tree, const Reference& treeRef, const std::string& content,
             ObjectPtr resources) {
  auto page = std::make_shared<Page>();
  page->Parent = treeRef;
  page->MediaBox = Rectangle(0, 0, 200, 100);
  page->Contents = MakeRef(f.AddObject(Flate(content)));
  page->Resources = std::move(resources);
  tree.Kids.push_back(f.AddObject(page));
}

// The test document: three pages (coloured rectangles; an RGB image with a
// grey soft mask and a form placed twice; one glyph of an embedded TrueType
// font), information, metadata and an attached XML file.
File TestDocument(const std::string& fontProgram) {
  File f;
  f.Version = 1.7;
  auto catalog = std::make_shared<DocumentCatalog>();
  f.Root = f.AddObject(catalog);
  auto tree = std::make_shared<PageTreeNode>();
  catalog->Pages = f.AddObject(tree);

  AddPage(f, *tree, catalog->Pages, "1 0 0 rg 10 10 50 50 re f 0 0 1 rg 100 20 40 30 re f\n",
          nullptr);

  // Two pixels, green and red; the red one half transparent.
  auto mask = std::make_shared<Image>();
  mask->Width = 2;
  mask->Height = 1;
  mask->BitsPerComponent = 8;
  mask->ColorSpace = std::make_shared<ColorSpaceFamily>("DeviceGray");
  mask->Stream = std::string("\xFF\x80", 2);
  mask->Dictionary.Length = 2;
  auto image = std::make_shared<Image>();
  image->Width = 2;
  image->Height = 1;
  image->BitsPerComponent = 8;
  image->ColorSpace = std::make_shared<ColorSpaceFamily>("DeviceRGB");
  auto pixels = Flate(std::string("\x00\xFF\x00\xFF\x00\x00", 6));
  image->Dictionary = *As<StreamDictionary>(pixels->Dictionary);
  image->Stream = pixels->Stream;
  image->SMask = MakeRef(f.AddObject(mask));
  auto form = std::make_shared<Form>();
  form->BBox = Rectangle(0, 0, 20, 20);
  form->Stream = "0 0 1 rg 0 0 20 20 re f";
  form->Dictionary.Length = static_cast<int64_t>(form->Stream.size());
  auto res2 = std::make_shared<ResourceDictionary>();
  res2->XObject = Dict({{"Im1", MakeRef(f.AddObject(image))}, {"Fm1", MakeRef(f.AddObject(form))}});
  res2->ProcSet =
      Arr({std::make_shared<ProcedureSet>("PDF"), std::make_shared<ProcedureSet>("ImageC")});
  AddPage(f, *tree, catalog->Pages,
          "q 100 0 0 50 0 50 cm /Im1 Do Q q 1 0 0 1 120 10 cm /Fm1 Do Q "
          "q 1 0 0 1 160 10 cm /Fm1 Do Q\n",
          res2);

  // The font program keeps its Length1 entry in a plain stream dictionary.
  auto program = Flate(fontProgram);
  auto programDict = Dict({{"Filter", MakeName("FlateDecode")},
                           {"Length1", MakeInt(static_cast<int64_t>(fontProgram.size()))}});
  program->Dictionary = programDict;
  auto descriptor = std::make_shared<FontDescriptor>();
  descriptor->FontName = "DejaVuSans";
  descriptor->Flags = 32;
  descriptor->FontBBox = Rectangle(-1021, -463, 1793, 1232);
  descriptor->Ascent = 928;
  descriptor->Descent = -236;
  descriptor->CapHeight = 729;
  descriptor->StemV = 80;
  descriptor->FontFile2 = f.AddObject(program);
  auto info = std::make_shared<CIDSystemInfoDictionary>();
  info->Registry = "Adobe";
  info->Ordering = "Identity";
  auto cid = std::make_shared<CIDFont>();
  cid->Subtype.Value = "CIDFontType2";
  cid->BaseFont = "DejaVuSans";
  cid->CIDSystemInfo = MakeRef(f.AddObject(info));
  cid->FontDescriptor = f.AddObject(descriptor);
  cid->CIDToGIDMap = MakeName("Identity");
  auto font = std::make_shared<Type0Font>();
  font->BaseFont = "DejaVuSans";
  font->Encoding = MakeName("Identity-H");
  font->DescendantFonts = Arr({MakeRef(f.AddObject(cid))});
  auto res3 = std::make_shared<ResourceDictionary>();
  res3->Font = Dict({{"F1", MakeRef(f.AddObject(font))}});
  // Glyph 36 of DejaVu Sans is the capital A.
  AddPage(f, *tree, catalog->Pages, "BT /F1 72 Tf 20 20 Td <0024> Tj ET\n", res3);

  auto information = std::make_shared<InformationDictionary>();
  information->Title = "Results (test)";
  information->Producer = "pdfcraft";
  information->CreationDate = Date(sys_days{year{2024} / January / 31} + hours{11}, hours{1});
  information->ModDate = information->CreationDate;
  f.Info = f.AddObject(information);

  auto meta = std::make_shared<MetaData>();
  meta->Stream = "font Arial replaced\nimage too large";
  catalog->Metadata = f.AddObject(meta);

  auto attached = std::make_shared<EmbeddedFile>();
  auto packed = Flate(kXML);
  attached->Dictionary = *As<StreamDictionary>(packed->Dictionary);
  attached->Stream = packed->Stream;
  attached->Subtype = "text/xml";
  attached->Params = Dict({{"ModDate", std::make_shared<Date>(information->CreationDate)},
                           {"Size", MakeInt(static_cast<int64_t>(kXML.size()))}});
  const Reference fileRef = f.AddObject(attached);
  auto spec = std::make_shared<FileSpec>();
  spec->F = "invoice.xml";
  spec->UF = "invoice.xml";
  spec->AFRelationship = "Alternative";
  spec->EF = Dict({{"F", MakeRef(fileRef)}, {"UF", MakeRef(fileRef)}});
  const Reference specRef = f.AddObject(spec);
  catalog->AF = Arr({MakeRef(specRef)});
  catalog->Names = Dict(
      {{"EmbeddedFiles", Dict({{"Names", Arr({MakeString("invoice.xml"), MakeRef(specRef)})}})}});
  catalog->PageMode = "UseAttachments";
  f.ID = {"0123456789abcdef", "0123456789abcdef"};
  return f;
}

// The value of a "Key:   value" line of pdfinfo's output, or "".
std::string InfoField(const std::string& output, const std::string& key) {
  const size_t at = output.find("\n" + key + ":");
  if (at == std::string::npos) return "";
  size_t start = at + key.size() + 2;
  while (start < output.size() && output[start] == ' ') ++start;
  return output.substr(start, output.find('\n', start) - start);
}

bool HaveTools() {
  for (const char* t : {"qpdf", "pdfinfo", "pdffonts", "pdfdetach", "pdftoppm"}) {
    if (!tt::HaveTool(t)) return false;
  }
  return true;
}

std::filesystem::path WriteDocument(const File& f, const tt::TempDir& dir) {
  std::string bytes;
  StringWriter w(bytes);
  auto [n, err] = f.WriteTo(w);
  EXPECT_FALSE(err);
  EXPECT_EQ(n, static_cast<int64_t>(bytes.size()));
  const auto path = dir.path() / "doc.pdf";
  tt::WriteFile(path, bytes);
  return path;
}

// How far apart two colours are, the largest difference of a component.
int Distance(unsigned a, unsigned b) {
  int d = 0;
  for (int shift : {16, 8, 0}) {
    d = std::max(
        d, std::abs(static_cast<int>((a >> shift) & 255) - static_cast<int>((b >> shift) & 255)));
  }
  return d;
}

TEST(FileToolsTest, TestDocumentReadsEverywhere) {
  if (!HaveTools() || !std::filesystem::exists(kFontPath)) GTEST_SKIP() << "tools or font missing";
  tt::TempDir dir;
  const auto path = WriteDocument(TestDocument(tt::ReadFile(kFontPath)), dir);

  auto check = tt::RunTool({"qpdf", "--check", path.string()});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  EXPECT_NE(check.output.find("No syntax or stream encoding errors found"), std::string::npos)
      << check.output;

  auto info = tt::RunTool({"pdfinfo", path.string()});
  EXPECT_EQ(info.status, 0) << info.output;
  EXPECT_EQ(InfoField(info.output, "Pages"), "3") << info.output;
  EXPECT_EQ(InfoField(info.output, "Title"), "Results (test)") << info.output;
  EXPECT_NE(InfoField(info.output, "CreationDate").find("Jan 31 11:00:00 2024"), std::string::npos)
      << info.output;
  EXPECT_NE(InfoField(info.output, "ModDate").find("2024"), std::string::npos) << info.output;

  auto fonts = tt::RunTool({"pdffonts", path.string()});
  EXPECT_EQ(fonts.status, 0) << fonts.output;
  EXPECT_NE(fonts.output.find("DejaVuSans"), std::string::npos) << fonts.output;
  EXPECT_NE(fonts.output.find("CID TrueType"), std::string::npos) << fonts.output;
  EXPECT_NE(fonts.output.find("Identity-H"), std::string::npos) << fonts.output;
  EXPECT_NE(fonts.output.find(" yes "), std::string::npos) << fonts.output;  // embedded

  const auto saved = dir.path() / "saved.xml";
  auto detach = tt::RunTool({"pdfdetach", "-save", "1", "-o", saved.string(), path.string()});
  EXPECT_EQ(detach.status, 0) << detach.output;
  EXPECT_EQ(tt::ReadFile(saved), kXML);

  auto render = tt::RunTool({"pdftoppm", "-r", "72", path.string(), (dir.path() / "p").string()});
  ASSERT_EQ(render.status, 0) << render.output;
  const auto p1 = tt::ReadPPM(dir.path() / "p-1.ppm");
  const auto p2 = tt::ReadPPM(dir.path() / "p-2.ppm");
  const auto p3 = tt::ReadPPM(dir.path() / "p-3.ppm");
  ASSERT_EQ(p1.width, 200);
  ASSERT_EQ(p2.height, 100);
  ASSERT_EQ(p3.width, 200);
  EXPECT_EQ(p1.At(30, 60), 0xFF0000u);
  EXPECT_EQ(p1.At(120, 65), 0x0000FFu);
  EXPECT_EQ(p1.At(180, 10), 0xFFFFFFu);
  EXPECT_LE(Distance(p2.At(25, 25), 0x00FF00u), 3) << std::hex << p2.At(25, 25);
  // Red at alpha 128/255 over white.
  EXPECT_LE(Distance(p2.At(75, 25), 0xFF7F7Fu), 4) << std::hex << p2.At(75, 25);
  EXPECT_EQ(p2.At(130, 80), 0x0000FFu);  // the form, first place
  EXPECT_EQ(p2.At(170, 80), 0x0000FFu);  // the form, second place
  EXPECT_EQ(p2.At(150, 80), 0xFFFFFFu);
  int ink = 0;
  for (int y = 20; y < 80; ++y) {
    for (int x = 20; x < 80; ++x) ink += p3.At(x, y) != 0xFFFFFFu;
  }
  EXPECT_GT(ink, 200);  // the glyph is drawn

  if (tt::HaveTool("mutool")) {
    auto trailer = tt::RunTool({"mutool", "show", path.string(), "trailer"});
    EXPECT_EQ(trailer.status, 0) << trailer.output;
    EXPECT_NE(trailer.output.find("/Root 1 0 R"), std::string::npos) << trailer.output;
    EXPECT_NE(trailer.output.find("/Info"), std::string::npos) << trailer.output;
  }
}

// A parsed file with an incremental update holds two versions of object 2;
// written again, readers must see the later one.
TEST(FileToolsTest, LaterVersionOfAnObjectWins) {
  if (!HaveTools()) GTEST_SKIP() << "tools missing";
  File f;
  f.Version = 1.4;
  auto catalog = std::make_shared<DocumentCatalog>();
  catalog->Pages = {2, 0};
  f.AddIndirectObject({1, 0, catalog});
  f.AddIndirectObject({2, 0, std::make_shared<PageTreeNode>()});  // the stale tree, no pages
  auto page = std::make_shared<Page>();
  page->Parent = {2, 0};
  page->MediaBox = Rectangle(0, 0, 200, 100);
  page->Contents = MakeRef({4, 0});
  f.AddIndirectObject({3, 0, page});
  f.AddIndirectObject({4, 0, Flate("1 0 0 rg 10 10 50 50 re f\n")});
  auto tree = std::make_shared<PageTreeNode>();
  tree->Kids = {{3, 0}};
  f.AddIndirectObject({2, 0, tree});
  f.Root = {1, 0};

  tt::TempDir dir;
  const auto path = WriteDocument(f, dir);
  auto check = tt::RunTool({"qpdf", "--check", path.string()});
  EXPECT_EQ(check.status, 0) << check.output;
  EXPECT_EQ(check.output.find("WARNING"), std::string::npos) << check.output;
  auto info = tt::RunTool({"pdfinfo", path.string()});
  EXPECT_EQ(InfoField(info.output, "Pages"), "1") << info.output;
  auto render = tt::RunTool(
      {"pdftoppm", "-r", "72", "-singlefile", path.string(), (dir.path() / "p").string()});
  ASSERT_EQ(render.status, 0) << render.output;
  EXPECT_EQ(tt::ReadPPM(dir.path() / "p.ppm").At(30, 60), 0xFF0000u);
}

}  // namespace
}  // namespace omnix::pdfcraft::pdffile
