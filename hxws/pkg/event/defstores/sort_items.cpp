#include "hxws/pkg/event/defstores/sort_items.h"

#include <algorithm>
#include <limits>
#include <unordered_map>

#include "lib/helpers/unicode.h"

namespace omnix::gen {

std::vector<std::string> SortItems(std::vector<std::string> names, std::string_view order) {
  if (order.empty()) return names;
  std::unordered_map<std::string_view, size_t> line;  // name to its first line
  for (size_t start = 0, n = 0; start <= order.size(); ++n) {
    size_t end = order.find('\n', start);
    if (end == std::string_view::npos) end = order.size();
    line.emplace(order.substr(start, end - start), n);
    start = end + 1;
  }
  struct Key {
    bool hasCategory;      // a category precedes the name
    std::string category;  // the category, upper-cased
    size_t line;           // its line in the order; unlisted names after all lines
  };
  std::vector<std::pair<Key, std::string>> keyed;
  keyed.reserve(names.size());
  for (std::string& name : names) {
    const size_t bar = name.find('|');
    Key k{bar != std::string::npos && bar > 0, {}, std::numeric_limits<size_t>::max()};
    if (k.hasCategory) k.category = helpers::ToUpper(std::string_view(name).substr(0, bar));
    if (auto it = line.find(name); it != line.end()) k.line = it->second;
    keyed.emplace_back(std::move(k), std::move(name));
  }
  std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
    const Key& x = a.first;
    const Key& y = b.first;
    if (x.hasCategory != y.hasCategory) return !x.hasCategory;
    if (x.category != y.category) return x.category < y.category;
    return x.line < y.line;
  });
  std::vector<std::string> out;
  out.reserve(keyed.size());
  for (auto& [k, name] : keyed) out.push_back(std::move(name));
  return out;
}

}  // namespace omnix::gen
