// Shrinking of uploaded pictures.
#include <algorithm>

#include "lib/helpers/web/image_codec.h"
#include "lib/helpers/web/webhelpers.h"

namespace omnix::helpers {
namespace {

// Pictures above this many pixels are refused before decoding: a decoded
// picture of this size already takes 200 MB as RGBA.
constexpr int64_t kMaxPixels = 50'000'000;
// The JPEG quality of shrunk pictures.
constexpr int kJPEGQuality = 75;
// The error number of every failure: the upload is at fault (HTTP 400).
constexpr int64_t kBadRequest = 400;

}  // namespace

errors::Result<std::string> ScaleDownImage(std::string_view bts, int maxWidth, int maxHeight) {
  if (maxWidth < 0 || maxHeight < 0) {
    return {"",
            errors::New("maxWidth and maxHeight must be non-negative", errors::ErrNo(kBadRequest))};
  }
  auto [cfg, err] = image::DecodeConfig(bts);
  if (err) return {"", errors::Wrap(err, errors::ErrNo(kBadRequest))};
  if (cfg.width * cfg.height > kMaxPixels) {
    return {"", errors::New("creating thumbnails for images with more 50M Px not supported",
                            errors::ErrNo(kBadRequest))};
  }
  if (cfg.width <= maxWidth && cfg.height <= maxHeight) return {std::string(bts), nullptr};

  // Fit the width first, then the height, each time keeping the ratio with
  // whole pixels; never below one pixel.
  int64_t w = cfg.width, h = cfg.height;
  if (w > maxWidth) {
    h = std::max<int64_t>(1, h * maxWidth / w);
    w = maxWidth;
  }
  if (h > maxHeight) {
    w = std::max<int64_t>(1, int64_t{maxHeight} * w / h);
    h = maxHeight;
  }
  w = std::max<int64_t>(w, 1);
  h = std::max<int64_t>(h, 1);

  // Only these formats can be written back; the others are refused before
  // their pixels are decoded for nothing.
  if (cfg.kind != image::Kind::JPEG && cfg.kind != image::Kind::PNG &&
      cfg.kind != image::Kind::GIF) {
    return {"", errors::New("unsupported image type", errors::ErrNo(kBadRequest))};
  }
  auto [pixels, derr] = image::Decode(bts, cfg.kind);
  if (derr) {
    return {"", errors::Wrap(derr, errors::Msg("error reading image"), errors::ErrNo(kBadRequest))};
  }
  const image::Pixels scaled =
      image::ResizeNearest(pixels, static_cast<int>(w), static_cast<int>(h));
  switch (cfg.kind) {
    case image::Kind::JPEG:
      return image::EncodeJPEG(scaled, kJPEGQuality);
    case image::Kind::PNG:
      return image::EncodePNG(scaled);
    default:
      return image::EncodeGIF(scaled);
  }
}

}  // namespace omnix::helpers
