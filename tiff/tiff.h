// Reads the first picture of a TIFF file: bit depths 1, 8 and 16; grey,
// palette, RGB (with or without alpha) and separated CMYK, the latter with an
// optional alpha sample; strips or tiles; no compression, PackBits, LZW,
// Deflate and CCITT Group 3 and 4 fax coding; the horizontal predictor.
//
// The input is an upload: sizes in the directory are checked against the
// bytes present and against a pixel limit before anything is allocated.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::tiff {

// A malformed file: "tiff: invalid format: " and the message.
class FormatError final : public errors::ErrorObject {
 public:
  explicit FormatError(std::string msg) : Msg(std::move(msg)) {}
  std::string Error() const override { return "tiff: invalid format: " + Msg; }
  std::string Msg;  // what is wrong
};

// A valid file using something not read here: "tiff: unsupported feature: "
// and the message.
class UnsupportedError final : public errors::ErrorObject {
 public:
  explicit UnsupportedError(std::string msg) : Msg(std::move(msg)) {}
  std::string Error() const override { return "tiff: unsupported feature: " + Msg; }
  std::string Msg;  // what is not read
};

// Pictures with more pixels than this are refused unless the caller passes
// another limit.
inline constexpr int64_t kDefaultMaxPixels = 100'000'000;

// 16-bit red, green, blue and alpha, colour premultiplied by alpha.
struct RGBA64 {
  uint32_t R = 0;  // 0..65535
  uint32_t G = 0;  // 0..65535
  uint32_t B = 0;  // 0..65535
  uint32_t A = 0;  // 0..65535, 65535 opaque
  bool operator==(const RGBA64&) const = default;
};

// Ink amounts with an alpha.
struct CMYKA {
  uint8_t C = 0;  // cyan ink, 0 none
  uint8_t M = 0;  // magenta ink, 0 none
  uint8_t Y = 0;  // yellow ink, 0 none
  uint8_t K = 0;  // black ink, 0 none
  uint8_t A = 0;  // alpha, 255 opaque
  bool operator==(const CMYKA&) const = default;
  // The colour as 16-bit values; the colour is not multiplied by alpha.
  RGBA64 RGBA() const;
};

// The colour model of a decoded picture (one per picture kind).
enum class Model {
  Gray,      // 8-bit grey
  Gray16,    // 16-bit grey
  RGBA,      // 8-bit RGBA, colour premultiplied by alpha
  RGBA64,    // 16-bit RGBA, colour premultiplied by alpha
  NRGBA,     // 8-bit straight RGBA
  NRGBA64,   // 16-bit straight RGBA
  Paletted,  // 8-bit indices into a palette
  CMYK,      // 8-bit ink values
  CMYKA,     // 8-bit ink values and alpha
};

// Converts any colour to CMYKA: the high bytes of red, green and blue give
// the inks, the alpha is always opaque.
CMYKA CMYKAModel(const RGBA64& c);

// A pixel rectangle: Min inclusive, Max exclusive.
struct Rect {
  int64_t MinX = 0;  // pixels
  int64_t MinY = 0;  // pixels
  int64_t MaxX = 0;  // pixels
  int64_t MaxY = 0;  // pixels
  bool Contains(int64_t x, int64_t y) const {
    return x >= MinX && x < MaxX && y >= MinY && y < MaxY;
  }
  bool Empty() const { return MinX >= MaxX || MinY >= MaxY; }
  bool operator==(const Rect&) const = default;
};

// A picture of CMYKA colours, five bytes a pixel; sub-images share the bytes.
class CMYKAImg {
 public:
  CMYKAImg() = default;
  // A picture of the bounds, every byte 0.
  explicit CMYKAImg(const Rect& r);

  Model ColorModel() const { return Model::CMYKA; }
  const Rect& Bounds() const { return Rect_; }
  // The colour at (x, y); five zeros outside the bounds.
  CMYKA At(int64_t x, int64_t y) const { return CMYKAt(x, y); }
  CMYKA CMYKAt(int64_t x, int64_t y) const;
  RGBA64 RGBA64At(int64_t x, int64_t y) const { return CMYKAt(x, y).RGBA(); }
  // Offset of (x, y) from the first byte of Pix().
  int64_t PixOffset(int64_t x, int64_t y) const;
  // Stores the colour through CMYKAModel; nothing outside the bounds.
  void Set(int64_t x, int64_t y, const RGBA64& c);
  void SetCMYKA(int64_t x, int64_t y, const CMYKA& c);
  // The part inside r, sharing the bytes; an empty picture when none is.
  CMYKAImg SubImage(const Rect& r) const;
  bool Opaque() const { return false; }

  uint8_t* Pix() { return buf_ ? buf_->data() + start_ : nullptr; }
  const uint8_t* Pix() const { return buf_ ? buf_->data() + start_ : nullptr; }
  int64_t Stride = 0;  // bytes from one row to the next

 private:
  std::shared_ptr<std::vector<uint8_t>> buf_;  // the bytes, shared with sub-images
  size_t start_ = 0;                           // offset of the bounds' first pixel in buf_
  Rect Rect_;                                  // the bounds
};

// A decoded picture of any kind.
struct Picture {
  Model model = Model::Gray;  // the picture kind
  int64_t Width = 0;          // pixels
  int64_t Height = 0;         // pixels
  int64_t Stride = 0;         // bytes a row in Pix (unused for CMYKA)
  // Samples, rows top to bottom: 1 byte a pixel for Gray and Paletted, 2 for
  // Gray16, 4 for RGBA, NRGBA and CMYK, 8 for RGBA64 and NRGBA64; 16-bit
  // values big-endian.
  std::vector<uint8_t> Pix;
  std::vector<RGBA64> Palette;  // the ColorMap colours of a paletted picture
  CMYKAImg Cmyka;               // the pixels of a CMYKA picture

  // The colour at (x, y) inside the picture as premultiplied 16-bit values.
  RGBA64 RGBA64At(int64_t x, int64_t y) const;
  // The bytes of pixel (x, y) inside the picture (not for CMYKA).
  const uint8_t* PixAt(int64_t x, int64_t y) const {
    return Pix.data() + y * Stride + x * BytesPerPixel();
  }
  int BytesPerPixel() const;
};

// Size and colour model from the header and the first directory.
struct Config {
  Model model = Model::Gray;  // the model of the picture Decode gives
  int64_t Width = 0;          // pixels
  int64_t Height = 0;         // pixels
};

errors::Result<Config> DecodeConfig(std::string_view data);
// The first picture; pictures above maxPixels are refused with
// "image too large" before anything is allocated for them.
errors::Result<Picture> Decode(std::string_view data, int64_t maxPixels = kDefaultMaxPixels);

}  // namespace omnix::tiff
