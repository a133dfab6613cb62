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
  EXPECT_NE(content.find("q\n0 1 -1 0 10 80 cm\n0 -5 30 5 re\nf\nQ"), std::string::npos)
      << content;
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
    const char* name;              // what the row shows
    types::Rectangle box;          // the form's box
    double left, top, w, h;        // placement, points
    const char* content;           // the operators written
  };
  // The page is 200 x 100.
  for (const auto& c : std::initializer_list<Case>{
           {"already in place", {0, 0, 50, 100}, 0, 0, 0, 0, "/img1 Do"},
           {"twice as wide", {0, 0, 50, 100}, 0, 0, 100, 0, "q\n2 0 0 1 0 0 cm\n/img1 Do\nQ"},
           {"moved", {0, 0, 50, 40}, 5, 10, 0, 0, "q\n1 0 0 1 5 50 cm\n/img1 Do\nQ"},
           {"box off the origin", {10, 20, 60, 70}, 0, 0, 100, 100,
            "q\n2 0 0 2 -20 -40 cm\n/img1 Do\nQ"},
           {"box off the origin at its own size", {10, 20, 60, 70}, 0, 0, 0, 0,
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

}  // namespace
}  // namespace omnix::pdfcraft
