// Uploaded font files: the names of their naming tables read from arbitrary
// bytes and turned into lookup keys. Everything must end in names or none.
#include <cstdint>
#include <string_view>

#include "hxws/pkg/event/gen/genpdf/fonts.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace omnix::genpdf;
  auto names = ReadFontNames(std::string_view(reinterpret_cast<const char*>(data), size));
  if (names) {
    for (const auto* n : {&names->full, &names->compatible, &names->family, &names->subFamily}) {
      (void)NormalizeFontName(*n);
    }
  }
  return 0;
}
