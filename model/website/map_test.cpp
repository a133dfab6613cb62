#include "model/website/map.h"

#include <gtest/gtest.h>

#include "model/records/json_testing.h"

namespace omnix::website {
namespace {

using model::testing::Case;
using model::testing::MustMarshal;

const std::string kSplit =
    R"({"Name":"5 km","Distance":5000,"Position":"48.1,11.5","Internal":true})";
const std::string kParticipants =
    R"({"Columns":["Bib","Name"],"Data":{"101":[101,"Ann \u003cA\u003e"],"99":[99.0,null]}})";
const std::string kContest =
    R"({"Color":"#f00","Splits":[)" + kSplit + R"(],"Participants":)" + kParticipants + "}";
const std::string kContestEmpty = R"({"Splits":null,"Participants":{"Columns":null,"Data":null}})";

TEST(MapTest, JsonForms) {
  model::testing::ExpectJsonForms({
      Case<MapContestSplit>("MapContestSplit", kSplit, R"({"Name":"","Distance":0})"),
      Case<MapParticipants>("MapParticipants", kParticipants, R"({"Columns":null,"Data":null})"),
      Case<MapContest>("MapContest", kContest, kContestEmpty),
      Case<MapData>("MapData", R"({"1":)" + kContest + R"(,"2":)" + kContestEmpty + "}", "null"),
  });
}

TEST(MapTest, SplitIDAndOrderPosAreNoJSON) {
  MapContestSplit s;
  s.Name = "Finish";
  s.ID = 4;
  s.OrderPos = 9;
  EXPECT_EQ(MustMarshal(s), R"({"Name":"Finish","Distance":0})");

  MapContestSplit back;
  ASSERT_EQ(json::Unmarshal(R"({"ID":4,"OrderPos":9,"Name":"x","id":5})", back), nullptr);
  EXPECT_EQ(back.ID, 0);
  EXPECT_EQ(back.OrderPos, 0);
  EXPECT_EQ(back.Name, "x");
}

TEST(MapTest, ContestsKeyedByDecimalID) {
  MapData d;
  d[2].Color = "blue";
  d[1];
  const std::string text = MustMarshal(d);
  EXPECT_TRUE(text.starts_with(R"({"1":{"Splits":null,)")) << text;
  EXPECT_NE(text.find(R"(},"2":{"Color":"blue",)"), std::string::npos) << text;

  MapData back;
  ASSERT_EQ(json::Unmarshal(text, back), nullptr);
  ASSERT_EQ(back.size(), 2u);
  EXPECT_EQ(back.at(2).Color, "blue");
  // A key that is no integer is reported.
  EXPECT_NE(json::Unmarshal(R"({"x":{}})", back), nullptr);
}

}  // namespace
}  // namespace omnix::website
