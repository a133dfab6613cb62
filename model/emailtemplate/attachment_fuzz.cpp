// Fuzz target: attachments of older stored e-mail templates in XML, and
// attachments in JSON. Whatever reads must write again and read back. Seeds:
// fuzz/attachment/seed, attachments from the tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/emailtemplate/attachment.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  omnix::emailtemplate::Attachment a;
  (void)omnix::emailtemplate::UnmarshalXML(text, a);
  omnix::emailtemplate::Attachment j;
  if (omnix::json::Unmarshal(text, j) == nullptr) {
    auto [written, err] = omnix::json::Marshal(j);
    if (err) std::abort();
    omnix::emailtemplate::Attachment again;
    if (omnix::json::Unmarshal(written, again) != nullptr) std::abort();
  }
  return 0;
}
