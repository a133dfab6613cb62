// The order in which stored objects (lists, templates, statistics) are shown:
// grouped by category, and within a category as the user arranged them.
#pragma once

#include <string>
#include <string_view>
#include <vector>

namespace omnix::gen {

// The names ordered by category (the text before the first "|" when that is
// not at the start; names without one first; categories compared
// upper-cased). Within a category the names listed in order (one per line)
// come first in the order of their lines, the others after them as they
// came. An empty order leaves the names as they are.
std::vector<std::string> SortItems(std::vector<std::string> names, std::string_view order);

}  // namespace omnix::gen
