#include "omnixserver/pkg/events/command/statistics.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/command/commerce_testing.h"

namespace omnix::command {
namespace {

using testing::AddContests;
using testing::AddPerson;
using testing::Person;
using testing::TestEvent;

decimal::Decimal D(std::string_view s) { return decimal::Decimal::FromString(s).value; }

void setTime(TestEvent& ev, gen::PartID pid, int64_t result, std::string_view t) {
  ASSERT_EQ(ev.e->Results->InsertChangeTime(pid, result, D(t), "", true, "t", "t"), nullptr);
}

std::string marshal(const auto& v) {
  auto [text, err] = json::Marshal(v);
  EXPECT_EQ(err, nullptr);
  return text;
}

// Two contests; results 1 and 2 and the formula result 3.
struct statEvent {
  statEvent() {
    AddContests(ev, 2);
    ev.AddResult(1, "Split", "");
    ev.AddResult(2, "Lap", "");
    std::vector<omnix::results::ResultWithOldID> defs(1);
    defs[0].ID = 3;
    defs[0].Name = "Formula";
    defs[0].Formula = "[Time1]";
    EXPECT_EQ(ev.e->Results->InsertChange(defs), nullptr);
    // Ages on 2024-06-01: 34, 10, 40; a participant without contest.
    a = AddPerson(ev, {1, 1, "f", date::New(1990, 5, 1)});
    b = AddPerson(ev, {2, 1, "x", date::New(2014, 1, 1)});
    c = AddPerson(ev, {3, 2, "m", date::New(1984, 1, 1)});
    d = AddPerson(ev, {4, 0, "", date::New(1984, 1, 1)});
    setTime(ev, a, 1, "100");
    setTime(ev, b, 1, "0");
    setTime(ev, c, 1, "300");
    setTime(ev, c, 2, "400");
    setTime(ev, d, 2, "500");
  }
  TestEvent ev;
  gen::PartID a = 0, b = 0, c = 0, d = 0;
};

TEST(Statistics, ContestStatisticCountsBySexAgeAndResult) {
  statEvent se;
  Statistics st(*se.ev.e);
  auto [all, err] = st.ContestStatistic(0, -1, "");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(all.size(), 3u);
  // The participant without contest gives an entry 0 without name, first.
  EXPECT_EQ(all[0].ID, 0);
  EXPECT_EQ(all[0].Name, "");
  EXPECT_EQ(all[0].Male, 1);
  const model::ContestStatistics& one = all[1];
  EXPECT_EQ(one.ID, 1);
  EXPECT_EQ(one.Name, "Contest 1");
  // Any sex other than "f" counts as male.
  EXPECT_EQ(one.Female, 1);
  EXPECT_EQ(one.Male, 1);
  EXPECT_EQ(one.Adults, 1);
  EXPECT_EQ(one.Children, 1);
  EXPECT_DOUBLE_EQ(one.MeanAge, 22.0);
  ASSERT_EQ(one.Results.size(), 3u);
  EXPECT_EQ(one.Results[0].ID, 1);
  // A time of 0 is no time set.
  EXPECT_EQ(one.Results[0].Female, 1);
  EXPECT_EQ(one.Results[0].Male, 0);
  EXPECT_FALSE(one.Results[0].IsFormula);
  EXPECT_EQ(one.Results[1].Female + one.Results[1].Male, 0);
  EXPECT_TRUE(one.Results[2].IsFormula);
  EXPECT_NE(marshal(all).find("\"isFormula\":true"), std::string::npos);

  // One contest and result 0 (finishers).
  auto [two, err2] = st.ContestStatistic(2, 0, "");
  ASSERT_EQ(err2, nullptr);
  ASSERT_EQ(two.size(), 1u);
  ASSERT_EQ(two[0].Results.size(), 1u);
  EXPECT_EQ(two[0].Results[0].ID, 0);
  EXPECT_FALSE(two[0].Results[0].IsFormula);
  EXPECT_EQ(errors::No(st.ContestStatistic(9, 0, "").err), -404);
}

TEST(Statistics, ResultStatisticAndResultsLines) {
  statEvent se;
  Statistics st(*se.ev.e);
  auto [counts, err] = st.ResultStatistic(0, "");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(marshal(counts), "{\"R1\":3,\"R2\":2}");
  auto [c1, err1] = st.ResultStatistic(1, "[Bib]>1");
  ASSERT_EQ(err1, nullptr);
  EXPECT_EQ(marshal(c1), "{\"R1\":1,\"R2\":0}");

  // Times of 0 do not count; the participant without contest counts under 0.
  auto [lines, lerr] = st.ResultsStatistic("");
  ASSERT_EQ(lerr, nullptr);
  EXPECT_EQ(lines, "1|1:1;2:1\r\n2|0:1;2:1\r\n3|\r\n");
  auto [filtered, ferr] = st.ResultsStatistic("[Bib]=2");
  ASSERT_EQ(ferr, nullptr);
  EXPECT_EQ(filtered, "1|\r\n2|\r\n3|\r\n");
  TestEvent empty;
  EXPECT_EQ(Statistics(*empty.e).ResultsStatistic("").value, "");
}

TEST(Statistics, EntryFeeStatisticModes) {
  TestEvent ev;
  AddContests(ev, 1);
  std::vector<model::EntryFee> rules = {testing::FeeRule("Fee", 0, "10")};
  ASSERT_EQ(ev.e->EntryFees->InsertChange(rules).err, nullptr);
  model::EntryFee extra = testing::FeeRule("Extra", 0, "20");
  extra.Field = "Club";
  extra.Operator = "=";
  extra.Value = "b";
  rules = {extra};
  ASSERT_EQ(ev.e->EntryFees->InsertChange(rules).err, nullptr);
  AddPerson(ev, {1, 1, "m", date::New(1990, 1, 1), "X", "", "a"});
  AddPerson(ev, {2, 1, "m", date::New(1990, 1, 1), "X", "", "A"});
  AddPerson(ev, {3, 1, "m", date::New(1990, 1, 1), "X", "", "b"});
  Statistics st(*ev.e);
  struct Case {
    int64_t mode;
    std::string json;
  };
  // Columns "A" (for a and A: the sorted list holds A first) and "b"; then
  // the total.
  const std::vector<Case> cases = {
      {1, R"([["1","Fee","Extra"],["A",2,0],["b",1,1],["",3,1]])"},
      {2, R"([["1","Fee","Extra"],["A",10,0],["b",10,20],["",10,20]])"},
      {4, R"([["1","Fee","Extra"],["A",10,0],["b",10,20],["",10,20]])"},
      {5, R"([["1","Fee","Extra"],["A",20,0],["b",10,20],["",30,20]])"},
      {7, R"([["1","Fee","Extra"],["A",0,0],["b",0,0],["",0,0]])"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    auto [table, err] = st.EntryFeeStatistic("Club", "", c.mode);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(marshal(table), c.json);
  }
}

}  // namespace
}  // namespace omnix::command
