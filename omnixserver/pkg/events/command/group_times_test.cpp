#include "omnixserver/pkg/events/command/group_times.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "omnixserver/pkg/events/command/commerce_testing.h"

namespace omnix::command {
namespace {

using testing::AddContests;
using testing::AddPerson;
using testing::Person;
using testing::TestEvent;

decimal::Decimal D(std::string_view s) { return decimal::Decimal::FromString(s).value; }

std::string history(TestEvent& ev) {
  return variant::ToString(ev.e->Settings->GetValue(kSettingContestHistory).value);
}

std::string setting(TestEvent& ev, std::string_view name) {
  return variant::ToString(ev.e->Settings->GetValue(name).value);
}

std::vector<std::string> lines(const std::string& text) {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t at; (at = text.find("\r\n", start)) != std::string::npos; start = at + 2)
    out.push_back(text.substr(start, at - start));
  out.push_back(text.substr(start));
  return out;
}

std::string ids(const model::GroupTimes& g) {
  std::string out;
  for (const model::GroupTime& it : g.Items) {
    out += it.ID.Bytes() + "=" + it.Time.ToString() + "/" + std::to_string(it.Count) + " ";
  }
  return out;
}

model::GroupTime item(std::string idJSON, std::string_view time) {
  model::GroupTime g;
  g.ID = json::RawJSON::Parse(idJSON).value;
  g.Time = D(time);
  return g;
}

TEST(GroupTimes, WaveGroupsCountAndSort) {
  TestEvent ev;
  AddContests(ev, 1);
  ev.SetSetting("TimeDifferenceMode", variant::RString("Wave"));
  ev.SetSetting("WaveStartField", variant::RString("Club"));
  ev.SetSetting("WaveStartTable", variant::RString("0;A\r\n600;b\r\nbroken line"));
  for (auto [bib, club] :
       std::vector<std::pair<int64_t, std::string>>{{1, "a"}, {2, "A"}, {3, "C"}, {4, ""}}) {
    Person p;
    p.bib = bib;
    p.club = club;
    AddPerson(ev, p);
  }
  GroupTimes gt(*ev.e, ev.hub->Sync());
  auto [g, err] = gt.Get("StartTimes");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(g.Mode, "Wave");
  EXPECT_EQ(g.WaveField, "Club");
  EXPECT_EQ(ids(g), "\"\"=0/1 \"A\"=0/2 \"B\"=600/0 \"C\"=0/1 ");
  // Whole-number keys compare as numbers.
  ev.SetSetting("WaveStartTable", variant::RString("1;10\r\n2;9\r\n3;X"));
  ev.SetSetting("WaveStartField", variant::RString("\"\""));
  auto [n, nerr] = gt.Get("starttimes");
  ASSERT_EQ(nerr, nullptr);
  EXPECT_EQ(ids(n), "\"\"=0/4 \"9\"=2/0 \"10\"=1/0 \"X\"=3/0 ");
  EXPECT_EQ(errors::Text(gt.Get("other").err), "unsupported type");
  EXPECT_EQ(errors::Text(gt.Save({}, "other", ev.jb)), "unsupported type");
}

TEST(GroupTimes, SavingWaveStartTimesWritesHistoryOfChangesOnly) {
  TestEvent ev;
  ev.SetSetting("WaveStartTable", variant::RString("0;A\r\n600;B"));
  GroupTimes gt(*ev.e, ev.hub->Sync());
  model::GroupTimes save;
  save.Mode = "Wave";
  save.Items = {item("\"A\"", "0"), item("\"B\"", "900")};
  ASSERT_EQ(gt.Save(save, "StartTimes", ev.jb), nullptr);
  EXPECT_EQ(setting(ev, "TimeDifferenceMode"), "Wave");
  const std::vector<std::string> h = lines(history(ev));
  ASSERT_EQ(h.size(), 2u) << history(ev);
  EXPECT_EQ(h[0], "");  // the first entry follows an empty line
  EXPECT_NE(h[1].find("\tB\t\t600\t900"), std::string::npos) << h[1];
  const std::string table = setting(ev, "WaveStartTable");
  EXPECT_NE(table.find("900;B"), std::string::npos) << table;
  EXPECT_NE(table.find("0;A"), std::string::npos) << table;
}

TEST(GroupTimes, ContestsAndBibRanges) {
  TestEvent ev;
  AddContests(ev, 2);
  Person p;
  p.bib = 1;
  AddPerson(ev, p);
  GroupTimes gt(*ev.e, ev.hub->Sync());
  auto [g, err] = gt.Get("starttimes");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(ids(g), "1=0/1 2=0/0 ");
  ASSERT_FALSE(g.Items[0].Item.IsAbsent());

  // An unchanged start time stores nothing and writes no history; a changed
  // one writes one line; an empty mode keeps the stored one.
  model::GroupTimes save;
  save.Items = {item("1", "0"), item("2", "3600")};
  ASSERT_EQ(gt.Save(save, "starttimes", ev.jb), nullptr);
  EXPECT_EQ(setting(ev, "TimeDifferenceMode"), "");
  EXPECT_EQ(ev.e->Contests->GetByID(2).value->TimeDifference(), D("3600"));
  std::vector<std::string> h = lines(history(ev));
  ASSERT_EQ(h.size(), 2u);
  EXPECT_NE(h[1].find("\t2: Contest 2\t\t0\t3600"), std::string::npos) << h[1];
  // Finish time limits are stored whether they change or not; no history.
  save.Items = {item("1", "7200")};
  ASSERT_EQ(gt.Save(save, "FinishTimeLimits", ev.jb), nullptr);
  EXPECT_EQ(ev.e->Contests->GetByID(1).value->FinishTimeLimit(), D("7200"));
  EXPECT_EQ(lines(history(ev)).size(), 2u);
  save.Items = {item("1", "1"), item("9", "1")};
  EXPECT_EQ(errors::No(gt.Save(save, "starttimes", ev.jb)), -404);
  EXPECT_EQ(ev.e->Contests->GetByID(1).value->TimeDifference(), D("1"));  // stays saved

  // Bib ranges.
  model::BibRange r;
  r.BibStart = 1;
  r.BibEnd = 99;
  r.Contest = 1;
  auto [rids, rerr] = ev.e->BibRanges->InsertChange({r});
  ASSERT_EQ(rerr, nullptr);
  save.Mode = "BibRange";
  save.Items = {item(std::to_string(rids[0]), "60")};
  ASSERT_EQ(gt.Save(save, "starttimes", ev.jb), nullptr);
  auto [b, berr] = gt.Get("starttimes");
  ASSERT_EQ(berr, nullptr);
  EXPECT_EQ(ids(b), std::to_string(rids[0]) + "=60/1 ");
  h = lines(history(ev));
  EXPECT_NE(h.back().find("\t1: Contest 1\t1-99\t0\t60"), std::string::npos) << h.back();
}

}  // namespace
}  // namespace omnix::command
