// Uploaded TIFF files: the header alone and the whole picture, with every
// pixel read back through the general conversion. Everything must end in a
// picture or an error, within the pixel limit.
#include <cstdint>
#include <string_view>

#include "tiff/tiff.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace omnix::tiff;
  const std::string_view bytes(reinterpret_cast<const char*>(data), size);
  (void)DecodeConfig(bytes);
  // A small limit keeps each run fast; the checks are the same.
  auto [pic, err] = Decode(bytes, 1 << 20);
  if (err) return 0;
  uint64_t sum = 0;
  for (int64_t y = 0; y < pic.Height; ++y) {
    for (int64_t x = 0; x < pic.Width; ++x) sum += pic.RGBA64At(x, y).A;
  }
  return sum == 1 ? 1 : 0;
}
