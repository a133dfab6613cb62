// A fixture for the tests of one table object of an open event, and the way
// those tests list a table. Never used by the programs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::memdbtest {

// The items of a table object in the table's order, each shown by `show`.
// A failed load fails the test and lists nothing.
template <class Table, class Show>
std::vector<std::string> Listing(Table& t, Show show) {
  auto [all, err] = t.Get();
  EXPECT_FALSE(err) << errors::Text(err);
  std::vector<std::string> out;
  for (const auto& item : all) out.push_back(show(item));
  return out;
}

// "ID:Name" of an item.
inline constexpr auto IDName = [](const auto& item) {
  return std::to_string(item->ID) + ":" + item->Name;
};

// A table object over a new event file. `New` makes one from the store and
// the event's augmentor; `List` shows its items as the tests compare them.
template <class Table, auto New, std::vector<std::string> (*List)(Table&)>
class TableTest : public ::testing::Test {
 protected:
  // A new table object over the file as it is now.
  std::shared_ptr<Table> Fresh() { return New(file.db(), file.la()); }
  // The table as a new store on the same file loads it: what reached the file.
  std::vector<std::string> FromFile() {
    file.Reopen();
    return List(*Fresh());
  }

  EventFile file;  // the event file and its open store
};

}  // namespace omnix::memdbtest
