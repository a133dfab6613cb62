#include "omnixserver/pkg/events/command/file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/command/settings.h"

namespace omnix::command {
namespace {

using testing::TestEvent;

std::vector<std::string> keys(const helpers::MapSlice& m) {
  std::vector<std::string> out;
  for (const auto& it : m.Items) out.push_back(it.Key);
  return out;
}

TEST(FileCommand, CountersAndRescore) {
  TestEvent ev;
  File& f = *ev.hub->File();
  auto [g0, s0] = f.ModJobIDs();
  ASSERT_EQ(f.Rescore(ev.jb), nullptr);
  auto [g1, s1] = f.ModJobIDs();
  EXPECT_EQ(g1, g0 + 1);
  EXPECT_EQ(s1, s0);
  ASSERT_EQ(ev.hub->Settings()->SaveSetting("EventName", 0, 0, "", "Run", ev.jb), nullptr);
  auto [g2, s2] = f.ModJobIDs();
  EXPECT_EQ(g2, g1 + 1);
  EXPECT_EQ(s2, g2);
}

TEST(FileCommand, DecoderTimeIsEmptyUntilSet) {
  TestEvent ev;
  File& f = *ev.hub->File();
  EXPECT_EQ(f.DecoderTime(), "");
  f.SetDecoderTime(decimal::Decimal::FromInt(3600), ev.jb);
  std::string t = f.DecoderTime();
  ASSERT_FALSE(t.empty());
  auto [d, err] = decimal::Decimal::FromString(t);
  ASSERT_EQ(err, nullptr);
  EXPECT_GE(d.raw, decimal::Decimal::FromInt(3600).raw);
  EXPECT_LT(d.raw, decimal::Decimal::FromInt(3660).raw);
}

TEST(FileCommand, MultiRequestKeys) {
  TestEvent ev;
  ev.SetSetting("EventName", variant::RString("Run"));
  ev.SetSetting("List_B", variant::RString("b"));
  ev.SetSetting("list_a", variant::RString("a"));
  File& f = *ev.hub->File();
  auto [m, err] =
      f.MultiRequest({"Contests", "settings:EventName,,EventDate", "snp:List_", "nothing"});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(keys(m), (std::vector<std::string>{"Contests", "Settings", "list_", "nothing"}));
  auto [text, merr] = m.MarshalJSON();
  ASSERT_EQ(merr, nullptr);
  EXPECT_NE(text.find(R"("Settings":{"EventName":"Run","EventDate":)"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("list_":["a","B"])"), std::string::npos) << text;
  EXPECT_NE(text.find(R"("nothing":null)"), std::string::npos) << text;
}

TEST(FileCommand, InfoAndTimeInfo) {
  TestEvent ev;
  ev.SetSetting("EventName", variant::RString("Run"));
  File& f = *ev.hub->File();
  auto [text, err] = f.Info({"EventName", ""});
  ASSERT_EQ(err, nullptr);
  const size_t id = text.find("\"ID\""), fn = text.find("\"FileName\""),
               fp = text.find("\"FilePath\""), parts = text.find("\"Participants\""),
               name = text.find("\"EventName\":\"Run\"");
  ASSERT_NE(name, std::string::npos) << text;
  EXPECT_LT(id, fn);
  EXPECT_LT(fn, fp);
  EXPECT_LT(fp, parts);
  EXPECT_LT(parts, name);

  auto [ti, terr] = f.GetTimeInfo();
  ASSERT_EQ(terr, nullptr);
  EXPECT_EQ(ti.EventDay, 0);
  EXPECT_EQ(ti.EventElapsed, ti.ServerTimeETZ.Hour() * 3600 + ti.ServerTimeETZ.Minute() * 60 +
                                 ti.ServerTimeETZ.Second());
  EXPECT_EQ(f.CheckExpression("1+ 2", false).empty(), false);
}

}  // namespace
}  // namespace omnix::command
