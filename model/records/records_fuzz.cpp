// Fuzz target: JSON texts as clients send them, read into records of the
// model and into generic values. Whatever reads must write again, and what
// a record writes must read back. Seeds: fuzz/records/seed, records from the
// tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/records/codec.h"
#include "model/records/commerce.h"
#include "model/records/definitions.h"
#include "model/records/participant.h"
#include "model/records/raw_data.h"
#include "model/variant/variant_map.h"

namespace {

template <class T>
void ReadWriteRead(std::string_view text) {
  T v;
  if (omnix::json::Unmarshal(text, v) != nullptr) return;
  auto [written, err] = omnix::json::Marshal(v);
  if (err) std::abort();
  T again;
  if (omnix::json::Unmarshal(written, again) != nullptr) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  ReadWriteRead<omnix::model::Participant>(text);
  ReadWriteRead<omnix::model::Contest>(text);
  ReadWriteRead<omnix::model::RawData>(text);
  ReadWriteRead<omnix::model::Passing>(text);
  ReadWriteRead<omnix::model::Exporter>(text);
  ReadWriteRead<omnix::model::RegistrationRequest>(text);
  ReadWriteRead<omnix::model::OPData>(text);

  omnix::variant::VariantMap map;
  if (map.UnmarshalJSON(text) == nullptr && map.MarshalJSON().err != nullptr) std::abort();
  omnix::json::RawJSON::Parse(text);
  return 0;
}
