// The team gap functions through the parser and the function registry: over
// team value columns, and over a real team score read through a stand-in of
// the team score field kind.
#include "omnixserver/pkg/events/engine/fields/functions/team_gaptime.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/teamscores/teamscores.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::functions {
namespace {

using decimal::Decimal;
using variant::Variant;

constexpr int kParticipants = 8;

// Reads one team value of a team score calculator, as the team score field
// kind does ("TS1.Rank", "TS1.DecimalTimeTop2", ...).
class TeamValueField final : public fields::LeafField {
 public:
  enum Kind { kRank, kTime, kTop, kPrev };
  TeamValueField(engine::TeamScorePtr calc, Kind kind, int index)
      : calc_(std::move(calc)), kind_(kind), index_(index) {}
  void AddDependency(dependency::Dependency& d) const override { d.AddEntity(calc_->EntityID()); }
  fields::FieldPtr Copy() const override { return shared_from_this(); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    switch (kind_) {
      case kRank:
        return calc_->GetValueMultiRank(pids, env);
      case kTime:
        return calc_->GetValueMultiDecimalTime(pids, index_, env);
      case kTop:
        return calc_->GetValueMultiDecimalTimeTop(pids, index_, env);
      default:
        return calc_->GetValueMultiDecimalTimePrev(pids, index_, env);
    }
  }
  std::string ToString(bool, int) const override { return "TeamValue"; }

 private:
  engine::TeamScorePtr calc_;  // the team score read
  Kind kind_;                  // which value
  int index_;                  // team time 0 to 3
};

class TeamValues final : public fields::Handler {
 public:
  explicit TeamValues(engine::TeamScores* reg) : reg_(reg) {}
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode,
                                 fields::GetFieldEnv*) override {
    const std::string upper = helpers::ToUpper(name);
    if (!upper.starts_with("TS")) return {};
    const size_t dot = upper.find('.');
    if (dot == std::string::npos) return {};
    auto [calc, ok] = reg_->GetCalculator(std::atoll(upper.substr(2, dot - 2).c_str()));
    if (!ok) return {};
    const std::string sub = upper.substr(dot + 1);
    auto make = [&](TeamValueField::Kind k, size_t prefix) {
      const int n = prefix == 0 ? 1 : std::atoi(sub.substr(prefix).c_str());
      return fields::HandlerResult{std::make_shared<TeamValueField>(calc, k, n - 1), true};
    };
    if (sub == "RANK") return make(TeamValueField::kRank, 0);
    if (sub.starts_with("DECIMALTIMETOP")) return make(TeamValueField::kTop, 14);
    if (sub.starts_with("DECIMALTIMEPREV")) return make(TeamValueField::kPrev, 15);
    if (sub.starts_with("DECIMALTIME")) return make(TeamValueField::kTime, 11);
    return {};
  }

 private:
  engine::TeamScores* reg_;  // the event's team scores
};

Variant Sec(double s) { return variant::RDecimal(Decimal::FromFloat(s)); }

// Participants 1 .. 8 with team values of team score 1 as columns (see the
// table in ColumnCases), and a real team score 2 over clubs.
struct GapEvent {
  GapEvent() : registry(partIDs, &settings, la), ev(&registry) {
    partIDs->GetNewMulti(kParticipants);
    columns = std::make_shared<expressions::testing::Columns>();
    teamscores::calculator::Services ts;
    ts.fields = &registry;
    ts.deps = &ev.deps;
    ts.settings = &settings;
    teamScores = std::make_unique<engine::TeamScores>(ev.db->TeamScores(), ts);
    Services services;
    services.Fields = &registry;
    services.Settings = &settings;
    services.PartIDs = partIDs.get();
    services.TeamScores = teamScores.get();
    expressions = expressions::NewExpressions(services, nullptr);
    registry.AddHandler(columns, fields::kModeAll, false);
    registry.AddHandler(std::make_shared<TeamValues>(teamScores.get()), fields::kModeAll, false);
    registry.AddHandler(std::make_shared<valuefields::ValueFields>(), fields::kModeAll, false);
    registry.AddHandler(std::make_shared<positionfields::PositionFields>(), fields::kModeAll, true);
    registry.AddHandler(expressions, fields::kModeAll, true);
    registry.AddHandler(std::make_shared<unknownfields::UnknownFields>(), fields::kModeAll, true);
  }

  void Column(const std::string& name, std::vector<Variant> v) {
    v.insert(v.begin(), Variant());  // participant 0
    columns->Set(name, variant::VariantList(std::move(v)));
  }
  std::string Eval(const std::string& formula, std::vector<gen::PartID> pids = {}) {
    if (pids.empty()) {
      for (gen::PartID p = 1; p <= kParticipants; ++p) pids.push_back(p);
    }
    const variant::RList l =
        registry.GetField(formula, nullptr)->GetValueMulti(gen::PartIDList(pids), nullptr);
    std::string out;
    for (size_t i = 0; i < l.size(); ++i) {
      const Variant v = l.Item(static_cast<int64_t>(i));
      out += (i > 0 ? "|" : "") + (v.IsEmpty() ? std::string("<none>") : v.toString());
    }
    return out;
  }

  std::shared_ptr<gen::PartIDs> partIDs = gen::NewPartIDs(nullptr);
  std::shared_ptr<gen::LogAugmentor> la = gen::NewLogAugmentor();
  expressions::testing::TestSettings settings;
  fields::Fields registry;
  engine::testing::Event ev;
  std::unique_ptr<engine::TeamScores> teamScores;
  std::shared_ptr<expressions::testing::Columns> columns;
  std::shared_ptr<expressions::Expressions> expressions;
};

// Team score 1 as columns: 1 leads; 2 is 83.4 s behind it and its
// predecessor; 3 is 5.3 s behind the leader but ahead of its predecessor;
// 4 is 3725.5 s behind; 5 has no ranked team; 6 shares rank 1 behind the
// leader; 7 shares rank 3 with its predecessor; 8 has no team time.
struct ColumnCases : ::testing::Test {
  ColumnCases() {
    e.Column("TS1.Rank", {variant::RInt(1), variant::RInt(2), variant::RInt(3), variant::RInt(4),
                          variant::RInt(0), variant::RInt(1), variant::RInt(3), variant::RInt(2)});
    e.Column("TS1.DecimalTime1", {Sec(100), Sec(183.4), Sec(105.3), Sec(3825.5), Sec(1), Sec(100),
                                  Sec(200), Variant()});
    e.Column("TS1.DecimalTimeTop1",
             {Sec(100), Sec(100), Sec(100), Sec(100), Sec(1), Sec(100), Sec(100), Sec(100)});
    e.Column("TS1.DecimalTimePrev1",
             {Variant(), Sec(100), Sec(183.4), Sec(105.3), Sec(1), Sec(100), Sec(200), Sec(100)});
  }
  GapEvent e;
};

TEST_F(ColumnCases, GapToTheLeader) {
  EXPECT_EQ(e.Eval("TeamGaptimeTop(1;1)"), "-|+1:23,40|+05,30|+1:02:05,50||-|+1:40,00|");
}

TEST_F(ColumnCases, GapToThePreviousTeam) {
  // The leader has no previous team; a team tied at rank 1 behind it gets
  // the first-team text; a gap below zero keeps its sign.
  EXPECT_EQ(e.Eval("TeamGaptimePrev(1;1)"),
            "|+1:23,40|" + times::FormatTime(Decimal::FromFloat(-78.1), "+HH:MM:ss,kk") +
                "|+1:02:00,20||-|+00,00|");
}

TEST_F(ColumnCases, FirstTextAndFormat) {
  EXPECT_EQ(e.Eval("TeamGaptimeTop(1;1;\"leader\")", {1, 2}), "leader|+1:23,40");
  // Given but empty: the leader gets the empty text.
  EXPECT_EQ(e.Eval("TeamGaptimeTop(1;1;\"\")", {1, 2}), "|+1:23,40");
  const std::string other = times::FormatTime(Decimal::FromFloat(83.4), "HH:MM:ss");
  EXPECT_EQ(e.Eval("TeamGaptimeTop(1;1;\"-\";\"HH:MM:ss\")", {1, 2}), "-|" + other);
}

TEST_F(ColumnCases, TooFewParametersAndTeamTimesOutOfRange) {
  EXPECT_EQ(e.Eval("TeamGaptimeTop(1)", {1, 2}), "<none>|<none>");
  EXPECT_EQ(e.Eval("TeamGaptimeTop(0;1)", {1, 2}), "|");
  EXPECT_EQ(e.Eval("TeamGaptimePrev(5;1)", {1, 2}), "|");
  // A team score without fields: every rank is 0.
  EXPECT_EQ(e.Eval("TeamGaptimeTop(1;9)", {1, 2}), "|");
}

TEST_F(ColumnCases, ParametersPerParticipant) {
  // Team time 1 for odd participants, 5 for even ones.
  e.Column("N", {variant::RInt(1), variant::RInt(5), variant::RInt(1), variant::RInt(5),
                 variant::RInt(1), variant::RInt(5), variant::RInt(1), variant::RInt(5)});
  EXPECT_EQ(e.Eval("TeamGaptimeTop([N];1)"), "-||+05,30||||+1:40,00|");
}

// A real team score: clubs A (participants 1, 2), B (3, 4) and C (5) with
// result 1 of 10, 20 / 30, 40.5 / 25; teams of two.
TEST(TeamGaptime, OverATeamScore) {
  GapEvent e;
  const char* clubs[] = {"A", "A", "B", "B", "C", "", "", ""};
  const double times[] = {10, 20, 30, 40.5, 25, 0, 0, 0};
  std::vector<Variant> club, time;
  for (int i = 0; i < kParticipants; ++i) {
    club.push_back(clubs[i][0] ? variant::RString(clubs[i]) : Variant());
    time.push_back(times[i] > 0 ? Sec(times[i]) : Variant());
  }
  e.Column("Club", club);
  e.Column("DECIMALTIME1", time);
  e.Column("ROUNDEDTIME1", time);
  model::TeamScore def;
  def.Name = "Clubs";
  def.ResultID1 = 1;
  def.Assigning1 = "Club";
  def.MinTotal = def.MaxTotal = 2;
  auto [id, err] = e.teamScores->InsertChange(def);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  const std::string ts = std::to_string(id);
  // A: 30, B: 70.5 (40.5 behind); C is incomplete.
  EXPECT_EQ(e.Eval("TeamGaptimeTop(1;" + ts + ")", {1, 2, 3, 4, 5}), "-|-|+40,50|+40,50|");
  EXPECT_EQ(e.Eval("TeamGaptimePrev(1;" + ts + ")", {1, 2, 3, 4, 5}), "||+40,50|+40,50|");

  // The gap names this team score as what it depends on, and other teams'
  // data: a constant ID names its calculator, a formula every team score.
  dependency::Dependency d;
  e.registry.GetField("TeamGaptimeTop(1;" + ts + ")", nullptr)->AddDependency(d);
  EXPECT_TRUE(d.InterRecordDependency);
  const int64_t entity = e.teamScores->GetCalculator(id).calc->EntityID();
  EXPECT_TRUE(d.existing(entity));
  dependency::Dependency any;
  e.Column("ID", time);
  e.registry.GetField("TeamGaptimeTop(1;[ID])", nullptr)->AddDependency(any);
  EXPECT_TRUE(any.existing(entity));
}

}  // namespace
}  // namespace omnix::functions
