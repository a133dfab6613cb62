// The text elements of the layout: a run of text in one style that measures,
// sets up and draws itself (TextChunk); lines of a chunk anchored at a point
// (TextElement); a chunk wrapped, aligned, cut and shrunk in a box
// (TextBoxElement); and a box of runs in different styles wrapped together
// (TextChunkBoxElement).
//
// Inside an element x runs to the right of its anchor and y upwards, so lines
// below the anchor have negative y. Every run is shown in a text object of
// its own, after right-to-left reordering and Arabic shaping.
//
// Font, colours and text state of an element's first run are set outside the
// element's saved graphics state, so they stay in force on the page and the
// next element writes only what changes.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "pdfcraft/builder.h"
#include "pdfcraft/pdf/font_handler.h"
#include "pdfcraft/pdf/page.h"

namespace omnix::pdfcraft {

// The horizontal alignment of lines: 0 left, 1 centre, 2 right; others as 0.
using HorizontalAlign = int;
// The vertical alignment in a box: 0 top, 1 middle, 2 bottom; others as 0.
using VerticalAlign = int;

// One run of text in one font, size, colour and style.
struct TextChunk {
  std::string Text;                        // UTF-8; "\n" separates lines where lines are split
  std::shared_ptr<pdf::FontHandler> Font;  // the run's font; required
  double FontSize = 0;                     // points
  std::shared_ptr<const pdfcraft::Color> Color;         // glyph fill; none and no outline = black
  std::shared_ptr<const pdfcraft::Color> OutlineColor;  // glyph outline stroke, or none
  Length OutlineWidth;                                  // outline width; 0 = no outline
  pdfcraft::DashPattern DashPattern;                    // dash pattern of outline strokes
  bool Bold = false;                                    // bold simulated by stroking the glyphs
  bool Italic = false;                                  // italic simulated by slanting
  bool Underline = false;                               // an underline bar
  bool StrikeThrough = false;                           // a strike-through bar
  Length CharSpacing;      // extra space after each character; 0 = none
  double TextScaling = 0;  // horizontal scaling, percent; 0 = 100

  // The width of line in points, with fallback-font runs, spacing and scaling.
  double getLineWidth(std::string_view line) const;
  // The font's height at FontSize.
  Length FontHeight() const;
  // Sets colours, line width, rendering mode, dash pattern and text state.
  errors::Result<std::string> setFontAndColor(pdf::Page& page) const;
  // Draws the text at (x, y) of the element's coordinates, with its bars.
  errors::Result<std::string> draw(pdf::Page& page, double x, double y) const;
};

// Lines of one chunk anchored at a point: the first baseline lies on it.
class TextElement : public TextChunk, public Element {
 public:
  errors::Result<std::string> Build(pdf::Page& page) const override;
  // lineHeight times the number of lines.
  virtual Length TextHeight() const;
  // LineHeight, or the font's height at FontSize when it is 0.
  double lineHeight() const;
  // The width of line in the element's own font (no fallback runs).
  double getLineWidth(std::string_view line) const;

  Length Left;                    // anchor x from the left page edge
  Length Top;                     // anchor y from the top page edge, downwards
  HorizontalAlign TextAlign = 0;  // 0 lines start at the anchor, 1 centred on it, 2 end at it
  double LineHeight = 0;          // distance of baselines, points; 0 = the font's height
  double Rotate = 0;              // degrees counter-clockwise about the anchor
  double Transparency = 0;        // 0 opaque to 1 invisible; outside (0, 1] opaque
};

// One wrapped line of a chunk box.
struct chunkLine {
  double MaxTop = 0;                // largest font top of its pieces, points
  double Height = 0;                // largest line height of its pieces, points
  double Width = 0;                 // width used so far, points
  std::vector<TextChunk> Chunks;    // copies of the chunks, each with its piece of text
  std::vector<double> ChunkWidths;  // per piece: where the next piece starts, points
};

// Runs of different styles wrapped together into lines in a box.
class TextChunkBoxElement : public Element {
 public:
  errors::Result<std::string> Build(pdf::Page& page) const override;
  // The sum of the heights of the wrapped (and cut) lines.
  Length TextHeight() const;
  // Lowers the font sizes in one step so that the text fits the box without
  // further wrapping. Not while another thread uses the element.
  void ShrinkToFit();
  // The lines, and the truncation warning when lines were cut off.
  std::pair<std::vector<chunkLine>, std::string> wrapLines() const;

  std::vector<TextChunk> Chunks;  // the runs, drawn one after the other
  double Transparency = 0;        // 0 opaque to 1 invisible; outside (0, 1] opaque
  double LineHeight = 0;          // line height, points; 0 = each chunk's font height
  Length Left;                    // upper left corner x from the left page edge
  Length Top;                     // upper left corner y from the top page edge
  Length Width;                   // box width; 0 = no wrapping
  Length Height;                  // box height; 0 = no vertical alignment, no cutting
  double Rotate = 0;              // degrees counter-clockwise about the upper left corner
  HorizontalAlign TextAlign = 0;  // alignment of the lines within Width
  pdfcraft::VerticalAlign VerticalAlign = 0;  // 0 top, 1 middle, 2 bottom
  double HeightBufferRel = 0;  // extra height relative to Height before lines are cut
};

// One chunk wrapped in a box.
class TextBoxElement : public TextElement {
 public:
  errors::Result<std::string> Build(pdf::Page& page) const override;
  Length TextHeight() const override;
  // Lowers FontSize in one step so that the text fits the box.
  void ShrinkToFit();
  // The box as a chunk box of its one chunk.
  TextChunkBoxElement toChunkBox() const;

  Length Width;                               // box width; 0 = no wrapping
  Length Height;                              // box height; 0 = no vertical alignment, no cutting
  pdfcraft::VerticalAlign VerticalAlign = 0;  // 0 top, 1 middle, 2 bottom
  double HeightBufferRel = 0;                 // extra height relative to Height before cutting
};

}  // namespace omnix::pdfcraft
