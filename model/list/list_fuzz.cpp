// Fuzz target: stored list definitions in both forms (JSON and the XML of
// older events). Whatever reads must write again and read back to the same
// definition. Seeds: fuzz/list/seed, definitions from the tests.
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
  auto [again, aerr] = omnix::list::Unmarshal(written, "Other");
  if (aerr) std::abort();
  // Ignore is never written.
  for (auto& o : l.Orders) o.Ignore = false;
  if (again.Name != l.Name || again.Orders != l.Orders || again.Fields != l.Fields ||
      again.Filters != l.Filters || again.SelectorResults != l.SelectorResults ||
      again.PageWidth != l.PageWidth || again.LineSpacing != l.LineSpacing) {
    std::abort();
  }
  return 0;
}
