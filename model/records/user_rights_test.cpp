#include "model/records/user_rights.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/records/codec.h"

namespace omnix::model {
namespace {

TEST(UserRightsTest, Has) {
  struct Case {
    UserRights rights;
    std::vector<std::string> granted;
    std::vector<std::string> refused;
  };
  const Case cases[] = {
      // An absent map grants nothing, not even "*".
      {{}, {}, {"*", "part", "part.get", ""}},
      {{{"*", {}}}, {"*", "part", "part.get", "x.y.z", ""}, {}},
      {{{"part", {"get"}}},
       {"part", "part.get", "part.get.x"},
       {"part.save", "Part.get", "part.GET", "parts", "other", "part."}},
      {{{"part", {"*"}}}, {"part", "part.get", "part.save", "part."}, {"part2.get", "pa"}},
      {{{"part", {}}, {"web", {"", "view"}}},
       {"part", "web.view", "web."},
       {"part.get", "web.edit"}},
  };
  for (const Case& c : cases) {
    for (const std::string& r : c.granted) EXPECT_TRUE(c.rights.Has(r)) << r;
    for (const std::string& r : c.refused) EXPECT_FALSE(c.rights.Has(r)) << r;
  }
}

TEST(UserRightsTest, Json) {
  UserRights r;
  auto [empty, err] = json::Marshal(r);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(empty, "null");

  ASSERT_EQ(json::Unmarshal(R"({"web":["view","edit"],"*":[],"part":null})", r), nullptr);
  EXPECT_TRUE(r.Has("anything"));
  auto [text, err2] = json::Marshal(r);
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(text, R"({"*":null,"part":null,"web":["view","edit"]})");
}

}  // namespace
}  // namespace omnix::model
