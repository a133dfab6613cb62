#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/results/results.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <functional>
#include <span>
#include <string>
#include <vector>

#include "model/records/times.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/rawdata/testing.h"
#include "omnixserver/pkg/events/engine/results/overwritevalues/overwrite_values.h"
#include "omnixserver/pkg/events/engine/results/rawdatarules/raw_data_rules.h"
#include "omnixserver/pkg/events/engine/settings.h"
#include "omnixserver/pkg/events/engine/timingpoints/timing_points.h"

namespace omnix::engine {
namespace {

using calculator::TimeList;
using decimal::Decimal;

Decimal Sec(int64_t s) { return Decimal::FromInt(s); }

// Records the time-added notifications.
struct TimeAddedRecorder final : dependencies::ListenerTimeAdded {
  errors::Error OnTimeAdded(gen::PartID pid, int64_t resultID) override {
    seen.push_back(std::to_string(pid) + ":" + std::to_string(resultID));
    return nullptr;
  }
  std::vector<std::string> seen;
};

// "-" for no time, else the decimal time.
std::string Text(const TimeList& l) {
  std::string s;
  for (size_t i = 0; i < l.size(); ++i) {
    s += (i ? "," : "") + (l[i] ? l[i]->DecimalTime.ToString() : std::string("-"));
  }
  return s;
}

// A field that reads a result's own times, as a result field kind would: a
// formula over it makes the result read itself.
class SelfField final : public fields::LeafField {
 public:
  explicit SelfField(std::function<calculator::ResultPtr()> calc) : calc_(std::move(calc)) {}
  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return std::make_shared<SelfField>(calc_); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override {
    ++calls;
    return calc_()->GetValueMultiDecimal(pids, env);
  }
  std::string ToString(bool, int) const override { return "Self"; }

  mutable std::atomic<int> calls{0};  // evaluations

 private:
  std::function<calculator::ResultPtr()> calc_;  // the result read
};

class ResultsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pids = fe.AddParticipants(2, 1);
    pids.push_back(fe.AddParticipants(1, 2, 3)[0]);
    // Participants 1 and 2 in contest 1, participant 3 in contest 2.
    fe.SetIntColumn("Contest", [&](gen::PartID p) { return p == pids[2] ? 2 : 1; });
    fe.SetIntColumn("Contest.LapsDefault1", [](gen::PartID) { return 1; });
    tps = NewTimingPoints(*fe.ev.db, engine::NewSettings(fe.ev.db->Settings(), fe.ev.deps),
                          &fe.ev.deps);
    model::TimingPoint finish;
    finish.Name = "Finish";
    finish.Type = calculator::kRawDataTimingPointType;
    ASSERT_EQ(tps->InsertChange("", finish), nullptr);
    rd = rawdata::NewRawData(&fe.registry, fe.ev.db->PartIDs(), *fe.ev.db, fe.ev.la, &fe.settings,
                             &fe.ev.deps);
    rules = NewRawDataRules(&fe.registry, &fe.ev.deps, *fe.ev.db);
    ov = NewOverwriteValues(&fe.registry, *fe.ev.db, &fe.ev.deps);
    makeResults();
    added = std::make_shared<TimeAddedRecorder>();
    fe.ev.deps.Listeners().AddTimeAddedListener(added);
  }

  void makeResults() {
    ResultsDeps d;
    d.Fields = &fe.registry;
    d.PartIDs = fe.ev.db->PartIDs();
    d.MemDB = fe.ev.db.get();
    d.LogAugmentor = fe.ev.la;
    d.Settings = &fe.settings;
    d.Dependencies = &fe.ev.deps;
    d.TimingPoints = tps;
    d.RawData = rd;
    d.RawDataRules = rules;
    d.OverwriteValues = ov;
    res = NewResults(d);
  }

  void define(int64_t id, const std::string& name, const std::string& formula,
              const std::string& location = "") {
    std::vector<omnix::results::ResultWithOldID> defs(1);
    defs[0].ID = id;
    defs[0].Name = name;
    defs[0].Formula = formula;
    defs[0].Location = location;
    ASSERT_EQ(res->InsertChange(defs), nullptr);
  }

  calculator::ResultPtr calc(int64_t id) {
    auto f = res->GetCalculator(id);
    EXPECT_TRUE(f.found) << id;
    return f.calc;
  }

  std::string times(int64_t id) { return Text(calc(id)->GetItems(pids, false, nullptr)); }

  void detect(gen::PartID pid, int64_t sec) {
    model::RawData r;
    r.PID = fe.ev.db->PartIDs()->IDByPID(pid).value;
    r.TimingPoint = "Finish";
    r.Time = Sec(sec);
    ASSERT_EQ(rd->Add(r), nullptr);
  }

  void exec(const std::string& sql) {
    sqlite3* h = nullptr;
    ASSERT_EQ(sqlite3_open(fe.ev.path().c_str(), &h), SQLITE_OK);
    char* msg = nullptr;
    EXPECT_EQ(sqlite3_exec(h, sql.c_str(), nullptr, nullptr, &msg), SQLITE_OK) << (msg ? msg : "");
    sqlite3_free(msg);
    sqlite3_close(h);
  }

  rawdata::testing::FieldsEvent fe;
  gen::PartIDList pids;
  std::shared_ptr<TimingPoints> tps;
  std::shared_ptr<rawdata::RawData> rd;
  std::shared_ptr<RawDataRules> rules;
  std::shared_ptr<OverwriteValues> ov;
  std::shared_ptr<Results> res;
  std::shared_ptr<TimeAddedRecorder> added;
};

TEST_F(ResultsTest, RawDataFunctionsAtARawDataTimingPoint) {
  define(1, "Finish", "(rawdataf)", "Finish");
  define(2, "Lap12", "(RAWDATAL12)", "Finish");
  define(3, "Rules", "(RAWDATAF) ", "Finish");
  define(4, "Elsewhere", "(RAWDATAF)", "");
  EXPECT_EQ(calc(1)->RawDataFct().code, 1);
  EXPECT_EQ(calc(2)->RawDataFct().code, calculator::kRawDataLapNo);
  EXPECT_EQ(calc(2)->RawDataFct().number, 12);
  EXPECT_EQ(calc(3)->RawDataFct().code, calculator::kRawDataRules);
  EXPECT_EQ(calc(3)->Formula(), "(RAWDATA)");
  EXPECT_EQ(res->GetByID(3).value->Formula, "(RAWDATAF) ");  // the file keeps the text
  EXPECT_EQ(calc(4)->RawDataFct().code, calculator::kNoRawDataFunction);

  detect(pids[0], 100);
  detect(pids[0], 50);
  detect(pids[1], 70);
  EXPECT_EQ(times(1), "50,70,-");
  // A new detection reaches the result through the solver, for that participant.
  detect(pids[2], 80);
  fe.ev.deps.Solve();
  EXPECT_EQ(times(1), "50,70,80");
  EXPECT_EQ(added->seen, std::vector<std::string>{std::to_string(pids[2]) + ":1"});

  // An overwrite value wins over the detection.
  ASSERT_EQ(ov->InsertChange(pids[0], 1, Sec(42)), nullptr);
  fe.ev.deps.Solve();
  EXPECT_EQ(times(1), "42,70,80");
  EXPECT_EQ(calc(1)->GetValueMultiOverwritten(pids, nullptr)[0], true);
}

TEST_F(ResultsTest, RawDataRulesPerContest) {
  define(5, "Ruled", "(RAWDATA)", "Finish");
  for (int64_t s : {10, 20, 30}) {
    for (gen::PartID p : pids) detect(p, s);
  }
  model::RawDataRule all;
  all.ResultID = 5;
  all.Mode = 0;  // first
  all.Min = all.Max = all.Ref = -1;
  model::RawDataRule contest2 = all;
  contest2.ContestID = 2;
  contest2.Mode = 1;  // last
  ASSERT_EQ(rules->InsertChange({contest2, all}).err, nullptr);
  fe.ev.deps.Solve();
  EXPECT_EQ(times(5), "10,10,30");
}

TEST_F(ResultsTest, FormulaResultsTextsZerosAndOverwrites) {
  fe.SetColumn("Col", [](gen::PartID p) { return variant::RDecimal(Sec(p * 10)); });
  define(1, "Formula", "[Col]*2");
  define(2, "Zero", "0");
  define(3, "Txt", "\"abc\"");
  EXPECT_EQ(times(1), "20,40,60");
  EXPECT_EQ(times(2), "0,0,0");
  auto exists = calc(2)->GetValueMultiExists(pids, nullptr);
  auto set = calc(2)->GetValueMultiTimeSet(pids, nullptr);
  EXPECT_TRUE(exists[0]);
  EXPECT_FALSE(set[0]);
  EXPECT_EQ(times(3), "-,-,-");
  EXPECT_TRUE(calc(2)->GetTimeSetArray(nullptr).empty());
  EXPECT_EQ(calc(1)->GetTimeSetArray(nullptr).size(), 3u);
  EXPECT_EQ(calc(1)->GetValueMultiName(pids)[1], "Formula");
}

TEST_F(ResultsTest, ManualTimesRefusedOnFormulaAndWrittenWithOneHistoryRow) {
  define(1, "Formula", "[Col]*2");
  define(2, "Manual", "");
  errors::Error err = res->InsertChangeTime(pids[0], 1, Sec(5), "", false, "u", "a");
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_NE(errors::Text(err).find("cannot insert time, result is formula result"),
            std::string::npos);
  EXPECT_EQ(errors::No(res->InsertChangeTime(pids[0], 9, Sec(5), "", false, "u", "a")), -400);

  ASSERT_EQ(res->InsertChangeTime(pids[0], 2, Sec(3600), "info", false, "u", "a"), nullptr);
  EXPECT_EQ(added->seen.size(), 1u);
  // The same time again: dependents told, no history row, no time-added.
  ASSERT_EQ(res->InsertChangeTime(pids[0], 2, Sec(3600), "info", false, "u", "a"), nullptr);
  EXPECT_EQ(added->seen.size(), 1u);
  const int64_t recordID = fe.ev.db->PartIDs()->IDByPID(pids[0]).value;
  auto [hist, herr] = fe.ev.db->History()->GetByPID(recordID);
  ASSERT_EQ(herr, nullptr);
  EXPECT_EQ(hist.size(), 1u);
  EXPECT_EQ(times(2), "3600,-,-");
  EXPECT_EQ(calc(2)->GetItem(pids[0], false, nullptr)->InfoText, "info");

  auto [stored, serr] = fe.ev.db->DB()->TimesLoad();
  ASSERT_EQ(serr, nullptr);
  ASSERT_EQ(stored.size(), 1u);
  EXPECT_EQ(stored[0]->DecimalTime, Sec(3600));

  EXPECT_EQ(res->Count({}, 0).value, 0);  // an empty participant list counts nobody
  EXPECT_EQ(res->Count(pids, 0).value, 1);

  ASSERT_EQ(res->DeleteTime(pids[0], 2, "other", "u", "a"), nullptr);
  EXPECT_EQ(times(2), "3600,-,-");
  ASSERT_EQ(res->DeleteTime(pids[0], 2, "", "u", "a"), nullptr);
  EXPECT_EQ(times(2), "-,-,-");
  EXPECT_EQ(fe.ev.db->History()->GetByPID(recordID).value.size(), 2u);
}

TEST_F(ResultsTest, StoredTimesLoadOnceAndAFailedLoadIsRetried) {
  define(2, "Manual", "");
  model::Time row;
  row.PID = fe.ev.db->PartIDs()->IDByPID(pids[1]).value;
  row.Result = 2;
  row.DecimalTime = Sec(77);
  ASSERT_EQ(fe.ev.db->DB()->TimeCreateOrUpdate(row), nullptr);
  makeResults();  // a fresh entity over the same event file

  exec("ALTER TABLE times RENAME TO times_away");
  EXPECT_NE(res->Count(pids, 0).err, nullptr);  // reported, not taken for "no times"
  exec("ALTER TABLE times_away RENAME TO times");
  EXPECT_EQ(times(2), "-,77,-");
  EXPECT_EQ(res->Count(pids, 0).value, 1);
}

TEST_F(ResultsTest, WaveTimesAndGroupModes) {
  fe.settings.Set("TimeDifferenceMode", variant::RString("wave"));
  ASSERT_EQ(res->OnSettingChanged("TIMEDIFFERENCEMODE", 0), nullptr);
  // No wave field: T0 is 0 for everybody, and everybody has a T0 time.
  EXPECT_EQ(times(calculator::kT0), "0,0,0");

  fe.settings.Set("WaveStartField", variant::RString("Wave"));
  fe.settings.Set("WaveStartTable", variant::RString("3600;a\r\n3,5;B;x\r\n7200,5;b\r\n100;A"));
  fe.SetColumn("Wave", [&](gen::PartID p) {
    return variant::RString(p == pids[0] ? "a" : (p == pids[1] ? "B" : "c"));
  });
  ASSERT_EQ(calc(calculator::kT0)->OnSettingChanged("WAVESTARTFIELD", 0), nullptr);
  EXPECT_EQ(times(calculator::kT0), "100,7200.5,0");

  // An overwrite value replaces T0 too.
  ASSERT_EQ(ov->InsertChange(pids[2], calculator::kT0, Sec(9)), nullptr);
  fe.ev.deps.Solve();
  EXPECT_EQ(times(calculator::kT0), "100,7200.5,9");
}

TEST_F(ResultsTest, StartResultNamingAMissingResultGivesNoTimes) {
  fe.SetIntColumn("Contest.StartResult", [](gen::PartID) { return 5; });
  EXPECT_EQ(times(calculator::kStartResult), "-,-,-");
}

TEST_F(ResultsTest, StartResultWithoutDefinitionsIsT0) {
  fe.SetIntColumn("Contest.StartResult", [](gen::PartID) { return 0; });
  fe.SetColumn("Contest.TimeDifference", [](gen::PartID) { return variant::RDecimal(Sec(30)); });
  EXPECT_EQ(times(calculator::kStartResult), "30,30,30");
}

TEST_F(ResultsTest, StartResultPerParticipantSources) {
  // Participant 1 names 0 (the first result), 2 names result 2, 3 names result 9 (missing).
  fe.SetIntColumn("Contest.StartResult",
                  [&](gen::PartID p) { return p == pids[0] ? 0 : (p == pids[1] ? 2 : 9); });
  // The finish takes a number below -1 as the first result.
  fe.SetIntColumn("Contest.FinishResult", [](gen::PartID) { return -7; });
  define(1, "Manual", "");
  define(2, "Other", "");
  ASSERT_EQ(res->InsertChangeTime(pids[0], 1, Sec(11), "", true, "", ""), nullptr);
  ASSERT_EQ(res->InsertChangeTime(pids[1], 2, Sec(12), "", true, "", ""), nullptr);
  ASSERT_EQ(res->InsertChangeTime(pids[2], 1, Sec(13), "", true, "", ""), nullptr);
  EXPECT_EQ(times(calculator::kStartResult), "11,12,-");
  EXPECT_EQ(times(calculator::kFinishResult), "11,-,13");
}

TEST_F(ResultsTest, DefinitionsChangeRekeyAndDelete) {
  define(1, "A", "");
  ASSERT_EQ(res->InsertChangeTime(pids[0], 1, Sec(1), "", true, "", ""), nullptr);
  std::vector<omnix::results::ResultWithOldID> bad(1);
  bad[0].ID = 0;
  EXPECT_EQ(errors::No(res->InsertChange(bad)), -400);

  std::vector<omnix::results::ResultWithOldID> moved(1);
  moved[0].ID = 7;
  moved[0].OldID = 1;
  moved[0].Name = "A";
  ASSERT_EQ(res->InsertChange(moved), nullptr);
  EXPECT_FALSE(res->GetCalculator(1).found);
  EXPECT_TRUE(res->GetCalculator(7).found);

  // Manual into formula: the stored times of the result go.
  fe.SetColumn("Col", [](gen::PartID) { return variant::RDecimal(Sec(2)); });
  moved[0].OldID = 7;
  moved[0].Formula = "[Col]";
  ASSERT_EQ(res->InsertChange(moved), nullptr);
  EXPECT_EQ(times(7), "2,2,2");
  EXPECT_TRUE(fe.ev.db->DB()->TimesLoad().value.empty());

  EXPECT_EQ(errors::No(res->Delete({99})), -400);
  ASSERT_EQ(res->Delete({7}), nullptr);
  EXPECT_FALSE(res->GetCalculator(7).found);
  EXPECT_TRUE(res->GetFirstResultCalculator().found);  // T0 without definitions
}

TEST_F(ResultsTest, DeleteTimesSwapCopyAndLists) {
  define(1, "A", "");
  define(2, "B", "");
  ASSERT_EQ(res->InsertChangeTime(pids[0], 1, Sec(1), "x", true, "", ""), nullptr);
  ASSERT_EQ(res->InsertChangeTime(pids[0], 2, Sec(2), "", true, "", ""), nullptr);
  ASSERT_EQ(res->InsertChangeTime(pids[2], 1, Sec(3), "x", true, "", ""), nullptr);
  ASSERT_EQ(res->Swap(pids[0], pids[1], "u", "a"), nullptr);
  EXPECT_EQ(times(1), "-,1,3");
  EXPECT_EQ(times(2), "-,2,-");
  ASSERT_EQ(res->CopyTimes(pids[1], pids[2], false, "u", "a"), nullptr);
  EXPECT_EQ(times(1), "-,1,3");  // not overwritten
  EXPECT_EQ(times(2), "-,2,2");
  auto ext3 = res->GetTimesExt3(pids, "", nullptr);
  EXPECT_EQ(ext3[1].size(), 2u);
  auto ext2 = res->GetTimesExt2(pids, {{1, 1, 1}, {2, 2, 1}}, false, nullptr);
  EXPECT_EQ(Text(ext2[1]), "-,2,3");

  // Contest 1 holds participants 1 and 2; only their times with info "x" go.
  ASSERT_EQ(res->DeleteTimes(0, 1, "x"), nullptr);
  EXPECT_EQ(times(1), "-,-,3");
  EXPECT_EQ(times(2), "-,2,2");
  ASSERT_EQ(res->DeleteTimes(2, 0, ""), nullptr);
  EXPECT_EQ(times(2), "-,-,-");
  EXPECT_EQ(fe.ev.db->DB()->TimesLoad().value.size(), 1u);
}

TEST_F(ResultsTest, AResultReadingItselfIsCalculatedAfreshThenFromTheStore) {
  auto self = std::make_shared<SelfField>([this] { return res->GetCalculator(1).calc; });
  fe.columns->Add("Self", self);
  define(1, "Loop", "[Self]");
  EXPECT_EQ(Text(calc(1)->GetItems({pids[0]}, false, nullptr)), "-");
  // The first evaluation and 19 re-entries calculate; the 20th reads the store.
  EXPECT_EQ(self->calls.load(), 20);
}

TEST_F(ResultsTest, UpdatesBeforeAndAfterTheFirstCalculation) {
  fe.SetColumn("Col", [](gen::PartID p) { return variant::RDecimal(Sec(p)); });
  define(1, "F", "[Col]");
  auto c = calc(1);
  auto reader = fe.ev.Reader(c->EntityID(), "reader");
  c->Update({pids[0]});  // not calculated yet: nothing
  EXPECT_FALSE(c->IsCalculated());
  EXPECT_EQ(fe.ev.Pending(*reader), "-");
  EXPECT_EQ(times(1), "1,2,3");
  c->Update({});
  c->Update({pids[1]});  // nothing changed: nobody told
  EXPECT_EQ(fe.ev.Pending(*reader), "-");
  c->Update({0});
  EXPECT_EQ(fe.ev.Pending(*reader), "[0]");
  EXPECT_FALSE(c->IsCalculated());
}

TEST_F(ResultsTest, EmptyResultIDAndMovingTimesUp) {
  define(3, "R3", "", "Split");
  define(4, "R4", "", "Split");
  define(5, "R5", "", "Split");
  EXPECT_EQ(res->ReturnEmptyResultID(pids[0], 1, "Split", 0, Sec(10)), 3);
  ASSERT_EQ(res->InsertChangeTime(pids[0], 3, Sec(30), "", true, "", ""), nullptr);
  ASSERT_EQ(res->InsertChangeTime(pids[0], 4, Sec(40), "", true, "", ""), nullptr);
  EXPECT_EQ(res->ReturnEmptyResultID(pids[0], 1, "Split", 0, Sec(10)), 5);
  auto [created, err] = res->MoveTimes1Up(pids[0], 3, "Split");
  ASSERT_EQ(err, nullptr);
  EXPECT_FALSE(created);
  EXPECT_EQ(Text(res->GetTimes({pids[0], pids[0]}, {4, 5}, false, nullptr)), "30,40");
  ASSERT_EQ(res->InsertChangeTime(pids[0], 3, Sec(20), "", true, "", ""), nullptr);
  // All full: a new result "Dummy Split" is made with the next ID.
  EXPECT_EQ(res->ReturnEmptyResultID(pids[0], 1, "Split", 0, Sec(10)), -6);
  EXPECT_EQ(res->GetByID(6).value->Name, "Dummy Split");
  EXPECT_EQ(res->CheckForDoubleDetection(pids[0], Sec(21), Sec(2), "Split"), -3);
  EXPECT_TRUE(res->CheckIfTimeAfterFinishTimeLimitExists(pids[0], Sec(35), "Split"));
}

}  // namespace
}  // namespace omnix::engine
