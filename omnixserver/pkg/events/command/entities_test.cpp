#include "omnixserver/pkg/events/command/entities.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/command/vouchers.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::command {
namespace {

using testing::TestEvent;

model::CustomField customField(std::string name) {
  model::CustomField f;
  f.Name = std::move(name);
  f.Enabled = true;
  return f;
}

model::Contest contest(int64_t id, std::string name) {
  model::Contest c;
  c.ID = id;
  c.Name = std::move(name);
  return c;
}

TEST(EntityCommands, HubCarriesEveryObject) {
  TestEvent ev;
  Commands& h = *ev.hub;
  EXPECT_TRUE(h.AgeGroups && h.BibRanges && h.Chipfile && h.Contests && h.CustomFields &&
              h.Dependencies && h.EntryFees && h.Exporters && h.OverwriteValues && h.Rankings &&
              h.RawDataRules && h.Results && h.Splits && h.Table && h.TeamScores && h.Vouchers &&
              h.WebHooks);
}

TEST(CustomFields, NamesAreCheckedBeforeAndInsideTheJob) {
  TestEvent ev;
  CustomFields& cf = *ev.hub->CustomFields;
  const int64_t before = ev.e->ModJobIDs->GetMIDGeneral();

  // Repeated but for case: refused before any job, nothing stored, no counter.
  auto [ids, err] = cf.Save({customField("Shirt"), customField("shirt")}, ev.jb);
  EXPECT_EQ(errors::Text(err), "name \"shirt\" not unique");
  EXPECT_EQ(errors::No(err), gen::kErrNoBadRequest);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), before);
  auto [empty, eerr] = cf.Save({customField("")}, ev.jb);
  EXPECT_EQ(errors::Text(eerr), "no name given");
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), before);

  // The name of a participant column: refused inside the job, nothing of the
  // list stored, but the counter rises.
  auto [ids2, err2] = cf.Save({customField("Shirt"), customField("City")}, ev.jb);
  EXPECT_EQ(errors::No(err2), gen::kErrNoBadRequest);
  EXPECT_NE(errors::Text(err2).find("Name \"City\" not accepted, cannot have duplicate names. "
                                    "This is a field of type \""),
            std::string::npos)
      << errors::Text(err2);
  EXPECT_TRUE(ids2.empty());
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), before + 1);
  auto [all, aerr] = cf.Get();
  ASSERT_EQ(aerr, nullptr);
  EXPECT_TRUE(all.empty());

  // Accepted; an existing custom field's name is accepted again.
  auto [ok, oerr] = cf.Save({customField("Shirt")}, ev.jb);
  ASSERT_EQ(oerr, nullptr) << errors::Text(oerr);
  ASSERT_EQ(ok.size(), 1u);
  auto [again, gerr] = cf.Save({customField("Shirt")}, ev.jb);
  EXPECT_EQ(gerr, nullptr) << errors::Text(gerr);
  auto [one, ierr] = cf.GetByID(ok[0]);
  ASSERT_EQ(ierr, nullptr);
  EXPECT_EQ(one.Name, "Shirt");
  auto [none, nerr] = cf.GetByID(999);
  EXPECT_EQ(errors::Text(nerr), "custom field with ID 999 not found");
  EXPECT_EQ(errors::No(nerr), gen::kErrNoNotFound);
  EXPECT_EQ(cf.Delete(ok[0], ev.jb), nullptr);
}

TEST(Contests, SaveRenumberAndDelete) {
  TestEvent ev;
  Contests& cs = *ev.hub->Contests;
  const int64_t settings = ev.e->ModJobIDs->GetMIDSettings();
  auto [id, err] = cs.Save(0, contest(0, "10 km"), ev.jb);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_GT(id, 0);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDSettings(), settings + 1);
  model::Contest moved = contest(7, "10 km");
  auto [newID, merr] = cs.Save(id, moved, ev.jb);
  ASSERT_EQ(merr, nullptr) << errors::Text(merr);
  EXPECT_EQ(newID, 7);
  auto [gone, gerr] = cs.GetByID(id);
  EXPECT_EQ(errors::No(gerr), gen::kErrNoNotFound);
  EXPECT_EQ(errors::Text(gerr), "contest " + std::to_string(id) + " not found");
  auto [all, aerr] = cs.Get();
  ASSERT_EQ(aerr, nullptr);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].ID, 7);
  EXPECT_EQ(cs.Delete(7, ev.jb), nullptr);
  auto [after, _] = cs.Get();
  EXPECT_TRUE(after.empty());
}

TEST(RawDataRules, DeleteStopsAtTheFirstUnknownID) {
  TestEvent ev;
  RawDataRules& rr = *ev.hub->RawDataRules;
  std::vector<model::RawDataRule> rules(3);
  for (auto& r : rules) r.ResultID = 1;
  auto [ids, err] = rr.Save(rules, ev.jb);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(ids.size(), 3u);
  errors::Error derr = rr.Delete({ids[0], 99, ids[1]}, ev.jb);
  EXPECT_EQ(errors::Text(derr), "raw data rule 99 not found");
  EXPECT_EQ(errors::No(derr), gen::kErrNoBadRequest);
  auto [left, lerr] = rr.Get();
  ASSERT_EQ(lerr, nullptr);
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].ID, ids[1]);
  EXPECT_EQ(left[1].ID, ids[2]);
}

TEST(Results, GetFilters) {
  TestEvent ev;
  Results& rs = *ev.hub->Results;
  std::vector<results::ResultWithOldID> defs(2);
  defs[0].ID = 1;
  defs[0].Name = "Finish";
  defs[1].ID = 2;
  defs[1].Name = "Net";
  defs[1].Formula = "[Time1]-[Time0]";
  ASSERT_EQ(rs.Save(defs, ev.jb), nullptr);
  struct Case {
    std::string name;
    bool only, no;
    std::vector<int64_t> ids;
  } cases[] = {
      {"", false, false, {1, 2}}, {"finish", false, false, {1}}, {"", true, false, {2}},
      {"", false, true, {1}},     {"", true, true, {}},          {"net", false, true, {}},
  };
  for (const Case& c : cases) {
    auto [list, err] = rs.Get(c.name, c.only, c.no);
    ASSERT_EQ(err, nullptr);
    std::vector<int64_t> got;
    for (const auto& r : list) got.push_back(r.ID);
    EXPECT_EQ(got, c.ids) << c.name << " " << c.only << c.no;
  }
  auto [one, oerr] = rs.GetByID(2);
  ASSERT_EQ(oerr, nullptr);
  EXPECT_EQ(one.Name, "Net");
  ASSERT_EQ(rs.Delete({1, 2}, ev.jb), nullptr);
  auto [none, nerr] = rs.GetByID(2);
  EXPECT_EQ(errors::Text(nerr), "result 2 not found");
}

TEST(Table, SaveNumbersByPositionAndSkipsEmptyEntries) {
  TestEvent ev;
  Table& t = *ev.hub->Table;
  std::vector<model::TableValue> rows(3);
  rows[0].Index1 = "A";
  rows[0].Value = "1";
  rows[2].Index1 = "B";
  rows[2].Value = "2";
  ASSERT_EQ(t.Save(rows, ev.jb), nullptr);
  EXPECT_EQ(rows[0].ID, 1);
  EXPECT_EQ(rows[2].ID, 3);
  auto [stored, err] = t.Get();
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].ID, 1);
  EXPECT_EQ(stored[0].Index1, "A");
  EXPECT_EQ(stored[1].ID, 3);
  EXPECT_EQ(stored[1].Index1, "B");
  std::vector<model::TableValue> none;
  ASSERT_EQ(t.Save(none, ev.jb), nullptr);
  auto [after, aerr] = t.Get();
  EXPECT_TRUE(after.empty());
}

TEST(EntryFees, GetByContestTakesTheContestExactly) {
  TestEvent ev;
  EntryFees& fees = *ev.hub->EntryFees;
  std::vector<model::EntryFee> list(3);
  list[0].Name = "all";
  list[1].Name = "c2";
  list[1].Contest = 2;
  list[2].Name = "c3";
  list[2].Contest = 3;
  auto [ids, err] = fees.Save(list, ev.jb);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(ids.size(), 3u);
  auto [none, nerr] = fees.GetByContest(0);
  ASSERT_EQ(nerr, nullptr);
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0].Name, "all");
  auto [two, terr] = fees.GetByContest(2);
  ASSERT_EQ(two.size(), 1u);
  EXPECT_EQ(two[0].Name, "c2");
  auto [missing, merr] = fees.GetByID(99);
  EXPECT_EQ(errors::Text(merr), "entry fee 99 not found");
  EXPECT_EQ(fees.Delete(ids[1], ev.jb), nullptr);
  auto [all, aerr] = fees.Get();
  EXPECT_EQ(all.size(), 2u);
}

TEST(OverwriteValues, SelectionRules) {
  TestEvent ev;
  gen::PartID p1 = ev.AddParticipant(1, 1);
  gen::PartID p2 = ev.AddParticipant(2, 2);
  ev.AddResult(1, "Finish", "Finish");
  ev.AddResult(2, "Half", "Half");
  OverwriteValues& ov = *ev.hub->OverwriteValues;
  const int64_t settings = ev.e->ModJobIDs->GetMIDSettings();
  const int64_t general = ev.e->ModJobIDs->GetMIDGeneral();
  ASSERT_EQ(ov.Save(p1, 1, decimal::Decimal::FromInt(100), ev.jb), nullptr);
  ASSERT_EQ(ov.Save(p2, 1, decimal::Decimal::FromInt(200), ev.jb), nullptr);
  ASSERT_EQ(ov.Save(p2, 2, decimal::Decimal::FromInt(50), ev.jb), nullptr);
  // Overwritten values are no definitions: the settings counter stays.
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDSettings(), settings);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), general + 3);

  struct Case {
    gen::PartID pid;
    int64_t result, contest;
    std::string filter;
    int64_t want;
  } cases[] = {
      {0, -1, 0, "", 3},         // everything
      {0, 1, 0, "", 2},          // one result
      {p2, -1, 0, "", 2},        // one participant
      {0, -1, 2, "", 2},         // one contest
      {0, -1, 0, "[Bib]=1", 1},  // a filter
      {0, -1, 0, "[Bib]>5", 0},  // a filter nobody meets
      {0, -1, 1, "[Bib]=2", 0},  // filter and contest exclude each other
  };
  for (const Case& c : cases) {
    auto [n, err] = ov.Count(c.pid, c.result, c.contest, c.filter);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(n, c.want) << c.pid << " " << c.result << " " << c.contest << " " << c.filter;
  }
  // A selection of nobody deletes nothing and runs no job.
  const int64_t beforeNone = ev.e->ModJobIDs->GetMIDGeneral();
  EXPECT_EQ(ov.Delete(0, -1, 0, "[Bib]>5", ev.jb), nullptr);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), beforeNone);
  ASSERT_EQ(ov.Delete(0, 1, 2, "", ev.jb), nullptr);
  auto [left, lerr] = ov.Count(0, -1, 0, "");
  EXPECT_EQ(left, 2);
}

TEST(Vouchers, GetByCodeAndDeleteByList) {
  TestEvent ev;
  Vouchers& vs = *ev.hub->Vouchers;
  std::vector<model::Voucher> list(3);
  list[0].Code = "EARLY";
  list[1].Code = "team";
  list[1].Contests = {4};
  list[2].Code = "late";
  auto [ids, err] = vs.Save(list, ev.jb);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(ids.size(), 3u);
  auto [stored, serr] = vs.Get("");
  ASSERT_EQ(stored.size(), 3u);
  EXPECT_EQ(stored[0].OrderPos, 1);
  EXPECT_EQ(stored[2].OrderPos, 3);
  auto [team, terr] = vs.Get("TEAM");
  ASSERT_EQ(team.size(), 1u);
  EXPECT_EQ(team[0].ID, ids[1]);
  auto [nobody, nerr] = vs.Get("nope");
  EXPECT_EQ(nerr, nullptr);
  EXPECT_TRUE(nobody.empty());

  errors::Error derr = vs.Delete({ids[0], 99, ids[2]}, ev.jb);
  EXPECT_EQ(errors::Text(derr), "voucher 99 not found");
  EXPECT_EQ(errors::No(derr), gen::kErrNoBadRequest);
  auto [left, lerr] = vs.Get("");
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0].ID, ids[1]);
  EXPECT_EQ(left[1].ID, ids[2]);
}

TEST(WebHooks, NewHooksAreNumberedInOrder) {
  TestEvent ev;
  WebHooks& wh = *ev.hub->WebHooks;
  std::vector<model::WebHook> hooks(2);
  hooks[0].Name = "a";
  hooks[1].Name = "b";
  const int64_t settings = ev.e->ModJobIDs->GetMIDSettings();
  auto [ids, err] = wh.Save(hooks, ev.jb);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(ids, (std::vector<int64_t>{1, 2}));
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDSettings(), settings + 1);
  std::vector<model::WebHook> got = wh.Get();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].OrderPos, 1);
  EXPECT_EQ(got[1].OrderPos, 2);
  errors::Error derr = wh.Delete(9, ev.jb);
  EXPECT_EQ(errors::Text(derr), "webhook not found");
  EXPECT_EQ(errors::No(derr), -404);
  EXPECT_EQ(wh.Delete(1, ev.jb), nullptr);
  ASSERT_EQ(wh.Get().size(), 1u);
  EXPECT_EQ(wh.Get()[0].Name, "b");
}

TEST(EntityCommands, SimpleFamilies) {
  TestEvent ev;
  Commands& h = *ev.hub;
  for (int64_t id : {1, 2}) ASSERT_EQ(h.Contests->Save(0, contest(id, "C"), ev.jb).err, nullptr);
  // Bib ranges.
  std::vector<model::BibRange> ranges(2);
  ranges[0].Contest = 1;
  ranges[0].BibStart = 1;
  ranges[0].BibEnd = 99;
  ranges[1].Contest = 2;
  ranges[1].BibStart = 100;
  ranges[1].BibEnd = 199;
  auto [rids, rerr] = h.BibRanges->Save(ranges, ev.jb);
  ASSERT_EQ(rerr, nullptr) << errors::Text(rerr);
  ASSERT_EQ(rids.size(), 2u);
  auto [byContest, cerr] = h.BibRanges->GetByContest(2);
  ASSERT_EQ(byContest.size(), 1u);
  EXPECT_EQ(byContest[0].ID, rids[1]);
  auto [missing, merr] = h.BibRanges->GetByID(77);
  EXPECT_EQ(errors::Text(merr), "bib range 77 not found");
  EXPECT_EQ(h.BibRanges->Delete(rids[0], ev.jb), nullptr);
  EXPECT_EQ(h.BibRanges->Get().value.size(), 1u);

  // The chip file.
  ASSERT_EQ(h.Chipfile->Save("CHIP1;7\r\nCHIP2;8", ev.jb), nullptr);
  auto [chips, cherr] = h.Chipfile->Get();
  ASSERT_EQ(cherr, nullptr);
  EXPECT_NE(chips.find("CHIP2;8"), std::string::npos) << chips;
  ASSERT_EQ(h.Chipfile->Clear(ev.jb), nullptr);
  EXPECT_EQ(h.Chipfile->Get().value, "");

  // Team scores.
  model::TeamScore ts;
  ts.Name = "Teams";
  auto [tid, terr] = h.TeamScores->Save(ts, ev.jb);
  ASSERT_EQ(terr, nullptr) << errors::Text(terr);
  EXPECT_GT(tid, 0);
  EXPECT_EQ(h.TeamScores->GetByID(tid).value.Name, "Teams");
  EXPECT_EQ(errors::Text(h.TeamScores->GetByID(tid + 5).err),
            "team score " + std::to_string(tid + 5) + " not found");
  EXPECT_EQ(h.TeamScores->Delete(tid, ev.jb), nullptr);
  EXPECT_TRUE(h.TeamScores->Get().value.empty());

  // Exporters.
  model::Exporter x;
  x.Name = "Live";
  auto [xid, xerr] = h.Exporters->Save(x, ev.jb);
  ASSERT_EQ(xerr, nullptr) << errors::Text(xerr);
  EXPECT_EQ(h.Exporters->GetByID(xid).value.Name, "Live");
  EXPECT_EQ(h.Exporters->Delete(xid, ev.jb), nullptr);
  EXPECT_EQ(errors::No(h.Exporters->Delete(xid, ev.jb)), gen::kErrNoBadRequest);

  // Rankings.
  std::vector<model::Ranking> ranks(1);
  ranks[0].Name = "Overall";
  auto [kids, kerr] = h.Rankings->Save(ranks, ev.jb);
  ASSERT_EQ(kerr, nullptr) << errors::Text(kerr);
  ASSERT_EQ(kids.size(), 1u);
  EXPECT_EQ(h.Rankings->GetByID(kids[0]).value.Name, "Overall");
  EXPECT_EQ(h.Rankings->Delete(kids[0], ev.jb), nullptr);

  // Age groups.
  std::vector<model::AgeGroup> ags(1);
  ags[0].Name = "M40";
  ags[0].AGSet = 1;
  auto [aids, aerr] = h.AgeGroups->Save(ags, ev.jb);
  ASSERT_EQ(aerr, nullptr) << errors::Text(aerr);
  EXPECT_EQ(h.AgeGroups->Get(0, 1, "", false).value.size(), 1u);
  EXPECT_EQ(h.AgeGroups->Delete(0, 0, 0, ev.jb), nullptr);
  EXPECT_TRUE(h.AgeGroups->Get(0, 1, "", false).value.empty());

  // Splits: new ones carry negative IDs.
  ev.AddTimingPoint([] {
    model::TimingPoint tp;
    tp.Name = "Finish";
    return tp;
  }());
  std::vector<model::Split> splits(1);
  splits[0].ID = -1;
  splits[0].Name = "Finish";
  splits[0].TimingPoint = "Finish";
  auto [sids, serr] = h.Splits->Save(splits, ev.jb);
  ASSERT_EQ(serr, nullptr) << errors::Text(serr);
  ASSERT_EQ(sids.size(), 1u);
  EXPECT_GT(sids[0], 0);
  EXPECT_EQ(h.Splits->GetByID(sids[0]).value.Name, "Finish");
  EXPECT_EQ(h.Splits->Delete(sids, ev.jb), nullptr);
  EXPECT_EQ(errors::No(h.Splits->GetByID(sids[0]).err), gen::kErrNoNotFound);

  // The dependency reports are text.
  EXPECT_FALSE(h.Dependencies->Show().empty());
}

}  // namespace
}  // namespace omnix::command
