#include "hxws/pkg/event/defstores/sort_items.h"

#include <gtest/gtest.h>

namespace omnix::gen {
namespace {

TEST(SortItemsTest, CategoriesThenTheUsersOrder) {
  struct Case {
    std::vector<std::string> names;  // as the server lists them
    std::string order;               // the user's order
    std::vector<std::string> want;   // as shown
  };
  const std::vector<Case> cases = {
      {{"A", "B", "C"}, "B\nA", {"B", "A", "C"}},
      {{"b|X", "A", "|Z", "a|Y", "C"}, "", {"b|X", "A", "|Z", "a|Y", "C"}},
      {{"b|X", "A", "|Z", "a|Y", "C"}, "C\na|Y", {"C", "A", "|Z", "a|Y", "b|X"}},
      {{"B|2", "b|1", "B|3"}, "B|3\nb|1", {"B|3", "b|1", "B|2"}},
      {{"A", "B"}, "a\nb", {"A", "B"}},
      {{}, "A", {}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(SortItems(c.names, c.order), c.want) << c.order;
  }
}

}  // namespace
}  // namespace omnix::gen
