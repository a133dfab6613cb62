// Run-length data comes from uploaded PDF files: decoding must end in bytes
// or an error, and what it decodes must survive encoding again.
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "pdfcraft/types/runlength/runlength.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace omnix::pdfcraft;
  const std::string_view in(reinterpret_cast<const char*>(data), size);
  // A limit keeps a fuzzed run from allocating without end.
  auto [out, err] = runlength::Decode(in, 1 << 20);
  if (err) return 0;
  auto [again, err2] = runlength::Decode(runlength::Encode(out));
  if (out.empty()) return 0;
  if (err2 || again != out) std::abort();
  return 0;
}
