#include "model/statistic/statistic.h"

#include <gtest/gtest.h>

#include <string>

namespace omnix::statistic {
namespace {

using decimal::Decimal;

TEST(StatisticTest, StoredInTableOrder) {
  Statistics s;
  s.Name = "Ages";
  auto [json, err] = json::Marshal(s);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(json, R"({"Name":"Ages","Type":"","Row":"Year","Col":"Contest","Filter":"",)"
                  R"("OnlyFinishers":false,"Field":"","Aggregation":1,"SortByValue":false,)"
                  R"("SortDesc":false,"Headline1":"[Event.Name]","Headline2":"","LineSpacing":1.1,)"
                  R"("FontName":"Arial","FontSize":11,"PageFormat":0,"PageMarginBottom":10,)"
                  R"("PageMarginLeft":10,"PageMarginRight":10,"PageMarginTop":10,"PageSize":3,)"
                  R"("PageHeight":0,"PageWidth":0,"TopLeftHeader":""})");
}

TEST(StatisticTest, ReadsOverTheDefaults) {
  auto [s, err] = Unmarshal(R"({"name":"X","ROW":"Club","Unknown":1,"pagesize":5,"PageFormat":1})");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(s.Name, "X");
  EXPECT_EQ(s.Row, "Club");
  EXPECT_EQ(s.Col, "Contest");
  EXPECT_EQ(s.FontSize, 11);
  EXPECT_EQ(s.LineSpacing, Decimal::FromFloat(1.1));
  EXPECT_EQ(s.PageWidth, Decimal::FromInt(216));
  EXPECT_EQ(s.PageHeight, Decimal::FromInt(279));
}

TEST(StatisticTest, PageMeasures) {
  struct Case {
    std::string json;  // stored text
    int64_t width;     // expected width, mm
    int64_t height;    // expected height, mm
  };
  const Case cases[] = {
      {R"({"PageSize":8,"PageWidth":100,"PageHeight":50})", 100, 50},
      {R"({"PageSize":0,"PageWidth":100})", 594, 840},
      {R"({"PageSize":12})", 0, 0},
      {R"({})", 210, 297},
  };
  for (const Case& c : cases) {
    auto [s, err] = Unmarshal(c.json);
    ASSERT_EQ(err, nullptr) << c.json;
    EXPECT_EQ(s.PageWidth, Decimal::FromInt(c.width)) << c.json;
    EXPECT_EQ(s.PageHeight, Decimal::FromInt(c.height)) << c.json;
  }
}

TEST(StatisticTest, OldRegionalReportBecomesAPivotTable) {
  auto [s, err] = Unmarshal(R"({"Type":"LVN","Row":"Year","Aggregation":3,"Headline2":"H"})");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(s.Type, "");
  EXPECT_EQ(s.Row, kLVNRow);
  EXPECT_EQ(s.Col, "translate([Sex];\"weiblich\";\"männlich\")");
  EXPECT_EQ(s.Filter, "Finished");
  EXPECT_EQ(s.Aggregation, SACount);
  EXPECT_EQ(s.TopLeftHeader, "Jahrgänge (Lauf-Wettbew.)");
  EXPECT_EQ(s.Headline2, "H");

  auto [lower, lerr] = Unmarshal(R"({"Type":"lvn"})");
  ASSERT_EQ(lerr, nullptr);
  EXPECT_EQ(lower.Type, "lvn");
  EXPECT_EQ(lower.Row, "Year");
}

TEST(StatisticTest, UnreadableTextsFail) {
  for (const char* text : {"null", " null ", "", "[]", "x", R"({"FontSize":"11"})",
                           R"({"OnlyFinishers":1})", R"({"LineSpacing":"a"})"}) {
    auto [s, err] = Unmarshal(text);
    ASSERT_NE(err, nullptr) << text;
    EXPECT_EQ(errors::Text(err), "error parsing statistic from json") << text;
    EXPECT_EQ(errors::No(err), 400);
  }
}

}  // namespace
}  // namespace omnix::statistic
