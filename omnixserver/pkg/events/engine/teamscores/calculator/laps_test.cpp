// Lap statistics from raw detections, and the lap functions.
#include <gtest/gtest.h>

#include "omnixserver/pkg/events/engine/results/overwritevalues/overwrite_values.h"
#include "omnixserver/pkg/events/engine/results/rawdatarules/raw_data_rules.h"
#include "omnixserver/pkg/events/engine/results/results.h"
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

// Participants 1 .. n in one club, all with a value in result 1, laps at
// the raw-data timing point "Laps".
struct LapEvent {
  explicit LapEvent(int64_t n, int64_t members) : f(n) {
    f.Column("Club", std::vector<Variant>(static_cast<size_t>(n), RString("A")));
    f.Column("DECIMALTIME1", std::vector<Variant>(static_cast<size_t>(n), Sec(1)));
    f.LapPoint("Laps");
    def = ClubDef(members, members);
    def.LapTimes = 1;
    def.LapModeLocation = "Laps";
  }
  void Detect(gen::PartID pid, std::initializer_list<int64_t> seconds) {
    for (int64_t s : seconds) f.Detect(pid, "Laps", Decimal::FromInt(s));
  }
  // Count, min (lap), max (lap), avg, total of the team of participant 1.
  std::string Team() {
    auto ts = f.New(def);
    const gen::PartIDList one = P({1});
    return Text(ts->GetValueMultiLapTimeTeamNumber(one, nullptr)) + " " +
           Text(ts->GetValueMultiLapTimeTeamMin(one, nullptr)) + "(" +
           Text(ts->GetValueMultiLapTimeTeamMinLap(one, nullptr)) + ") " +
           Text(ts->GetValueMultiLapTimeTeamMax(one, nullptr)) + "(" +
           Text(ts->GetValueMultiLapTimeTeamMaxLap(one, nullptr)) + ") " +
           Text(ts->GetValueMultiLapTimeTeamAvg(one, nullptr)) + " " +
           Text(ts->GetValueMultiLapTimeTeamTotal(one, nullptr));
  }

  Fixture f;
  model::TeamScore def;
};

TEST(Laps, FirstDetectionStartsTheTiming) {
  LapEvent e(1, 1);
  e.Detect(1, {100, 200, 330});
  EXPECT_EQ(e.Team(), "2 100(1) 130(2) 115 230");
}

TEST(Laps, ZeroStartCountsTheFirstDetection) {
  LapEvent e(1, 1);
  e.Detect(1, {100, 200, 330});
  e.def.LapTimesZeroStart = true;
  EXPECT_EQ(e.Team(), "3 100(1) 130(3) 110 330");
}

TEST(Laps, MinimumLapTimeSkipsShortLaps) {
  LapEvent e(1, 1);
  e.Detect(1, {100, 130, 230});
  e.def.LapTimesMinLapTime = Decimal::FromInt(60);
  EXPECT_EQ(e.Team(), "1 130(1) 130(1) 130 130");
}

TEST(Laps, LeMansRun) {
  for (bool counted : {false, true}) {
    LapEvent e(1, 1);
    e.Detect(1, {50, 150, 250});
    e.def.LapTimesZeroStart = true;
    e.def.LapTimesLemans = true;
    e.def.LapTimesCountLemansAsLap = counted;
    EXPECT_EQ(e.Team(), counted ? "3 100(2) 100(2) 100 250" : "2 100(1) 100(1) 100 250");
    auto ts = e.f.New(e.def);
    EXPECT_EQ(Text(ts->GetValueMultiLapTimeTeamLemans(P({1}), nullptr)), "50");
    EXPECT_EQ(Text(ts->GetValueMultiLapTimeLemans(P({1}), nullptr)), "50");
    // Team value 1 is the number of laps, value 2 the total.
    EXPECT_EQ(Text(ts->GetValueMultiDecimalTime(P({1}), 0, nullptr)), counted ? "3" : "2");
    EXPECT_EQ(Text(ts->GetValueMultiDecimalTime(P({1}), 1, nullptr)), "250");
  }
}

// Member A detected at 100 and 200, member B at 300 and 400: in mode 2 the
// lap that ends with B's first detection still belongs to A.
TEST(Laps, CreditOnChangeOfRunner) {
  for (int64_t mode : {1, 2}) {
    LapEvent e(2, 2);
    e.Detect(1, {100, 200});
    e.Detect(2, {300, 400});
    e.def.LapTimes = mode;
    auto ts = e.f.New(e.def);
    EXPECT_EQ(Text(ts->GetValueMultiLapTimeNumber(e.f.pids, nullptr)), mode == 2 ? "2,1" : "1,2");
    EXPECT_EQ(Text(ts->GetValueMultiLapTimeStages(e.f.pids, nullptr)), "1,1");
    EXPECT_EQ(Text(ts->GetValueMultiLapTimeTeamStages(e.f.pids, nullptr)), "2,2");
    EXPECT_EQ(Text(ts->GetValueMultiLapTimeActive(e.f.pids, nullptr)), "0,1");
  }
}

// With setting 2 the first detection after the limit still ends a lap.
TEST(Laps, FinishTimeLimit) {
  LapEvent e(1, 1);
  e.Detect(1, {900, 1100, 1200});
  e.def.LapTimesZeroStart = true;
  e.f.fe.settings.Set(kSettingIgnoreAfterFinishLimit, variant::RInt(2));
  e.f.Column("FinishTimeLimit", {Sec(1000)});
  EXPECT_EQ(e.Team(), "2 200(2) 900(1) 550 1100");
  e.f.fe.settings.Set(kSettingIgnoreAfterFinishLimit, variant::RInt(1));
  EXPECT_EQ(e.Team(), "1 900(1) 900(1) 900 900");
}

// The member's running average is cut at every lap; the team's is taken once.
TEST(Laps, RunningAverageOfAMember) {
  LapEvent e(1, 1);
  for (int64_t raw : {1, 3, 6}) e.f.Detect(1, "Laps", Decimal(raw));
  e.def.LapTimesZeroStart = true;
  auto ts = e.f.New(e.def);
  EXPECT_EQ(Text(ts->GetValueMultiLapTimeAvg(P({1}), nullptr)), "0.0001");
  EXPECT_EQ(Text(ts->GetValueMultiLapTimeTeamAvg(P({1}), nullptr)), "0.0002");
}

// Equal raw times of two members: the lower participant number first.
TEST(Laps, EqualTimesByParticipantNumber) {
  LapEvent e(2, 2);
  e.Detect(1, {100});
  e.Detect(2, {100, 150});
  e.def.LapTimesZeroStart = true;
  auto ts = e.f.New(e.def);
  // Laps: 100 (participant 1), 0 (participant 2), 50 (participant 2).
  EXPECT_EQ(Text(ts->GetValueMultiLapTimeNumber(e.f.pids, nullptr)), "1,2");
  EXPECT_EQ(Text(ts->GetValueMultiLapTimeTeamMin(P({1}), nullptr)), "50");
}

// Penalty laps and time from two manual results; the Le Mans runner's bib.
TEST(Laps, PenaltiesAndLeMansRunner) {
  LapEvent e(1, 1);
  Fixture& f = e.f;
  auto rules = engine::NewRawDataRules(&f.fe.registry, &f.fe.ev.deps, *f.fe.ev.db);
  auto ov = engine::NewOverwriteValues(&f.fe.registry, *f.fe.ev.db, &f.fe.ev.deps);
  engine::ResultsDeps rd;
  rd.Fields = &f.fe.registry;
  rd.PartIDs = f.fe.ev.db->PartIDs();
  rd.MemDB = f.fe.ev.db.get();
  rd.LogAugmentor = f.fe.ev.la;
  rd.Settings = &f.fe.settings;
  rd.Dependencies = &f.fe.ev.deps;
  rd.TimingPoints = f.tps;
  rd.RawData = f.rd;
  rd.RawDataRules = rules;
  rd.OverwriteValues = ov;
  auto results = engine::NewResults(rd);
  std::vector<omnix::results::ResultWithOldID> defs(2);
  defs[0].ID = 5;
  defs[0].Name = "Penalty laps";
  defs[1].ID = 6;
  defs[1].Name = "Penalty time";
  ASSERT_EQ(results->InsertChange(defs), nullptr);
  ASSERT_EQ(results->InsertChangeTime(1, 5, Decimal(25000), "", true, "test", "test"), nullptr);
  ASSERT_EQ(results->InsertChangeTime(1, 6, Decimal::FromInt(30), "", true, "test", "test"),
            nullptr);

  e.Detect(1, {50, 150, 250});
  e.f.Column("Bib", {variant::RInt(7)});
  e.def.LapTimesZeroStart = true;
  e.def.LapTimesLemans = true;
  e.def.LapTimesPenaltyLapsResult = 5;
  e.def.LapTimesPenaltyTimeResult = 6;
  Services s = f.services();
  s.results = results.get();
  auto ts = NewTeamScoreFromModel(std::make_shared<const model::TeamScore>(e.def), s);
  const gen::PartIDList one = P({1});
  // Two laps plus two penalty laps (2.5 cut); 50 + 200 + 30 s.
  EXPECT_EQ(Text(ts->GetValueMultiLapTimeTeamNumber(one, nullptr)), "4");
  EXPECT_EQ(Text(ts->GetValueMultiLapTimeTeamPenaltyLaps(one, nullptr)), "2");
  EXPECT_EQ(Text(ts->GetValueMultiLapTimeTeamPenaltyTime(one, nullptr)), "30");
  EXPECT_EQ(Text(ts->GetValueMultiLapTimeTeamTotal(one, nullptr)), "280");
  EXPECT_EQ(Text(ts->GetValueMultiLapTimeTeamPenaltyTimeText(one, nullptr)),
            times::FormatTime(Decimal::FromInt(30), ""));
  EXPECT_EQ(Text(ts->GetValueMultiLapTimeTeamLemansBib(one, nullptr)), "7");
}

// Team A runs 100 -> 200, then B 350 and 400.
struct LapFunctions : ::testing::Test {
  LapFunctions() : e(3, 2) {
    e.Detect(1, {100, 200});
    e.Detect(2, {350, 400});
    e.f.Column("Bib", {variant::RInt(11), variant::RInt(22), variant::RInt(33)});
    ts = e.f.New(e.def);
  }
  LapEvent e;
  std::shared_ptr<TeamScore> ts;
};

TEST_F(LapFunctions, TeamLapsByFormula) {
  e.f.Column("LapNo", {variant::RInt(1), variant::RDecimal(Decimal(27000)), RString("x")});
  fields::FieldPtr lapNo = e.f.fe.registry.GetField("LapNo", nullptr);
  const gen::PartIDList pids = P({1, 2, 3});
  EXPECT_EQ(Text(ts->GetValueMultiTeamLapFct(pids, *lapNo, kLapDecimal, "", nullptr)), "100,150,-");
  EXPECT_EQ(Text(ts->GetValueMultiTeamLapFct(pids, *lapNo, kLapTODDecimal, "", nullptr)),
            "200,350,-");
  EXPECT_EQ(Text(ts->GetValueMultiTeamLapFct(pids, *lapNo, kLapParticipant, "Bib", nullptr)),
            "11,22,-");
  // The member's own laps: A has one, B two.
  EXPECT_EQ(Text(ts->GetValueMultiLapFct(pids, *lapNo, kLapDecimal, "", nullptr)), "100,50,-");
  // Member code 9 reads the participant itself, team or not.
  EXPECT_EQ(Text(ts->GetValueMultiLapFct(P({1, 3, 0}), *lapNo, kLapParticipant, "Bib", nullptr)),
            "11,33,-");
  // The last lap exists, one more does not.
  e.f.Column("LapNo", {variant::RInt(3), variant::RInt(4)});
  EXPECT_EQ(Text(ts->GetValueMultiTeamLapFct(P({1, 2}), *lapNo, kLapDecimal, "", nullptr)), "50,-");
}

TEST_F(LapFunctions, TextCodesUseTheContestFormat) {
  e.f.Column("LapNo", {variant::RInt(2), variant::RInt(2)});
  e.f.Column("Contest.TimeFormat", {RString("HH:MM:ss"), RString("s")});
  fields::FieldPtr lapNo = e.f.fe.registry.GetField("LapNo", nullptr);
  const variant::RList got = ts->GetValueMultiTeamLapFct(P({1, 2}), *lapNo, kLapText, "", nullptr);
  EXPECT_EQ(got.Item(0).toString(), times::FormatTime(Decimal::FromInt(150), "HH:MM:ss"));
  EXPECT_EQ(got.Item(1).toString(), times::FormatTime(Decimal::FromInt(150), "s"));
  EXPECT_NE(got.Item(0).toString(), got.Item(1).toString());
}

TEST(LapFunctionsCodes, OtherCodesGiveEmptyValuesWithoutCalculating) {
  LapEvent e(1, 1);
  auto ts = e.f.New(e.def);
  e.f.Column("LapNo", {variant::RInt(1)});
  fields::FieldPtr lapNo = e.f.fe.registry.GetField("LapNo", nullptr);
  for (int64_t code : {0, 10}) {
    EXPECT_EQ(Text(ts->GetValueMultiTeamLapFct(P({1}), *lapNo, static_cast<LapFieldType>(code), "",
                                               nullptr)),
              "-");
  }
  EXPECT_FALSE(ts->IsCalculated());
}

}  // namespace
}  // namespace omnix::teamscores::calculator
