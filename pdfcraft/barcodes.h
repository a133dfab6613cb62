// The code elements of the layout: one-dimensional barcodes (Code 39, EAN-8
// and EAN-13, Code 128) and QR codes, drawn as filled rectangles without a
// quiet zone and without the encoded text in plain characters; both are
// left to the layout around them.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "pdfcraft/builder.h"
#include "pdfcraft/pdf/page.h"

namespace omnix::pdfcraft {

// The symbology of a barcode: 0 and 1 Code 39, 2 EAN, 3 Code 128.
using BarcodeType = int64_t;
inline constexpr BarcodeType kBarcodeCode39 = 0;   // Code 39
inline constexpr BarcodeType kBarcodeCode39b = 1;  // Code 39 as well
inline constexpr BarcodeType kBarcodeEAN = 2;      // EAN-8 or EAN-13 by the text's length
inline constexpr BarcodeType kBarcodeCode128 = 3;  // Code 128

// One bar of an encoded barcode.
struct Bar {
  double Pos = 0;    // start along the code's length, points
  double Width = 0;  // extent along the code's length, points
};

// The Code 39 patterns of the 44 standard characters: nine letters, "n"
// narrow and "w" wide, alternately bar and space, starting with a bar.
extern const std::map<char32_t, std::string> code39Chars;

// Code 39 of "*" + text upper-cased + "*" fitted into length L points;
// characters without a pattern are skipped but their bytes count in the
// element widths.
std::vector<Bar> encodeCode39(const std::string& text, double length);

// EAN-8 (1 to 7 digits) or EAN-13 (8 to 13 digits, the 13th a check digit
// that must match), padded with leading zeros, fitted into length points.
errors::Result<std::vector<Bar>> encodeEAN13(const std::string& text, double length);

// The modules of a Code 128 symbol: the widths of its bars and spaces
// alternately, starting with a bar, start, check and stop characters
// included. U+00F1 to U+00F4 stand for the function characters FNC1 to FNC4.
errors::Result<std::vector<int>> code128Modules(const std::string& text);

// Code 128 of text fitted into length points.
errors::Result<std::vector<Bar>> encodeCode128(const std::string& text, double length);

// The bars of a symbol of alternating bar and space widths (modules),
// rasterised onto floor(length) * 100 pixels of 1/100 point with whole
// pixels per module and centred.
errors::Result<std::vector<Bar>> rasterise(const std::vector<int>& widths, double length);

// A one-dimensional barcode in a box. Not flipped the bars stand across the
// box's height and the code runs left to right; flipped they lie across its
// width and the code runs from the bottom edge upwards.
struct BarcodeElement : Element {
  errors::Result<std::string> Build(pdf::Page& page) const override;
  // The bars of Text fitted into length points, by Type.
  errors::Result<std::vector<Bar>> encode(double length) const;

  Length Left;                                   // box left edge from the left page edge
  Length Top;                                    // box top edge from the top page edge
  Length Width;                                  // box width
  Length Height;                                 // box height
  std::string Text;                              // the content, UTF-8
  std::shared_ptr<const pdfcraft::Color> Color;  // bar colour; none = black
  double Rotate = 0;                             // degrees counter-clockwise about the top-left
  bool Flipped = false;                          // bars horizontal, code running upwards
  BarcodeType Type = kBarcodeCode39;             // the symbology
  double Transparency = 0;                       // 0 opaque to 1 invisible; outside (0, 1] opaque
};

// The dark modules of a QR code: Size x Size, row by row from the top-left,
// without a quiet zone.
struct QRMatrix {
  int Size = 0;            // modules per row and per column
  std::vector<bool> Dark;  // Size * Size flags, row by row
};

// The smallest QR code of text at recoveryLevel 0 (L) to 3 (H).
errors::Result<QRMatrix> encodeQR(const std::string& text, int64_t recoveryLevel);

// A square QR code.
struct QRCodeElement : Element {
  errors::Result<std::string> Build(pdf::Page& page) const override;

  Length Left;                                   // left edge from the left page edge
  Length Top;                                    // top edge from the top page edge
  Length Size;                                   // edge length
  std::string Text;                              // the content, UTF-8
  std::shared_ptr<const pdfcraft::Color> Color;  // module colour; none = black
  int64_t RecoveryLevel = 0;  // 0 L (7 %), 1 M (15 %), 2 Q (25 %), 3 H (30 %) restorable
  double Rotate = 0;          // degrees counter-clockwise about the top-left
  double Transparency = 0;    // 0 opaque to 1 invisible; outside (0, 1] opaque
};

}  // namespace omnix::pdfcraft
