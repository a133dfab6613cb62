#include "hxws/pkg/event/certificates/aruco/aruco.h"

#include <cmath>
#include <utility>

#include "pdfcraft/shapes.h"

namespace omnix::aruco {

namespace {

// The out-of-range error with the ID that caused it, reading
// "<out of range>: id N (valid range 0..999)".
class idError final : public errors::ErrorObject {
 public:
  explicit idError(int64_t id)
      : text_(errArucoMarkerIDOutOfRange->Error() + ": id " + std::to_string(id) +
              " (valid range 0.." + std::to_string(kMarkerCount - 1) + ")") {}
  std::string Error() const override { return text_; }
  errors::Error Unwrap() const override { return errArucoMarkerIDOutOfRange; }

 private:
  std::string text_;  // the whole message
};

}  // namespace

const std::array<const char*, static_cast<size_t>(kMarkerCount)> aruco4x4Markers = {
#include "hxws/pkg/event/certificates/aruco/markers_4x4.inc"
};

const errors::Error errArucoMarkerIDOutOfRange = errors::New("aruco marker id out of range");

errors::Result<GrayImage> aruco4x4MarkerImage(int64_t id) {
  if (id < 0 || id >= kMarkerCount) return {{}, std::make_shared<idError>(id)};
  GrayImage img;
  img.Width = 6;
  img.Height = 6;
  img.Pix.assign(36, 0);
  const char* bits = aruco4x4Markers[static_cast<size_t>(id)];
  for (int r = 0; r < 4; ++r) {
    for (int c = 0; c < 4; ++c) {
      if (bits[r * 4 + c] == '1') img.Pix[static_cast<size_t>(r + 1) * 6 + c + 1] = 255;
    }
  }
  return {std::move(img), nullptr};
}

errors::Error build2DCode(pdfcraft::pdf::Page& page, pdfcraft::Length left, pdfcraft::Length top,
                          pdfcraft::Length size,
                          const std::shared_ptr<const pdfcraft::Color>& color,
                          const GrayImage& image, double rotate, double transparency) {
  static const pdfcraft::ColorCMYK black(0, 0, 0, 100);
  static const pdfcraft::ColorCMYK white(0, 0, 0, 0);
  const auto setColor = [&] {
    if (color) {
      color->Build(page, false);
    } else {
      black.Build(page, false);
    }
  };
  setColor();
  const double x = left.Pt();
  const double y = pdfcraft::pageTop(page) - top.Pt();
  const double s = size.Pt();
  if (rotate != 0) {
    pdfcraft::moveAndTurn(page, x + s / 2, y - s / 2, rotate);
    page.GraphicsState_cm(1, 0, 0, 1, -s / 2, s / 2);
  } else {
    page.GraphicsState_cm(1, 0, 0, 1, x, y);
  }
  pdfcraft::setTransparency(page, transparency);
  const int cols = image.Width;
  const int rows = image.Height;
  if (cols <= 0 || rows <= 0) return nullptr;
  const double m = std::min(s / cols, s / rows);
  white.Build(page, false);
  page.Path_re(0, -rows * m, cols * m, rows * m);
  page.Path_f();
  setColor();
  for (int c = 0; c < cols; ++c) {
    for (int r = 0; r < rows; ++r) {
      if (image.At(c, r) == 0) page.Path_re(c * m, -m * (r + 1), m, m);
    }
  }
  page.Path_f();
  return nullptr;
}

errors::Result<std::string> Element4x4::Build(pdfcraft::pdf::Page& page) const {
  auto [img, err] = aruco4x4MarkerImage(ID);
  if (err) return {{}, err};
  page.GraphicsState_q();
  auto drawErr = build2DCode(page, Left, Top, Size, Color, img, Rotate, Transparency);
  page.GraphicsState_Q();
  return {{}, drawErr};
}

}  // namespace omnix::aruco
