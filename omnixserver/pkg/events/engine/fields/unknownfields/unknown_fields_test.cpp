#include "omnixserver/pkg/events/engine/fields/unknownfields/unknown_fields.h"

#include <gtest/gtest.h>

#include "model/variant/list_testing.h"
#include "model/variant/testing.h"

namespace omnix::unknownfields {
namespace {

using variant::testing::Describe;

TEST(UnknownFields, AcceptsEveryTextAndKeepsItsCase) {
  UnknownFields h;
  for (const char* name : {"Speed", "", "a b (c"}) {
    auto [f, ok] = h.GetField(name, fields::kModeUserNames, nullptr);
    ASSERT_TRUE(ok);
    EXPECT_EQ(f->ToString(false, 0), name);
  }
}

TEST(UnknownFields, ZerosOutsideAUserDefinedFunction) {
  const Field f("Speed");
  EXPECT_EQ(Describe(f.GetValueMulti({1, 2}, nullptr)), "IntList[int:0 int:0]");
  auto env = gen::NewGetValueEnv();
  EXPECT_EQ(Describe(f.GetValueMulti({1, 2}, env.get())), "IntList[int:0 int:0]");
}

TEST(UnknownFields, ParameterValuesInsideOne) {
  const Field f("Speed");
  auto env = gen::NewGetValueEnv();
  auto params = std::make_shared<gen::UDFParamMap>();
  // One value: only its participant gets it.
  (*params)["SPEED"] = {{2, variant::RInt(42)}};
  env->UDFParams = params;
  EXPECT_EQ(Describe(f.GetValueMulti({1, 2, 2}, env.get())), "VariantList[empty int:42 int:42]");
  EXPECT_EQ(Describe(f.GetValue(2, env.get())), "int:42");
  // A table by participant number; numbers outside it stay empty.
  (*params)["SPEED"] = {{0, variant::RInt(10)}, {1, variant::RInt(11)}, {2, variant::RInt(12)}};
  EXPECT_EQ(Describe(f.GetValueMulti({2, 0, 5, -1}, env.get())),
            "VariantList[int:12 int:10 empty empty]");
  // Another name: zeros.
  EXPECT_EQ(Describe(Field("Other").GetValueMulti({1}, env.get())), "IntList[int:0]");
  // Any letter case of the parameter.
  EXPECT_EQ(Describe(Field("sPEED").GetValue(1, env.get())), "int:11");
}

TEST(UnknownFields, SimplifyFixesParameters) {
  const auto f = std::make_shared<Field>("x");
  EXPECT_FALSE(f->Simplify(nullptr, nullptr).ok);
  fields::FixedValues fixed{{"X", variant::RInt(2)}};
  auto [r, ok] = f->Simplify(&fixed, nullptr);
  ASSERT_TRUE(ok);
  EXPECT_EQ(r->ToString(false, 0), "2");
  fields::FixedValues other{{"Y", variant::RInt(2)}};
  EXPECT_FALSE(f->Simplify(&other, nullptr).ok);
  EXPECT_TRUE(f->PossibleValues(0).IsAbsent());
  EXPECT_EQ(f->Copy()->ToString(false, 0), "x");
}

}  // namespace
}  // namespace omnix::unknownfields
