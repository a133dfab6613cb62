#include "omnixserver/pkg/events/engine/fields/positionfields/position_fields.h"

#include <gtest/gtest.h>

#include "model/variant/list_testing.h"
#include "model/variant/testing.h"

namespace omnix::positionfields {
namespace {

using variant::testing::Describe;

TEST(PositionFields, Names) {
  PositionFields h;
  struct Case {
    const char* name;
    int64_t index;  // -1: declined
    const char* form;
  } cases[] = {
      {"POSITION", 0, "Position"},
      {"position", 0, "Position"},
      {"Position3", 3, "Position3"},
      {"POSITION+3", 3, "Position3"},
      {"POSITION007", 7, "Position7"},
      {"POSITION0", -1, ""},
      {"POSITION-1", -1, ""},
      {"POSITION10000000", -1, ""},
      {"POSITION1000000", 1000000, "Position1000000"},
      {"POSITIO", -1, ""},
      {"POSITIONX", -1, ""},
      {"XPOSITION", -1, ""},
  };
  for (const Case& c : cases) {
    auto [f, ok] = h.GetField(c.name, fields::kModeAll, nullptr);
    if (c.index < 0) {
      EXPECT_FALSE(ok) << c.name;
      continue;
    }
    ASSERT_TRUE(ok) << c.name;
    EXPECT_EQ(f->HasPositionX(nullptr).n, c.index) << c.name;
    EXPECT_TRUE(f->HasPositionX(nullptr).ok) << c.name;
    EXPECT_EQ(f->ToString(false, 0), c.form) << c.name;
  }
}

TEST(PositionFields, Values) {
  const Field f(0);
  EXPECT_EQ(Describe(f.GetValueMulti({3, 1}, nullptr)), "IntList[int:0 int:0]");
  auto env = gen::NewGetValueEnv();
  EXPECT_EQ(Describe(f.GetValueMulti({3, 1}, env.get())), "IntList[int:0 int:0]");
  env->PositionXList = std::make_shared<gen::PositionMap>(gen::PositionMap{{3, 1}, {1, 2}, {7, 5}});
  // A participant repeated on consecutive rows counts on; one missing from
  // the map repeats the last position.
  EXPECT_EQ(Describe(f.GetValueMulti({3, 1, 1, 1, 9, 7}, env.get())),
            "IntList[int:1 int:2 int:3 int:4 int:4 int:5]");
  EXPECT_EQ(Describe(f.GetValue(7, env.get())), "int:5");
}

}  // namespace
}  // namespace omnix::positionfields
