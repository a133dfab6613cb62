// Fuzz target: stored layouts as an event file may hold them, in JSON or the
// older XML form. Whatever reads must write again and read back, and the
// geometry of any layout read must be computable. Seeds: fuzz/certificate/seed,
// layouts from the tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/certificate/certificate.h"

namespace {

void Geometry(const omnix::certificate::Certificate& c) {
  (void)c.GetWidth();
  (void)c.GetHeight();
  (void)c.PageCount();
  (void)c.GetHoles();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  omnix::certificate::Certificate c;
  if (omnix::json::Unmarshal(text, c) == nullptr) {
    auto [written, err] = omnix::json::Marshal(c);
    if (err) std::abort();
    omnix::certificate::Certificate again;
    if (omnix::json::Unmarshal(written, again) != nullptr) std::abort();
    Geometry(c);
  }
  omnix::certificate::Certificate x;
  if (omnix::certificate::UnmarshalXML(text, x) == nullptr) Geometry(x);
  // The hole list alone, with every pattern.
  omnix::certificate::Certificate holes;
  holes.SpecialHoles = std::string(text);
  for (int64_t pattern : {1, 2, 3, 4, 99}) {
    holes.Holes = pattern;
    (void)holes.GetHoles();
  }
  return 0;
}
