// Reading, resampling and writing of pictures for ScaleDownImage (see
// webhelpers.h), on libjpeg, libpng, giflib and libtiff. Internal to the
// helpers library and its tests.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::helpers::image {

// The formats whose headers are read. Only the first three can be written.
enum class Kind { JPEG, PNG, GIF, BMP, TIFF, ICO };

// What a header tells.
struct Config {
  Kind kind = Kind::JPEG;  // the format, found by the leading bytes
  int64_t width = 0;       // pixels
  int64_t height = 0;      // pixels
};

// Decoded pixels, rows top to bottom without padding.
struct Pixels {
  int width = 0;           // pixels
  int height = 0;          // pixels
  int channels = 0;        // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA (alpha not premultiplied)
  int bytesPerSample = 1;  // 1, or 2 for 16-bit PNG samples (big-endian)
  std::vector<uint8_t> pix;

  size_t PixelSize() const { return static_cast<size_t>(channels) * bytesPerSample; }
  size_t Stride() const { return PixelSize() * width; }
};

// The format and size from the header; the reader's error when the leading
// bytes match no format or the header is bad.
errors::Result<Config> DecodeConfig(std::string_view data);

// The whole picture (for GIF the first frame, placed on its logical screen).
// Only JPEG, PNG and GIF; JPEG gives grey or RGB, GIF gives RGBA.
errors::Result<Pixels> Decode(std::string_view data, Kind kind);

// The picture resampled to width x height (both at least 1) by taking, for
// every target pixel, the source pixel under its centre.
Pixels ResizeNearest(const Pixels& src, int width, int height);

// JPEG of the quality (1..100) from grey or RGB pixels (alpha is dropped).
errors::Result<std::string> EncodeJPEG(const Pixels& p, int quality);
// PNG with the best zlib compression, in the pixels' own channels and depth.
errors::Result<std::string> EncodePNG(const Pixels& p);
// GIF with the Plan 9 palette, the colours chosen by Floyd-Steinberg error
// diffusion.
errors::Result<std::string> EncodeGIF(const Pixels& p);

// One palette colour.
struct RGB {
  uint8_t r, g, b;
  bool operator==(const RGB&) const = default;
};
// The 256 colours of Plan 9's standard colour map.
const std::array<RGB, 256>& Plan9Palette();

}  // namespace omnix::helpers::image
