// Fuzz target: decoder passings and statuses as JSON, as the device proxy
// delivers them. Whatever reads must write again and read back, and a read
// passing must render its text line. Seeds: fuzz/decoder/seed, records from
// the tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "devices/devices/decoder/decoder.h"
#include "lib/json/codec.h"

namespace {

template <class T>
void ReadWriteRead(std::string_view text) {
  T v;
  if (omnix::json::Unmarshal(text, v) != nullptr) return;
  auto [written, err] = omnix::json::Marshal(v);
  if (err) return;  // a time beyond the years RFC 3339 can write
  T again;
  if (omnix::json::Unmarshal(written, again) != nullptr) std::abort();
  if constexpr (requires { v.ToBytes(2.6f); }) {
    const std::string line = v.ToBytes(2.6f);
    if (line.size() < 2 || line.substr(line.size() - 2) != "\r\n") std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadWriteRead<omnix::decoder::Passing>(text);
  ReadWriteRead<omnix::decoder::Status>(text);
  return 0;
}
