// The ArUco markers by which a camera finds the chip fields of a printed bib:
// markers of OpenCV's 4 x 4 dictionary of 1000, drawn as filled squares with
// their black border of one module on a white square and no further quiet
// zone.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "pdfcraft/builder.h"
#include "pdfcraft/pdf/page.h"

namespace omnix::aruco {

// The number of markers in the dictionary.
inline constexpr int64_t kMarkerCount = 1000;

// The markers by ID: 16 characters each, the inner 4 x 4 cells row by row
// from the top-left, "1" white and "0" black.
extern const std::array<const char*, static_cast<size_t>(kMarkerCount)> aruco4x4Markers;

// The error of an ID outside the dictionary, recognisable inside wrapped
// errors with errors::Is.
extern const errors::Error errArucoMarkerIDOutOfRange;

// A grey picture, one byte per pixel, 0 black to 255 white.
struct GrayImage {
  int Width = 0;             // pixels
  int Height = 0;            // pixels
  std::vector<uint8_t> Pix;  // Width * Height values, rows top down

  uint8_t At(int x, int y) const { return Pix[static_cast<size_t>(y) * Width + x]; }
};

// Marker id as a 6 x 6 picture, one pixel per module, border included.
errors::Result<GrayImage> aruco4x4MarkerImage(int64_t id);

// Draws image module by module into the square at (left, top) of edge size on
// a white background: black pixels in colour (CMYK black when none), turned
// rotate degrees counter-clockwise about the square's centre. Never fails.
errors::Error build2DCode(pdfcraft::pdf::Page& page, pdfcraft::Length left, pdfcraft::Length top,
                          pdfcraft::Length size,
                          const std::shared_ptr<const pdfcraft::Color>& color,
                          const GrayImage& image, double rotate, double transparency);

// One marker of the 4 x 4 dictionary.
struct Element4x4 : pdfcraft::Element {
  errors::Result<std::string> Build(pdfcraft::pdf::Page& page) const override;

  pdfcraft::Length Left;                         // square's left edge before turning
  pdfcraft::Length Top;                          // square's top edge from the top page edge
  pdfcraft::Length Size;                         // edge length of the square, border included
  int64_t ID = 0;                                // marker number, 0 to 999
  std::shared_ptr<const pdfcraft::Color> Color;  // module colour; none = CMYK black
  double Rotate = 0;                             // degrees counter-clockwise about the centre
  double Transparency = 0;                       // 0 opaque to 1 invisible; outside (0, 1] opaque
};

}  // namespace omnix::aruco
