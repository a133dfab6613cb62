#include "model/records/user_rights.h"

#include <algorithm>

namespace omnix::model {

bool UserRights::Has(std::string_view r) const {
  if (contains("*")) return true;
  const size_t dot = r.find('.');
  const auto it = find(r.substr(0, dot));
  if (it == end()) return false;
  if (dot == std::string_view::npos) return true;
  std::string_view item = r.substr(dot + 1);
  item = item.substr(0, item.find('.'));
  const std::vector<std::string>& items = it->second;
  return std::any_of(items.begin(), items.end(),
                     [item](const std::string& s) { return s == "*" || s == item; });
}

}  // namespace omnix::model
