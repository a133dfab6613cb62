// What a page, its document and the layout need of a font: its object
// reference for the page resources, the encoding of shown text, its
// measures, which characters it has, and the completion of its objects when
// the document is written. The composite fonts (composite_font.h) implement
// it.
#pragma once

#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "pdfcraft/types/object.h"

namespace omnix::pdfcraft::pdf {

class FontHandler {
 public:
  virtual ~FontHandler() = default;
  // The bytes a content stream shows for UTF-8 text; may be called from
  // several page-building threads at once.
  virtual std::string Encode(std::string_view text) = 0;
  // The font to use for characters this font lacks, or none.
  virtual std::shared_ptr<FontHandler> FallbackFont() const = 0;
  // Ascent at size points, in points.
  virtual double GetAscent(double size) const = 0;
  // Lowest point of the glyphs relative to the baseline (negative below).
  virtual double GetBottom(double size) const = 0;
  // Full glyph height of the font, in points.
  virtual double GetHeight(double size) const = 0;
  // Highest point of the glyphs above the baseline, in points.
  virtual double GetTop(double size) const = 0;
  // Underline position relative to the baseline, in points.
  virtual double GetUnderlinePosition(double size) const = 0;
  // Underline thickness, in points.
  virtual double GetUnderlineThickness(double size) const = 0;
  // Advance width of UTF-8 text at size points, in points.
  virtual double GetWidth(std::string_view text, double size) const = 0;
  // For each code point, whether the font maps it to a glyph other than 0.
  virtual std::vector<bool> HasGylph(const std::vector<char32_t>& runes) const = 0;
  // The reference of the font object that page resources name.
  virtual types::Reference Reference() const = 0;
  // Completes the font's objects; called once, when the document is written.
  virtual errors::Error finish() = 0;
};

}  // namespace omnix::pdfcraft::pdf
