#include "omnixbase/omnixclient/settings.h"

#include <gtest/gtest.h>

#include <cmath>

#include "omnixbase/omnixclient/def_fake_testing.h"

namespace omnix::omnixclient {
namespace {

using testing::FakeEvent;
using variant::RInt;
using variant::RString;

TEST(Settings, LoadsOnlyTheMissesInOneJob) {
  FakeEvent ev;
  Settings s(ev.conn, ev.cache);
  ev.Answer("settings/getsettings", R"({"A":"a","B":2})");
  ASSERT_EQ(s.Get({"A", "B"}).err, nullptr);
  ev.Answer("settings/getsettings", R"({"C":"c"})");
  ev.ClearJobs();

  auto [m, err] = s.Get({"A", "B", "C"});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(ev.Routes(), std::vector<std::string>{"settings/getsettings?name=C"});
  ASSERT_EQ(m.size(), 3u);
  EXPECT_EQ(m["A"].toString(), "a");
  EXPECT_EQ(m["B"].toInt(), 2);
  EXPECT_EQ(m["C"].toString(), "c");

  ev.ClearJobs();
  ASSERT_EQ(s.Get({"C", "A"}).err, nullptr);
  EXPECT_TRUE(ev.Routes().empty());
}

TEST(Settings, SeveralMissesGoInOneJobWithTheirNames) {
  FakeEvent ev;
  Settings s(ev.conn, ev.cache);
  ev.Answer("settings/getsettings", R"({"A":1,"B":2})");
  ASSERT_EQ(s.Get({"A", "B", "Gone"}).value.size(), 2u);
  EXPECT_EQ(ev.Routes(), std::vector<std::string>{"settings/getsettings?names=A%2CB%2CGone"});
}

TEST(Settings, AnEmptyCachedValueIsAskedForAgain) {
  FakeEvent ev;
  Settings s(ev.conn, ev.cache);
  ev.Answer("settings/getsettings", R"({"E":null})");
  for (int i = 0; i < 2; ++i) {
    auto [v, err] = s.GetValue("E");
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_TRUE(v.IsEmpty());
  }
  EXPECT_EQ(ev.Routes().size(), 2u);
}

TEST(Settings, ACounterChangeLoadsTheSettingAgain) {
  FakeEvent ev;
  Settings s(ev.conn, ev.cache);
  ev.Answer("settings/getsettings", R"({"A":"old"})");
  ASSERT_EQ(s.GetValue("A").value.toString(), "old");
  ASSERT_EQ(s.GetValue("A").value.toString(), "old");
  EXPECT_EQ(ev.Routes().size(), 1u);

  ev.Answer("settings/getsettings", R"({"A":"new"})");
  ASSERT_TRUE(ev.PushSettingsCounter(6));
  EXPECT_EQ(s.GetValue("A").value.toString(), "new");
  EXPECT_EQ(ev.Routes().size(), 2u);
}

TEST(Settings, GetValueOfASettingTheServerLacks) {
  FakeEvent ev;
  Settings s(ev.conn, ev.cache);
  ev.Answer("settings/getsettings", "{}");
  auto [v, err] = s.GetValue("Missing");
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "setting unexpectedly not in map");
}

TEST(Settings, AFailedLoadGivesNoPartialResult) {
  FakeEvent ev;
  Settings s(ev.conn, ev.cache);
  ev.Answer("settings/getsettings", R"({"A":1})");
  ASSERT_EQ(s.Get({"A"}).err, nullptr);
  ev.Answer("settings/getsettings", R"({"error":"broken"})", -500);
  auto [m, err] = s.Get({"A", "B"});
  ASSERT_NE(err, nullptr);
  EXPECT_NE(errors::Text(err).find("error executing settings/getsettings"), std::string::npos)
      << errors::Text(err);
  EXPECT_TRUE(m.empty());
}

TEST(Settings, ANameThatIsNotUTF8FailsWithoutAJob) {
  FakeEvent ev;
  Settings s(ev.conn, ev.cache);
  auto [m, err] = s.Get({"bad\xff"});
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::No(err), 400);
  EXPECT_TRUE(ev.Routes().empty());
}

TEST(Settings, WritesTheirRoutes) {
  FakeEvent ev;
  Settings s(ev.conn, ev.cache);
  ASSERT_EQ(s.SaveValue("Title", RString("Run")), nullptr);
  variant::VariantMap two{{"B", RInt(2)}, {"A", RString("x")}};
  ASSERT_EQ(s.Save(two), nullptr);
  ASSERT_EQ(s.Delete("List_a b"), nullptr);
  auto jobs = ev.Jobs();
  ASSERT_EQ(jobs.size(), 3u);
  EXPECT_EQ(jobs[0].headers["Param0"], "settings/savesettings");
  EXPECT_EQ(jobs[0].body, R"([{"Name":"Title","Value":"Run"}])");
  EXPECT_EQ(jobs[1].body, R"([{"Name":"A","Value":"x"},{"Name":"B","Value":2}])");
  EXPECT_EQ(jobs[2].headers["Param0"], "settings/deletesetting?name=List_a+b");
  EXPECT_EQ(jobs[2].body, "");
}

TEST(Settings, AValueWithoutJSONFormIsRefusedBeforeSending) {
  FakeEvent ev;
  Settings s(ev.conn, ev.cache);
  EXPECT_NE(s.SaveValue("Ratio", variant::RFloat(std::nan(""))), nullptr);
  EXPECT_TRUE(ev.Routes().empty());
}

TEST(Settings, ASaveErrorIsReturned) {
  FakeEvent ev;
  Settings s(ev.conn, ev.cache);
  ev.Answer("settings/savesettings", R"({"error":"read only"})", -403);
  EXPECT_EQ(errors::Text(s.SaveValue("Title", RString("Run"))), "read only");
}

TEST(Settings, NamesByPrefixIsCachedUntilTheCounterMoves) {
  FakeEvent ev;
  Settings s(ev.conn, ev.cache);
  ev.Answer("settings/SettingNamesByPrefix", R"(["List_a","List_b"])");
  auto first = s.NamesByPrefix("List_");
  auto second = s.NamesByPrefix("List_");
  ASSERT_EQ(first.err, nullptr) << errors::Text(first.err);
  EXPECT_EQ(*first.value, (std::vector<std::string>{"List_a", "List_b"}));
  EXPECT_EQ(first.value, second.value);  // the very same shared list
  EXPECT_EQ(ev.Routes(), std::vector<std::string>{"settings/SettingNamesByPrefix?prefix=List_"});

  ASSERT_TRUE(ev.PushSettingsCounter(9));
  ASSERT_EQ(s.NamesByPrefix("List_").err, nullptr);
  EXPECT_EQ(ev.Routes().size(), 2u);
}

}  // namespace
}  // namespace omnix::omnixclient
