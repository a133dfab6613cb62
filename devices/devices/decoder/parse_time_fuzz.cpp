// Fuzz target: decoder date and time texts ("2024-05-01;10:11:12.345") as the
// decoder's file list delivers them, read in UTC and in a zone with
// daylight-saving changes. Seeds: fuzz/parse_time/seed, texts from the tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "devices/devices/decoder/decoder.h"
#include "lib/log/log.h"

namespace {

// Bad dates are logged; under fuzzing that would be all the output there is.
class Discard final : public omnix::log::Writer {
 public:
  omnix::errors::Result<size_t> Write(std::string_view bytes) override {
    return {bytes.size(), nullptr};
  }
};

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  omnix::log::SetDefaultWriter(omnix::log::FormatJSON, omnix::log::ErrorLevel,
                               omnix::log::WithOutput(std::make_shared<Discard>()));
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static const omnix::date::Location berlin = omnix::date::LoadLocation("Europe/Berlin").value;
  auto [t, err] = omnix::decoder::ParseTime(text);
  if (err && !t.IsZero()) std::abort();  // a failure gives no time
  omnix::decoder::ParseTime(text, berlin);
  return 0;
}
