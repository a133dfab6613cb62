#include "omnixserver/pkg/events/command/times.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/command/group_times.h"

namespace omnix::command {
namespace {

using decimal::Decimal;
using testing::TestEvent;

Decimal D(std::string_view s) { return Decimal::FromString(s).value; }

model::PassingToProcess passing(int64_t bib, std::string tp, std::string_view time,
                                std::string transponder = "") {
  model::PassingToProcess p;
  p.Bib = bib;
  p.TimingPoint = std::move(tp);
  p.Time = D(time);
  p.Passing.Vodiruvizad = std::move(transponder);
  return p;
}

// A finish with two results; type 0 (double detections checked), 5 s dead time.
void finishLine(TestEvent& ev, int64_t ddt = 5) {
  model::TimingPoint tp;
  tp.Name = "Finish";
  tp.Type = 0;
  tp.DDT = ddt;
  ev.AddTimingPoint(tp);
  ev.AddResult(1, "Lap1", "Finish");
  ev.AddResult(2, "Lap2", "Finish");
}

std::optional<Decimal> timeOf(TestEvent& ev, gen::PartID pid, int64_t result) {
  auto t = ev.e->Results->GetTime(pid, result, false, nullptr);
  if (!t) return std::nullopt;
  return t->DecimalTime;
}

std::vector<std::shared_ptr<model::RawData>> allRawData(TestEvent& ev) {
  auto [rows, err] = ev.e->RawData->GetEntries({}, {}, 0, 0, "ID");
  EXPECT_EQ(err, nullptr);
  return rows;
}

TEST(TimesAdd, EmptyBatchGivesNoListAndTakesNoJob) {
  TestEvent ev;
  const int64_t before = ev.e->ModJobIDs->GetMIDGeneral();
  TimesAddResult r = Times(*ev.e, ev.hub->Sync()).Add({}, 0, false, {}, ev.jb);
  EXPECT_FALSE(r.items.has_value());
  EXPECT_EQ(r.err, nullptr);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), before);
}

TEST(TimesAdd, KnownBibStoresTimeAndRawData) {
  TestEvent ev;
  finishLine(ev);
  gen::PartID pid = ev.AddParticipant(12);
  auto [recordID, ierr] = ev.e->Participants->IDByPID(pid);
  ASSERT_EQ(ierr, nullptr);
  const int64_t before = ev.e->ModJobIDs->GetMIDGeneral();
  TimesAddResult r =
      Times(*ev.e, ev.hub->Sync()).Add({}, 0, false, {passing(12, "Finish", "3600.5")}, ev.jb);
  ASSERT_EQ(r.err, nullptr) << errors::Text(r.err);
  ASSERT_TRUE(r.items.has_value());
  ASSERT_EQ(r.items->size(), 1u);
  const model::TimesAddResponseItem& it = (*r.items)[0];
  EXPECT_EQ(it.Status, kStatusStored);
  EXPECT_EQ(it.ResultID, 1);
  EXPECT_EQ(it.ResultName, "Lap1");
  EXPECT_EQ(it.Time, D("3600.5"));
  EXPECT_EQ(it.TimingPoint, "Finish");
  EXPECT_GT(it.RawDataID, 0);
  EXPECT_EQ(timeOf(ev, pid, 1), D("3600.5"));
  auto rows = allRawData(ev);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->ID, it.RawDataID);
  EXPECT_EQ(rows[0]->PID, recordID);
  EXPECT_EQ(rows[0]->Result, 1);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), before + 1);  // one write job
}

TEST(TimesAdd, UnknownTransponderCreatesParticipantAboveFiftyThousand) {
  TestEvent ev;
  finishLine(ev);
  ev.AddParticipant(7);
  TimesAddResult r = Times(*ev.e, ev.hub->Sync())
                         .Add({}, 0, false, {passing(0, "Finish", "100", "ABC123")}, ev.jb);
  ASSERT_EQ(r.err, nullptr);
  EXPECT_EQ((*r.items)[0].Status, kStatusCreated);
  auto [pid, ok] = ev.e->Participants->PIDByBib(50001);
  ASSERT_TRUE(ok);
  auto [p, err] = ev.e->Participants->Get(pid);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(p->Lastname, "50001");
  EXPECT_EQ(p->Firstname, "N.N.");
  EXPECT_EQ(p->Transponder1, "ABC123");
  EXPECT_EQ(p->CreatedBy, "tester");
  EXPECT_EQ(timeOf(ev, pid, 1), D("100"));

  // The same transponder again now finds the participant by its field.
  r = Times(*ev.e, ev.hub->Sync())
          .Add({}, 0, false, {passing(0, "Finish", "200", "abc123")}, ev.jb);
  ASSERT_EQ(r.err, nullptr);
  EXPECT_EQ((*r.items)[0].Status, kStatusStored);
  EXPECT_EQ((*r.items)[0].ResultID, 2);
  EXPECT_EQ(ev.e->Participants->Count(), 2);
}

TEST(TimesAdd, CreateModes) {
  struct Case {
    int64_t mode;         // TimingDontCreateNotExisting
    int64_t bib;          // the passing's bib
    std::string code;     // its transponder
    int64_t wantStatus;   // the answer
    int64_t wantContest;  // contest of the created participant (-1: none created)
  };
  const std::vector<Case> cases = {
      {0, 0, "T1", kStatusCreated, 0},      {2, 0, "T1", kStatusNoParticipant, -1},
      {2, 150, "", kStatusCreated, 3},      {1, 150, "", kStatusNoParticipant, -1},
      {0, 0, "", kStatusNoParticipant, -1}, {0, -4, "T1", kStatusNoParticipant, -1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    SCOPED_TRACE(c.bib);
    TestEvent ev;
    finishLine(ev);
    ev.SetSetting(kTimingDontCreateNotExisting, variant::RInt(c.mode));
    model::Contest contest;
    contest.ID = 3;
    contest.Name = "Half";
    ASSERT_EQ(ev.e->Contests->InsertChange(0, contest).err, nullptr);
    model::BibRange br;
    br.BibStart = 100;
    br.BibEnd = 199;
    br.Contest = 3;
    ASSERT_EQ(ev.e->BibRanges->InsertChange({br}).err, nullptr);
    TimesAddResult r = Times(*ev.e, ev.hub->Sync())
                           .Add({}, 0, false, {passing(c.bib, "Finish", "50", c.code)}, ev.jb);
    ASSERT_EQ(r.err, nullptr) << errors::Text(r.err);
    EXPECT_EQ((*r.items)[0].Status, c.wantStatus);
    EXPECT_EQ(ev.e->Participants->Count(), c.wantContest < 0 ? 0 : 1);
    auto rows = allRawData(ev);
    ASSERT_EQ(rows.size(), 1u);  // stored whatever happened
    if (c.wantContest >= 0) {
      auto [p, err] = ev.e->Participants->Get(ev.e->PartIDs()->AllPIDs().at(0));
      ASSERT_EQ(err, nullptr);
      EXPECT_EQ(p->Contest, c.wantContest);
    } else {
      EXPECT_EQ(rows[0]->Result, -kStatusNoParticipant);
      EXPECT_EQ(rows[0]->PID, 0);
    }
  }
}

TEST(TimesAdd, CreationIsCappedPerRequest) {
  TestEvent ev;
  finishLine(ev);
  ev.SetSetting(kTimingMaxCreatedPerRequest, variant::RInt(2));
  TimesAddResult r = Times(*ev.e, ev.hub->Sync())
                         .Add({}, 0, false,
                              {passing(0, "Finish", "1", "A"), passing(0, "Finish", "2", "B"),
                               passing(0, "Finish", "3", "C")},
                              ev.jb);
  ASSERT_EQ(r.err, nullptr);
  EXPECT_EQ((*r.items)[0].Status, kStatusCreated);
  EXPECT_EQ((*r.items)[1].Status, kStatusCreated);
  EXPECT_EQ((*r.items)[2].Status, kStatusNoParticipant);
  EXPECT_EQ(ev.e->Participants->Count(), 2);
  EXPECT_EQ(allRawData(ev).size(), 3u);
}

TEST(TimesAdd, MarkerWithoutParticipant) {
  TestEvent ev;
  finishLine(ev);
  model::PassingToProcess p = passing(0, "Finish", "77.25", "");
  p.ResultID = 2;
  p.Passing.IsMarker = true;
  TimesAddResult r = Times(*ev.e, ev.hub->Sync()).Add({}, 0, false, {p}, ev.jb);
  ASSERT_EQ(r.err, nullptr);
  const auto& it = (*r.items)[0];
  EXPECT_EQ(it.Status, kStatusStartOrMarker);
  EXPECT_EQ(it.Time, D("77.25"));
  EXPECT_EQ(it.ResultID, 2);
  EXPECT_EQ(it.RawDataID, 0);
  auto rows = allRawData(ev);
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_EQ(rows[0]->PID, -1);
  EXPECT_EQ(rows[0]->Result, -kStatusStartOrMarker);
}

TEST(TimesAdd, StartTransponderSetsContestStart) {
  TestEvent ev;
  finishLine(ev);
  model::Contest c;
  c.ID = 1;
  c.Name = "10k";
  c.StartTransponder = 999;
  ASSERT_EQ(ev.e->Contests->InsertChange(0, c).err, nullptr);
  gen::PartID pid = ev.AddParticipant(999, 1);
  const int64_t settingsBefore = ev.e->ModJobIDs->GetMIDSettings();
  TimesAddResult r =
      Times(*ev.e, ev.hub->Sync()).Add({}, 0, false, {passing(999, "Finish", "36000")}, ev.jb);
  ASSERT_EQ(r.err, nullptr) << errors::Text(r.err);
  const auto& it = (*r.items)[0];
  EXPECT_EQ(it.Status, kStatusStartOrMarker);
  EXPECT_EQ(it.Time, Decimal());
  EXPECT_EQ(it.RawDataID, 0);
  auto [got, err] = ev.e->Contests->GetByID(1);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(got->Model().TimeDifference, D("36000"));
  EXPECT_FALSE(timeOf(ev, pid, 1).has_value());
  EXPECT_GT(ev.e->ModJobIDs->GetMIDSettings(), settingsBefore);
  auto [hist, herr] = ev.e->Settings->GetValue(kSettingContestHistory);
  ASSERT_EQ(herr, nullptr);
  const std::string h = variant::ToString(hist);
  EXPECT_NE(h.find("\t1: 10k\t\t0\t36000"), std::string::npos) << h;
  EXPECT_EQ(allRawData(ev).size(), 1u);
}

TEST(TimesAdd, DoubleDetectionsInOneBatchAndReplacement) {
  TestEvent ev;
  finishLine(ev);
  gen::PartID pid = ev.AddParticipant(5);
  Times times(*ev.e, ev.hub->Sync());
  TimesAddResult r =
      times.Add({}, 0, false, {passing(5, "Finish", "100"), passing(5, "Finish", "102")}, ev.jb);
  ASSERT_EQ(r.err, nullptr);
  EXPECT_EQ((*r.items)[0].Status, kStatusStored);
  EXPECT_EQ((*r.items)[1].Status, kStatusDoubleDetection);
  EXPECT_EQ(allRawData(ev).back()->Result, -kStatusDoubleDetection);
  // 3 s before the stored time: it replaces it.
  r = times.Add({}, 0, false, {passing(5, "Finish", "97")}, ev.jb);
  ASSERT_EQ(r.err, nullptr);
  EXPECT_EQ((*r.items)[0].Status, kStatusReplacedLater);
  EXPECT_EQ((*r.items)[0].ResultID, 1);
  EXPECT_EQ(timeOf(ev, pid, 1), D("97"));
  EXPECT_FALSE(timeOf(ev, pid, 2).has_value());
}

TEST(TimesAdd, SamePassingTwiceIsStoredOnce) {
  TestEvent ev;
  finishLine(ev);
  ev.AddParticipant(5);
  Times times(*ev.e, ev.hub->Sync());
  model::PassingToProcess p = passing(5, "Finish", "500", "X9");
  TimesAddResult a = times.Add({}, 0, false, {p}, ev.jb);
  TimesAddResult b = times.Add({}, 0, false, {p}, ev.jb);
  ASSERT_EQ(a.err, nullptr);
  ASSERT_EQ(b.err, nullptr);
  EXPECT_EQ((*a.items)[0].RawDataID, (*b.items)[0].RawDataID);
  EXPECT_EQ((*b.items)[0].Status, kStatusReplacedLater);
  EXPECT_EQ(allRawData(ev).size(), 1u);
}

TEST(TimesAdd, FullResultsCreateANewResult) {
  TestEvent ev;
  finishLine(ev, 0);
  gen::PartID pid = ev.AddParticipant(5);
  Times times(*ev.e, ev.hub->Sync());
  TimesAddResult r = times.Add(
      {}, 0, false,
      {passing(5, "Finish", "100"), passing(5, "Finish", "200"), passing(5, "Finish", "300")},
      ev.jb);
  ASSERT_EQ(r.err, nullptr) << errors::Text(r.err);
  EXPECT_EQ((*r.items)[2].Status, kStatusNewResult);
  EXPECT_EQ((*r.items)[2].ResultID, 3);
  EXPECT_EQ((*r.items)[2].ResultName, "Dummy Finish");
  EXPECT_EQ(timeOf(ev, pid, 3), D("300"));
}

TEST(TimesAdd, RulesOfTheTimingPoint) {
  struct Case {
    std::string name;         // what is tested
    model::TimingPoint tp;    // the timing point
    std::string time;         // the passing's time
    std::string timingPoint;  // the passing's timing point
    int64_t want;             // the status
  };
  model::TimingPoint rawTP, before, after;
  rawTP.Name = before.Name = after.Name = "Finish";
  rawTP.Type = 9;
  before.IgnoreBefore = D("50");
  after.IgnoreAfter = D("50");
  const std::vector<Case> cases = {
      {"raw data timing point", rawTP, "10", "Finish", kStatusRawDataPoint},
      {"unknown timing point", before, "10", "Nowhere", kStatusIgnored},
      {"ignore before", before, "10", "Finish", kStatusIgnored},
      {"not before", before, "60", "Finish", kStatusStored},
      {"ignore after", after, "60", "Finish", kStatusIgnored},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TestEvent ev;
    ev.AddTimingPoint(c.tp);
    ev.AddResult(1, "Lap1", "Finish");
    ev.AddParticipant(5);
    TimesAddResult r =
        Times(*ev.e, ev.hub->Sync()).Add({}, 0, false, {passing(5, c.timingPoint, c.time)}, ev.jb);
    ASSERT_EQ(r.err, nullptr);
    EXPECT_EQ((*r.items)[0].Status, c.want);
  }
}

TEST(TimesAdd, ContestFilter) {
  TestEvent ev;
  finishLine(ev);
  ev.AddParticipant(5, 2);
  TimesAddResult r =
      Times(*ev.e, ev.hub->Sync()).Add({}, 3, false, {passing(5, "Finish", "10")}, ev.jb);
  ASSERT_EQ(r.err, nullptr);
  EXPECT_EQ((*r.items)[0].Status, kStatusIgnored);
}

TEST(TimesAdd, ReturnFieldsSkipPassingsWithoutParticipant) {
  TestEvent ev;
  finishLine(ev);
  ev.AddParticipant(5);
  ev.AddParticipant(6);
  ev.SetSetting(kTimingDontCreateNotExisting, variant::RInt(1));
  Times times(*ev.e, ev.hub->Sync());
  TimesAddResult all =
      times.Add({"Bib"}, 0, false, {passing(5, "Finish", "10"), passing(6, "Finish", "11")}, ev.jb);
  ASSERT_EQ(all.err, nullptr);
  EXPECT_EQ(variant::ToInt((*all.items)[0].Fields["Bib"]), 5);
  EXPECT_EQ(variant::ToInt((*all.items)[1].Fields["Bib"]), 6);
  TimesAddResult gaps = times.Add({"Bib"}, 0, false,
                                  {passing(5, "Finish", "20"), passing(77, "Finish", "21")}, ev.jb);
  ASSERT_EQ(gaps.err, nullptr);
  EXPECT_EQ(variant::ToInt((*gaps.items)[0].Fields["Bib"]), 5);
  EXPECT_TRUE((*gaps.items)[1].Fields.empty());
  EXPECT_EQ((*gaps.items)[1].Status, kStatusNoParticipant);
}

TEST(TimesAdd, TransponderCustomField) {
  TestEvent ev;
  finishLine(ev);
  gen::PartID pid = ev.AddParticipant(8);
  model::CustomField cf;
  cf.Name = "Chip3";
  cf.FieldType = kCustomFieldTypeTransponder;
  cf.Enabled = true;
  auto [ids, cerr] = ev.e->CustomFields->InsertChange({cf});
  ASSERT_EQ(cerr, nullptr) << errors::Text(cerr);
  auto [changed, serr] =
      ev.e->CustomFields->SaveValue(pid, ids.at(0), variant::RString("ZZ7"), true, &ev.jb);
  ASSERT_EQ(serr, nullptr) << errors::Text(serr);
  (void)changed;
  TransponderFound f = Times(*ev.e, ev.hub->Sync()).findTransponderInFields("ZZ7");
  EXPECT_TRUE(f.found);
  EXPECT_EQ(f.pid, pid);
  EXPECT_FALSE(Times(*ev.e, ev.hub->Sync()).findTransponderInFields("nope").found);
}

}  // namespace
}  // namespace omnix::command

namespace omnix::command {
namespace {

using testing::TestEvent;

// Two participants with times in two results.
struct timedEvent {
  timedEvent() {
    a = ev.AddParticipant(1, 1);
    b = ev.AddParticipant(2, 2);
    ev.AddResult(1, "Lap1", "Finish");
    ev.AddResult(2, "Lap2", "Finish");
    for (auto [pid, res, t] : {std::tuple{a, 1, 10}, {a, 2, 20}, {b, 1, 11}}) {
      EXPECT_EQ(ev.e->Results->InsertChangeTime(pid, res, decimal::Decimal::FromInt(t),
                                                t == 11 ? "say \"hi\"" : "", true, "t", "t"),
                nullptr);
    }
  }
  TestEvent ev;
  gen::PartID a = 0, b = 0;
};

TEST(TimesOther, CountGetSwapCopyDelete) {
  timedEvent te;
  TestEvent& ev = te.ev;
  Times times(*ev.e, ev.hub->Sync());
  EXPECT_EQ(times.Count(0, 0, 0, "").value, 3);
  EXPECT_EQ(times.Count(0, 0, 1, "").value, 2);
  EXPECT_EQ(times.Count(te.a, 0, 0, "").value, 2);
  EXPECT_EQ(times.Count(0, 2, 0, "").value, 1);
  EXPECT_EQ(times.Count(0, 0, 0, "[Bib]=1").value, 2);

  auto [csv, err] = times.Get(0, 1, true);
  ASSERT_EQ(err, nullptr);
  const int64_t idA = ev.e->Participants->IDByPID(te.a).value;
  const int64_t idB = ev.e->Participants->IDByPID(te.b).value;
  const std::string lineB = "\"" + std::to_string(idB) + "\",\"1\",\"11\",";
  EXPECT_EQ(csv.substr(0, csv.find("\r\n")).find("\"" + std::to_string(idA) + "\",\"1\",\"10\","),
            0u)
      << csv;
  EXPECT_NE(csv.find(lineB), std::string::npos) << csv;
  EXPECT_NE(csv.find("\"say \"\"hi\"\"\""), std::string::npos) << csv;
  auto [js, jerr] = times.Get(te.a, 0, false);
  ASSERT_EQ(jerr, nullptr);
  EXPECT_EQ(js.find("\"PID\":" + std::to_string(idA) + ",\"Result\":1,\"DecimalTime\":10"), 2u)
      << js;

  ASSERT_EQ(times.Swap2(te.a, te.b, ev.jb), nullptr);
  EXPECT_EQ(timeOf(ev, te.b, 2), decimal::Decimal::FromInt(20));
  EXPECT_FALSE(timeOf(ev, te.a, 2).has_value());
  ASSERT_EQ(times.Copy(te.b, te.a, false, ev.jb), nullptr);
  EXPECT_EQ(timeOf(ev, te.a, 2), decimal::Decimal::FromInt(20));
  EXPECT_EQ(timeOf(ev, te.a, 1), decimal::Decimal::FromInt(11));

  // A filter that is not true for the participant deletes nothing.
  ASSERT_EQ(times.Delete(te.a, 0, 0, "[Bib]=2", "", ev.jb), nullptr);
  EXPECT_EQ(times.Count(te.a, 0, 0, "").value, 2);
  ASSERT_EQ(times.Delete(te.a, 0, 1, "", "", ev.jb), nullptr);
  EXPECT_EQ(times.Count(te.a, 0, 0, "").value, 1);
  ASSERT_EQ(times.Delete(0, 0, 0, "[Bib]=2", "", ev.jb), nullptr);
  EXPECT_EQ(times.Count(te.b, 0, 0, "").value, 0);
  ASSERT_EQ(times.Delete(0, 0, 0, "", "", ev.jb), nullptr);
  EXPECT_EQ(times.Count(0, 0, 0, "").value, 0);
}

}  // namespace
}  // namespace omnix::command
