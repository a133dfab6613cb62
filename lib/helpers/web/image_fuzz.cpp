// Fuzz target: an uploaded picture, measured and shrunk as the web server
// does. Seeds: fuzz/image/seed, small pictures of every format the tests
// make (baseline and progressive JPEG, PNG, GIF, BMP, TIFF, ICO).
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "lib/helpers/web/image_codec.h"
#include "lib/helpers/web/webhelpers.h"

namespace {

// Pictures above this many pixels are measured but not decoded here: the
// limit of the real path lies far higher and its decoding of a large
// picture would only slow the fuzzing down.
constexpr int64_t kMaxFuzzPixels = 1 << 20;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  auto [cfg, err] = omnix::helpers::image::DecodeConfig(bytes);
  if (err || cfg.width * cfg.height > kMaxFuzzPixels) return 0;
  omnix::helpers::ScaleDownImage(bytes, 16, 16);
  return 0;
}
