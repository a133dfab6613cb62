// A team score calculated again, or built participant by participant, reads
// the same as one calculated once from the same data.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/teamscores/calculator/team_score.h"
#include "omnixserver/pkg/events/engine/teamscores/calculator/testing.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::teamscores::calculator {
namespace {

using decimal::Decimal;
using testing::ClubDef;
using testing::Fixture;
using testing::P;
using testing::Sec;
using testing::Text;
using variant::RString;
using variant::Variant;

// The kinds of values result 2 takes in a data set.
enum class Kind {
  kDecimal,  // decimals with ties
  kInt,      // whole numbers
  kMixed,    // texts, whole numbers and decimals side by side
};

// The columns of one data set; element i belongs to participant i + 1.
struct Data {
  std::vector<Variant> club, sex, region, t1, t2, in;
};

// n participants in about `clubs` clubs (participants of a club follow each
// other in number order), every `gap`-th without a value in result 1.
Data Make(int n, int clubs, int gap, uint32_t seed, Kind kind) {
  uint32_t x = seed;
  auto next = [&x](uint32_t mod) {
    x = x * 1103515245u + 12345u;
    return (x >> 8) % mod;
  };
  Data d;
  for (int i = 0; i < n; ++i) {
    d.club.push_back(RString(std::string(1, static_cast<char>('A' + i * clubs / n))));
    d.sex.push_back(RString(next(3) == 0 ? "f" : "m"));
    d.region.push_back(RString(next(2) == 0 ? "N" : "S"));
    d.t1.push_back(gap > 0 && i % gap == gap - 1 ? Variant() : Sec(10 + next(6)));
    switch (kind) {
      case Kind::kDecimal:
        d.t2.push_back(next(5) == 0 ? Variant() : variant::RDecimal(Decimal(next(4) * 2500)));
        break;
      case Kind::kInt:
        d.t2.push_back(variant::RInt(next(4)));
        break;
      case Kind::kMixed: {
        const uint32_t r = next(5);
        if (r == 0) d.t2.push_back(RString("b"));
        if (r == 1) d.t2.push_back(RString("A"));
        if (r == 2) d.t2.push_back(variant::RInt(next(3)));
        if (r == 3) d.t2.push_back(variant::RDecimal(Decimal(next(3) * 5000)));
        if (r == 4) d.t2.push_back(Variant());
        break;
      }
    }
    d.in.push_back(variant::RBool(true));
  }
  return d;
}

void Put(Fixture& f, const Data& d) {
  f.Column("Club", d.club);
  f.Column("Sex", d.sex);
  f.Column("Region", d.region);
  f.Column("DECIMALTIME1", d.t1);
  f.Column("ROUNDEDTIME1", d.t1);
  f.Column("DECIMALTIME2", d.t2);
  f.Column("ROUNDEDTIME2", d.t2);
  f.Column("In", d.in);
}

// Every value of the participants that does not depend on the order in
// which clubs were met, one line per value.
std::string Dump(TeamScore& ts, const gen::PartIDList& pids) {
  std::string out;
  auto add = [&](const std::string& name, const variant::RList& l) {
    out += name + "=" + Text(l) + "\n";
  };
  add("rank", ts.GetValueMultiRank(pids, nullptr));
  add("rankMax", ts.GetValueMultiRankMax(pids, nullptr));
  add("position", ts.GetValueMultiPosition(pids, nullptr));
  add("teamNumber", ts.GetValueMultiTeamNumber(pids, nullptr));
  add("scored", ts.GetValueMultiScored(pids, nullptr));
  add("members", ts.GetValueMultiNumberOfMembers(pids, nullptr));
  add("membersScored", ts.GetValueMultiNumberOfMembersScored(pids, nullptr));
  add("women", ts.GetValueMultiNumberOfWomen(pids, nullptr));
  add("sex", ts.GetValueMultiSex(pids, nullptr));
  add("sexAll", ts.GetValueMultiSexAll(pids, nullptr));
  add("groups", ts.GetValueMultiGroupValues(pids, nullptr));
  add("clubs", ts.GetValueMultiTeamValues(pids, nullptr));
  for (int k = 0; k < 4; ++k) {
    const std::string n = std::to_string(k);
    add("value" + n, ts.GetValueMultiDecimalTime(pids, k, nullptr));
    add("text" + n, ts.GetValueMultiTimeText(pids, k, nullptr));
    add("prev" + n, ts.GetValueMultiDecimalTimePrev(pids, k, nullptr));
    add("prevText" + n, ts.GetValueMultiTimeTextPrev(pids, k, nullptr));
    add("topText" + n, ts.GetValueMultiTimeTextTop(pids, k, nullptr));
  }
  out += "ranked=" + testing::Text(ts.GetPIDArray(1, 0, 0, nullptr)) + "\n";
  out += "second=" + testing::Text(ts.GetPIDArray(1, 0, 2, nullptr)) + "\n";
  return out;
}

// The values that also depend on the order of the clubs.
std::string DumpWithClubs(TeamScore& ts, const gen::PartIDList& pids) {
  return Dump(ts, pids) + "teamID=" + Text(ts.GetValueMultiTeamID(pids, nullptr)) +
         "\nall=" + Text(ts.GetPIDArray(0, 0, 0, nullptr)) + "\n";
}

// A definition exercising quotas, groups, ties, a second result and a format.
model::TeamScore Def(int64_t maxTeams, int64_t mode2) {
  model::TeamScore d = ClubDef(2, 3, 1, 2);
  d.Grouping1 = "Region";
  d.ResultID2 = 2;
  d.ResultMode2 = mode2;
  d.ResultMode1 = mode2 == 11 ? 11 : 0;
  d.MaxTeams = maxTeams;
  d.UseTies = true;
  d.TimeFormat = "HH:MM:ss";
  return d;
}

// A calculated team score that is rescored over new data reads exactly as a
// new one over that data: nothing of the earlier model shows through, also
// when the new data form fewer clubs and teams, or more.
TEST(Recalculation, EqualsAFreshCalculation) {
  struct Row {
    const char* name;
    int64_t maxTeams, mode2;
    int clubs1, gap1;  // the first data set: clubs, every gap-th without result 1
    int clubs2, gap2;  // the data of the recalculation
  };
  const Row rows[] = {
      {"fewer clubs and teams", 0, 0, 6, 7, 2, 3},
      {"more clubs and teams", 0, 3, 2, 0, 8, 9},
      {"cross-country pushers", 0, 11, 5, 0, 3, 4},
      {"one team with all members", -2, 1, 3, 5, 6, 2},
      {"one team with timed members", -1, 2, 6, 0, 3, 5},
      {"at most two teams", 2, 4, 4, 0, 4, 1},
  };
  const int n = 60;
  Fixture f(n);  // one event for every row: making participants is slow
  for (const Row& r : rows) {
    const Data first = Make(n, r.clubs1, r.gap1, 7, Kind::kDecimal);
    const Data second = Make(n, r.clubs2, r.gap2, 11, Kind::kDecimal);
    const model::TeamScore def = Def(r.maxTeams, r.mode2);
    Put(f, first);  // the columns exist before the definition is read
    auto ts = f.New(def);
    // Calculated over the two data sets in turn, so that a calculation also
    // builds on what the one before the last left behind.
    std::string fresh[2];
    for (int round = 0; round < 4; ++round) {
      Put(f, round % 2 == 0 ? first : second);
      ts->Rescore();
      const std::string again = DumpWithClubs(*ts, f.pids);
      std::string& want = fresh[round % 2];
      if (want.empty()) want = DumpWithClubs(*f.New(def), f.pids);
      EXPECT_EQ(again, want) << r.name << ", round " << round;
    }
    EXPECT_NE(fresh[0], fresh[1]) << r.name << ": the data sets do not differ";
  }
}

// Building the clubs participant by participant (as real-time changes do)
// gives the member order, teams and ranks of a full calculation, whatever
// kinds of values decide the order.
TEST(Recalculation, FullCalculationOrdersMembersAsAddingThemOneByOne) {
  struct Row {
    Kind kind;
    bool desc;         // value 2 sorts descending
    int64_t maxTeams;  // -2 also lists the members without a value
  };
  const Row rows[] = {
      {Kind::kDecimal, false, 0}, {Kind::kDecimal, true, -2}, {Kind::kInt, false, 0},
      {Kind::kInt, true, -1},     {Kind::kMixed, false, 0},   {Kind::kMixed, true, -2},
  };
  const int n = 48;
  Fixture f(n);  // one event for every row: making participants is slow
  for (const Row& r : rows) {
    Data d = Make(n, 4, 5, 3, r.kind);
    const std::vector<Variant> all = d.in;
    d.in.assign(n, variant::RBool(false));
    Put(f, d);
    model::TeamScore def = Def(r.maxTeams, 0);
    def.SortDesc2 = r.desc;
    def.RealTime = true;
    def.Filter = "[In]";
    auto grown = f.New(def);
    ASSERT_EQ(TeamScoreProbe::RealTime(*grown), 1);
    EXPECT_EQ(Text(grown->GetPIDArray(0, 0, 0, nullptr)), "");
    for (int i = 0; i < n; ++i) {
      d.in[static_cast<size_t>(i)] = all[static_cast<size_t>(i)];
      f.Column("In", d.in);
      grown->Update(P({static_cast<gen::PartID>(i + 1)}));
      ASSERT_TRUE(grown->IsCalculated());
    }
    const std::string label = std::to_string(static_cast<int>(r.kind)) +
                              (r.desc ? " desc " : " asc ") + std::to_string(r.maxTeams);
    const std::string full = Dump(*f.New(def), f.pids);
    EXPECT_EQ(Dump(*grown, f.pids), full) << label;
    EXPECT_NE(full.find("ranked=" + Text(grown->GetPIDArray(1, 0, 0, nullptr))), std::string::npos);
  }
}

// The text of a team value is that value formatted with the team score's
// format, after a full calculation and after a single change alike; in lap
// mode the texts of values 1 and 2 stay those of the values before the laps
// replaced them (0).
TEST(Recalculation, TimeTextsAreTheFormattedValues) {
  struct Row {
    int64_t mode1, mode3;
    int64_t lapTimes;
  };
  const Row rows[] = {{0, 3, 0}, {3, 1, 0}, {11, 2, 0}, {1, 4, 0}, {0, 0, 1}};
  const std::string format = "HH:MM:ss.zz";
  Fixture f(6);  // one event for every row: making participants is slow
  f.LapPoint("Laps");
  for (gen::PartID p = 1; p <= 6; ++p) {
    for (int64_t s : {100, 200 + p, 330 + 2 * p}) f.Detect(p, "Laps", Decimal::FromInt(s));
  }
  for (const Row& r : rows) {
    f.Column("Club",
             {RString("A"), RString("A"), RString("A"), RString("B"), RString("B"), RString("B")});
    f.Column("DECIMALTIME1", {Sec(61), Sec(62), Sec(63), Sec(64), Sec(65), Sec(66)});
    f.Column("ROUNDEDTIME1", {Sec(61), Sec(62), Sec(63), Sec(64), Sec(65), Sec(66)});
    f.Column("ROUNDEDTIME3",
             {variant::RDecimal(Decimal(12345)), Sec(7), Variant(), Sec(3600), Sec(1), Sec(2)});
    model::TeamScore d = ClubDef(3, 3);
    d.ResultMode1 = r.mode1;
    d.ResultID3 = 3;
    d.ResultMode3 = r.mode3;
    d.TimeFormat = format;
    d.RealTime = true;
    d.LapTimes = r.lapTimes;
    d.LapModeLocation = r.lapTimes > 0 ? "Laps" : "";
    auto ts = f.New(d);
    auto check = [&](const std::string& when) {
      for (int k = 0; k < 4; ++k) {
        const variant::RList values = ts->GetValueMultiDecimalTime(f.pids, k, nullptr);
        const variant::RList texts = ts->GetValueMultiTimeText(f.pids, k, nullptr);
        const variant::RList top = ts->GetValueMultiTimeTextTop(f.pids, k, nullptr);
        const variant::RList topValues = ts->GetValueMultiDecimalTimeTop(f.pids, k, nullptr);
        for (size_t i = 0; i < f.pids.size(); ++i) {
          const auto at = static_cast<int64_t>(i);
          const Variant v = values.Item(at);
          ASSERT_FALSE(v.IsEmpty()) << when;
          const Decimal shown = r.lapTimes > 0 && k < 2 ? Decimal() : v.toDecimal();
          const Decimal shownTop =
              r.lapTimes > 0 && k < 2 ? Decimal() : topValues.Item(at).toDecimal();
          EXPECT_EQ(texts.Item(at).toString(), times::FormatTime(shown, format))
              << when << " mode " << r.mode1 << "/" << r.mode3 << " value " << k << " of "
              << f.pids[i];
          EXPECT_EQ(top.Item(at).toString(), times::FormatTime(shownTop, format)) << when;
        }
      }
    };
    check("calculated");
    // Participant 3 gets a value in result 3 and becomes the fastest.
    f.Column("DECIMALTIME1", {Sec(61), Sec(62), Sec(1)});
    f.Column("ROUNDEDTIME1", {Sec(61), Sec(62), Sec(1)});
    f.Column("ROUNDEDTIME3", {variant::RDecimal(Decimal(12345)), Sec(7), Sec(5)});
    ts->Update(P({3}));
    ASSERT_TRUE(ts->IsCalculated());
    check("changed");
  }
}

// Lap statistics of members are those of the teams they now run in: after a
// recalculation a member who left its team has none left over, and a lap
// function reads the new laps.
TEST(Recalculation, MemberLapsFollowARecalculation) {
  Fixture f(3);
  f.Column("Club", {RString("A"), RString("A"), RString("A")});
  f.Column("DECIMALTIME1", {Sec(1), Sec(2), Sec(3)});
  f.Column("LapNo", {variant::RInt(1), variant::RInt(1), variant::RInt(1)});
  f.LapPoint("Laps");
  for (int64_t s : {100, 200, 330}) f.Detect(1, "Laps", Decimal::FromInt(s));
  for (int64_t s : {400, 520}) f.Detect(2, "Laps", Decimal::FromInt(s));
  for (int64_t s : {150, 290, 600}) f.Detect(3, "Laps", Decimal::FromInt(s));
  model::TeamScore d = ClubDef(2, 2);
  d.LapTimes = 1;
  d.LapModeLocation = "Laps";
  d.LapTimesZeroStart = true;
  fields::FieldPtr lapNo = f.fe.registry.GetField("LapNo", nullptr);
  auto memberLaps = [&](TeamScore& ts) {
    return Text(ts.GetValueMultiLapTimeNumber(f.pids, nullptr)) + " " +
           Text(ts.GetValueMultiLapTimeSum(f.pids, nullptr)) + " " +
           Text(ts.GetValueMultiLapTimeMax(f.pids, nullptr)) + " " +
           Text(ts.GetValueMultiLapTimeMinLap(f.pids, nullptr)) + " " +
           Text(ts.GetValueMultiLapTimeStages(f.pids, nullptr)) + " " +
           Text(ts.GetValueMultiLapFct(f.pids, *lapNo, kLapDecimal, "", nullptr)) + " " +
           Text(ts.GetValueMultiTeamLapFct(f.pids, *lapNo, kLapTODDecimal, "", nullptr)) + " " +
           Text(ts.GetValueMultiLapTimeTeamNumber(f.pids, nullptr));
  };
  auto ts = f.New(d);
  // In lap mode result 1 sorts descending: 3 and 2 run, 1 forms an
  // incomplete team.
  EXPECT_EQ(memberLaps(*ts), "0,2,3 0,230,370 0,120,150 0,1,3 0,1,2 -,110,150 -,150,150 -,5,5");
  // Participant 1 moves ahead of 2: the team is now 1 and 3.
  f.Column("DECIMALTIME1", {Sec(5), Sec(2), Sec(3)});
  ts->Rescore();
  const std::string fresh = memberLaps(*f.New(d));
  EXPECT_EQ(memberLaps(*ts), fresh);
  EXPECT_EQ(fresh, "3,0,3 190,0,410 100,0,270 3,0,1 3,0,3 100,-,50 100,-,100 6,-,6");
}

}  // namespace
}  // namespace omnix::teamscores::calculator
