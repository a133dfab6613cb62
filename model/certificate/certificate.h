// The page model of every printed layout of an event (certificates and bib
// sheets, certificate sets, list backgrounds, labels, invoices, e-mail
// attachments): the layout record with its elements and zones, the page-size
// and page-format codes, and the geometry the renderers ask of a layout (page
// measures, page count, punch holes). Layouts are stored in the event's
// settings as JSON; older ones as XML, which is read but never written.
//
// All lengths are millimetres: whole ones as integers, the others Decimal.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/codec.h"

namespace pugi {
class xml_node;
}

namespace omnix::certificate {

using decimal::Decimal;

// ---- Page size and format ------------------------------------------------------

// A page-size code. Any number may be stored; JSON holds its text form.
struct PageSize {
  int64_t value = 0;  // the code (PSA1 ... PSUserDefined, or anything stored)

  // The portrait width and height of the size's table entry; 0 for
  // user-defined and unknown codes.
  Decimal Width() const;
  Decimal Height() const;

  // "A1" ... "A6", "Letter", "Legal"; every other code "UserDefined".
  std::string MarshalText() const;
  // Upper-cased, "A1" to "A6", "LETTER" and "LEGAL" give their codes, every
  // other text PSUserDefined. JSON reads only a string.
  errors::Error UnmarshalText(std::string_view text);
  // The element's character data, read as UnmarshalText.
  errors::Error UnmarshalXML(std::string_view charData) { return UnmarshalText(charData); }

  friend constexpr bool operator==(PageSize, PageSize) = default;
};

inline constexpr PageSize PSA1{0};
inline constexpr PageSize PSA2{1};
inline constexpr PageSize PSA3{2};
inline constexpr PageSize PSA4{3};
inline constexpr PageSize PSA5{4};
inline constexpr PageSize PSLetter{5};
inline constexpr PageSize PSLegal{6};
inline constexpr PageSize PSA6{7};
inline constexpr PageSize PSUserDefined{8};

// A page-format code: portrait or landscape.
struct PageFormat {
  int64_t value = 0;  // the code (PFPortrait, PFLandscape, or anything stored)

  // "Portrait", "Landscape", and "" for any other code.
  std::string MarshalText() const;
  // Lower-cased, "portrait" and "landscape" set their codes; any other text
  // keeps the value, so that an unknown word never changes a layout.
  errors::Error UnmarshalText(std::string_view text);
  errors::Error UnmarshalXML(std::string_view charData) { return UnmarshalText(charData); }

  friend constexpr bool operator==(PageFormat, PageFormat) = default;
};

inline constexpr PageFormat PFPortrait{0};
inline constexpr PageFormat PFLandscape{1};

// ---- Elements -----------------------------------------------------------------------

// The kind of an element.
using ElementType = int64_t;

inline constexpr ElementType CETField = 0;
inline constexpr ElementType CETText = 1;
inline constexpr ElementType CETPicture = 2;
inline constexpr ElementType CETPictureName = 3;
inline constexpr ElementType CETBarcode = 4;
inline constexpr ElementType CETPictureExpression = 5;
inline constexpr ElementType CETRect = 6;
inline constexpr ElementType CETLine = 7;
inline constexpr ElementType CETCircle = 8;
inline constexpr ElementType CETChunkBox = 9;
// 10 is not used.
inline constexpr ElementType CETChipBarcode = 11;
inline constexpr ElementType CETBibPosition = 12;

// Alignments take the numbers that stored layouts hold and the renderers
// draw with.
inline constexpr int64_t ALeft = 0;
inline constexpr int64_t ACenter = 1;
inline constexpr int64_t ARight = 2;

inline constexpr int64_t ATop = 0;
inline constexpr int64_t AMiddle = 1;
inline constexpr int64_t ABottom = 2;

// How a picture fills its box.
using ElementPictureStretchMode = int64_t;

inline constexpr ElementPictureStretchMode PSStretch = 0;
inline constexpr ElementPictureStretchMode PSNoStretch = 1;

// The barcode an element draws.
using ElementBarcodeType = int64_t;

inline constexpr ElementBarcodeType BNoBarcode = 0;
inline constexpr ElementBarcodeType BCode39 = 1;
inline constexpr ElementBarcodeType BCodeEAN13 = 2;
inline constexpr ElementBarcodeType BCode128 = 3;
// Stored layouts use 100 for a QR code.
inline constexpr ElementBarcodeType BQRCode = 100;

// One element of a layout.
struct Element {
  std::string XMLName;                           // the element's name in XML; never in JSON
  ElementType Type = 0;                          // kind of element
  std::string Data;                              // field name or formula, text or picture name
  Decimal Left;                                  // position from the left, mm
  Decimal Top;                                   // position from the top, mm
  Decimal Width;                                 // width, mm
  Decimal Height;                                // height, mm
  std::string FontName;                          // font family
  int64_t FontSize = 0;                          // font size, points
  bool FontBold = false;                         // bold face
  bool FontItalic = false;                       // italic face
  bool FontUnderlined = false;                   // underlined
  int64_t FontColor = 0;                         // colour value
  std::string FontColorCMYK;                     // CMYK colour
  int64_t Alignment = 0;                         // horizontal: ALeft, ACenter, ARight
  int64_t VAlignment = 0;                        // vertical: ATop, AMiddle, ABottom
  int64_t Page = 0;                              // page of the layout, counted from 1
  int64_t Rotation = 0;                          // rotation
  std::string DynamicFormat;                     // dynamic format
  ElementPictureStretchMode PictureStretch = 0;  // PSStretch or PSNoStretch
  ElementBarcodeType BarcodeType = 0;            // BNoBarcode ... BQRCode
  bool Locked = false;                           // locked in the editor
  Decimal TextScaling;                           // text scaling
  Decimal TextCharSpacing;                       // character spacing
  Decimal OutlineWidth;                          // outline width
  std::string OutlineColor;                      // outline colour
  Decimal Transparency;                          // transparency

  static constexpr auto JsonFields() {
    using T = Element;
    return std::tuple{json::Field("Type", &T::Type),
                      json::Field("Data", &T::Data),
                      json::Field("Left", &T::Left),
                      json::Field("Top", &T::Top),
                      json::Field("Width", &T::Width),
                      json::Field("Height", &T::Height),
                      json::Field("FontName", &T::FontName),
                      json::Field("FontSize", &T::FontSize),
                      json::Field("FontBold", &T::FontBold),
                      json::Field("FontItalic", &T::FontItalic),
                      json::Field("FontUnderlined", &T::FontUnderlined),
                      json::Field("FontColor", &T::FontColor),
                      json::Field("FontColorCMYK", &T::FontColorCMYK),
                      json::Field("Alignment", &T::Alignment),
                      json::Field("vAlignment", &T::VAlignment),
                      json::Field("Page", &T::Page),
                      json::Field("Rotation", &T::Rotation),
                      json::Field("DF", &T::DynamicFormat),
                      json::Field("Stretch", &T::PictureStretch),
                      json::Field("Barcode", &T::BarcodeType),
                      json::Field("Locked", &T::Locked),
                      json::Field("TextScaling", &T::TextScaling),
                      json::Field("TextCharSpacing", &T::TextCharSpacing),
                      json::Field("OutlineWidth", &T::OutlineWidth),
                      json::Field("OutlineColor", &T::OutlineColor),
                      json::Field("Transparency", &T::Transparency)};
  }
};

// A horizontal band of a page.
struct Zone {
  Decimal Top;       // where the band begins, mm from the top
  int64_t Page = 0;  // page of the layout
  std::string Type;  // the band's kind ("PageHeader", "PageFooter", ...)

  static constexpr auto JsonFields() {
    using T = Zone;
    return std::tuple{json::Field("Top", &T::Top), json::Field("Page", &T::Page),
                      json::Field("Type", &T::Type)};
  }
};

// A punch-hole centre, measured from the left and the top edge of the page.
struct Hole {
  Decimal X;  // from the left edge, mm
  Decimal Y;  // from the top edge, mm

  friend bool operator==(const Hole&, const Hole&) = default;
};

// ---- The layout --------------------------------------------------------------------

// One printed layout.
struct Certificate {
  std::string Name;                    // name of the layout
  certificate::PageSize PageSize;      // page-size code
  certificate::PageFormat PageFormat;  // portrait or landscape
  int64_t PageHeight = 0;              // user-defined page height in portrait, mm
  int64_t PageWidth = 0;               // user-defined page width in portrait, mm
  int64_t SheetHeight = 0;             // height of the printing sheet, mm
  int64_t SheetWidth = 0;              // width of the printing sheet, mm
  int64_t MarginTop = 0;               // top margin, mm
  int64_t MarginLeft = 0;              // left margin, mm
  int64_t MarginRight = 0;             // right margin, mm
  int64_t MarginBottom = 0;            // bottom margin, mm
  int64_t CutLeft = 0;                 // cut-off strip at the left edge, mm
  int64_t CutTop = 0;                  // cut-off strip at the top edge, mm
  int64_t CutBottom = 0;               // cut-off strip at the bottom edge, mm
  int64_t CutRight = 0;                // cut-off strip at the right edge, mm
  int64_t DistanceVertical = 0;        // vertical distance, mm
  int64_t DistanceHorizontal = 0;      // horizontal distance, mm
  int64_t Holes = 0;                   // punch-hole pattern: 0 none, 1 to 4 fixed, 99 SpecialHoles
  std::string SpecialHoles;            // "x:y;x:y" hole positions from the cut edges, mm
  std::string Substrate;               // printing material
  bool RGBBlackToCMYK = false;         // print RGB black as CMYKBlackValue
  std::string CMYKBlackValue;          // CMYK black as four comma-separated numbers
  std::string PrintNotes;              // notes for printing
  int64_t Copies = 0;                  // number of copies
  std::string PrintMode;               // printing mode code
  bool Reverse = false;                // reverse printing
  bool RoundedCorners = false;         // rounded corners
  bool PlotterMarks = false;           // plotter marks
  int64_t ChipType = 0;                // chip type
  int64_t Machine = 0;                 // machine
  int64_t BlockSize = 0;               // block size
  int64_t Version = 0;                 // layout version
  std::vector<Element> Elements;       // the elements; JSON "Fields", XML "Element"
  std::vector<Zone> Zones;             // horizontal bands of pages

  // The page width in its format: landscape (PFLandscape) takes the portrait
  // height; portrait measures are PageWidth × PageHeight for PSUserDefined,
  // else the page size's table.
  Decimal GetWidth() const;
  Decimal GetHeight() const;
  // The largest page of the elements, at least 1.
  int64_t PageCount() const;
  // The punch-hole centres of the Holes pattern in their fixed order.
  std::vector<Hole> GetHoles() const;

  static constexpr auto JsonFields() {
    using T = Certificate;
    return std::tuple{json::Field("CertificateName", &T::Name),
                      json::Field("PageSize", &T::PageSize),
                      json::Field("PageFormat", &T::PageFormat),
                      json::Field("PageHeight", &T::PageHeight),
                      json::Field("PageWidth", &T::PageWidth),
                      json::Field("SheetHeight", &T::SheetHeight),
                      json::Field("SheetWidth", &T::SheetWidth),
                      json::Field("MarginTop", &T::MarginTop),
                      json::Field("MarginLeft", &T::MarginLeft),
                      json::Field("MarginRight", &T::MarginRight),
                      json::Field("MarginBottom", &T::MarginBottom),
                      json::Field("CutLeft", &T::CutLeft),
                      json::Field("CutTop", &T::CutTop),
                      json::Field("CutBottom", &T::CutBottom),
                      json::Field("CutRight", &T::CutRight),
                      json::Field("DistanceVertical", &T::DistanceVertical),
                      json::Field("DistanceHorizontal", &T::DistanceHorizontal),
                      json::Field("Holes", &T::Holes),
                      json::Field("SpecialHoles", &T::SpecialHoles),
                      json::Field("Substrate", &T::Substrate),
                      json::Field("RGBBlackToCMYK", &T::RGBBlackToCMYK),
                      json::Field("CMYKBlackValue", &T::CMYKBlackValue),
                      json::Field("PrintNotes", &T::PrintNotes),
                      json::Field("Copies", &T::Copies),
                      json::Field("PrintMode", &T::PrintMode),
                      json::Field("Reverse", &T::Reverse),
                      json::Field("RoundedCorners", &T::RoundedCorners),
                      json::Field("PlotterMarks", &T::PlotterMarks),
                      json::Field("ChipType", &T::ChipType),
                      json::Field("Machine", &T::Machine),
                      json::Field("BlockSize", &T::BlockSize),
                      json::Field("Version", &T::Version),
                      json::Field("Fields", &T::Elements),
                      json::Field("Zones", &T::Zones)};
  }
};

// ---- XML ------------------------------------------------------------------------------

// Reads an older stored layout: the document element is the layout, its
// child elements named as the JSON keys, except that each element is a child
// named "Element" and each zone one named "Zones". Unknown children are
// skipped; a repeated one counts as its last. A number, flag or page size that
// does not read fails the call. The text that is no XML fails before anything
// is assigned.
errors::Error UnmarshalXML(std::string_view xml, Certificate& c);
// The same for one node of a document (the layout or one "Element").
errors::Error ReadXML(const pugi::xml_node& node, Certificate& c);
errors::Error ReadXML(const pugi::xml_node& node, Element& e);

}  // namespace omnix::certificate
