// The result time, gap time and participant aggregate functions through the
// parser and the function registry of a real event (the engine with its
// whole handler chain), over results, rankings and participants stored in
// an event file.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "model/variant/testing.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"
#include "omnixserver/pkg/events/engine/fields/functions/participant_aggregates.h"
#include "omnixserver/pkg/events/engine/fields/functions/result_time.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::functions {
namespace {

using Texts = std::vector<std::string>;

// One participant of the event.
struct Person {
  int64_t contest;     // contest ID
  std::string city;    // the City column
  std::string finish;  // time of result 1 ("" for none)
};

// Eight participants (bibs 1 to 8) in two contests:
//   contest 1: 3600, 3612.34, 3612.34 (a tie), 3615.54, no time
//   contest 2: 1800, 1875.5, 1800 (tied with the leader)
// Result 1 "Finish" (manual, format "HH:MM:ss,kk"), result 2 "Half" (manual,
// rounded up to whole seconds: 1800.25 for bib 1 with the info "photo", 0
// for bib 2), result 3 "Plus" (the formula T(1) + 60). Ranking 1 groups by
// contest and sorts by T(1) with ties, over participants whose time is set.
class ResultFunctions : public ::testing::Test {
 protected:
  void SetUp() override {
    {
      sqlite::SQLite maker;
      maker.filename = path;
      ASSERT_EQ(maker.Create(), nullptr);
    }
    auto [opened, err] = engine::NewOmnixFile(
        path, [](const errors::Error& e) { ADD_FAILURE() << "fatal: " << errors::Text(e); });
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    e = std::move(opened);
    for (auto [id, name] : {std::pair<int64_t, std::string>{1, "Marathon"}, {2, "10 km"}}) {
      model::Contest c;
      c.ID = id;
      c.Name = name;
      c.FinishResult = 1;
      ASSERT_EQ(e->Contests->InsertChange(0, c).err, nullptr);
    }
    std::vector<omnix::results::ResultWithOldID> defs(3);
    defs[0].ID = 1;
    defs[0].Name = "Finish";
    defs[0].TimeFormat = "HH:MM:ss,kk";
    defs[1].ID = 2;
    defs[1].Name = "Half";
    defs[1].TimeRounding = 1;
    defs[2].ID = 3;
    defs[2].Name = "Plus";
    defs[2].Formula = "T(1) + 60";
    ASSERT_EQ(e->Results->InsertChange(defs), nullptr);

    const std::vector<Person> people = {{1, "Berlin", "3600"},    {1, "BERLIN", "3612.34"},
                                        {1, "Munich", "3612.34"}, {1, "Munich", "3615.54"},
                                        {1, "Hamburg", ""},       {2, "Berlin", "1800"},
                                        {2, "", "1875.5"},        {2, "Koeln", "1800"}};
    for (size_t i = 0; i < people.size(); ++i) {
      auto [pid, aerr] =
          e->Participants->Add(static_cast<int64_t>(i) + 1, people[i].contest, "test");
      ASSERT_EQ(aerr, nullptr) << errors::Text(aerr);
      participants::FieldChanges changes{{participant::FldCity, variant::RString(people[i].city)}};
      ASSERT_EQ(e->Participants->UpdateParticipant(pid, changes, true, true, job::OmnixJob{}),
                nullptr);
      pids.push_back(pid);
      if (!people[i].finish.empty()) SetTime(pid, 1, people[i].finish);
    }
    SetTime(pids[0], 2, "1800.25", "photo");
    SetTime(pids[1], 2, "0");

    model::Ranking r;
    r.Name = "by finish";
    r.Group = {"Contest"};
    r.Sort = {"T(1)"};
    r.SortDesc = {false};
    r.Filter = "T(1).TimeSet";
    r.UseTies = true;
    auto [ids, rerr] = e->Ranks->InsertChange({r});
    ASSERT_EQ(rerr, nullptr) << errors::Text(rerr);
    ASSERT_EQ(ids, (std::vector<int64_t>{1}));
    e->Dependencies->Solve();
  }

  void TearDown() override {
    if (e) e->Close(false);
  }

  void SetTime(gen::PartID pid, int64_t result, const std::string& time,
               const std::string& info = "") {
    auto [t, err] = decimal::Decimal::FromString(time);
    ASSERT_EQ(err, nullptr);
    ASSERT_EQ(e->Results->InsertChangeTime(pid, result, t, info, true, "test", "test"), nullptr);
  }

  // The values of the formula for all participants, as Describe writes them.
  Texts Values(const std::string& formula, gen::GetValueEnv* env = nullptr) {
    fields::FieldPtr f = e->Fields->GetField(formula, nullptr);
    EXPECT_NE(f, nullptr) << formula;
    if (!f) return {};
    const variant::RList l = f->GetValueMulti(pids, env);
    Texts out;
    for (int64_t i = 0; i < l.Len(); ++i) out.push_back(variant::testing::Describe(l.Item(i)));
    return out;
  }

  // The values as plain texts.
  Texts Plain(const std::string& formula, gen::GetValueEnv* env = nullptr) {
    fields::FieldPtr f = e->Fields->GetField(formula, nullptr);
    EXPECT_NE(f, nullptr) << formula;
    if (!f) return {};
    const variant::RList l = f->GetValueMulti(pids, env);
    Texts out;
    for (int64_t i = 0; i < l.Len(); ++i) out.push_back(l.Item(i).toString());
    return out;
  }

  // Every participant's row holds the same value.
  static Texts All(const std::string& v) { return Texts(8, v); }

  memdbtest::TempDir dir;
  std::string path = dir.File("event.omnix");
  std::unique_ptr<engine::Engine> e;
  gen::PartIDList pids;
};

// ---- T, TR, TName, TInfo -------------------------------------------------------

struct ColumnCase {
  std::string formula;  // the formula
  Texts want;           // Describe of each participant's value, bibs 1 to 8
};

TEST_F(ResultFunctions, SingleResultValues) {
  const std::string f = "bool:false", t = "bool:true", none = "empty", blank = "text:";
  const std::vector<ColumnCase> cases = {
      {"T(1)",
       {"dec:3600", "dec:3612.34", "dec:3612.34", "dec:3615.54", none, "dec:1800", "dec:1875.5",
        "dec:1800"}},
      {"T(1).Decimal",
       {"dec:3600", "dec:3612.34", "dec:3612.34", "dec:3615.54", none, "dec:1800", "dec:1875.5",
        "dec:1800"}},
      {"T(1).Exists", {t, t, t, t, f, t, t, t}},
      {"T(1).Text",
       {"text:1:00:00,00", "text:1:00:12,34", "text:1:00:12,34", "text:1:00:15,54", blank,
        "text:30:00,00", "text:31:15,50", "text:30:00,00"}},
      {"T(1).text", Values("T(1).TEXT")},
      // A time of 0 exists but is not set.
      {"T(2).Exists", {t, t, f, f, f, f, f, f}},
      {"T(2).TimeSet", {t, f, f, f, f, f, f, f}},
      {"T(2).Positive", {t, f, f, f, f, f, f, f}},
      {"T(2)", {"dec:1800.25", "dec:0", none, none, none, none, none, none}},
      {"T(2).Rounded", {"dec:1801", "dec:0", none, none, none, none, none, none}},
      {"TR(2)", {"dec:1801", "dec:0", none, none, none, none, none, none}},
      {"T(2).Info", {"text:photo", blank, blank, blank, blank, blank, blank, blank}},
      {"TInfo(2)", {"text:photo", blank, blank, blank, blank, blank, blank, blank}},
      {"T(1).Name", All("text:Finish")},
      {"TName(2)", All("text:Half")},
      {"TName(-1)", All(blank)},
      {"TName(9)", All(blank)},
      // The finish result of both contests is result 1.
      {"T(-1)",
       {"dec:3600", "dec:3612.34", "dec:3612.34", "dec:3615.54", none, "dec:1800", "dec:1875.5",
        "dec:1800"}},
      {"T(3)",
       {"dec:3660", "dec:3672.34", "dec:3672.34", "dec:3675.54", Values("T(3)")[4], "dec:1860",
        "dec:1935.5", "dec:1860"}},
      // No such result.
      {"T(9)", All(none)},
      {"T(9).Exists", All(f)},
      {"T(9).Text", All(blank)},
      // No parameter: empty values whatever the sub-field.
      {"T()", All(none)},
      {"T().Text", All(none)},
      {"T().Exists", All(none)},
      {"TR()", All(none)},
      {"TName()", All(none)},
      {"TInfo()", All(none)},
      // The result ID per row: bib 1 reads result 2, the others result 1.
      {"T(if([Bib]=1;2;1))",
       {"dec:1800.25", "dec:3612.34", "dec:3612.34", "dec:3615.54", none, "dec:1800", "dec:1875.5",
        "dec:1800"}},
      {"TName([Contest])",
       {"text:Finish", "text:Finish", "text:Finish", "text:Finish", "text:Finish", "text:Half",
        "text:Half", "text:Half"}},
  };
  for (const ColumnCase& c : cases) EXPECT_EQ(Values(c.formula), c.want) << c.formula;
}

TEST_F(ResultFunctions, Overwritten) {
  // Bib 1 has a time and a manual value; bib 5 a manual value but no time.
  ASSERT_EQ(e->OverwriteValues->InsertChange(pids[0], 1, decimal::Decimal::FromInt(3600)), nullptr);
  ASSERT_EQ(e->OverwriteValues->InsertChange(pids[4], 1, decimal::Decimal::FromInt(4000)), nullptr);
  e->Dependencies->Solve();
  const Texts got = Values("T(1).Overwritten");
  ASSERT_EQ(got.size(), 8u);
  EXPECT_EQ(got[0], "bool:true");
  EXPECT_EQ(got[1], "bool:false");
  // A manual result keeps its own times: the manual value gives bib 5 none.
  EXPECT_EQ(Values("T(1).Exists")[4], "bool:false");
  EXPECT_EQ(got[4], "bool:false");
  // Per row IDs are asked result by result.
  EXPECT_EQ(Values("T(if([Bib]=1;1;2)).Overwritten")[0], "bool:true");
  EXPECT_EQ(Values("T(if([Bib]=1;2;1)).Overwritten")[0], "bool:false");
}

TEST_F(ResultFunctions, SubFieldsStayInTheTextForm) {
  // A constant result ID folds into the named result field.
  EXPECT_EQ(e->Fields->GetField("T(1).text", nullptr)->ToString(false, 0), "Time1.Text");
  EXPECT_EQ(e->Fields->GetField("t(1)", nullptr)->ToString(false, 0), "Time1.Decimal");
  EXPECT_EQ(e->Fields->GetField("T(1).Positive", nullptr)->ToString(false, 0), "Time1.TimeSet");
  // A call that stays a call keeps its sub-field in its text form.
  EXPECT_EQ(e->Fields->GetField("T([Bib]).text", nullptr)->ToString(false, 0), "T([BIB]).Text");
  EXPECT_EQ(e->Fields->GetField("t([Bib])", nullptr)->ToString(false, 0), "T([BIB])");
  EXPECT_EQ(e->Fields->GetField("T([Bib]).Positive", nullptr)->ToString(false, 0),
            "T([BIB]).TimeSet");
  // The text form reads back to the same values.
  EXPECT_EQ(Values("T(1).Exists"),
            Values(e->Fields->GetField("T(1).Exists", nullptr)->ToString(false, 0)));
}

TEST_F(ResultFunctions, DependentsFollowAResultChange) {
  // Result 3 and ranking 1 read result 1 through T.
  EXPECT_EQ(Values("T(3)")[1], "dec:3672.34");
  EXPECT_EQ(Plain("Rank(1)")[1], "2");
  EXPECT_EQ(Plain("GapTimeTop(1;1)")[1], "+12,34");
  SetTime(pids[1], 1, "3590");
  e->Dependencies->Solve();
  EXPECT_EQ(Values("T(3)")[1], "dec:3650");
  EXPECT_EQ(Plain("Rank(1)"), (Texts{"2", "1", "3", "4", "-1", "1", "3", "1"}));
  EXPECT_EQ(Plain("GapTimeTop(1;1)"),
            (Texts{"+10,00", "-", "+22,34", "+25,54", "", "-", "+1:15,50", "+00,00"}));
}

TEST_F(ResultFunctions, Dependencies) {
  const int64_t r1 = e->Results->GetCalculator(1).calc->EntityID();
  const int64_t r2 = e->Results->GetCalculator(2).calc->EntityID();
  const int64_t r3 = e->Results->GetCalculator(3).calc->EntityID();
  auto depOf = [&](const std::string& formula) {
    dependency::Dependency d;
    fields::GetFieldEnv env;
    env.NoSimplification = true;
    e->Fields->GetField(formula, &env)->AddDependency(d);
    return d;
  };
  // A constant ID names its result only.
  dependency::Dependency d = depOf("T(2)");
  EXPECT_TRUE(d.HasEntityID(r2));
  EXPECT_FALSE(d.HasEntityID(r1));
  EXPECT_FALSE(d.AlreadyHasAllResults);
  EXPECT_FALSE(d.InterRecordDependency);
  d = depOf("TR(1)");
  EXPECT_TRUE(d.HasEntityID(r1));
  EXPECT_FALSE(d.HasEntityID(r2));
  // A formula ID names every result once; a second call adds nothing more.
  d = depOf("T([Bib]) + TInfo([Bib])");
  EXPECT_TRUE(d.HasEntityID(r1) && d.HasEntityID(r2) && d.HasEntityID(r3));
  EXPECT_TRUE(d.AlreadyHasAllResults);
  // Choices of constants tell their possible IDs.
  d = depOf("T(if([Bib]=1;1;2))");
  EXPECT_TRUE(d.HasEntityID(r1) && d.HasEntityID(r2));
  EXPECT_FALSE(d.HasEntityID(r3));
  // Names read the definitions.
  d = depOf("TName(1)");
  EXPECT_TRUE(d.HasEntityID(e->Results->EntityID()));
  EXPECT_FALSE(d.HasEntityID(r1));
  // Gaps read the results in the range of the possible IDs and the ranking.
  const int64_t rank1 = e->Ranks->GetCalculator(1).ranking->EntityID();
  d = depOf("GapTimeTop(if([Bib]=1;1;2); 1)");
  EXPECT_TRUE(d.HasEntityID(r1) && d.HasEntityID(r2) && d.HasEntityID(rank1));
  EXPECT_FALSE(d.HasEntityID(r3));
  EXPECT_TRUE(d.InterRecordDependency);
  EXPECT_FALSE(d.AlreadyHasAllResults);
  d = depOf("GapTimePrev(1)");
  EXPECT_TRUE(d.GetEntityIDs().empty());
  // Aggregates only say that they read other participants.
  for (const char* agg : {"dCount()", "dSum(\"T(1)\")", "DQuantile(\"Bib\")"}) {
    d = depOf(agg);
    EXPECT_TRUE(d.InterRecordDependency) << agg;
  }
}

// ---- Gap times -----------------------------------------------------------------

TEST_F(ResultFunctions, GapTexts) {
  const std::vector<std::pair<std::string, Texts>> cases = {
      {"GapTimeTop(1;1)", {"-", "+12,34", "+12,34", "+15,54", "", "-", "+1:15,50", "+00,00"}},
      {"GapTimeTop(1;1;\"Winner\")",
       {"Winner", "+12,34", "+12,34", "+15,54", "", "Winner", "+1:15,50", "+00,00"}},
      {"GapTimeTop(1;1;\"-\";\"+HH:MM:ss,kk\";\"(\")",
       {"-", "(+12,34", "(+12,34", "(+15,54", "", "-", "(+1:15,50", "(+00,00"}},
      // Both participants of rank 1 get the reference text.
      {"GapTimePrev(1;1)", {"-", "+12,34", "+00,00", "+03,20", "", "-", "+1:15,50", "-"}},
      {"GapTimeNext(1;1)", {"-12,34", "+00,00", "-03,20", "-", "", "+00,00", "-", "-1:15,50"}},
      {"GapTimeLast(1;1)", {"-15,54", "-03,20", "-03,20", "-", "", "-1:15,50", "-", "-1:15,50"}},
      // Without a sign a negative gap prints nothing.
      {"GapTimeLast(1;1;\"last\";\"HH:MM:ss,kk\")", {"", "", "", "last", "", "", "last", ""}},
      {"GapTimeTop(1;1;\"-\";\"HH:MM:ss,kk\")",
       {"-", "12,34", "12,34", "15,54", "", "-", "1:15,50", "00,00"}},
      // No such ranking, no such result, the special results: empty texts.
      {"GapTimeTop(1;9)", All("")},
      {"GapTimeTop(9;1)", All("")},
      {"GapTimePrev(9;1)", All("")},
      {"GapTimeTop(-1;1)", All("")},
      // Rows with their own result and ranking: bib 1 reads result 9.
      {"GapTimeTop(if([Bib]=1;9;1);1)",
       {"", "+12,34", "+12,34", "+15,54", "", "-", "+1:15,50", "+00,00"}},
  };
  for (const auto& [formula, want] : cases) EXPECT_EQ(Plain(formula), want) << formula;
  // Fewer than two parameters: empty values.
  EXPECT_EQ(Values("GapTimeTop(1)"), All("empty"));
  EXPECT_EQ(Values("GapTimeNext()"), All("empty"));
  EXPECT_EQ(Values("GapTimeTop(1;1)")[0], "text:-");
}

TEST_F(ResultFunctions, GapWithoutTimes) {
  // A ranking whose leaders may have no time of the result read.
  model::Ranking r;
  r.Name = "all by bib";
  r.Group = {"Contest"};
  r.Sort = {"Bib"};
  r.SortDesc = {false};
  auto [ids, err] = e->Ranks->InsertChange({r});
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(ids, (std::vector<int64_t>{2}));
  // Result 2 ordered by bib: in contest 1 bib 1 (1801 rounded) leads bib 2
  // (0); contest 2 has no times, so its leader (bib 6) has none: Top gives
  // it nothing, Prev still the reference text to rank 1.
  EXPECT_EQ(Plain("GapTimeTop(2;2)"), (Texts{"-", "-30:01,00", "", "", "", "", "", ""}));
  EXPECT_EQ(Plain("GapTimePrev(2;2)"), (Texts{"-", "-30:01,00", "", "", "", "-", "", ""}));
  EXPECT_EQ(Plain("GapTimeNext(1;2)"),
            (Texts{"-12,34", "+00,00", "-03,20", "", "-", "-1:15,50", "+1:15,50", "-"}));
}

TEST_F(ResultFunctions, GapInTheAdHocRanking) {
  // One group over both contests: bib 6 leads.
  engine::RankingPtr adHoc = e->Ranks->GetAutoRank({}, {"T(1)"}, {false}, "T(1).TimeSet", true);
  ASSERT_NE(adHoc->ID(), 1);
  auto env = gen::NewGetValueEnv();
  env->AutoRankID = adHoc->ID();
  EXPECT_EQ(
      Plain("GapTimeTop(1;-1)", env.get()),
      (Texts{"+30:00,00", "+30:12,34", "+30:12,34", "+30:15,54", "", "-", "+1:15,50", "+00,00"}));
  // The row path, also when the first rows carry -1: bibs 1 and 2 read the
  // ad-hoc ranking, the others ranking 1.
  EXPECT_EQ(Plain("GapTimeTop(1;if([Bib]<3;-1;1))", env.get()),
            (Texts{"+30:00,00", "+30:12,34", "+12,34", "+15,54", "", "-", "+1:15,50", "+00,00"}));
  // Without an ad-hoc ranking -1 names none.
  EXPECT_EQ(Plain("GapTimeTop(1;-1)"), All(""));
}

// ---- Participant aggregates ----------------------------------------------------

TEST_F(ResultFunctions, Aggregates) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"dCount()", "int:8"},
      {"dCount(\"[Contest]=1\")", "int:5"},
      {"dCount(\"[Contest]=7\")", "int:0"},
      {"dSum(\"Bib\")", "dec:36"},
      {"dSum(\"Bib\";\"[Contest]=2\")", "dec:21"},
      {"dSum(\"Bib\";\"[Contest]=7\")", "dec:0"},
      {"dAvg(\"Bib\";\"[Contest]=2\")", "float:7"},
      {"dAvg(\"Bib\";\"[Contest]=7\")", "empty"},
      // Participants without a time count as 0.
      {"dAvg(\"T(2)\";\"[Contest]=1\")", "float:360.05"},
      {"dConcat(\"Bib\";\"[Contest]=2\")", "text:678"},
      {"dConcat(\"Bib\";\"[Contest]=7\")", "text:"},
      {"dCountDistinct(\"City\")", "int:5"},
      {"dCountDistinct(\"City\";\"[Contest]=1\")", "int:3"},
      {"dCountDistinct(\"City\";\"[Contest]=7\")", "int:0"},
      {"DFirst(\"City\";\"[Contest]=2\")", "text:Berlin"},
      {"DLast(\"City\";\"[Contest]=2\")", "text:Koeln"},
      {"DLast(\"City\";\"[Contest]=7\")", "empty"},
      {"DMax(\"T(1)\")", "dec:3615.54"},
      // Bib 5 has no time: against numbers an empty value orders like 0.
      {"DMin(\"T(1)\")", "empty"},
      {"DMin(\"T(1)\";\"[Contest]=2\")", "dec:1800"},
      {"DMin(\"T(1)\";\"[Contest]=7\")", "empty"},
      {"DQuantile(\"Bib\";\"[Contest]=1 AND [Bib]<5\")", "int:3"},
      {"DQuantile(\"Bib\";\"[Contest]=1 AND [Bib]<5\";0)", "int:1"},
      {"DQuantile(\"Bib\";\"[Contest]=1 AND [Bib]<5\";10)", "int:1"},
      {"DQuantile(\"Bib\";\"[Contest]=1 AND [Bib]<5\";25)", "int:2"},
      {"DQuantile(\"Bib\";\"[Contest]=1 AND [Bib]<5\";75)", "int:4"},
      {"DQuantile(\"Bib\";\"[Contest]=1 AND [Bib]<5\";90)", "int:4"},
      {"DQuantile(\"Bib\";\"[Contest]=1 AND [Bib]<5\";100)", "int:4"},
      {"DQuantile(\"Bib\";\"[Contest]=1 AND [Bib]<5\";101)", "empty"},
      {"DQuantile(\"Bib\";\"[Contest]=1 AND [Bib]<5\";-1)", "empty"},
      {"DQuantile(\"Bib\";\"\";50;1)", "empty"},
      {"DQuantile(\"Bib\")", "int:5"},
      {"DQuantile(\"Bib\";\"[Contest]=7\")", "empty"},
      {"DCountValue(\"City\";\"berlin\")", "int:3"},
      {"DCountValue(\"City\";\"Berlin\";\"[Contest]=1\")", "int:2"},
      {"DCountValue(\"City\";\"Paris\")", "int:0"},
  };
  for (const auto& [formula, want] : cases) EXPECT_EQ(Values(formula), All(want)) << formula;
  // Too few parameters.
  EXPECT_EQ(Values("DCountValue(\"City\")"), All("int:0"));
  EXPECT_EQ(Values("dSum()"), All("dec:0"));
  for (const char* none :
       {"dAvg()", "DFirst()", "DLast()", "DMax()", "DMin()", "DQuantile()", "dCountDistinct()"}) {
    EXPECT_EQ(Values(none), All("empty")) << none;
  }
  EXPECT_EQ(Values("dConcat()"), All("text:"));
}

TEST_F(ResultFunctions, AggregatesPerRow) {
  // Field and filter texts come from each row.
  EXPECT_EQ(Plain("dCount(\"[Contest]=\" & [Contest])"),
            (Texts{"5", "5", "5", "5", "5", "3", "3", "3"}));
  EXPECT_EQ(Plain("dSum(if([Bib]=1;\"Bib\";\"Contest\");\"[Contest]=\" & [Contest])"),
            (Texts{"15", "5", "5", "5", "5", "6", "6", "6"}));
  EXPECT_EQ(
      Plain("DMax(\"T(1)\";\"[Contest]=\" & [Contest])"),
      (Texts{"3615.54", "3615.54", "3615.54", "3615.54", "3615.54", "1875.5", "1875.5", "1875.5"}));
  EXPECT_EQ(Plain("DQuantile(\"Bib\";\"[Contest]=\" & [Contest];if([Bib]=1;0;100))"),
            (Texts{"1", "5", "5", "5", "5", "8", "8", "8"}));
  EXPECT_EQ(Plain("DCountValue(\"Contest\";[Contest])"),
            (Texts{"5", "5", "5", "5", "5", "3", "3", "3"}));
}

TEST_F(ResultFunctions, AggregatesCountDummies) {
  // Two live copies of bib 1 (contest 1) and one of bib 6 (contest 2).
  for (auto [pid, key] :
       {std::pair<gen::PartID, std::string>{pids[0], "k1"}, {pids[0], "k2"}, {pids[5], "k3"}}) {
    auto [p, err] = e->Participants->GetDummyRecord(pid, key);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
  }
  EXPECT_EQ(Values("dCount(\"\";true)"), All("int:11"));
  EXPECT_EQ(Values("dCount(\"[Contest]=1\";true)"), All("int:7"));
  // A row without the flag after a flagged row does not take its count.
  EXPECT_EQ(Plain("dCount(\"[Contest]=1\";[Bib]=1)"),
            (Texts{"7", "5", "5", "5", "5", "5", "5", "5"}));
  EXPECT_EQ(Values("DCountValue(\"City\";\"Berlin\";\"\";true)"), All("int:6"));
  EXPECT_EQ(Values("DCountValue(\"City\";\"Berlin\";\"[Contest]=2\";true)"), All("int:2"));
  EXPECT_EQ(Values("DCountValue(\"City\";\"Berlin\";\"[Contest]=2\")"), All("int:1"));
}

TEST_F(ResultFunctions, QuantileForOtherFunctions) {
  Services s;
  s.Fields = e->Fields.get();
  FuncDQuantile q(s);
  auto env = gen::NewGetValueEnv();
  EXPECT_EQ(q.dQuantile("Bib", "[Contest]=2", 10, 0, env.get()).toString(), "6");
  EXPECT_EQ(q.dQuantile("Bib", "[Contest]=2", 90, 0, env.get()).toString(), "8");
  // Fewer participants than asked for: empty.
  EXPECT_TRUE(q.dQuantile("Bib", "[Contest]=2", 90, 4, env.get()).IsEmpty());
}

// ---- Folding into named result fields -----------------------------------------

TEST(ResultTimeFolding, ConstantIDsFoldIntoKnownFields) {
  expressions::testing::Chain chain;
  chain.columns->Set("T5", variant::IntList{0, 11});
  chain.columns->Set("Time5.Exists", variant::BoolList{false, true});
  chain.columns->Set("Time5.Text", variant::StringList{"", "0:11"});
  chain.columns->Set("TR5", variant::IntList{0, 12});
  auto text = [&](const char* formula) {
    return chain.registry.GetField(formula, nullptr)->ToString(false, 0);
  };
  EXPECT_EQ(text("T(5)"), "T5");
  EXPECT_EQ(text("T(5).Exists"), "Time5.Exists");
  EXPECT_EQ(text("T(5).TEXT"), "Time5.Text");
  EXPECT_EQ(text("TR(5)"), "TR5");
  // Without a field of that name, for the special results and for names
  // and info texts, the call stays.
  EXPECT_EQ(text("T(6)"), "T(6)");
  EXPECT_EQ(text("T(5).Rounded"), "T(5).Rounded");
  EXPECT_EQ(text("T(-1)"), "T(-1)");
  EXPECT_EQ(text("TName(5)"), "TName(5)");
  EXPECT_EQ(text("TInfo(5)"), "TInfo(5)");
}

TEST(ResultTimeFolding, SubFieldTexts) {
  struct Case {
    const char* text;
    int code;
  };
  for (const Case& c : {Case{"exists", kSubFieldExists}, Case{"TIMESET", kSubFieldTimeSet},
                        Case{"Positive", kSubFieldTimeSet}, Case{"text", kSubFieldText},
                        Case{"Rounded", kSubFieldRounded}, Case{"DECIMAL", kSubFieldDecimal},
                        Case{"info", kSubFieldInfo}, Case{"Name", kSubFieldName},
                        Case{"overwritten", kSubFieldOverwritten}, Case{"Foo", kSubFieldNone},
                        Case{"", kSubFieldNone}}) {
    EXPECT_EQ(ParseSubField(c.text), c.code) << c.text;
  }
  Services s;
  FunctionPtr t = NewFuncT(s);
  const auto* sub = dynamic_cast<const FuncWithSubField*>(t.get());
  ASSERT_NE(sub, nullptr);
  SubField ok = sub->ParseSubfield("T(5).text");
  EXPECT_TRUE(ok.ok);
  EXPECT_EQ(ok.text, "T(5)");
  ASSERT_NE(ok.function, nullptr);
  EXPECT_EQ(ok.function->GetName(), "T");
  for (const char* declined : {"T(5).Foo", "T(5).", "T(5)", "T(5)x", "T5"}) {
    SubField no = sub->ParseSubfield(declined);
    EXPECT_FALSE(no.ok) << declined;
    EXPECT_EQ(no.function, nullptr) << declined;
    EXPECT_EQ(no.text, declined);
  }
}

}  // namespace
}  // namespace omnix::functions
