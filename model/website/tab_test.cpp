#include "model/website/tab.h"

#include <gtest/gtest.h>

#include "model/records/json_testing.h"

namespace omnix::website {
namespace {

using datetime::DateTime;
using model::testing::Case;
using model::testing::MustMarshal;

TEST(TabTest, ActiveTimeFrame) {
  const DateTime from = datetime::New(2024, 5, 1, 8, 0, 0);
  const DateTime until = datetime::New(2024, 5, 1, 18, 0, 0);
  struct Row {
    std::string name;  // what the row shows
    DateTime from;     // ActiveFrom
    DateTime until;    // ActiveUntil
    DateTime at;       // the time asked
    bool active;       // expected
  };
  const Row rows[] = {
      {"no bounds, early", DateTime(), DateTime(), datetime::New(1900, 1, 1, 0, 0, 0), true},
      {"no bounds, late", DateTime(), DateTime(), datetime::New(2999, 1, 1, 0, 0, 0), true},
      {"zero date bounds are open", datetime::ZeroDate(), datetime::ZeroDate(),
       datetime::New(2024, 1, 1, 0, 0, 0), true},
      {"on the start", from, until, from, true},
      {"on the end", from, until, until, true},
      {"inside", from, until, datetime::New(2024, 5, 1, 12, 0, 0), true},
      {"a second early", from, until, datetime::New(2024, 5, 1, 7, 59, 59), false},
      {"a second late", from, until, datetime::New(2024, 5, 1, 18, 0, 1), false},
      {"only a start, later", from, DateTime(), datetime::New(2030, 1, 1, 0, 0, 0), true},
      {"only an end, earlier", DateTime(), until, datetime::New(2000, 1, 1, 0, 0, 0), true},
  };
  for (const Row& r : rows) {
    Tab t;
    t.ActiveFrom = r.from;
    t.ActiveUntil = r.until;
    EXPECT_EQ(t.IsWithinActiveTimeFrame(r.at), r.active) << r.name;
  }
}

TEST(TabTest, VisibleInMenu) {
  const DateTime from = datetime::New(2024, 5, 1, 8, 0, 0);
  const DateTime until = datetime::New(2024, 5, 1, 18, 0, 0);
  const DateTime during = datetime::New(2024, 5, 1, 9, 0, 0);
  const DateTime after = datetime::New(2024, 5, 2, 9, 0, 0);
  struct Row {
    std::string rule;  // ShowInMenu2
    bool showInMenu;   // ShowInMenu
    DateTime at;       // the time asked
    bool visible;      // expected
  };
  const Row rows[] = {
      {"always", false, after, true},
      {"never", true, during, false},
      {"whenactive", true, during, true},
      {"whenactive", true, after, false},
      {"whenactive", false, during, true},
      {"Always", false, during, false},
      {"Always", true, after, true},
      {"NEVER", true, during, true},
      {"", true, after, true},
      {"", false, during, false},
      {"whenActive", false, during, false},
  };
  for (const Row& r : rows) {
    Tab t;
    t.ActiveFrom = from;
    t.ActiveUntil = until;
    t.ShowInMenu2 = r.rule;
    t.ShowInMenu = r.showInMenu;
    EXPECT_EQ(t.IsVisibleInMenu(r.at), r.visible) << r.rule << " " << r.showInMenu;
  }
}

const std::string kTab =
    R"({"Label":"Results","URLName":"results","Enabled":true,"ShowInMenu":true,)"
    R"("ShowInMenu2":"whenactive","ActiveFrom":"2024-05-01 08:00:00",)"
    R"("ActiveUntil":"2024-05-01T18:00:00+02:00","Type":"list",)"
    R"("Config":{"lists":[{"name":"A \u003c B","n":1.50}],"empty":{},"x":null}})";
const std::string kTabEmpty =
    R"({"Label":"","URLName":"","Enabled":false,"ShowInMenu":false,"ShowInMenu2":"",)"
    R"("ActiveFrom":"","ActiveUntil":"","Type":"","Config":null})";

TEST(TabTest, JsonForms) {
  // Config holds data, whose keys keep their case.
  model::testing::ExpectJsonForms({Case<Tab>("Tab", kTab, kTabEmpty, false)});
}

TEST(TabTest, ConfigKeptUnparsed) {
  Tab t;
  ASSERT_EQ(json::Unmarshal(kTab, t), nullptr);
  EXPECT_EQ(t.Config.Bytes(), R"({"lists":[{"name":"A \u003c B","n":1.50}],"empty":{},"x":null})");
  EXPECT_EQ(MustMarshal(t), kTab);
  // A config that is a plain value or null.
  ASSERT_EQ(json::Unmarshal(R"({"Config":"text"})", t), nullptr);
  EXPECT_EQ(t.Config.Bytes(), R"("text")");
  ASSERT_EQ(json::Unmarshal(R"({"Config":null})", t), nullptr);
  EXPECT_TRUE(t.Config.IsAbsent());
  EXPECT_NE(MustMarshal(t).find(R"("Config":null)"), std::string::npos);
}

}  // namespace
}  // namespace omnix::website
