// Pace, speed, bunch times and placing keys through the parser and the
// function registry.
#include "omnixserver/pkg/events/engine/fields/functions/pace.h"

#include <gtest/gtest.h>

#include <string>

#include "omnixserver/pkg/events/engine/fields/functions/functions_testing.h"

namespace omnix::functions {
namespace {

using testing::Case;
using variant::testing::Dec;

decimal::Decimal D(const char* s) { return Dec(s).AsDecimal(); }

// Participant 1 runs a contest of 10 km.
class PaceTest : public ::testing::Test, public testing::Formulas {
 protected:
  PaceTest() {
    auto& c = *chain.columns;
    c.Set("Contest.Length", variant::DecimalList{D("0"), D("10"), D("10000"), D("6.2")});
    c.Set("Contest.Length.Unit", variant::StringList{"", "KM", "m", "Miles"});
  }
};

class PaceTable : public PaceTest, public ::testing::WithParamInterface<Case> {};

TEST_P(PaceTable, ValueOfParticipantOne) { Check(GetParam()); }

// clang-format off
const Case kPace[] = {
    {"pace(3600;10;\"km\")", "dec:360", "DecimalList"},
    {"pace(3600;10000;\"m\")", "dec:360"},
    {"pace(3600;10000;\"metres\")", "dec:360"},
    {"pace(3600;6.2;\"miles\")", "dec:360.7971"},
    {"pace(3600;10;\"KM\")", "dec:360"},
    {"pace(3600;0;\"km\")", "dec:0"},
    {"pace(3600)", "dec:360"},
    {"pace(\"3600\")", "dec:360"},
    {"pace(\"1:00:00\")", "dec:0"},
    {"pace(200;3;\"km\")", "dec:66.6667"},
    {"pace(-200;3;\"km\")", "dec:-66.6666"},
    {"pace()", "empty", "VariantList"},
    {"speed(3600;10;\"km\")", "dec:10", "VariantList"},
    {"speed(3600;10000;\"m\")", "dec:10"},
    {"speed(3600;6.2;\"miles\")", "dec:9.9779"},
    {"speed(0;10;\"km\")", "dec:0"},
    {"speed(\"1:00:00\";10;\"km\")", "dec:36000"},
    {"speed(3600)", "dec:10"},
    {"speed(7;2;\"km\")", "dec:1028.5714"},
    {"speed(-7;2;\"km\")", "dec:-1028.5714"},
    {"speed(11;1;\"km\")", "dec:327.2727"},
    {"speed(4.8;1;\"m\")", "dec:0.75"},
    {"speed()", "empty", "VariantList"},
    {"ucisort(3;1;3;1;2;5)", "text:211", "StringList"},
    {"ucisort(3;1;NULL;0;\"x\")", "text:100"},
    {"ucisort(0;1)", "text:"},
    {"ucisort(-1;1)", "text:"},
    {"ucisort(1;1;1;1;1;1;1;1;1;1;1)", "text:A"},
    {"ucisort(1;1;1;1;1;1;1;1;1;1;1;1)", "text:B"},
    {"ucisort()", "text:", "StringList"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Pace, PaceTable, ::testing::ValuesIn(kPace));

TEST_F(PaceTest, ContestLengthsAndUnits) {
  // 10 km, 10 000 m and 6.2 miles.
  EXPECT_EQ(Values("pace(3600)", {1, 2, 3, 4}), "DecimalList[dec:360 dec:360 dec:360.7971 dec:0]");
  EXPECT_EQ(Values("speed(3600)", {1, 2, 3, 4}), "VariantList[dec:10 dec:10 dec:9.9779 dec:0]");
}

TEST_F(PaceTest, ImperialUnits) {
  chain.settings.Set("UnitsOfMeasurement", variant::RString("1"));
  EXPECT_EQ(Values("pace(3600;10;\"km\")", {1}), "DecimalList[dec:579.3624]");
  EXPECT_EQ(Values("pace(3600;10000;\"m\")", {1}), "DecimalList[dec:579.3624]");
  EXPECT_EQ(Values("pace(3600;6.2;\"miles\")", {1}), "DecimalList[dec:580.6452]");
  // 30 hours over 10 km: exact, whatever the size of the intermediate terms.
  EXPECT_EQ(Values("pace(108000;10;\"km\")", {1}), "DecimalList[dec:17380.872]");
  EXPECT_EQ(Values("speed(3600;10;\"km\")", {1}), "VariantList[dec:6.2137]");
  EXPECT_EQ(Values("speed(3600;10000;\"m\")", {1}), "VariantList[dec:6.2137]");
  EXPECT_EQ(Values("speed(3600;6.2;\"miles\")", {1}), "VariantList[dec:6.2]");
  // 10^11 seconds over one metre: the terms exceed 64 bits on the way.
  EXPECT_EQ(Values("pace(100000000000;1;\"m\")", {1}), "DecimalList[dec:160934000000000]");
  chain.settings.Set("UnitsOfMeasurement", variant::RInt(0));
  EXPECT_EQ(Values("pace(3600;10;\"km\")", {1}), "DecimalList[dec:360]");
}

// Finishers of ranking 1 in ranking order: participants 1 to 4 at 100.0,
// 100.4, 101.2 and 101.9 seconds; participant 5 without a time.
class BunchTimeTest : public ::testing::Test, public testing::Formulas {
 protected:
  BunchTimeTest() {
    SetEntityColumn("Rank1.Prev.PID",
                    variant::VariantList{variant::Variant(), variant::Variant(), variant::RInt(1),
                                         variant::RInt(2), variant::RInt(3), variant::RInt(4)},
                    51);
    SetEntityColumn("DecimalTime-1",
                    variant::VariantList{variant::Variant(), Dec("100"), Dec("100.4"), Dec("101.2"),
                                         Dec("101.9"), variant::Variant()},
                    61);
  }
};

TEST_F(BunchTimeTest, TheFirstOfEachBunch) {
  EXPECT_EQ(Values("bunchtime(1;-1;1)", {1, 2, 3, 4, 5}),
            "VariantList[dec:100 dec:100 dec:100 dec:100 empty]");
  // A gap of 0.8 is not below 0.8.
  EXPECT_EQ(Values("bunchtime(1;-1;0.8)", {1, 2, 3, 4, 5}),
            "VariantList[dec:100 dec:100 dec:101.2 dec:101.2 empty]");
  EXPECT_EQ(Values("bunchtime(1;-1;0)", {4, 1}), "VariantList[dec:101.9 dec:100]");
  EXPECT_EQ(Values("bunchtime(1;-1)", {1}), "VariantList[empty]");
  // A ranking or result that does not exist: nothing to walk.
  EXPECT_EQ(Values("bunchtime(2;-1;1)", {3}), "VariantList[dec:101.2]");
  EXPECT_EQ(Values("bunchtime(1;5;1)", {3}), "VariantList[dec:0]");
}

TEST_F(BunchTimeTest, ABrokenChainEnds) {
  // Participants 1 and 2 each placed before the other, at the same time.
  chain.columns->Set("Rank3.Prev.PID", variant::IntList{0, 2, 1});
  chain.columns->Set("DecimalTime7",
                     variant::VariantList{variant::Variant(), Dec("50"), Dec("50")});
  EXPECT_EQ(Values("bunchtime(3;7;1)", {1, 2}), "VariantList[dec:50 dec:50]");
}

TEST_F(BunchTimeTest, DependsOnTheRankingAndResultItCanRead) {
  bool inter = false;
  EXPECT_EQ(Dependencies("bunchtime(1;-1;1)", &inter), (std::vector<int64_t>{51, 61}));
  EXPECT_FALSE(inter);
  // A parameter that can name any ranking.
  chain.columns->Set("R", variant::IntList{0, 1});
  Dependencies("bunchtime([R];-1;1)", &inter);
  EXPECT_TRUE(inter);
  EXPECT_TRUE(Dependencies("bunchtime(1)").empty());
}

TEST(UCISort, CountsBeyondNineAndThePlaceLimit) {
  testing::Formulas f;
  // 73 first places: the code 128, written as its UTF-8 character.
  std::string call = "ucisort(2";
  for (int i = 0; i < 73; ++i) call += ";1";
  call += ")";
  EXPECT_EQ(f.Served(call, {1}).Item(0).toString(),
            "\xC2\x80"
            "0");
  const std::string key = f.Served("ucisort(1000000000000;2)", {1}).Item(0).toString();
  EXPECT_EQ(key.size(), static_cast<size_t>(kMaxUCISortPlaces));
  EXPECT_EQ(key.substr(0, 3), "010");
}

}  // namespace
}  // namespace omnix::functions
