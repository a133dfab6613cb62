#include "hxws/pkg/event/certificates/aruco/aruco.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

#include "pdfcraft/types/tool_testing.h"

namespace omnix::aruco {
namespace {

using pdfcraft::Mm;
using pdfcraft::Pt;
namespace testing = pdfcraft::testing;

std::string ErrText(const errors::Error& err) { return err ? err->Error() : ""; }

TEST(Markers, DictionaryAsOpenCVPublishesIt) {
  EXPECT_STREQ(aruco4x4Markers[0], "1011010100110010");
  EXPECT_STREQ(aruco4x4Markers[1], "0000111110011010");
  for (const char* m : aruco4x4Markers) ASSERT_EQ(std::string(m).size(), 16u);
}

TEST(Markers, IdsOutsideTheDictionaryFail) {
  for (const int64_t id : {-1, 1000}) {
    auto [img, err] = aruco4x4MarkerImage(id);
    ASSERT_TRUE(err) << id;
    EXPECT_TRUE(errors::Is(err, errArucoMarkerIDOutOfRange)) << id;
    auto wrapped = errors::WithMsg(err, "chip field 3");
    EXPECT_TRUE(errors::Is(wrapped, errArucoMarkerIDOutOfRange)) << id;
    Element4x4 e;
    e.ID = id;
    pdfcraft::pdf::Page page(100, 100);
    EXPECT_EQ(ErrText(e.Build(page).err), ErrText(err));
    EXPECT_EQ(page.Content(), "");
  }
  EXPECT_EQ(ErrText(aruco4x4MarkerImage(1000).err),
            "aruco marker id out of range: id 1000 (valid range 0..999)");
  EXPECT_FALSE(aruco4x4MarkerImage(999).err);
}

TEST(Element4x4, MarkerZeroModuleByModule) {
  Element4x4 e;
  e.ID = 0;
  e.Left = Pt(10);
  e.Top = Pt(20);
  e.Size = Pt(6);
  pdfcraft::pdf::Page page(100, 100);
  ASSERT_FALSE(e.Build(page).err);
  // Column by column, each from the top: black where the pattern has "0".
  std::ostringstream want;
  want << "q\n0 0 0 1 k\n1 0 0 1 10 80 cm\n0 0 0 0 k\n0 -6 6 6 re\nf\n0 0 0 1 k\n";
  const char* bits = aruco4x4Markers[0];
  int dark = 0;
  for (int c = 0; c < 6; ++c) {
    for (int r = 0; r < 6; ++r) {
      const bool border = c == 0 || r == 0 || c == 5 || r == 5;
      if (border || bits[(r - 1) * 4 + (c - 1)] == '0') {
        want << c << " " << -(r + 1) << " 1 1 re\n";
        ++dark;
      }
    }
  }
  want << "f\nQ";
  EXPECT_EQ(dark, 28);
  EXPECT_EQ(page.Content(), want.str());
}

TEST(Element4x4, TurnsAboutItsCentreAndTakesItsColour) {
  Element4x4 e;
  e.ID = 1;
  e.Left = Mm(20);
  e.Top = Mm(20);
  e.Size = Mm(20);
  e.Rotate = 90;
  e.Transparency = 0.5;
  e.Color = pdfcraft::NewColorRGB(0, 0, 0);
  pdfcraft::pdf::Page page(200, 200);
  ASSERT_FALSE(e.Build(page).err);
  const std::string content = page.Content();
  // The centre lies at 30 mm, 30 mm; half the square is 28.346457 points.
  EXPECT_EQ(content.rfind("q\n0 0 0 rg\n0 1 -1 0 85.03937 114.96063 cm\n"
                          "1 0 0 1 -28.346457 28.346457 cm\n/GS1 gs\n"
                          "0 0 0 0 k\n0 -56.692913 56.692913 56.692913 re\nf\n0 0 0 rg\n",
                          0),
            0u)
      << content;
  // Modules of 20 / 6 mm fill the square, border included.
  EXPECT_NE(content.find("\n47.244095 -56.692913 9.448819 9.448819 re\nf\nQ"), std::string::npos)
      << content;
}

// Finds the markers on a picture: "id x0 y0 x1 y1 x2 y2 x3 y3" per marker,
// corners clockwise from the marker's own top-left, in pixels.
constexpr const char* kDetect = R"(
import sys, cv2
img = cv2.imread(sys.argv[1], cv2.IMREAD_GRAYSCALE)
d = cv2.aruco.getPredefinedDictionary(cv2.aruco.DICT_4X4_1000)
corners, ids, _ = cv2.aruco.detectMarkers(img, d)
for c, i in sorted(zip(corners, [] if ids is None else ids.flatten()), key=lambda t: t[1]):
    print(int(i), " ".join("%d %d" % (round(x), round(y)) for x, y in c[0]))
)";

TEST(Element4x4, CameraFindsMarkersAndTheirCorners) {
  if (!testing::HaveTool("pdftoppm") || !testing::HaveTool("/usr/bin/python3")) {
    GTEST_SKIP() << "pdftoppm or python3 missing";
  }
  auto b = pdfcraft::New();
  auto page = b->NewPage({Mm(150), Mm(60)});
  for (int id = 0; id < 3; ++id) {
    auto e = std::make_shared<Element4x4>();
    e->ID = id;
    e->Left = Mm(10 + 45 * id);
    e->Top = Mm(20);
    e->Size = Mm(20);
    e->Rotate = id == 2 ? 90 : 0;
    page->AddElement(e);
  }
  auto [pdf, err] = b->Build();
  ASSERT_FALSE(err) << ErrText(err);
  testing::TempDir dir;
  testing::WriteFile(dir.path() / "m.pdf", pdf);
  auto render = testing::RunTool({"pdftoppm", "-r", "300", "-png", "-singlefile",
                                  (dir.path() / "m.pdf").string(), (dir.path() / "m").string()});
  ASSERT_EQ(render.status, 0) << render.output;
  auto found =
      testing::RunTool({"/usr/bin/python3", "-c", kDetect, (dir.path() / "m.png").string()});
  if (found.output.find("No module named 'cv2'") != std::string::npos) {
    GTEST_SKIP() << "python3-opencv missing";
  }
  ASSERT_EQ(found.status, 0) << found.output;
  // Corners in pixels at 300 dpi: a square from (left, 20 mm) of 20 mm.
  const auto px = [](double mm) { return mm / 25.4 * 300; };
  std::istringstream lines(found.output);
  for (int id = 0; id < 3; ++id) {
    int got = -1;
    std::array<double, 8> c{};
    lines >> got;
    for (auto& v : c) lines >> v;
    ASSERT_EQ(got, id) << found.output;
    const double l = px(10 + 45 * id), t = px(20), r = px(30 + 45 * id), btm = px(40);
    // The turned marker's own top-left lies at the square's bottom-left.
    const std::array<double, 8> want = id == 2 ? std::array<double, 8>{l, btm, l, t, r, t, r, btm}
                                               : std::array<double, 8>{l, t, r, t, r, btm, l, btm};
    for (size_t k = 0; k < 8; ++k) EXPECT_NEAR(c[k], want[k], 3) << id << " corner value " << k;
  }
}

}  // namespace
}  // namespace omnix::aruco
