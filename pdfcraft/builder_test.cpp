#include "pdfcraft/builder.h"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <thread>

#include "pdfcraft/types/stream.h"
#include "pdfcraft/types/tool_testing.h"

namespace omnix::pdfcraft {
namespace {

// Records which thread built which page (pages told apart by their width in
// points), and answers a warning or an error when given one.
struct Recorder {
  std::mutex mux;                                      // guards shares
  std::map<std::thread::id, std::vector<int>> shares;  // page numbers per thread, in order
};

class RecordingElement : public Element {
 public:
  RecordingElement(Recorder* rec, std::string warning, std::string error = "")
      : rec_(rec), warning_(std::move(warning)), error_(std::move(error)) {}
  errors::Result<std::string> Build(pdf::Page& page) const override {
    if (rec_ != nullptr) {
      std::lock_guard lock(rec_->mux);
      rec_->shares[std::this_thread::get_id()].push_back(static_cast<int>(page.Data.MediaBox.URX));
    }
    page.Path_re(10, 10, 20, 20);
    page.Path_f();
    if (!error_.empty()) return {warning_, errors::Foreign(error_)};
    return {warning_, nullptr};
  }

 private:
  Recorder* rec_;        // where the build is recorded, or none
  std::string warning_;  // the warning answered, empty for none
  std::string error_;    // the error answered, empty for none
};

std::shared_ptr<const Element> Warn(std::string warning, Recorder* rec = nullptr) {
  return std::make_shared<RecordingElement>(rec, std::move(warning));
}

std::string ErrText(const errors::Error& err) { return err ? err->Error() : ""; }

// Writes the document to a file and runs a tool over it.
testing::ToolResult RunOn(const std::string& pdf, std::vector<std::string> args) {
  testing::TempDir dir;
  const auto path = dir.path() / "out.pdf";
  testing::WriteFile(path, pdf);
  args.push_back(path.string());
  return testing::RunTool(args);
}

TEST(Length, PointsAndMillimetres) {
  struct Case {
    Length l;   // the length
    double pt;  // expected points
    double mm;  // expected millimetres
  };
  for (const auto& c : std::vector<Case>{{Mm(10), 28.3464567, 10},
                                         {In(1), 72, 25.4},
                                         {Pt(5), 5, 5 * 25.4 / 72},
                                         {Pt(72), 72, 25.4},
                                         {Length{3, 7}, 3, 3}}) {
    EXPECT_DOUBLE_EQ(c.l.Pt(), c.pt) << c.l.Value << " unit " << c.l.Unit;
    EXPECT_DOUBLE_EQ(c.l.Mm(), c.mm) << c.l.Value << " unit " << c.l.Unit;
  }
}

TEST(StandardPageSize, Table) {
  struct Case {
    int code;        // paper code
    bool landscape;  // exchanged
    Length w, h;     // expected size
  };
  for (const auto& c : std::vector<Case>{{0, false, Mm(841), Mm(1189)},
                                         {4, false, Mm(210), Mm(297)},
                                         {4, true, Mm(297), Mm(210)},
                                         {7, false, Mm(74), Mm(105)},
                                         {8, false, In(8.5), In(11)},
                                         {9, false, In(8.5), In(14)},
                                         {10, false, Pt(0), Pt(0)},
                                         {-1, true, Pt(0), Pt(0)}}) {
    const auto ps = GetStandardPageSize(c.code, c.landscape);
    EXPECT_EQ(ps.Width.Value, c.w.Value) << c.code;
    EXPECT_EQ(ps.Width.Unit, c.w.Unit) << c.code;
    EXPECT_EQ(ps.Height.Value, c.h.Value) << c.code;
    EXPECT_EQ(ps.Height.Unit, c.h.Unit) << c.code;
  }
}

TEST(ParseColor, Forms) {
  struct Case {
    std::string text;  // the colour text
    std::string want;  // "rgb r g b", "cmyk c m y k" or "error"
  };
  for (const auto& c : std::vector<Case>{{"#FF8000", "rgb 255 128 0"},
                                         {"#ff8000", "rgb 255 128 0"},
                                         {"#FF8000AA", "rgb 255 128 0"},
                                         {"#FF80", "error"},
                                         {"#GG8000", "error"},
                                         {"33023", "rgb 255 128 0"},
                                         {" 33023", "error"},
                                         {"16777216", "rgb 0 0 256"},
                                         {"255, 128, 0", "rgb 255 128 0"},
                                         {"256,0,0", "error"},
                                         {"-1,0,0", "error"},
                                         {"0,0,100", "rgb 0 0 100"},
                                         {"0,0,0,100", "cmyk 0 0 0 100"},
                                         {"0,0,0,101", "error"},
                                         {"1,2", "error"},
                                         {"1,2,3,4,5", "error"},
                                         {"", "error"}}) {
    auto [color, err] = ParseColor(c.text);
    std::string got = "error";
    if (!err) {
      if (auto rgb = std::dynamic_pointer_cast<ColorRGB>(color)) {
        got = "rgb " + std::to_string(rgb->R) + " " + std::to_string(rgb->G) + " " +
              std::to_string(rgb->B);
      } else if (auto cmyk = std::dynamic_pointer_cast<ColorCMYK>(color)) {
        got = "cmyk " + std::to_string(cmyk->C) + " " + std::to_string(cmyk->M) + " " +
              std::to_string(cmyk->Y) + " " + std::to_string(cmyk->K);
      }
    } else {
      EXPECT_EQ(ErrText(err), "unknown color format");
    }
    EXPECT_EQ(got, c.want) << "'" << c.text << "'";
  }
}

TEST(ColorBuild, RgbDividesBy256AndCmykBy100) {
  pdf::Page page(100, 100);
  ColorRGB(255, 255, 255).Build(page, false);
  ColorCMYK(0, 0, 0, 100).Build(page, true);
  EXPECT_EQ(page.Content(), "0.996094 0.996094 0.996094 rg\n0 0 0 1 K");
}

TEST(DashPatternBuild, ConvertsToPointsAndSkipsTheSolidLineOfANewPage) {
  pdf::Page page(100, 100);
  ASSERT_FALSE(NewDashPattern(Pt(0), {}).Build(page).err);
  EXPECT_EQ(page.Content(), "");
  auto [warning, err] = NewDashPattern(Mm(1), {Pt(3), Pt(2)}).Build(page);
  EXPECT_EQ(warning, "");
  EXPECT_FALSE(err);
  EXPECT_EQ(page.Content(), "[3 2] 2.834646 d");
}

TEST(Builder, AddElementMakesAnA4Page) {
  auto b = New();
  EXPECT_EQ(b->PageCount(), 0);
  EXPECT_EQ(b->CurrPage(), nullptr);
  b->AddElement(Warn(""));
  ASSERT_EQ(b->PageCount(), 1);
  auto [pdf, err] = b->Build();
  ASSERT_FALSE(err) << ErrText(err);
  EXPECT_NE(pdf.find("/MediaBox [0 0 595.275591 841.889764]"), std::string::npos);
}

TEST(Builder, SelectPage) {
  auto b = New();
  for (int i = 0; i < 3; ++i) b->NewPage(GetStandardPageSize(kA4, false));
  auto last = b->CurrPage();
  EXPECT_EQ(ErrText(b->SelectPage(0)), "page 0 not found");
  EXPECT_EQ(ErrText(b->SelectPage(4)), "page 4 not found");
  EXPECT_EQ(b->CurrPage(), last);
  ASSERT_FALSE(b->SelectPage(1));
  b->AddElement(Warn("first"));
  ASSERT_FALSE(b->SelectPage(3));
  EXPECT_EQ(b->CurrPage(), last);
  b->SelectPage(1);
  EXPECT_EQ(b->CurrPage()->Elements().size(), 1u);
  EXPECT_TRUE(last->Elements().empty());
}

TEST(Builder, WorkerSharesAreFixedByPageIndex) {
  struct Case {
    int workers;                           // WorkerRoutines
    int pages;                             // pages in the document
    std::vector<std::vector<int>> shares;  // page numbers each worker builds, sorted by first page
  };
  for (const auto& c : std::vector<Case>{{0, 3, {{1, 2, 3}}},
                                         {-2, 2, {{1, 2}}},
                                         {4, 10, {{1, 5, 9}, {2, 6, 10}, {3, 7}, {4, 8}}},
                                         {8, 3, {{1}, {2}, {3}}}}) {
    for (int rep = 0; rep < 5; ++rep) {
      Recorder rec;
      auto b = New();
      b->WorkerRoutines = c.workers;
      for (int i = 1; i <= c.pages; ++i) {
        b->NewPage({Pt(i), Pt(100)});
        b->AddElement(Warn("", &rec));
        b->AddElement(Warn("", &rec));
      }
      auto [pdf, err] = b->Build();
      ASSERT_FALSE(err) << ErrText(err);
      std::vector<std::vector<int>> got;
      for (auto& [id, pages] : rec.shares) {
        EXPECT_NE(id, std::this_thread::get_id());
        // Two elements a page: keep each page once.
        std::vector<int> once;
        for (size_t i = 0; i < pages.size(); i += 2) {
          EXPECT_EQ(pages[i], pages[i + 1]);
          once.push_back(pages[i]);
        }
        got.push_back(once);
      }
      std::sort(got.begin(), got.end());
      EXPECT_EQ(got, c.shares) << c.workers << " workers, " << c.pages << " pages";
    }
  }
}

TEST(Builder, WithoutPagesWritesAnEmptyPageTree) {
  auto b = New();
  b->WorkerRoutines = 4;
  auto [pdf, err] = b->Build();
  ASSERT_FALSE(err) << ErrText(err);
  EXPECT_NE(pdf.find("/Count 0"), std::string::npos);
  if (!testing::HaveTool("qpdf")) GTEST_SKIP() << "qpdf missing";
  const auto check = RunOn(pdf, {"qpdf", "--check"});
  EXPECT_EQ(check.status, 0) << check.output;
}

TEST(Builder, WarningsGoIntoTheMetadataStream) {
  struct Case {
    int workers;                           // WorkerRoutines
    std::vector<std::vector<std::string>>  // warnings of the elements, page by page
        pages;
    std::string metadata;  // the expected metadata text, empty for no stream
  };
  for (const auto& c :
       std::vector<Case>{{1, {{""}, {"x"}}, "Page 2: x"},
                         {1, {{"a"}, {"x", "", "y"}}, "Page 1: a\nPage 2: x\nPage 2: y"},
                         {3, {{""}, {"x", "y"}, {""}}, "Page 2: x\nPage 2: y"},
                         {2, {{""}, {""}}, ""}}) {
    auto b = New();
    b->WorkerRoutines = c.workers;
    for (const auto& page : c.pages) {
      b->NewPage(GetStandardPageSize(kA4, false));
      for (const auto& w : page) b->AddElement(Warn(w));
    }
    auto [pdf, err] = b->Build();
    ASSERT_FALSE(err) << ErrText(err);
    EXPECT_EQ(pdf.find("/Metadata") != std::string::npos, !c.metadata.empty()) << c.metadata;
    if (!testing::HaveTool("pdfinfo")) continue;
    const auto meta = RunOn(pdf, {"pdfinfo", "-meta"});
    EXPECT_EQ(meta.status, 0) << meta.output;
    if (!c.metadata.empty()) {
      EXPECT_NE(meta.output.find(c.metadata), std::string::npos) << meta.output;
    } else {
      EXPECT_EQ(meta.output.find("Page "), std::string::npos) << meta.output;
    }
  }
}

TEST(Builder, AnElementErrorWritesNothing) {
  for (int workers : {1, 3}) {
    auto b = New();
    b->WorkerRoutines = workers;
    for (int i = 0; i < 4; ++i) {
      b->NewPage(GetStandardPageSize(kA4, false));
      b->AddElement(Warn("w"));
      if (i == 2) b->AddElement(std::make_shared<RecordingElement>(nullptr, "x", "broken"));
    }
    std::string out;
    pdffile::StringWriter w(out);
    auto [n, err] = b->WriteTo(w);
    EXPECT_EQ(ErrText(err), "broken");
    EXPECT_EQ(n, 0);
    EXPECT_TRUE(out.empty());
  }
}

TEST(Builder, TheLowestWorkersErrorIsAnswered) {
  auto b = New();
  b->WorkerRoutines = 2;
  for (int i = 0; i < 4; ++i) {
    b->NewPage(GetStandardPageSize(kA4, false));
    // Page 2 (worker 1) and page 3 (worker 0) fail: worker 0's error wins.
    if (i == 1) b->AddElement(std::make_shared<RecordingElement>(nullptr, "", "second worker"));
    if (i == 2) b->AddElement(std::make_shared<RecordingElement>(nullptr, "", "first worker"));
  }
  EXPECT_EQ(ErrText(b->Build().err), "first worker");
}

TEST(Builder, PageRotateEntry) {
  auto b = New();
  b->NewPage(GetStandardPageSize(kA4, false))->Rotate = 90;
  b->NewPage(GetStandardPageSize(kA4, true));
  b->AddElement(Warn(""));
  auto [pdf, err] = b->Build();
  ASSERT_FALSE(err) << ErrText(err);
  EXPECT_NE(pdf.find("/Rotate 90"), std::string::npos);
  EXPECT_EQ(pdf.find("/Rotate 0"), std::string::npos);
  if (!testing::HaveTool("pdfinfo")) GTEST_SKIP() << "pdfinfo missing";
  const auto info = RunOn(pdf, {"pdfinfo", "-f", "1", "-l", "2"});
  EXPECT_NE(info.output.find("Page    1 rot:   90"), std::string::npos) << info.output;
  EXPECT_NE(info.output.find("Page    2 rot:   0"), std::string::npos) << info.output;
}

TEST(Builder, FormFromPage) {
  auto b = New();
  auto page = NewPage({Pt(100), Pt(50)});
  page->AddElement(Warn("lost"));
  auto [form, err] = b->NewFormFromPage(*page);
  ASSERT_FALSE(err) << ErrText(err);
  EXPECT_TRUE(form.BBox.SameValues(types::Rectangle(0, 0, 100, 50)));
  EXPECT_NE(form.FormRef.Number, 0);
  EXPECT_EQ(form.Left.Value, 0);
  EXPECT_EQ(form.Top.Value, 0);
  EXPECT_EQ(form.Width.Value, 0);
  EXPECT_EQ(form.Height.Value, 0);
  EXPECT_EQ(b->PageCount(), 0);

  page->AddElement(std::make_shared<RecordingElement>(nullptr, "", "bad element"));
  EXPECT_EQ(ErrText(b->NewFormFromPage(*page).err), "bad element");
}

TEST(Builder, CapturedPageKeepsTheSourceMediaBox) {
  auto src = std::make_shared<pdffile::File>();
  auto [stream, serr] = types::NewStream("0 0 1 rg 0 0 50 50 re f", std::vector<std::string>{});
  ASSERT_FALSE(serr);
  // A parsed stream carries a plain dictionary.
  stream->Dictionary = types::As<types::StreamDictionary>(stream->Dictionary)->createDict();
  const auto content = src->AddObject(stream);
  types::Page source;
  source.MediaBox = types::Rectangle(10, 20, 300, 400);
  source.Contents = types::MakeRef(content);

  auto b = New();
  auto [form, err] = b->NewCapturedPage(source, src);
  ASSERT_FALSE(err) << ErrText(err);
  EXPECT_TRUE(form.BBox.SameValues(types::Rectangle(10, 20, 300, 400)));
  EXPECT_NE(form.FormRef.Number, 0);
  b->AddElement(Warn(""));
  auto [pdf, berr] = b->Build();
  ASSERT_FALSE(berr) << ErrText(berr);
  EXPECT_NE(pdf.find("/BBox [10 20 300 400]"), std::string::npos);

  // Contents that name no stream are refused as the document file refuses them.
  source.Contents = types::MakeRef(src->AddObject(types::MakeName("NotAStream")));
  EXPECT_EQ(ErrText(New()->NewCapturedPage(source, src).err), "content stream has unexpected type");
}

TEST(Builder, InformationAndVersionReachTheFile) {
  auto b = New();
  b->Info.Title = "Labels";
  b->Version = 1.7;
  b->AddElement(Warn(""));
  auto [pdf, err] = b->Build();
  ASSERT_FALSE(err) << ErrText(err);
  EXPECT_EQ(pdf.rfind("%PDF-1.7", 0), 0u);
  EXPECT_NE(pdf.find("/Title (Labels)"), std::string::npos);
}

TEST(Builder, AssociatedFileIsAttached) {
  auto b = New();
  ASSERT_FALSE(b->AddAssociatedFile("<invoice/>", "Alternative", "Invoice", "invoice.xml",
                                    "invoice.xml", "text/xml"));
  b->AddElement(Warn(""));
  auto [pdf, err] = b->Build();
  ASSERT_FALSE(err) << ErrText(err);
  if (!testing::HaveTool("pdfdetach")) GTEST_SKIP() << "pdfdetach missing";
  const auto list = RunOn(pdf, {"pdfdetach", "-list"});
  EXPECT_NE(list.output.find("invoice.xml"), std::string::npos) << list.output;
}

}  // namespace
}  // namespace omnix::pdfcraft

namespace omnix::pdfcraft {
namespace {

// A 3 x 2 picture as a 24-bit BMP: rows bottom-up, each padded to 4 bytes.
std::shared_ptr<const std::string> TinyBMP() {
  const int w = 3, h = 2, row = 12, size = 54 + row * h;
  std::string b(size, '\0');
  auto put32 = [&](int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  b[0] = 'B';
  b[1] = 'M';
  put32(2, size);
  put32(10, 54);
  put32(14, 40);
  put32(18, w);
  put32(22, h);
  b[26] = 1;   // planes
  b[28] = 24;  // bits per pixel
  for (int i = 54; i < size; ++i) b[i] = static_cast<char>(i * 37);
  return std::make_shared<const std::string>(std::move(b));
}

TEST(BuilderImages, ConcurrentPicturesBecomeImagesOfTheDocument) {
  auto b = New();
  std::vector<std::thread> threads;
  std::vector<errors::Result<pdf::Image>> got(6);
  for (size_t i = 0; i < got.size(); ++i) {
    threads.emplace_back([&, i] { got[i] = b->NewImageConcurrent(TinyBMP()); });
  }
  for (auto& t : threads) t.join();
  for (const auto& r : got) {
    ASSERT_EQ(r.err, nullptr);
    ASSERT_NE(r.value.Record, nullptr);
    EXPECT_EQ(r.value.Record->Width, 3);
    EXPECT_EQ(r.value.Record->Height, 2);
  }
  auto one = b->NewImage(TinyBMP());
  ASSERT_EQ(one.err, nullptr);
  auto bad = b->NewImage(std::make_shared<const std::string>("not a picture"));
  EXPECT_NE(bad.err, nullptr);
  auto [pdfBytes, err] = b->Build();
  ASSERT_EQ(err, nullptr);
  EXPECT_NE(pdfBytes.find("/Subtype /Image"), std::string::npos);
}

}  // namespace
}  // namespace omnix::pdfcraft
