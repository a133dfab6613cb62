// A base for test fonts that only encode and finish: it measures every text
// as 0 and has no glyphs.
#pragma once

#include "pdfcraft/pdf/font_handler.h"

namespace omnix::pdfcraft::pdf {

class UnmeasuredFont : public FontHandler {
 public:
  std::shared_ptr<FontHandler> FallbackFont() const override { return nullptr; }
  double GetAscent(double) const override { return 0; }
  double GetBottom(double) const override { return 0; }
  double GetHeight(double) const override { return 0; }
  double GetTop(double) const override { return 0; }
  double GetUnderlinePosition(double) const override { return 0; }
  double GetUnderlineThickness(double) const override { return 0; }
  double GetWidth(std::string_view, double) const override { return 0; }
  std::vector<bool> HasGylph(const std::vector<char32_t>& runes) const override {
    return std::vector<bool>(runes.size(), false);
  }
};

}  // namespace omnix::pdfcraft::pdf
