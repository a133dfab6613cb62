#include "pdfcraft/shapes.h"

#include <cmath>
#include <utility>

namespace omnix::pdfcraft {

namespace {

// The turn of elements, with the value of pi that the layout has always used.
constexpr double kPi = 3.141592653589793;
// The control-point distance of a quarter circle of radius 1, rounded as
// the layout has always drawn it.
constexpr double kKappa = 0.5523;

errors::Error Fail(std::string text) { return errors::Foreign(std::move(text)); }

bool transparent(double transparency) { return transparency > 0 && transparency <= 1; }

// Stroke colour and width, fill colour and dash of a closed shape.
errors::Error setUp(pdf::Page& page, const std::shared_ptr<const Color>& line, const Length& width,
                    const std::shared_ptr<const Color>& fill, const DashPattern& dash) {
  if (line) {
    line->Build(page, true);
    page.GraphicsState_w(width.Pt());
  } else {
    page.GraphicsState_w(0);
  }
  if (fill) fill->Build(page, false);
  auto [warning, err] = dash.Build(page);
  return err;
}

void paint(pdf::Page& page, bool line, bool fill) {
  if (line && fill) {
    page.Path_B();
  } else if (line) {
    page.Path_S();
  } else {
    page.Path_f();
  }
}

// The four curves of an ellipse about (cx, cy), starting and ending at its top.
void ellipsePath(pdf::Page& page, double cx, double cy, double rx, double ry) {
  const double kx = kKappa * rx;
  const double ky = kKappa * ry;
  page.Path_m(cx, cy + ry);
  page.Path_c(cx + kx, cy + ry, cx + rx, cy + ky, cx + rx, cy);
  page.Path_c(cx + rx, cy - ky, cx + kx, cy - ry, cx, cy - ry);
  page.Path_c(cx - kx, cy - ry, cx - rx, cy - ky, cx - rx, cy);
  page.Path_c(cx - rx, cy + ky, cx - kx, cy + ry, cx, cy + ry);
}

errors::Result<std::string> drawEllipse(pdf::Page& page, double cx, double cy, double rx, double ry,
                                        const std::shared_ptr<const Color>& line,
                                        const Length& width,
                                        const std::shared_ptr<const Color>& fill,
                                        const DashPattern& dash, double transparency) {
  if (auto err = setUp(page, line, width, fill, dash)) return {{}, err};
  const bool saved = transparent(transparency);
  if (saved) {
    page.GraphicsState_q();
    setTransparency(page, transparency);
  }
  ellipsePath(page, cx, cy, rx, ry);
  paint(page, line != nullptr, fill != nullptr);
  if (saved) page.GraphicsState_Q();
  return {};
}

}  // namespace

double pageTop(const pdf::Page& page) { return page.Data.MediaBox.URY; }

void setTransparency(pdf::Page& page, double transparency) {
  if (!transparent(transparency)) return;
  auto alpha = types::MakeNumber(1 - transparency);
  auto dict =
      std::make_shared<types::Dictionary>(types::Dictionary::Map{{"ca", alpha}, {"CA", alpha}});
  page.GraphicsState_gs(page.AddExtGState(dict));
}

void moveAndTurn(pdf::Page& page, double x, double y, double rotate) {
  if (rotate != 0) {
    const double a = rotate * kPi / 180;
    // 0 - sin: a turn by 0 or 180 degrees writes 0, not -0.
    page.GraphicsState_cm(std::cos(a), std::sin(a), 0.0 - std::sin(a), std::cos(a), x, y);
  } else {
    page.GraphicsState_cm(1, 0, 0, 1, x, y);
  }
}

errors::Result<std::string> RectElement::Build(pdf::Page& page) const {
  if (auto err = setUp(page, LineColor, LineWidth, FillColor, DashPattern)) return {{}, err};
  page.GraphicsState_q();
  setTransparency(page, Transparency);
  moveAndTurn(page, Left.Pt(), pageTop(page) - Top.Pt(), Rotate);
  const double h = Height.Pt();
  page.Path_re(0, -h, Width.Pt(), h);
  paint(page, LineColor != nullptr, FillColor != nullptr);
  page.GraphicsState_Q();
  return {};
}

errors::Result<std::string> LineElement::Build(pdf::Page& page) const {
  if (Color) {
    Color->Build(page, true);
  } else {
    ColorRGBBlack.Build(page, true);
  }
  if (auto [warning, err] = DashPattern.Build(page); err) return {{}, err};
  page.GraphicsState_w(LineWidth.Pt());
  const bool saved = transparent(Transparency);
  if (saved) {
    page.GraphicsState_q();
    setTransparency(page, Transparency);
  }
  const double top = pageTop(page);
  page.Path_m(X1.Pt(), top - Y1.Pt());
  page.Path_l(X2.Pt(), top - Y2.Pt());
  page.Path_S();
  if (saved) page.GraphicsState_Q();
  return {};
}

errors::Result<std::string> CircleElement::Build(pdf::Page& page) const {
  const double r = Radius.Pt();
  return drawEllipse(page, X.Pt(), pageTop(page) - Y.Pt(), r, r, LineColor, LineWidth, FillColor,
                     DashPattern, Transparency);
}

errors::Result<std::string> EllipseElement::Build(pdf::Page& page) const {
  const double w = Width.Pt();
  const double h = Height.Pt();
  return drawEllipse(page, Left.Pt() + w / 2, pageTop(page) - Top.Pt() - h / 2, w / 2, h / 2,
                     LineColor, LineWidth, FillColor, DashPattern, Transparency);
}

errors::Result<std::string> ImageElement::Build(pdf::Page& page) const {
  if (!Img) return {{}, Fail("image not set")};
  page.GraphicsState_q();
  const bool saved = transparent(Transparency);
  if (saved) {
    page.GraphicsState_q();
    setTransparency(page, Transparency);
  }
  moveAndTurn(page, Left.Pt(), pageTop(page) - Top.Pt(), Rotate);
  const double h = Height.Pt();
  page.GraphicsState_cm(Width.Pt(), 0, 0, h, 0, -h);
  page.XObject_Do(Img->Reference);
  if (saved) page.GraphicsState_Q();
  page.GraphicsState_Q();
  return {};
}

errors::Result<std::string> ImageBoxElement::Build(pdf::Page& page) const {
  if (!Img) return {{}, Fail("image not set")};
  const double w = Img->Record ? static_cast<double>(Img->Record->Width) : 0;
  const double h = Img->Record ? static_cast<double>(Img->Record->Height) : 0;
  if (w == 0 || h == 0) return {};
  page.GraphicsState_q();
  setTransparency(page, Transparency);
  const double boxW = Width.Pt();
  const double boxH = Height.Pt();
  const double x = Left.Pt();
  const double y = pageTop(page) - Top.Pt();
  if (boxW / boxH > w / h) {
    const double d = boxH * w / h;
    double x0 = 0;
    if (HorizontalAlign == 1) {
      x0 = (boxW - d) / 2;
    } else if (HorizontalAlign == 2) {
      x0 = boxW - d;
    }
    moveAndTurn(page, x, y, Rotate);
    page.GraphicsState_cm(d, 0, 0, boxH, x0, -boxH);
  } else {
    const double e = boxW * h / w;
    double y0 = -e;
    if (VerticalAlign == 1) {
      y0 -= (boxH - e) / 2;
    } else if (VerticalAlign == 2) {
      y0 -= boxH - e;
    }
    moveAndTurn(page, x, y, Rotate);
    page.GraphicsState_cm(boxW, 0, 0, e, 0, y0);
  }
  page.XObject_Do(Img->Reference);
  page.GraphicsState_Q();
  return {};
}

// Defined here beside the other drawn elements; the record is made by the
// builder.
errors::Result<std::string> Form::Build(pdf::Page& page) const {
  const double boxW = BBox.URX - BBox.LLX;
  const double boxH = BBox.URY - BBox.LLY;
  // A box without area cannot be scaled to any size.
  if (!(boxW != 0 && boxH != 0) || !std::isfinite(boxW) || !std::isfinite(boxH)) return {};
  const double h = Height.Pt() != 0 ? Height.Pt() : boxH;
  const double w = Width.Pt() != 0 ? Width.Pt() : boxW;
  const double left = Left.Pt();
  const double offsetY = pageTop(page) - h - Top.Pt();
  const bool atOrigin = BBox.LLX == 0 && BBox.LLY == 0;
  if (atOrigin && left == 0 && Width.Pt() == 0 && Height.Pt() == 0 && offsetY == 0) {
    page.XObject_Do(FormRef);
    return {};
  }
  const double sx = w / boxW;
  const double sy = h / boxH;
  page.GraphicsState_q();
  page.GraphicsState_cm(sx, 0, 0, sy, left - BBox.LLX * sx, offsetY - BBox.LLY * sy);
  page.XObject_Do(FormRef);
  page.GraphicsState_Q();
  return {};
}

PageSize Form::PageSize() const { return {Pt(BBox.URX - BBox.LLX), Pt(BBox.URY - BBox.LLY)}; }

}  // namespace omnix::pdfcraft
