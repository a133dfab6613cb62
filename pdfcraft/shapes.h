// The shape and picture elements of the layout: rectangles, lines, circles
// and ellipses stroked and filled in the element's colours, pictures
// stretched or fitted into a box, and the helpers every drawn element shares
// (the page top, the transparency of an element, its turn).
//
// Stroke colour, line width, fill colour and dash pattern of a shape are set
// before the shape's saved graphics state, so they stay in force on the page
// after it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "lib/log/errors/errors.h"
#include "pdfcraft/builder.h"
#include "pdfcraft/pdf/image.h"
#include "pdfcraft/pdf/page.h"
#include "pdfcraft/text.h"
#include "pdfcraft/types/object.h"
#include "pdfcraft/types/xobjects.h"

namespace omnix::pdfcraft {

// The upper y of the page's media box: where layout y = 0 lies.
double pageTop(const pdf::Page& page);

// Selects a graphics state with fill and stroke opacity 1 - transparency when
// 0 < transparency <= 1; writes nothing for any other value.
void setTransparency(pdf::Page& page, double transparency);

// "cm" that moves the origin to (x, y) of PDF space, turned counter-clockwise
// by rotate degrees when rotate is not 0.
void moveAndTurn(pdf::Page& page, double x, double y, double rotate);

// A rectangle whose top-left corner turns it.
struct RectElement : Element {
  errors::Result<std::string> Build(pdf::Page& page) const override;

  Length Left;                             // left edge from the left page edge
  Length Top;                              // top edge from the top page edge
  Length Width;                            // width
  Length Height;                           // height
  Length LineWidth;                        // border width
  std::shared_ptr<const Color> LineColor;  // border colour; none = no border
  std::shared_ptr<const Color> FillColor;  // fill colour; none = the page's fill colour
  pdfcraft::DashPattern DashPattern;       // dash pattern of the border
  double Rotate = 0;                       // degrees counter-clockwise about the top-left
  double Transparency = 0;                 // 0 opaque to 1 invisible; outside (0, 1] opaque
};

// A straight line.
struct LineElement : Element {
  errors::Result<std::string> Build(pdf::Page& page) const override;

  Length X1;                                     // start x from the left page edge
  Length Y1;                                     // start y from the top page edge
  Length X2;                                     // end x from the left page edge
  Length Y2;                                     // end y from the top page edge
  Length LineWidth;                              // width; 0 = the thinnest line
  std::shared_ptr<const pdfcraft::Color> Color;  // line colour; none = black
  pdfcraft::DashPattern DashPattern;             // dash pattern
  double Transparency = 0;                       // 0 opaque to 1 invisible; outside (0, 1] opaque
};

// A circle about its centre.
struct CircleElement : Element {
  errors::Result<std::string> Build(pdf::Page& page) const override;

  Length X;                                // centre x from the left page edge
  Length Y;                                // centre y from the top page edge
  Length Radius;                           // radius
  Length LineWidth;                        // border width
  std::shared_ptr<const Color> LineColor;  // border colour; none = no border
  std::shared_ptr<const Color> FillColor;  // fill colour; none = the page's fill colour
  pdfcraft::DashPattern DashPattern;       // dash pattern of the border
  double Transparency = 0;                 // 0 opaque to 1 invisible; outside (0, 1] opaque
};

// An ellipse inside a box.
struct EllipseElement : Element {
  errors::Result<std::string> Build(pdf::Page& page) const override;

  Length Left;                             // box left edge from the left page edge
  Length Top;                              // box top edge from the top page edge
  Length Width;                            // box width
  Length Height;                           // box height
  Length LineWidth;                        // border width
  std::shared_ptr<const Color> LineColor;  // border colour; none = no border
  std::shared_ptr<const Color> FillColor;  // fill colour; none = the page's fill colour
  pdfcraft::DashPattern DashPattern;       // dash pattern of the border
  double Transparency = 0;                 // 0 opaque to 1 invisible; outside (0, 1] opaque
};

// A picture stretched to fill a box whatever its proportions.
struct ImageElement : Element {
  errors::Result<std::string> Build(pdf::Page& page) const override;

  std::shared_ptr<const pdf::Image> Img;  // the picture; required
  Length Left;                            // box left edge from the left page edge
  Length Top;                             // box top edge from the top page edge
  Length Width;                           // box width
  Length Height;                          // box height
  double Rotate = 0;                      // degrees counter-clockwise about the top-left
  double Transparency = 0;                // 0 opaque to 1 invisible; outside (0, 1] opaque
};

// A picture as large as fits into a box with its proportions kept, aligned
// along the direction in which it does not fill the box; never cropped.
struct ImageBoxElement : Element {
  errors::Result<std::string> Build(pdf::Page& page) const override;

  Length Left;                                    // box left edge from the left page edge
  Length Top;                                     // box top edge from the top page edge
  Length Width;                                   // box width
  Length Height;                                  // box height
  std::shared_ptr<const pdf::Image> Img;          // the picture; required
  pdfcraft::VerticalAlign VerticalAlign = 0;      // 0 top, 1 middle, 2 bottom
  pdfcraft::HorizontalAlign HorizontalAlign = 0;  // 0 left, 1 centre, 2 right
  double Rotate = 0;                              // degrees counter-clockwise about the top-left
  double Transparency = 0;                        // 0 opaque to 1 invisible; outside (0, 1] opaque
};

}  // namespace omnix::pdfcraft
