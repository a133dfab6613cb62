// Composite fonts (Type0, Identity-H, one CIDFontType2 descendant) made from
// a TrueType or OpenType font file on a document file. Text is shown as
// UTF-16 big-endian codes that equal the code points; a glyph map turns them
// into glyph numbers and one identity ToUnicode map per document lets
// viewers copy and search the text.
//
// TrueType programs are cut down to the used glyphs when the document is
// written (glyph numbers kept); OpenType programs are embedded whole.
// Everything the measuring operations read is taken from the font at
// construction, so they run on any thread; Encode only adds to the set of
// used characters under the font's own lock.
//
// Characters above U+FFFF do not fit a two-byte code: they are shown and
// measured as "?", which also keeps the glyph map within 128 KiB.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/log/errors/errors.h"
#include "pdfcraft/pdf/file.h"
#include "pdfcraft/pdf/font_handler.h"
#include "pdfcraft/types/fonts.h"

namespace omnix::pdfcraft::pdf {

// The measures of a TrueType font; lengths in thousandths of an em (font
// units times 1000 divided by units per em, rounded toward zero).
struct Metrics {
  int64_t XMin = 0;                // head bounding box, left
  int64_t YMin = 0;                // head bounding box, bottom
  int64_t XMax = 0;                // head bounding box, right
  int64_t YMax = 0;                // head bounding box, top
  int64_t Ascent = 0;              // hhea ascender
  int64_t Descent = 0;             // hhea descender (negative)
  int64_t CapHeight = 0;           // the hhea ascender again
  int64_t XHeight = 0;             // the hhea ascender again
  double ItalicAngle = 0;          // post italic angle, degrees
  int64_t UnderlinePosition = 0;   // post underline position
  int64_t UnderlineThickness = 0;  // post underline thickness
  int64_t Weight = 0;              // OS/2 weight class, unscaled
  bool IsFixedPitch = false;       // post fixed-pitch field is non-zero
  int64_t DefaultWidth = 0;        // hhea largest advance, else the first hmtx advance
  double TextHeight = 0;           // 1000 * (yMax - yMin) / units per em, unrounded
};

// "StemV" from the weight class: 50 + (weight / 65)^2, rounded.
int64_t calcStemV(int64_t weight);

// What both kinds read from a font file once, at construction.
struct ParsedFont {
  std::string data;                 // the font file's bytes
  std::string familyName;           // name ID 1
  int64_t unitsPerEm = 0;           // head units per em, never 0
  std::vector<uint16_t> bmpGlyphs;  // glyph numbers of U+0000 to U+FFFF, from the cmap
  std::unordered_map<char32_t, uint32_t> glyphs;   // glyph numbers above U+FFFF, from the cmap
  std::vector<uint16_t> advances;                  // hmtx advance widths, font units
  int64_t xMin = 0, yMin = 0, xMax = 0, yMax = 0;  // head bounding box, font units
  int64_t ascender = 0;                            // hhea ascender, font units
  int64_t descender = 0;                           // hhea descender, font units (negative)
  int64_t advanceWidthMax = 0;                     // hhea largest advance, font units
  int64_t capHeight = 0;                           // OS/2 cap height, font units; 0 when none
  int64_t xHeight = 0;                             // OS/2 x height, font units; 0 when none
  int64_t weightClass = 0;                         // OS/2 weight class; 0 when none
  int64_t italicAngle16 = 0;                       // post italic angle, 16.16 fixed point
  int64_t underlinePosition = 0;                   // post underline position, font units
  int64_t underlineThickness = 0;                  // post underline thickness, font units
  bool fixedPitch = false;                         // post fixed-pitch field is non-zero

  // The glyph of code point r, 0 when the font has none.
  uint32_t glyph(char32_t r) const;
  // The hmtx advance of gid (the last entry's beyond the table), font units.
  int64_t advance(uint32_t gid) const;
};

// Reads a font file; a TrueType font must have the head, hhea, hmtx, post
// and OS/2 tables. Errors name what is missing.
errors::Result<std::shared_ptr<const ParsedFont>> ParseFont(std::string data, bool trueType);

// The code points of UTF-8 text as a composite font shows them: invalid
// bytes as U+FFFD, characters above U+FFFF as "?".
std::u32string FontRunes(std::string_view text);

// The parts both kinds share: the used set, the objects and Encode.
class CompositeFontBase : public FontHandler {
 public:
  std::string Encode(std::string_view text) override;
  std::vector<bool> HasGylph(const std::vector<char32_t>& runes) const override;
  types::Reference Reference() const override { return reference; }
  errors::Error finish() override;

  // The code points encoded so far, ascending.
  std::set<char32_t> UsedRunes() const;

 protected:
  // The step finish runs, made by the constructor.
  virtual errors::Error onFinish() = 0;
  // Sets W and CIDToGIDMap of the CID font from the used set; advance gives
  // a glyph's width in thousandths of an em.
  errors::Error finishWidthsAndMap(int64_t (*advance)(const ParsedFont&, uint32_t));

  File* file = nullptr;                               // the document the objects live in
  types::Reference reference;                         // the Type0 font object
  std::shared_ptr<const ParsedFont> font;             // the parsed font
  std::shared_ptr<types::FontDescriptor> descriptor;  // completed by finish
  std::shared_ptr<types::CIDFont> cidFont;            // completed by finish
  mutable std::mutex usedRunesMux;                    // guards usedRunes
  std::set<char32_t> usedRunes;                       // code points given to Encode
  // One bit per code point below U+10000 (all that Encode keeps), set once
  // the code point is in usedRunes: texts of known characters need no lock.
  std::array<std::atomic<uint64_t>, 1024> seen{};
  bool finished = false;  // finish has run

  friend errors::Error addCompositeObjects(File& f, CompositeFontBase& font,
                                           std::shared_ptr<types::FontDescriptor> descriptor);
};

// A composite font over a TrueType program, embedded as a subset.
class CompositeFont final : public CompositeFontBase {
 public:
  std::shared_ptr<FontHandler> FallbackFont() const override { return fallbackFont; }
  double GetAscent(double size) const override;
  double GetBottom(double size) const override;
  double GetHeight(double size) const override;
  double GetTop(double size) const override;
  double GetUnderlinePosition(double size) const override;
  double GetUnderlineThickness(double size) const override;
  double GetWidth(std::string_view text, double size) const override;

  // The font's measures.
  const Metrics& GetMetrics() const { return metrics; }
  // The advance of glyph gid in thousandths of an em.
  int64_t GetGlyphAdvance(uint32_t gid) const;

 private:
  errors::Error onFinish() override;

  Metrics metrics;                            // the font's measures
  std::shared_ptr<FontHandler> fallbackFont;  // for characters this font lacks, or none

  friend errors::Result<std::shared_ptr<CompositeFont>> NewCompositeFontFromTTF(
      File& f, std::string data, std::shared_ptr<FontHandler> fallback);
};

// A composite font over an OpenType program, embedded whole.
class CompositeFontOTF final : public CompositeFontBase {
 public:
  std::shared_ptr<FontHandler> FallbackFont() const override { return nullptr; }
  double GetAscent(double size) const override;
  double GetBottom(double size) const override;
  double GetHeight(double size) const override;
  double GetTop(double size) const override;
  double GetUnderlinePosition(double size) const override;
  double GetUnderlineThickness(double size) const override;
  double GetWidth(std::string_view text, double size) const override;

 private:
  errors::Error onFinish() override;

  // Line metrics and glyph box at 1000 units per em in 26.6 fixed point;
  // descent positive downwards, the box with its y axis pointing down.
  int64_t ascent = 0;    // ascent, 26.6
  int64_t descent = 0;   // descent, 26.6, positive below the baseline
  int64_t boxLeft = 0;   // box left edge, 26.6
  int64_t boxUpper = 0;  // box upper edge (minimum y downwards), 26.6
  int64_t boxRight = 0;  // box right edge, 26.6
  int64_t boxLower = 0;  // box lower edge (maximum y downwards), 26.6

  friend errors::Result<std::shared_ptr<CompositeFontOTF>> NewCompositeFontFromOTF(
      File& f, std::string data);
};

// A composite font from TrueType file bytes, listed on f so that writing f
// finishes it. Nothing is added to f when the font is refused.
errors::Result<std::shared_ptr<CompositeFont>> NewCompositeFontFromTTF(
    File& f, std::string data, std::shared_ptr<FontHandler> fallback);

// A composite font from OpenType file bytes, embedded whole, listed on f.
errors::Result<std::shared_ptr<CompositeFontOTF>> NewCompositeFontFromOTF(File& f,
                                                                          std::string data);

}  // namespace omnix::pdfcraft::pdf
