// Fuzz target: stored list definitions in both forms (JSON and the XML of
// older events). Whatever reads must write again, and that must read back
// to the same text. Seeds: fuzz/list/seed, definitions from the tests.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "model/list/list.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto [l, err] = omnix::list::Unmarshal(text, "Fuzz");
  if (err) return 0;
  auto [written, werr] = omnix::list::Marshal(l);
  if (werr) std::abort();
  // What is written reads back, and from the second write on the text stays
  // as it is (the first write turns an invalid UTF-8 byte into the escape
  // of U+FFFD, which later writes give as the character itself).
  auto [again, aerr] = omnix::list::Unmarshal(written, "Other");
  if (aerr) std::abort();
  auto [second, serr] = omnix::list::Marshal(again);
  if (serr) std::abort();
  auto [third, terr] = omnix::list::Unmarshal(second, "Third");
  if (terr || omnix::list::Marshal(third).value != second) std::abort();
  return 0;
}
