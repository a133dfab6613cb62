// Team score fields through an event opened by the engine: numbered names and
// names users gave their team scores with their text forms, the aliases of
// the sub-fields, the function forms and their refusals, values for members,
// incomplete teams and participants in no team, sorting by the rank texts,
// dependencies and a deleted team score.
#include "omnixserver/pkg/events/engine/fields/teamscorefields/team_score_fields.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/core/open_event_testing.h"

namespace omnix::teamscorefields {
namespace {

using engine::testing::OpenEvent;
using Texts = std::vector<std::string>;

// Result 1 "Finish" with times; team score 1 "Relay Cup" forms teams of two
// of contest 1 by Int((Bib+1)/2): bibs 1+2 (100 s + 110 s), 3+4 (90 s +
// 95 s), 5 alone (incomplete); bib 6 runs contest 2 and is in no team. Team
// score 5 is called "TS7", team scores 2 and 3 "Cup" and "Cup.Women".
class TeamScoreFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::vector<omnix::results::ResultWithOldID> defs(1);
    defs[0].ID = 1;
    defs[0].Name = "Finish";
    ASSERT_EQ(ev->Results->InsertChange(defs), nullptr);
    for (int bib = 1; bib <= 6; ++bib) pids.push_back(ev.Add(bib, bib == 6 ? 2 : 1));
    const int times[] = {100, 110, 90, 95, 80, 70};
    for (size_t i = 0; i < pids.size(); ++i) {
      ASSERT_EQ(ev->Results->InsertChangeTime(pids[i], 1, decimal::Decimal::FromInt(times[i]), "",
                                              true, "t", "t"),
                nullptr);
    }
    add(1, "Relay Cup");
    add(2, "Cup");
    add(3, "Cup.Women");
    add(5, "TS7");
    ev->Dependencies->Solve();
  }

  void add(int64_t id, std::string name) {
    model::TeamScore d;
    d.ID = id;
    d.Name = std::move(name);
    d.ResultID1 = 1;
    d.Assigning1 = "Int(([Bib]+1)/2)";
    d.Filter = "[Contest]=1";
    d.MinTotal = d.MaxTotal = 2;
    auto [got, err] = ev->TeamScores->InsertChange(d);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    ASSERT_EQ(got, id);
  }

  // The team score field behind a text; null when it is none.
  std::shared_ptr<const Field> field(std::string_view text) {
    fields::FieldPtr f = ev.Get(text);
    if (!f) return nullptr;
    return std::dynamic_pointer_cast<const Field>(f->Self(nullptr));
  }
  std::string textOf(std::string_view text) {
    auto f = field(text);
    return f ? f->ToString(false, 0) : "(none)";
  }

  OpenEvent ev;
  gen::PartIDList pids;
};

TEST_F(TeamScoreFieldsTest, NamesGiveTheirKindAndTextForm) {
  struct Case {
    std::string name;
    std::string text;  // "(none)" when no team score field
  };
  const std::vector<Case> cases = {
      {"ts1.rank", "TS1.Rank"},
      {"TS1.RANK", "TS1.Rank"},
      {"TS01.Rank", "TS1.Rank"},
      {"TS.Rank", "(none)"},
      {"TS1", "(none)"},
      {"TS4.Rank", "(none)"},  // no team score 4
      {"TS1." + std::string(100, 'X'), "(none)"},
      {"ts1.time3", "TS1.TimeText3"},
      {"TS1.TIMETEXT3", "TS1.TimeText3"},
      {"TS1.DecimalTimePrev2", "TS1.DecimalTimePrev2"},
      {"TS1.TIME5", "(none)"},
      {"TS1.TIMETEXT0", "(none)"},
      {"TS1.TIMETEXT", "(none)"},
      {"TS1.LAPS.SUM.DECIMAL", "TS1.Laps.Sum.Decimal"},
      {"TS1.LAPS.AVG.SUM.DECIMAL", "TS1.Laps.Sum.Decimal"},
      {"TS1.LAPTIMESUM", "TS1.Laps.Sum.Decimal"},
      {"TS1.LAPS.SUM", "TS1.Laps.Sum"},
      {"TS1.TEAMLAPS.PENALTY.LAPS", "TS1.TeamLaps.Penalty.Laps.Decimal"},
      {"TS1.LAPTIMETEAMPENALTYLAPSTEXT", "TS1.TeamLaps.Penalty.Laps.Decimal"},
      {"TS1.gender", "TS1.Sex"},
      {"TS1.Rank.max", "TS1.Rank.Max"},
      {"Relay Cup.laptimeteam5", "Relay Cup.TeamLap(5).Decimal"},
      {"relay cup.TeamLaps.Count", "Relay Cup.TeamLaps.Count"},
      {"TS1.TeamLap(2).Gun", "TS1.TeamLap(2).Gun"},
      {"TS1.teamlap(2).gun.text", "TS1.TeamLap(2).Gun"},
      {"TS1.TeamLap(2)", "TS1.TeamLap(2)"},
      {"TS1.Lap(1+1).tod.decimal", "TS1.Lap(2).TOD.Decimal"},
      {"TS1.TeamLap()", "(none)"},
      {"TS1.TeamLap(1).Foo", "(none)"},
      {"TS1.LapTimeTeam7", "TS1.TeamLap(7).Decimal"},
      {"TS1.LapTimeTeamBib7", "TS1.TeamLap(7).P.BIB"},
      {"TS1.LapTimeTeamAbsText7", "TS1.TeamLap(7).Abs"},
      {"TS1.LapTimeText2", "TS1.Lap(2)"},
      {"TS1.LapTimeTeamX", "(none)"},
      {"TS1.LapTime", "(none)"},
      {"TS1.L3.Bib", "TS1.TeamLap(3).P.BIB"},
      {"TS1.TeamLap(3).P.Bib", "TS1.TeamLap(3).P.BIB"},
      {"TS1.P2.Bib", "TS1.P(2).BIB"},
      {"TS1.P(2).Bib", "TS1.P(2).BIB"},
      {"TS1.P().Bib", "(none)"},
      {"TS1.P(2).", "(none)"},
      {"TS1.X2.Bib", "(none)"},
      {"TS1.P.Bib", "(none)"},
  };
  for (const Case& c : cases) EXPECT_EQ(textOf(c.name), c.text) << c.name;
}

TEST_F(TeamScoreFieldsTest, NumberedAndNamedFormsFollowTheModes) {
  // The numbered form wins where it applies: TS5 is team score 5 ...
  auto f = field("TS5.Rank");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->TSID, 5);
  // ... and the team score called TS7 is found by its name.
  f = field("TS7.Rank");
  ASSERT_NE(f, nullptr);
  EXPECT_EQ(f->TSID, 5);
  EXPECT_EQ(f->ToString(false, 0), "TS7.Rank");
  // "Cup" (ID 2) comes before "Cup.Women" (ID 3) and decides: its sub-field
  // Women.Rank is no sub-field, so the name is none of a team score.
  EXPECT_EQ(field("Cup.Women.Rank"), nullptr);
  EXPECT_EQ(field("Cup.Rank")->TSID, 2);
  // The handler answers directly: mode 1 reads numbers, mode 2 names.
  TeamScoreFields h(ev->TeamScores, ev->Fields.get());
  EXPECT_TRUE(h.GetField("TS7.Rank", fields::kModeFixedNames, nullptr).accepted == false);
  EXPECT_TRUE(h.GetField("TS5.Rank", fields::kModeFixedNames, nullptr).accepted);
  EXPECT_TRUE(h.GetField("TS7.Rank", fields::kModeUserNames, nullptr).accepted);
  EXPECT_FALSE(h.GetField("TS1.Rank", fields::kModeUserNames, nullptr).accepted);
  EXPECT_FALSE(h.GetField("TS1.Rank", 7, nullptr).accepted);
  // A name written in another case keeps the stored name in its text form;
  // the forwarded field writes its own text form.
  EXPECT_EQ(textOf("RELAY CUP.P(1).bib"), "Relay Cup.P(1).BIB");
}

TEST(TeamScoreFieldsSplitParam, BracketsHideParentheses) {
  struct Case {
    std::string in, want;
  };
  const std::vector<Case> cases = {
      {"(1)", "1"}, {"(a(b)c).x", "a(b)c"}, {"([a(b]).TOD", "[a(b]"}, {"(1", ""},
      {"1)", ""},   {"(a]b)", ""},          {"((x)+(y))", "(x)+(y)"}, {"()", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(splitParam(c.in), c.want) << c.in;
}

TEST_F(TeamScoreFieldsTest, MembersIncompleteTeamsAndOthersReadTheirValues) {
  // Team 3+4 (185 s) before team 1+2 (210 s); bib 5 alone; bib 6 in no team.
  EXPECT_EQ(ev.Texts("TS1.Rank", pids), (Texts{"2", "2", "1", "1", "0", "0"}));
  EXPECT_EQ(ev.Texts("TS1.Rank.P", pids), (Texts{"2.", "2.", "1.", "1.", "", ""}));
  EXPECT_EQ(ev.Texts("TS1.Rank.Th", pids), (Texts{"2nd", "2nd", "1st", "1st", "", ""}));
  EXPECT_EQ(ev.Texts("TS1.Scored", pids), (Texts{"1", "1", "1", "1", "0", "0"}));
  EXPECT_EQ(ev.Texts("TS1.NumberOfMembers", pids), (Texts{"2", "2", "2", "2", "0", "0"}));
  EXPECT_EQ(ev.Texts("TS1.Position", pids), (Texts{"1", "2", "1", "2", "0", "0"}));
  EXPECT_EQ(ev.Texts("TS1.TeamLaps.Count", pids)[5], "");
  // The other member's bib, by the long and the short form.
  EXPECT_EQ(ev.Texts("TS1.P(2).Bib", pids), (Texts{"2", "2", "4", "4", "", ""}));
  EXPECT_EQ(ev.Texts("TS1.P2.Bib", pids), ev.Texts("TS1.P(2).Bib", pids));
  EXPECT_EQ(ev.Texts("TS1.P(3).Bib", pids), (Texts{"", "", "", "", "", ""}));
  // A formula over the fields of another team score name.
  EXPECT_EQ(ev.Texts("[Relay Cup.Rank]*10", pids), (Texts{"20", "20", "10", "10", "0", "0"}));
}

TEST_F(TeamScoreFieldsTest, RankTextsSortByTheRankAndDependOnTheCalculator) {
  auto th = field("Relay Cup.Rank.Th");
  ASSERT_NE(th, nullptr);
  auto sort = std::dynamic_pointer_cast<const Field>(th->SelfForSort(0));
  ASSERT_NE(sort, nullptr);
  EXPECT_EQ(sort->SubField, kRank);
  EXPECT_EQ(sort->ToString(false, 0), "TS1.Rank");
  auto count = field("TS1.TeamLaps.Count");
  EXPECT_EQ(count->SelfForSort(0).get(), count.get());

  dependency::Dependency d;
  field("TS1.P(2).Bib")->AddDependency(d);
  EXPECT_TRUE(d.InterRecordDependency);
  auto calc = ev->TeamScores->GetCalculator(1);
  ASSERT_TRUE(calc.found);
  EXPECT_TRUE(d.existing(calc.calc->EntityID()));
}

TEST_F(TeamScoreFieldsTest, ATimeChangeReachesTheTeamRank) {
  ASSERT_EQ(
      ev->Results->InsertChangeTime(pids[0], 1, decimal::Decimal::FromInt(10), "", true, "t", "t"),
      nullptr);
  ev->Dependencies->Solve();
  EXPECT_EQ(ev.Texts("TS1.Rank", pids), (Texts{"1", "1", "2", "2", "0", "0"}));
}

TEST_F(TeamScoreFieldsTest, ADeletedTeamScoreReadsEmptyValues) {
  auto rank = field("TS1.Rank");
  auto lap = field("TS1.TeamLap(1).P.Bib");
  ASSERT_NE(rank, nullptr);
  ASSERT_EQ(ev->TeamScores->Delete(1), nullptr);
  for (const auto& f : {rank, lap}) {
    const variant::RList l = f->GetValueMulti(pids, nullptr);
    ASSERT_EQ(l.Len(), static_cast<int64_t>(pids.size()));
    for (int64_t i = 0; i < l.Len(); ++i) EXPECT_TRUE(l.Item(i).IsEmpty());
    dependency::Dependency d;
    f->AddDependency(d);
    EXPECT_FALSE(d.InterRecordDependency);
  }
  EXPECT_EQ(field("TS1.Rank"), nullptr);
}

}  // namespace
}  // namespace omnix::teamscorefields
