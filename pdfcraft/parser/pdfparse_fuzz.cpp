// Uploaded PDF files: the whole reader over arbitrary bytes, then what its
// callers do with a parsed file (pages with inheritance, information, the
// streams decoded, the file written again). Everything must end in a result
// or an error, within the decoding limit.
#include <cstdint>
#include <string>

#include "pdfcraft/parser/parser.h"
#include "pdfcraft/types/stream.h"

namespace {
// Small enough that a bomb is caught quickly.
constexpr size_t kLimit = 8u << 20;
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace omnix::pdfcraft;
  types::SetMaxDecodedSize(kLimit);
  auto [p, err] = parser::Parser::New(std::string(reinterpret_cast<const char*>(data), size));
  if (err) return 0;
  (void)p->GetAllPages();
  (void)p->GetPage(1);
  (void)p->Info();
  for (const auto& o : p->file.GetObjects()) {
    if (const auto* s = types::As<types::StreamObject>(o.Data)) (void)s->Decode(&p->file);
  }
  std::string out;
  pdffile::StringWriter w(out);
  (void)p->file.WriteTo(w);
  return 0;
}
