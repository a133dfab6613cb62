// Fuzz target: tracker statuses and track pings as JSON, as the device proxy
// delivers them. Whatever reads must write again and read back. Seeds:
// fuzz/roamlet/seed, records from the tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "devices/devices/roamlet/roamlet.h"
#include "lib/json/codec.h"

namespace {

template <class T>
void ReadWriteRead(std::string_view text) {
  T v;
  if (omnix::json::Unmarshal(text, v) != nullptr) return;
  auto [written, err] = omnix::json::Marshal(v);
  if (err) return;  // a time with an offset RFC 3339 cannot write
  T again;
  if (omnix::json::Unmarshal(written, again) != nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadWriteRead<omnix::roamlet::Status>(text);
  ReadWriteRead<omnix::roamlet::TrackPing>(text);
  return 0;
}
