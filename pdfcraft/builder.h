// The layout builder: a document made of pages of layout elements that are
// only drawn when the document is written, on several worker threads, and the
// small values every element uses: lengths with a unit, page sizes, colours
// and dash patterns.
//
// Positions of the layout are measured from the top-left corner of the page
// with y downwards; the elements turn them into PDF coordinates.
//
// A builder is used by one thread at a time and written once. While it is
// written, each page of the document belongs to the worker that builds it;
// the elements and fonts are shared and only read (fonts encode text under
// their own locks).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "pdfcraft/pdf/composite_font.h"
#include "pdfcraft/pdf/file.h"
#include "pdfcraft/pdf/image.h"
#include "pdfcraft/pdf/page.h"
#include "pdfcraft/pdffile/file.h"
#include "pdfcraft/types/document.h"
#include "pdfcraft/types/object.h"
#include "pdfcraft/types/pages.h"

namespace omnix::pdfcraft {

// The unit of a Length.
using LinearMeasure = int;
inline constexpr LinearMeasure kPoints = 0;       // PDF points, 1/72 inch
inline constexpr LinearMeasure kMillimetres = 1;  // millimetres
inline constexpr LinearMeasure kInches = 2;       // inches

// A length with its unit.
struct Length {
  double Value = 0;              // the amount, in Unit
  LinearMeasure Unit = kPoints;  // 0 points, 1 millimetres, 2 inches; others act as points

  // The length in points (millimetres times 2.83464567, inches times 72).
  double Pt() const;
  // The length in millimetres.
  double Mm() const;
};

// Shorthands for lengths.
inline Length Pt(double v) { return {v, kPoints}; }
inline Length Mm(double v) { return {v, kMillimetres}; }
inline Length In(double v) { return {v, kInches}; }

// The size of a page.
struct PageSize {
  Length Width;   // page width
  Length Height;  // page height
};

// A paper size: 0 A0 to 7 A7, 8 Letter, 9 Legal.
using StandardPageSize = int;
inline constexpr StandardPageSize kA4 = 4;  // the size of a page made without one

// The size of a standard paper, width and height exchanged for landscape;
// 0 by 0 points for an unknown code.
PageSize GetStandardPageSize(StandardPageSize size, bool landscape);

// A fill or stroke colour.
class Color {
 public:
  virtual ~Color() = default;
  // Sets the page's stroking colour (stroke) or its non-stroking colour.
  virtual void Build(pdf::Page& page, bool stroke) const = 0;
};

// An RGB colour; components meant to lie in 0 to 255 and written divided by
// 256, so that 255 never quite reaches 1.
class ColorRGB final : public Color {
 public:
  ColorRGB(int64_t r, int64_t g, int64_t b) : R(r), G(g), B(b) {}
  void Build(pdf::Page& page, bool stroke) const override;
  int64_t R = 0;  // red, 0 to 255
  int64_t G = 0;  // green, 0 to 255
  int64_t B = 0;  // blue, 0 to 255
};

// A CMYK colour; components in percent.
class ColorCMYK final : public Color {
 public:
  ColorCMYK(int64_t c, int64_t m, int64_t y, int64_t k) : C(c), M(m), Y(y), K(k) {}
  void Build(pdf::Page& page, bool stroke) const override;
  int64_t C = 0;  // cyan, percent
  int64_t M = 0;  // magenta, percent
  int64_t Y = 0;  // yellow, percent
  int64_t K = 0;  // black, percent
};

// The colour of elements that have none.
extern const ColorRGB ColorRGBBlack;

// Colours with these components, unchecked.
std::shared_ptr<ColorRGB> NewColorRGB(int64_t r, int64_t g, int64_t b);
std::shared_ptr<ColorCMYK> NewColorCMYK(int64_t c, int64_t m, int64_t y, int64_t k);

// A colour text: "#" and six hexadecimal digits (more characters ignored);
// one integer with red in its lowest byte; three integers 0 to 255 (red,
// green, blue); four integers 0 to 100 (cyan, magenta, yellow, black),
// separated by ",". Else "unknown color format".
errors::Result<std::shared_ptr<Color>> ParseColor(std::string_view s);

// A dash pattern of strokes.
struct DashPattern {
  Length Phase;               // where in the pattern a stroke starts
  std::vector<Length> Array;  // dash and gap lengths; empty for a solid line

  // Sets the page's dash pattern; never warns or fails.
  errors::Result<std::string> Build(pdf::Page& page) const;
};

DashPattern NewDashPattern(Length phase, std::vector<Length> array);

// Everything that can be placed on a page.
class Element {
 public:
  virtual ~Element() = default;
  // Draws the element on page: a warning (empty when none) and an error.
  virtual errors::Result<std::string> Build(pdf::Page& page) const = 0;
};

// A form object of the document to be placed on pages: made by
// NewFormFromPage or NewCapturedPage, placed by its caller. Its box is
// scaled to Width x Height (the box's own size where 0) with the box's
// lower-left corner at (Left, Top + height); it is never turned or made
// transparent. A box without area draws nothing.
struct Form : Element {
  errors::Result<std::string> Build(pdf::Page& page) const override;
  // The box's width and height, points.
  pdfcraft::PageSize PageSize() const;

  Length Left;               // x of the upper left corner from the left page edge
  Length Top;                // y of the upper left corner from the top page edge
  Length Width;              // placed width
  Length Height;             // placed height
  types::Rectangle BBox;     // the form's box, points
  types::Reference FormRef;  // the form object in the document
};

// A page to be laid out.
class Page {
 public:
  explicit Page(PageSize size) : Width(size.Width), Height(size.Height) {}

  // Appends elements, drawn in this order (later ones on top).
  void AddElement(std::shared_ptr<const Element> element);
  void AddElement(std::vector<std::shared_ptr<const Element>> elements);

  // The elements in the order added.
  const std::vector<std::shared_ptr<const Element>>& Elements() const { return elements_; }

  // Draws the elements on p: their warnings in order, or the first error.
  errors::Result<std::vector<std::string>> build(pdf::Page& p) const;

  Length Width;    // page width
  Length Height;   // page height
  int Rotate = 0;  // the page's "Rotate" entry in degrees, not applied to the elements

 private:
  std::vector<std::shared_ptr<const Element>> elements_;  // in drawing order
};

// A page of the given size without elements.
std::shared_ptr<Page> NewPage(PageSize size);

// One PDF document being laid out.
class Builder {
 public:
  Builder();
  Builder(const Builder&) = delete;
  Builder& operator=(const Builder&) = delete;

  // Appends a page and makes it the current one.
  std::shared_ptr<Page> NewPage(PageSize size);
  // Appends to the current page, made first (A4 portrait) when there is none.
  void AddElement(std::shared_ptr<const Element> element);
  void AddElement(std::vector<std::shared_ptr<const Element>> elements);
  // Makes page pageNo (from 1) the current one; "page N not found" else.
  errors::Error SelectPage(int64_t pageNo);
  // The number of pages.
  int64_t PageCount() const { return static_cast<int64_t>(pages_.size()); }
  // The current page, none before the first.
  std::shared_ptr<Page> CurrPage() const { return currPage_; }

  // Draws every page on the workers and writes the document to w: the bytes
  // written. An element's error ends it before anything is written.
  errors::Result<int64_t> WriteTo(pdffile::Writer& w);
  // WriteTo into memory: the document, or no bytes and the error.
  errors::Result<std::string> Build();

  // A form drawn from page's elements (the page is not added); their
  // warnings are dropped, the first error is returned.
  errors::Result<Form> NewFormFromPage(const Page& page);
  // A form holding a page of a parsed document.
  errors::Result<Form> NewCapturedPage(const types::Page& sourcePage,
                                       const std::shared_ptr<pdffile::File>& sourceFile);

  // Fonts made on the document from font file bytes.
  errors::Result<std::shared_ptr<pdf::CompositeFont>> NewCompositeFont(std::string data);
  errors::Result<std::shared_ptr<pdf::CompositeFontOTF>> NewCompositeFontFromOTF(std::string data);
  // A picture (JPEG, PNG, GIF, BMP or TIFF bytes) made an image of the
  // document. NewImage is for one thread at a time; NewImageConcurrent may
  // run on several threads at once for one builder.
  errors::Result<pdf::Image> NewImage(std::shared_ptr<const std::string> data);
  errors::Result<pdf::Image> NewImageConcurrent(std::shared_ptr<const std::string> data);
  // Attaches a file to the document.
  errors::Error AddAssociatedFile(std::string data, const std::string& relationship,
                                  const std::string& desc, const std::string& uf,
                                  const std::string& f, const std::string& mimeType);

  // The document the pages are written into.
  pdf::File& file() { return *file_; }

  types::InformationDictionary Info;  // document information, copied when written
  std::array<std::string, 2> ID;      // file identifier pair, copied when written
  int64_t CompressStreamsThreshold = pdf::kDefaultCompressStreamsThreshold;  // bytes
  double Version = 1.4;    // PDF version of the header
  int WorkerRoutines = 0;  // page-building threads; 0 or less means 1

 private:
  std::unique_ptr<pdf::File> file_;           // the document
  std::vector<std::shared_ptr<Page>> pages_;  // the pages in document order
  std::shared_ptr<Page> currPage_;            // the page AddElement fills
};

// A new builder with an empty document.
std::unique_ptr<Builder> New();

}  // namespace omnix::pdfcraft
