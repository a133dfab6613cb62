// Team formation, team values, ranking and updates of one team score over
// test columns of a real event.
#include "omnixserver/pkg/events/engine/teamscores/calculator/team_score.h"

#include <gtest/gtest.h>

#include "omnixserver/pkg/events/engine/teamscores/calculator/testing.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::teamscores::calculator {
namespace {

using testing::ClubDef;
using testing::Fixture;
using testing::P;
using testing::Sec;
using testing::Text;
using variant::RString;
using variant::Variant;

// Result 1 of every participant, exact and rounded alike.
void Times(Fixture& f, const std::vector<Variant>& t) {
  f.Column("DECIMALTIME1", t);
  f.Column("ROUNDEDTIME1", t);
}

// The club example: men 1..5 (best to worst), women 6 and 7 slower than
// every man; teams of three with at least one woman.
TEST(TeamScore, ClubFormsTeamsWithAWomanAndLeavesTheRestIncomplete) {
  Fixture f(7);
  f.Column("Club", std::vector<Variant>(7, RString("A")));
  f.Column("Sex", {RString("m"), RString("m"), RString("m"), RString("m"), RString("m"),
                   RString("f"), RString("f")});
  Times(f, {Sec(10), Sec(20), Sec(30), Sec(40), Sec(50), Sec(60), Sec(70)});
  auto ts = f.New(ClubDef(3, 3, 1, 3));

  // Members of complete teams, each team in member order.
  EXPECT_EQ(Text(ts->GetPIDArray(0, 0, 0, nullptr)), "1,2,6,3,4,7");
  EXPECT_EQ(Text(ts->GetValueMultiRank(f.pids, nullptr)), "1,1,2,2,0,1,2");
  EXPECT_EQ(Text(ts->GetValueMultiDecimalTime(f.pids, 0, nullptr)), "90,90,140,140,-,90,140");
  EXPECT_EQ(Text(ts->GetValueMultiTeamID(f.pids, nullptr)), "0-0,0-0,0-1,0-1,0-2,0-0,0-1");
  EXPECT_EQ(Text(ts->GetValueMultiScored(f.pids, nullptr)), "1,1,1,1,0,1,1");
  EXPECT_EQ(Text(ts->GetValueMultiSex(f.pids, nullptr)), "3,3,3,3,0,3,3");
  EXPECT_EQ(Text(ts->GetValueMultiNumberOfWomen(f.pids, nullptr)), "1,1,1,1,0,1,1");
  EXPECT_EQ(Text(ts->GetValueMultiPosition(f.pids, nullptr)), "1,2,1,2,0,3,3");
  EXPECT_EQ(Text(ts->GetValueMultiRankMax(f.pids, nullptr)), "2,2,2,2,0,2,2");
  EXPECT_EQ(Text(ts->GetValueMultiRankTH(f.pids, nullptr)), "1st,1st,2nd,2nd,,1st,2nd");
  EXPECT_EQ(Text(ts->GetValueMultiTeamValues(f.pids, nullptr)), "A,A,A,A,A,A,A");
  EXPECT_EQ(Text(ts->GetValueMultiDecimalTimeTop(f.pids, 0, nullptr)), "90,90,90,90,-,90,90");
  EXPECT_EQ(Text(ts->GetValueMultiDecimalTimePrev(f.pids, 0, nullptr)), "-,-,90,90,-,-,90");
  EXPECT_EQ(ts->GetRank(5, nullptr), 0);
  EXPECT_EQ(ts->GetMaxRank(1, nullptr), 2);
}

// Only the one-letter text "f" makes a woman; "F" counts as a man.
TEST(TeamScore, OnlyLowerCaseFIsAWoman) {
  for (const char* sex : {"F", "f"}) {
    Fixture f(2);
    f.Column("Club", {RString("A"), RString("A")});
    f.Column("Sex", {RString("m"), RString(sex)});
    Times(f, {Sec(10), Sec(20)});
    auto ts = f.New(ClubDef(2, 2, 1, 2));
    EXPECT_EQ(Text(ts->GetValueMultiRank(f.pids, nullptr)), sex[0] == 'f' ? "1,1" : "0,0") << sex;
  }
}

// MaxTeams limits the teams per club; -1 lists the further members with a
// value, -2 also those without.
TEST(TeamScore, MaxTeams) {
  struct Row {
    int64_t maxTeams;
    const char* members;  // members of complete teams
    const char* count;    // number of members of each participant's team
  };
  const Row rows[] = {
      {0, "1,2,3", "1,1,1,0"},    {2, "1,2", "1,1,0,0"}, {-1, "1,2,3", "3,3,3,0"},
      {-2, "1,2,3,4", "4,4,4,4"}, {-3, "1", "1,0,0,0"},
  };
  for (const Row& r : rows) {
    Fixture f(4);
    f.Column("Club", std::vector<Variant>(4, RString("A")));
    Times(f, {Sec(10), Sec(20), Sec(30), Variant()});
    model::TeamScore d = ClubDef(1, 1);
    d.MaxTeams = r.maxTeams;
    auto ts = f.New(d);
    EXPECT_EQ(Text(ts->GetPIDArray(0, 0, 0, nullptr)), r.members) << r.maxTeams;
    EXPECT_EQ(Text(ts->GetValueMultiNumberOfMembers(f.pids, nullptr)), r.count) << r.maxTeams;
  }
}

// Team values by result mode over members with 10, 20 and no value.
TEST(TeamScore, ResultModes) {
  struct Row {
    int64_t mode;
    const char* value;
  };
  const Row rows[] = {{0, "30"}, {1, "10"}, {2, "20"}, {3, "10"}, {4, "2"}, {7, "0"}};
  for (const Row& r : rows) {
    Fixture f(3);
    f.Column("Club", std::vector<Variant>(3, RString("A")));
    f.Column("DECIMALTIME1", {Sec(1), Sec(2), Sec(3)});
    f.Column("ROUNDEDTIME2", {Sec(10), Sec(20), Variant()});
    f.Column("DECIMALTIME2", {Sec(10), Sec(20), Variant()});
    model::TeamScore d = ClubDef(3, 3);
    d.ResultID2 = 2;
    d.ResultMode2 = r.mode;
    auto ts = f.New(d);
    EXPECT_EQ(Text(ts->GetValueMultiDecimalTime(P({1}), 1, nullptr)), r.value) << r.mode;
  }
}

// Mode 11: the MinTotal smallest positive values, the rest as pushers, which
// decide between equal sums.
TEST(TeamScore, CrossCountryPushersDecideEqualSums) {
  struct Row {
    int64_t thirdA, thirdB;  // third member of club A / B (0: none)
    const char* ranks;       // ranks of clubs A and B
  };
  const Row rows[] = {{30, 0, "1,2"}, {30, 28, "2,1"}, {0, 30, "2,1"}};
  for (const Row& r : rows) {
    Fixture f(6);
    f.Column("Club",
             {RString("A"), RString("A"), RString("A"), RString("B"), RString("B"), RString("B")});
    auto v = [](int64_t s) { return s > 0 ? Sec(s) : Variant(); };
    Times(f, {Sec(10), Sec(20), v(r.thirdA), Sec(11), Sec(19), v(r.thirdB)});
    model::TeamScore d = ClubDef(2, 3);
    d.ResultMode1 = 11;
    auto ts = f.New(d);
    EXPECT_EQ(Text(ts->GetValueMultiDecimalTime(P({1, 4}), 0, nullptr)), "30,30");
    EXPECT_EQ(Text(ts->GetValueMultiRank(P({1, 4}), nullptr)), r.ranks)
        << r.thirdA << "/" << r.thirdB;
  }
  // Fewer positive values than MinTotal: the value is 0.
  Fixture f(2);
  f.Column("Club", {RString("A"), RString("A")});
  Times(f, {Sec(10), Sec(0)});
  model::TeamScore d = ClubDef(2, 2);
  d.ResultMode1 = 11;
  EXPECT_EQ(Text(f.New(d)->GetValueMultiDecimalTime(P({1}), 0, nullptr)), "0");
}

// Equal team values 1 to 3 share a display rank only with UseTies; value 4
// still orders them.
TEST(TeamScore, TiesWithAndWithoutTheOption) {
  for (bool ties : {true, false}) {
    Fixture f(4);
    f.Column("Club", {RString("A"), RString("B"), RString("C"), RString("D")});
    Times(f, {Sec(10), Sec(12), Sec(12), Sec(14)});
    f.Column("ROUNDEDTIME4", {Sec(1), Sec(9), Sec(5), Sec(1)});
    model::TeamScore d = ClubDef(1, 1);
    d.ResultID4 = 4;
    d.UseTies = ties;
    auto ts = f.New(d);
    EXPECT_EQ(Text(ts->GetValueMultiRank(f.pids, nullptr)), ties ? "1,2,2,4" : "1,3,2,4");
    EXPECT_EQ(Text(ts->GetValueMultiRankP(f.pids, nullptr)), ties ? "1.,2.,2.,4." : "1.,3.,2.,4.");
    // Ranks 1 to 2 take every team tied with rank 2.
    EXPECT_EQ(Text(ts->GetPIDArray(1, 2, 0, nullptr)), ties ? "1,3,2" : "1,3");
  }
}

// Descending sort of value 1: the larger value leads.
TEST(TeamScore, SortDescending) {
  Fixture f(2);
  f.Column("Club", {RString("A"), RString("B")});
  Times(f, {Sec(10), Sec(12)});
  model::TeamScore d = ClubDef(1, 1);
  d.SortDesc1 = true;
  EXPECT_EQ(Text(f.New(d)->GetValueMultiRank(f.pids, nullptr)), "2,1");
}

// Teams rank within the groups of their grouping values.
TEST(TeamScore, Groups) {
  Fixture f(4);
  f.Column("Club", {RString("A"), RString("B"), RString("C"), RString("D")});
  f.Column("Region", {RString("N"), RString("S"), RString("N"), RString("S")});
  Times(f, {Sec(10), Sec(12), Sec(9), Sec(14)});
  model::TeamScore d = ClubDef(1, 1);
  d.Grouping1 = "Region";
  auto ts = f.New(d);
  EXPECT_EQ(Text(ts->GetValueMultiRank(f.pids, nullptr)), "2,1,1,2");
  EXPECT_EQ(Text(ts->GetValueMultiGroupValues(f.pids, nullptr)), "N,S,N,S");
  EXPECT_EQ(Text(ts->GetPIDArray(1, 1, 0, nullptr)), "3,2");
}

// TeamSort orders the members listed for a team.
TEST(TeamScore, TeamSortFields) {
  Fixture f(3);
  f.Column("Club", std::vector<Variant>(3, RString("A")));
  f.Column("Name", {RString("b"), RString("c"), RString("b")});
  Times(f, {Sec(10), Sec(20), Sec(30)});
  model::TeamScore d = ClubDef(3, 3);
  d.TeamSort = "Name DESC,ID";
  auto ts = f.New(d);
  EXPECT_EQ(Text(ts->GetPIDArray(0, 0, 0, nullptr)), "2,1,3");
  EXPECT_EQ(Text(ts->GetPIDArray(0, 0, 2, nullptr)), "1");
}

// A real-time team score follows single changes while it is in use; read
// long ago, a change only invalidates it.
TEST(TeamScore, RealTimeUpdatesUntilIdle) {
  Fixture f(3);
  f.Column("Club", {RString("A"), RString("B"), RString("C")});
  Times(f, {Sec(10), Sec(20), Sec(30)});
  model::TeamScore d = ClubDef(1, 1);
  d.RealTime = true;
  auto ts = f.New(d);
  ASSERT_EQ(TeamScoreProbe::RealTime(*ts), 1);
  EXPECT_EQ(Text(ts->GetValueMultiRank(f.pids, nullptr)), "1,2,3");

  // Participant 3 becomes the fastest: applied in place.
  Times(f, {Sec(10), Sec(20), Sec(5)});
  ts->Update(P({3}));
  EXPECT_TRUE(ts->IsCalculated());
  EXPECT_EQ(Text(ts->GetValueMultiRank(f.pids, nullptr)), "2,3,1");

  // Read 301 seconds ago: the change invalidates instead.
  testing::gNowSeconds += 301;
  Times(f, {Sec(10), Sec(1), Sec(5)});
  ts->Update(P({2}));
  EXPECT_FALSE(ts->IsCalculated());
  EXPECT_EQ(Text(ts->GetValueMultiRank(f.pids, nullptr)), "3,1,2");

  // A list that starts with 0 means everyone: always a full invalidation.
  ts->Update(P({0}));
  EXPECT_FALSE(ts->IsCalculated());
}

// A participant leaving the filter leaves its club, whose teams re-form.
TEST(TeamScore, LeavingTheFilterReformsTheClub) {
  Fixture f(3);
  f.Column("Club", std::vector<Variant>(3, RString("A")));
  f.Column("In", {variant::RBool(true), variant::RBool(true), variant::RBool(true)});
  Times(f, {Sec(10), Sec(20), Sec(30)});
  model::TeamScore d = ClubDef(2, 2);
  d.RealTime = true;
  d.Filter = "[In]";
  auto ts = f.New(d);
  EXPECT_EQ(Text(ts->GetValueMultiDecimalTime(f.pids, 0, nullptr)), "30,30,-");
  f.Column("In", {variant::RBool(false), variant::RBool(true), variant::RBool(true)});
  ts->Update(P({1}));
  EXPECT_TRUE(ts->IsCalculated());
  EXPECT_EQ(Text(ts->GetValueMultiDecimalTime(f.pids, 0, nullptr)), "-,50,50");
  // Deleting a member of a team re-forms it too.
  EXPECT_EQ(ts->OnParticipantDeleted(P({3})), nullptr);
  EXPECT_EQ(Text(ts->GetValueMultiRank(f.pids, nullptr)), "0,0,0");
}

// A team that becomes incomplete leaves its group; the teams behind move up.
TEST(TeamScore, IncompleteTeamLeavesItsGroup) {
  Fixture f(3);
  f.Column("Club", {RString("A"), RString("B"), RString("C")});
  Times(f, {Sec(10), Sec(20), Sec(30)});
  model::TeamScore d = ClubDef(1, 1);
  d.RealTime = true;
  auto ts = f.New(d);
  EXPECT_EQ(Text(ts->GetValueMultiRank(f.pids, nullptr)), "1,2,3");
  Times(f, {Variant(), Sec(20), Sec(30)});
  ts->Update(P({1}));
  EXPECT_EQ(Text(ts->GetValueMultiRank(f.pids, nullptr)), "0,1,2");
  EXPECT_EQ(Text(ts->GetValueMultiRankMax(f.pids, nullptr)), "0,2,2");
}

// A re-formation that forms fewer teams than before: the teams left over are
// neither ranked nor listed, as after a full calculation.
TEST(TeamScore, TeamsNoLongerFormedAreNotListed) {
  Fixture f(3);
  f.Column("Club", std::vector<Variant>(3, RString("A")));
  Times(f, {Sec(10), Sec(20), Sec(30)});
  model::TeamScore d = ClubDef(1, 1);
  d.RealTime = true;
  auto ts = f.New(d);
  EXPECT_EQ(Text(ts->GetPIDArray(0, 0, 0, nullptr)), "1,2,3");
  Times(f, {Sec(10), Variant(), Sec(30)});
  ts->Update(P({2}));
  ASSERT_TRUE(ts->IsCalculated());
  EXPECT_EQ(Text(ts->GetValueMultiRank(f.pids, nullptr)), "1,0,2");
  EXPECT_EQ(Text(ts->GetPIDArray(0, 0, 0, nullptr)), "1,3");
  EXPECT_EQ(Text(ts->GetPIDArray(1, 0, 0, nullptr)), "1,3");

  // With additional members: a club whose members all lost their values
  // forms no team, so it lists nobody, also members without a value.
  d.MaxTeams = -2;
  Times(f, {Sec(10), Sec(20), Sec(30)});
  ts = f.New(d);
  EXPECT_EQ(Text(ts->GetPIDArray(0, 0, 0, nullptr)), "1,2,3");
  Times(f, {Variant(), Variant(), Variant()});
  for (gen::PartID pid : {1, 2, 3}) ts->Update(P({pid}));
  ASSERT_TRUE(ts->IsCalculated());
  EXPECT_EQ(Text(ts->GetPIDArray(0, 0, 0, nullptr)), "");
}

// The quota of women is taken even beyond MaxTotal; MaxFemale 0 never takes
// a woman; a woman and a man with equal values go by participant number.
TEST(TeamScore, QuotaEdges) {
  {
    Fixture f(2);
    f.Column("Club", {RString("A"), RString("A")});
    f.Column("Sex", {RString("f"), RString("f")});
    Times(f, {Sec(10), Sec(20)});
    model::TeamScore d = ClubDef(1, 1, 2, 2);
    EXPECT_EQ(Text(f.New(d)->GetValueMultiNumberOfWomenScored(f.pids, nullptr)), "2,2");
  }
  {
    Fixture f(2);
    f.Column("Club", {RString("A"), RString("A")});
    f.Column("Sex", {RString("f"), RString("f")});
    Times(f, {Sec(10), Sec(20)});
    EXPECT_EQ(Text(f.New(ClubDef(1, 1, 0, 0))->GetPIDArray(0, 0, 0, nullptr)), "");
  }
  {
    Fixture f(2);
    f.Column("Club", {RString("A"), RString("A")});
    f.Column("Sex", {RString("f"), RString("m")});
    Times(f, {Sec(10), Sec(10)});
    auto ts = f.New(ClubDef(1, 1, 0, 1));
    EXPECT_EQ(Text(ts->GetValueMultiTeamNumber(f.pids, nullptr)), "1,2");
    EXPECT_EQ(Text(ts->GetValueMultiRank(f.pids, nullptr)), "1,2");
  }
}

// The value of another member of the team, by a position formula; the
// forwarded field is evaluated once for the members found.
TEST(TeamScore, ParticipantFieldOfAnotherMember) {
  Fixture f(3);
  f.Column("Club", std::vector<Variant>(3, RString("A")));
  Times(f, {Sec(10), Sec(20), Sec(30)});
  f.Column("Pos", {variant::RInt(2), variant::RInt(0), variant::RInt(99)});
  f.Column("Name", {RString("Ann"), RString("Bob"), RString("Cid")});
  auto ts = f.New(ClubDef(3, 3));
  fields::FieldPtr pos = f.fe.registry.GetField("Pos", nullptr);
  const int64_t asked = f.columns["Name"]->Asked();
  EXPECT_EQ(Text(ts->GetValueMultiParticipantField(f.pids, *pos, "Name", nullptr)), "Bob,-,-");
  EXPECT_EQ(f.columns["Name"]->Asked() - asked, 1);
}

// The team values' texts follow the result's format; an empty participant
// list still calculates.
TEST(TeamScore, TimeTextsAndEmptyLists) {
  Fixture f(2);
  f.Column("Club", {RString("A"), RString("A")});
  Times(f, {Sec(61), Sec(62)});
  model::TeamScore d = ClubDef(2, 2);
  d.TimeFormat = "HH:MM:ss";
  auto ts = f.New(d);
  EXPECT_EQ(ts->GetValueMultiRank(gen::PartIDList(), nullptr).size(), 0u);
  EXPECT_TRUE(ts->IsCalculated());
  EXPECT_EQ(Text(ts->GetValueMultiTimeText(P({1, 0, -1, 99}), 0, nullptr)),
            times::FormatTime(decimal::Decimal::FromInt(123), "HH:MM:ss") + ",,,");
}

TEST(TeamScore, LapFieldTypeTexts) {
  EXPECT_EQ(ToString(kLapDecimal), ".Decimal");
  EXPECT_EQ(ToString(kLapText), "");
  EXPECT_EQ(ToString(kLapGunDecimal), ".Gun.Decimal");
  EXPECT_EQ(ToString(kLapAbs), ".Abs");
  EXPECT_EQ(ToString(kLapParticipant), ".P");
  EXPECT_EQ(ToString(static_cast<LapFieldType>(0)), "");
}

}  // namespace
}  // namespace omnix::teamscores::calculator
