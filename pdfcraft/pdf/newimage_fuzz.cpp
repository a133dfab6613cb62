// Uploaded pictures of every format turned into image objects of a file,
// with and without the file's image lock, and the file written. Everything
// must end in an image or an error.
#include <cstdint>
#include <memory>
#include <string>

#include "pdfcraft/pdf/file.h"
#include "pdfcraft/pdf/image.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace omnix::pdfcraft;
  // A small limit keeps each run fast; the checks are the same.
  pdf::SetMaxImagePixels(1 << 20);
  auto bytes = std::make_shared<const std::string>(reinterpret_cast<const char*>(data), size);
  pdf::File f;
  for (bool threadSafe : {false, true}) (void)pdf::newImage(f, bytes, threadSafe);
  std::string out;
  pdffile::StringWriter w(out);
  (void)f.WriteTo(w);
  return 0;
}
