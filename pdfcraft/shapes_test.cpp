#include "pdfcraft/shapes.h"

#include <gtest/gtest.h>

#include <cmath>

#include "pdfcraft/types/tool_testing.h"

namespace omnix::pdfcraft {
namespace {

std::string ErrText(const errors::Error& err) { return err ? err->Error() : ""; }

// Builds e on a fresh page of 200 x 100 points: its operators.
std::string Ops(const Element& e) {
  pdf::Page page(200, 100);
  auto [warning, err] = e.Build(page);
  EXPECT_FALSE(err) << ErrText(err);
  EXPECT_EQ(warning, "");
  return page.Content();
}

// A picture of w x h pixels as the image readers hand it over.
std::shared_ptr<pdf::Image> Picture(int64_t w, int64_t h, int64_t number = 7) {
  auto img = std::make_shared<pdf::Image>();
  img->Reference = {number, 0};
  img->Record = std::make_shared<types::Image>();
  img->Record->Width = w;
  img->Record->Height = h;
  return img;
}

TEST(RectElement, ColoursDecideThePaintingAndSetUpStaysOutsideTheSavedState) {
  struct Case {
    const char* name;     // what the row shows
    bool line;            // a line colour is set
    bool fill;            // a fill colour is set
    const char* content;  // the operators written
  };
  for (const auto& c : std::initializer_list<Case>{
           {"neither colour: width 0 and the page's fill", false, false,
            "0 w\nq\n1 0 0 1 10 80 cm\n0 -5 30 5 re\nf\nQ"},
           {"line only strokes", true, false,
            "0.996094 0 0 RG\n2 w\nq\n1 0 0 1 10 80 cm\n0 -5 30 5 re\nS\nQ"},
           {"fill only fills", false, true,
            "0 w\n0 0 0.996094 rg\nq\n1 0 0 1 10 80 cm\n0 -5 30 5 re\nf\nQ"},
           {"both fill and stroke", true, true,
            "0.996094 0 0 RG\n2 w\n0 0 0.996094 rg\nq\n1 0 0 1 10 80 cm\n0 -5 30 5 re\nB\nQ"},
       }) {
    RectElement r;
    r.Left = Pt(10);
    r.Top = Pt(20);
    r.Width = Pt(30);
    r.Height = Pt(5);
    r.LineWidth = Pt(2);
    if (c.line) r.LineColor = NewColorRGB(255, 0, 0);
    if (c.fill) r.FillColor = NewColorRGB(0, 0, 255);
    EXPECT_EQ(Ops(r), c.content) << c.name;
  }
}

TEST(Transparency, OnlyWithinZeroToOneSelectsAGraphicsState) {
  struct Case {
    double transparency;  // the element's value
    bool gs;              // a graphics state is selected
  };
  for (const auto& c : std::initializer_list<Case>{
           {0, false}, {-0.5, false}, {1.5, false}, {NAN, false}, {0.25, true}, {1, true}}) {
    pdf::Page page(200, 100);
    LineElement l;
    l.Transparency = c.transparency;
    ASSERT_FALSE(l.Build(page).err);
    const std::string content = page.Content();
    EXPECT_EQ(content.find(" gs") != std::string::npos, c.gs) << c.transparency << content;
    EXPECT_EQ(content.find("q\n") != std::string::npos, c.gs) << c.transparency;
    if (c.gs) {
      ASSERT_TRUE(page.Data.Resources) << c.transparency;
      std::string raw;
      page.Data.Resources->AppendRawBytes(raw);
      const std::string alpha = c.transparency == 1 ? "0" : "0.75";
      EXPECT_NE(raw.find("/ca " + alpha), std::string::npos) << raw;
      EXPECT_NE(raw.find("/CA " + alpha), std::string::npos) << raw;
    }
  }
}

TEST(LineElement, BlackByDefaultDashAndWidthBeforeThePath) {
  LineElement l;
  l.X1 = Pt(1);
  l.Y1 = Pt(2);
  l.X2 = Pt(3);
  l.Y2 = Pt(4);
  l.LineWidth = Pt(0);
  l.DashPattern = NewDashPattern(Pt(1), {Pt(3), Pt(2)});
  EXPECT_EQ(Ops(l), "0 0 0 RG\n[3 2] 1 d\n0 w\n1 98 m\n3 96 l\nS");
}

TEST(CircleElement, FourCurvesWithoutCloseAndNoSavedStateWhenOpaque) {
  CircleElement c;
  c.X = Pt(50);
  c.Y = Pt(50);
  c.Radius = Pt(10);
  c.LineColor = NewColorRGB(0, 0, 0);
  c.LineWidth = Pt(1);
  // k * r = 5.523
  EXPECT_EQ(Ops(c),
            "0 0 0 RG\n"
            "50 60 m\n"
            "55.523 60 60 55.523 60 50 c\n"
            "60 44.477 55.523 40 50 40 c\n"
            "44.477 40 40 44.477 40 50 c\n"
            "40 55.523 44.477 60 50 60 c\n"
            "S");
}

TEST(EllipseElement, RadiiFromTheBoxAndTransparencyInsideSavedState) {
  EllipseElement e;
  e.Left = Pt(10);
  e.Top = Pt(20);
  e.Width = Pt(40);
  e.Height = Pt(20);
  e.FillColor = NewColorRGB(0, 0, 0);
  e.Transparency = 0.5;
  // Centre (30, 70), rx 20, ry 10.
  EXPECT_EQ(Ops(e),
            "0 w\n0 0 0 rg\nq\n/GS1 gs\n"
            "30 80 m\n"
            "41.046 80 50 75.523 50 70 c\n"
            "50 64.477 41.046 60 30 60 c\n"
            "18.954 60 10 64.477 10 70 c\n"
            "10 75.523 18.954 80 30 80 c\n"
            "f\nQ");
}

TEST(RectElement, TurnsAboutItsTopLeftCorner) {
  RectElement r;
  r.Left = Pt(10);
  r.Top = Pt(20);
  r.Width = Pt(30);
  r.Height = Pt(5);
  r.Rotate = 90;
  const std::string content = Ops(r);
  EXPECT_NE(content.find("q\n0 1 -1 0 10 80 cm\n0 -5 30 5 re\nf\nQ"), std::string::npos) << content;
}

TEST(ImageElement, StretchedToTheBox) {
  ImageElement e;
  EXPECT_EQ(ErrText(e.Build(*pdf::NewPage(10, 10)).err), "image not set");

  e.Img = Picture(200, 100);
  e.Left = Pt(10);
  e.Top = Pt(20);
  e.Width = Pt(30);
  e.Height = Pt(40);
  EXPECT_EQ(Ops(e), "q\n1 0 0 1 10 80 cm\n30 0 0 40 0 -40 cm\n/img1 Do\nQ");
  e.Transparency = 0.5;
  EXPECT_EQ(Ops(e), "q\nq\n/GS1 gs\n1 0 0 1 10 80 cm\n30 0 0 40 0 -40 cm\n/img1 Do\nQ\nQ");
}

TEST(ImageBoxElement, FittedWithItsProportions) {
  struct Case {
    const char* name;  // what the row shows
    double w, h;       // box, points
    int64_t valign;    // vertical alignment
    int64_t halign;    // horizontal alignment
    const char* cm;    // the image matrix
  };
  for (const auto& c : std::initializer_list<Case>{
           {"wide picture, square box, middle", 100, 100, 1, 0, "100 0 0 50 0 -75 cm"},
           {"wide picture, square box, top", 100, 100, 0, 2, "100 0 0 50 0 -50 cm"},
           {"wide picture, square box, bottom", 100, 100, 2, 0, "100 0 0 50 0 -100 cm"},
           {"wider box, right", 300, 100, 0, 2, "200 0 0 100 100 -100 cm"},
           {"wider box, centre", 300, 100, 2, 1, "200 0 0 100 50 -100 cm"},
           {"wider box, left", 300, 100, 1, 7, "200 0 0 100 0 -100 cm"},
       }) {
    ImageBoxElement e;
    e.Img = Picture(200, 100);
    e.Width = Pt(c.w);
    e.Height = Pt(c.h);
    e.VerticalAlign = c.valign;
    e.HorizontalAlign = c.halign;
    EXPECT_EQ(Ops(e), std::string("q\n1 0 0 1 0 100 cm\n") + c.cm + "\n/img1 Do\nQ") << c.name;
  }
}

TEST(ImageBoxElement, EmptyPictureWritesNothingAndMissingOneFails) {
  ImageBoxElement e;
  e.Width = Pt(10);
  e.Height = Pt(10);
  EXPECT_EQ(ErrText(e.Build(*pdf::NewPage(10, 10)).err), "image not set");
  e.Img = Picture(20, 0);
  EXPECT_EQ(Ops(e), "");
  e.Img = Picture(0, 20);
  EXPECT_EQ(Ops(e), "");
}

TEST(Form, PlacedAndScaled) {
  struct Case {
    const char* name;        // what the row shows
    types::Rectangle box;    // the form's box
    double left, top, w, h;  // placement, points
    const char* content;     // the operators written
  };
  // The page is 200 x 100.
  for (const auto& c : std::initializer_list<Case>{
           {"already in place", {0, 0, 50, 100}, 0, 0, 0, 0, "/img1 Do"},
           {"twice as wide", {0, 0, 50, 100}, 0, 0, 100, 0, "q\n2 0 0 1 0 0 cm\n/img1 Do\nQ"},
           {"moved", {0, 0, 50, 40}, 5, 10, 0, 0, "q\n1 0 0 1 5 50 cm\n/img1 Do\nQ"},
           {"box off the origin",
            {10, 20, 60, 70},
            0,
            0,
            100,
            100,
            "q\n2 0 0 2 -20 -40 cm\n/img1 Do\nQ"},
           {"box off the origin at its own size",
            {10, 20, 60, 70},
            0,
            0,
            0,
            0,
            "q\n1 0 0 1 -10 30 cm\n/img1 Do\nQ"},
           {"box without width", {0, 0, 0, 100}, 0, 0, 10, 10, ""},
           {"box without height", {0, 0, 50, 0}, 0, 0, 10, 10, ""},
       }) {
    Form f;
    f.BBox = c.box;
    f.FormRef = {9, 0};
    f.Left = Pt(c.left);
    f.Top = Pt(c.top);
    f.Width = Pt(c.w);
    f.Height = Pt(c.h);
    EXPECT_EQ(Ops(f), c.content) << c.name;
  }
  Form f;
  f.BBox = {10, 20, 60, 70};
  EXPECT_EQ(f.PageSize().Width.Pt(), 50);
  EXPECT_EQ(f.PageSize().Height.Pt(), 50);
}

// Each channel of the colour at (x, y) within 3 of want (0xRRGGBB).
::testing::AssertionResult ColourNear(const testing::Picture& pic, int x, int y, unsigned want) {
  const unsigned got = pic.At(x, y);
  for (int shift : {16, 8, 0}) {
    const int g = static_cast<int>((got >> shift) & 0xFF);
    const int w = static_cast<int>((want >> shift) & 0xFF);
    if (std::abs(g - w) > 3) {
      return ::testing::AssertionFailure() << "at " << x << "," << y << ": " << std::hex << got;
    }
  }
  return ::testing::AssertionSuccess();
}

TEST(Rendering, ShapesPicturesAndFormsAtKnownPixels) {
  if (!testing::HaveTool("pdftoppm")) GTEST_SKIP() << "pdftoppm missing";
  auto b = New();
  // A picture of two pixels, red then green, as an uncompressed RGB object.
  auto record = std::make_shared<types::Image>();
  record->Width = 2;
  record->Height = 1;
  record->ColorSpace = types::MakeName("DeviceRGB");
  record->BitsPerComponent = 8;
  record->Stream = std::string("\xff\x00\x00\x00\xff\x00", 6);
  auto picture = std::make_shared<pdf::Image>();
  picture->Record = record;
  picture->Reference = b->file().creator().AddObject(record);

  Page formPage({Pt(10), Pt(10)});
  auto green = std::make_shared<RectElement>();
  green->Width = Pt(10);
  green->Height = Pt(10);
  green->FillColor = NewColorRGB(0, 255, 0);
  formPage.AddElement(green);
  auto [form, formErr] = b->NewFormFromPage(formPage);
  ASSERT_FALSE(formErr) << ErrText(formErr);

  auto page = b->NewPage({Pt(100), Pt(100)});
  auto filled = std::make_shared<RectElement>();
  filled->Left = Pt(10);
  filled->Top = Pt(10);
  filled->Width = Pt(20);
  filled->Height = Pt(20);
  filled->FillColor = NewColorRGB(255, 0, 0);
  page->AddElement(filled);
  auto glass = std::make_shared<RectElement>(*filled);
  glass->Left = Pt(60);
  glass->FillColor = NewColorRGB(0, 0, 255);
  glass->Transparency = 0.5;
  page->AddElement(glass);
  auto dashed = std::make_shared<LineElement>();
  dashed->X1 = Pt(0);
  dashed->Y1 = Pt(50);
  dashed->X2 = Pt(100);
  dashed->Y2 = Pt(50);
  dashed->LineWidth = Pt(4);
  dashed->DashPattern = NewDashPattern(Pt(0), {Pt(10), Pt(10)});
  page->AddElement(dashed);
  auto turned = std::make_shared<ImageElement>();
  turned->Img = picture;
  turned->Left = Pt(10);
  turned->Top = Pt(90);
  turned->Width = Pt(20);
  turned->Height = Pt(10);
  turned->Rotate = 90;
  page->AddElement(turned);
  auto placed = std::make_shared<Form>(form);
  placed->Left = Pt(60);
  placed->Top = Pt(60);
  placed->Width = Pt(20);
  placed->Height = Pt(20);
  page->AddElement(placed);

  auto [pdf, err] = b->Build();
  ASSERT_FALSE(err) << ErrText(err);
  testing::TempDir dir;
  testing::WriteFile(dir.path() / "shapes.pdf", pdf);
  auto render =
      testing::RunTool({"pdftoppm", "-r", "72", "-singlefile", (dir.path() / "shapes.pdf").string(),
                        (dir.path() / "shapes").string()});
  ASSERT_EQ(render.status, 0) << render.output;
  const auto pic = testing::ReadPPM(dir.path() / "shapes.ppm");
  ASSERT_EQ(pic.width, 100);
  EXPECT_TRUE(ColourNear(pic, 20, 20, 0xFE0000));  // filled
  EXPECT_TRUE(ColourNear(pic, 5, 20, 0xFFFFFF));   // beside it
  EXPECT_TRUE(ColourNear(pic, 70, 20, 0x7F7FFF));  // half-transparent blue over white
  EXPECT_TRUE(ColourNear(pic, 5, 50, 0x000000));   // first dash
  EXPECT_TRUE(ColourNear(pic, 15, 50, 0xFFFFFF));  // first gap
  EXPECT_TRUE(ColourNear(pic, 25, 50, 0x000000));  // second dash
  EXPECT_TRUE(ColourNear(pic, 5, 54, 0xFFFFFF));   // below the 4-point line
  // The picture turned about its top-left corner (10, 90) stands upwards:
  // its first pixel at the bottom, right of the corner.
  EXPECT_TRUE(ColourNear(pic, 15, 85, 0xFF0000));
  EXPECT_TRUE(ColourNear(pic, 15, 75, 0x00FF00));
  EXPECT_TRUE(ColourNear(pic, 5, 85, 0xFFFFFF));
  EXPECT_TRUE(ColourNear(pic, 15, 95, 0xFFFFFF));
  // The 10-point form drawn twice as large.
  EXPECT_TRUE(ColourNear(pic, 62, 62, 0x00FE00));
  EXPECT_TRUE(ColourNear(pic, 78, 78, 0x00FE00));
  EXPECT_TRUE(ColourNear(pic, 82, 70, 0xFFFFFF));
}

}  // namespace
}  // namespace omnix::pdfcraft
