// The rights of a user: for each area, the items of that area the user may
// use. The area "*" grants everything; an item "*" grants everything in its
// area. In JSON it is an object of areas to lists of texts.
#pragma once

#include <map>
#include <string>
#include <string_view>
#include <vector>

namespace omnix::model {

class UserRights : public std::map<std::string, std::vector<std::string>, std::less<>> {
 public:
  using std::map<std::string, std::vector<std::string>, std::less<>>::map;

  // Whether the right r ("area" or "area.item") is granted. Areas and items
  // are compared with regard to case; parts of r after the second are not
  // looked at. An empty (absent) map grants nothing.
  bool Has(std::string_view r) const;
};

}  // namespace omnix::model
