#include "omnixserver/pkg/events/command/settings.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/command/command_testing.h"

namespace omnix::command {
namespace {

using testing::TestEvent;

void addContest(TestEvent& ev, int64_t id) {
  model::Contest c;
  c.ID = id;
  c.Name = "C" + std::to_string(id);
  ASSERT_EQ(ev.e->Contests->InsertChange(0, c).err, nullptr);
}

std::vector<std::string> keys(const helpers::MapSlice& m) {
  std::vector<std::string> out;
  for (const auto& it : m.Items) out.push_back(it.Key);
  return out;
}

TEST(SettingsCommand, SavingTheSameValueTwiceRaisesNoCounter) {
  TestEvent ev;
  Settings& s = *ev.hub->Settings();
  const int64_t general = ev.e->ModJobIDs->GetMIDGeneral();
  const int64_t settings = ev.e->ModJobIDs->GetMIDSettings();
  ASSERT_EQ(s.SaveSetting("EventName", 0, 0, "", "Marathon", ev.jb), nullptr);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), general + 1);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDSettings(), general + 1);
  EXPECT_GT(ev.e->ModJobIDs->GetMIDSettings(), settings);

  ASSERT_EQ(s.SaveSetting("EventName", 0, 0, "", "Marathon", ev.jb), nullptr);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), general + 1);

  ASSERT_EQ(s.SaveSettings({{"EventName", variant::RString("Marathon"), 0, 0}}, ev.jb), nullptr);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), general + 1);
  auto [v, err] = s.GetSetting("EventName", 0, 0);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(variant::ToString(v), "Marathon");
}

TEST(SettingsCommand, TypeDecidesTheStoredKind) {
  TestEvent ev;
  Settings& s = *ev.hub->Settings();
  struct Case {
    std::string name, stype, value;
    variant::Type want;
    std::string text;
  };
  ev.SetSetting("Laps", variant::RInt(3));
  // A number keeps the kind the table reads it back as.
  auto [laps, lerr] = s.GetSetting("Laps", 0, 0);
  ASSERT_EQ(lerr, nullptr);
  const std::vector<Case> cases = {
      {"Flag", "Boolean", "1", variant::TypeRBool, "1"},
      {"Laps", "", "12", variant::GetType(laps), "12"},
      {"Fee", "currency", "12.5", variant::TypeRDecimal, "12.5"},
      {"Note", "", "x", variant::TypeRString, "x"},
      {"When", "date", "2024-05-01 10:00:00", variant::TypeRDateTime, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(s.SaveSetting(c.name, 0, 0, c.stype, c.value, ev.jb), nullptr);
    auto [v, err] = s.GetSetting(c.name, 0, 0);
    ASSERT_EQ(err, nullptr);
    EXPECT_EQ(variant::GetType(v), c.want);
    if (!c.text.empty()) {
      EXPECT_EQ(variant::ToString(v), c.text);
    }
  }
}

TEST(SettingsCommand, PerContestAndPerResultReads) {
  TestEvent ev;
  addContest(ev, 1);
  addContest(ev, 2);
  Settings& s = *ev.hub->Settings();
  ASSERT_EQ(s.SaveSetting("X", 2, 0, "string", "two", ev.jb), nullptr);
  ASSERT_EQ(s.SaveSetting("X", 0, 0, "string", "event", ev.jb), nullptr);

  auto [m, err] = s.GetSettings({"X", "", "X/abc", "X/2"}, "CONTEST");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(keys(m), (std::vector<std::string>{"X/1", "X/2", "X/abc", "X/2"}));
  auto [text, merr] = m.MarshalJSON();
  ASSERT_EQ(merr, nullptr);
  EXPECT_EQ(text, R"({"X/1":"","X/2":"two","X/abc":"event","X/2":"two"})");

  auto [r, rerr] = s.GetSettings({"X"}, "result");
  ASSERT_EQ(rerr, nullptr);
  EXPECT_TRUE(r.Items.empty());

  auto [e, eerr] = s.GetSettings({"X", ""}, "");
  ASSERT_EQ(eerr, nullptr);
  EXPECT_EQ(keys(e), (std::vector<std::string>{"X"}));
}

TEST(SettingsCommand, DeleteAnnouncesOnlyADelete) {
  TestEvent ev;
  Settings& s = *ev.hub->Settings();
  ASSERT_EQ(s.SaveSetting("Gone", 0, 0, "string", "v", ev.jb), nullptr);
  const int64_t before = ev.e->ModJobIDs->GetMIDGeneral();
  ASSERT_EQ(s.DeleteSetting("Gone", 0, 0, ev.jb), nullptr);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), before + 1);
  errors::Error err = s.DeleteSetting("Gone", 0, 0, ev.jb);
  EXPECT_NE(err, nullptr);
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), before + 1);
}

}  // namespace
}  // namespace omnix::command
