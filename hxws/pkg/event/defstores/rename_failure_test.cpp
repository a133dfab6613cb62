// A rename whose save fails keeps the definition under its old name, for
// every kind of definition and both kinds of rename.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "hxws/pkg/event/defstores/emailtemplates_store.h"
#include "hxws/pkg/event/defstores/lists_store.h"
#include "hxws/pkg/event/defstores/statistics_store.h"
#include "hxws/pkg/event/defstores/store_testing.h"

namespace omnix::defstores {
namespace {

class RenameFailureTest : public testing::RelayStoreTest {};

// One kind of store, seen through what the test needs of it.
struct Ops {
  std::string kind;                                                         // for messages
  std::string prefix;                                                       // setting prefix
  std::function<errors::Error(std::string_view)> create;                    // New
  std::function<errors::Error(std::string_view, std::string_view)> rename;  // Rename
  std::function<std::string(std::string_view)> nameOf;  // Get: the stored name, "" on error
};

TEST_F(RenameFailureTest, OldDefinitionStaysReadable) {
  lists::ListStore lists(settings);
  emailtemplates::TemplateStore templates(settings);
  statistics::StatisticStore statistics(settings);
  const Ops ops[] = {
      {"list", "List_", [&](std::string_view n) { return lists.New(n).err; },
       [&](std::string_view a, std::string_view b) { return lists.Rename(a, b); },
       [&](std::string_view n) { return lists.Get(n, nullptr).value.Name; }},
      {"template", "EmailTemplate_", [&](std::string_view n) { return templates.New(n).err; },
       [&](std::string_view a, std::string_view b) { return templates.Rename(a, b); },
       [&](std::string_view n) { return templates.Get(n, "").value.Name; }},
      {"statistic", "Statistic_", [&](std::string_view n) { return statistics.New(n).err; },
       [&](std::string_view a, std::string_view b) { return statistics.Rename(a, b); },
       [&](std::string_view n) { return statistics.Get(n).value.Name; }},
  };
  for (const Ops& o : ops) {
    SCOPED_TRACE(o.kind);
    ASSERT_EQ(Change([&] { return o.create("Results"); }), nullptr);

    relay->RefuseNextSave();
    EXPECT_NE(Change([&] { return o.rename("Results", "Final"); }), nullptr);
    EXPECT_EQ(Names(o.prefix), std::vector<std::string>{"Results"});
    EXPECT_EQ(o.nameOf("Results"), "Results");

    relay->RefuseNextSave();
    EXPECT_NE(Change([&] { return o.rename("Results", "RESULTS"); }), nullptr);
    EXPECT_EQ(Names(o.prefix), std::vector<std::string>{"Results"});
    EXPECT_EQ(o.nameOf("Results"), "Results");

    // Nothing refused: the rename goes through.
    ASSERT_EQ(Change([&] { return o.rename("Results", "Final"); }), nullptr);
    EXPECT_EQ(Names(o.prefix), std::vector<std::string>{"Final"});
    EXPECT_EQ(o.nameOf("Final"), "Final");
  }
}

}  // namespace
}  // namespace omnix::defstores
