#include "omnixserver/pkg/events/command/chat/chat.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "model/variant/variant.h"
#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/engine/settings.h"

namespace omnix::chat {
namespace {

using command::testing::TestEvent;

std::string stored(TestEvent& ev) {
  return variant::ToString(ev.e->Settings->GetValueNoError("ChatMessages"));
}

TEST(ChatTest, MessagesFromMinIDAndEmptyAboveTheLast) {
  TestEvent ev;
  Chat c(ev.e->Settings, ev.e->Triggers);
  ASSERT_EQ(c.PostMessage("anna", "one"), nullptr);
  ASSERT_EQ(c.PostMessage("ben", "two"), nullptr);
  auto [all, err] = c.GetMessages(0);
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[0].ID, 1);
  EXPECT_EQ(all[0].UserName, "anna");
  EXPECT_EQ(all[1].Message, "two");
  auto [later, err2] = c.GetMessages(2);
  ASSERT_EQ(later.size(), 1u);
  EXPECT_EQ(later[0].ID, 2);
  auto [none, err3] = c.GetMessages(3);
  EXPECT_EQ(err3, nullptr);
  EXPECT_TRUE(none.empty());
  // Stored as a JSON array with the one-letter keys; a chat post is no
  // write job, so no change counter moves.
  EXPECT_EQ(stored(ev).substr(0, 7), "[{\"i\":1");
  EXPECT_EQ(ev.e->ModJobIDs->GetMIDGeneral(), 0);
}

TEST(ChatTest, KeepsTheLast500AndNumbersOn) {
  TestEvent ev;
  Chat c(ev.e->Settings, ev.e->Triggers);
  for (int i = 1; i <= 501; ++i) ASSERT_EQ(c.PostMessage("u", std::to_string(i)), nullptr);
  auto [msgs, err] = c.GetMessages(0);
  ASSERT_EQ(msgs.size(), 500u);
  EXPECT_EQ(msgs.front().ID, 2);
  EXPECT_EQ(msgs.back().ID, 501);
  // After unloading, numbering goes on from the stored messages.
  Chat again(ev.e->Settings, ev.e->Triggers);
  ASSERT_EQ(again.PostMessage("u", "502"), nullptr);
  auto [after, err2] = again.GetMessages(502);
  ASSERT_EQ(after.size(), 1u);
  EXPECT_EQ(after[0].ID, 502);
  auto [kept, err3] = again.GetMessages(0);
  EXPECT_EQ(kept.front().ID, 3);
}

TEST(ChatTest, LongMessagesAreCut) {
  TestEvent ev;
  Chat c(ev.e->Settings, ev.e->Triggers);
  ASSERT_EQ(c.PostMessage("u", std::string(10001, 'x')), nullptr);
  auto [msgs, err] = c.GetMessages(0);
  ASSERT_EQ(msgs.size(), 1u);
  EXPECT_EQ(msgs[0].Message.size(), 10000u);
}

TEST(ChatTest, ReadsTheXMLFormAndStoresJSONNext) {
  TestEvent ev;
  ev.SetSetting("ChatMessages",
                variant::RString("<msg><i>7</i><u>old</u><d>2020-01-01T10:00:00+0100</d>"
                                 "<m>hello &amp; bye</m></msg><msg><i>9</i><u>x</u><d></d><m>b</m>"
                                 "</msg>"));
  Chat c(ev.e->Settings, ev.e->Triggers);
  auto [msgs, err] = c.GetMessages(0);
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(msgs.size(), 2u);
  EXPECT_EQ(msgs[0].ID, 7);
  EXPECT_EQ(msgs[0].Message, "hello & bye");
  ASSERT_EQ(c.PostMessage("new", "m"), nullptr);
  auto [all, err2] = c.GetMessages(10);
  ASSERT_EQ(all.size(), 1u);
  EXPECT_EQ(all[0].ID, 10);
  EXPECT_EQ(stored(ev).front(), '[');
  EXPECT_NE(stored(ev).find("hello \\u0026 bye"), std::string::npos) << stored(ev);
}

TEST(ChatTest, UnreadableStoredChatStartsEmpty) {
  for (const char* text : {"[not json", "<msg><i>1</i>", "plain"}) {
    TestEvent ev;
    ev.SetSetting("ChatMessages", variant::RString(text));
    Chat c(ev.e->Settings, ev.e->Triggers);
    auto [msgs, err] = c.GetMessages(0);
    EXPECT_EQ(err, nullptr) << text;
    EXPECT_TRUE(msgs.empty()) << text;
    ASSERT_EQ(c.PostMessage("u", "m"), nullptr);
    auto [after, err2] = c.GetMessages(0);
    ASSERT_EQ(after.size(), 1u);
    EXPECT_EQ(after[0].ID, 1);
  }
}

TEST(ChatTest, UsersSeenWithinAMinute) {
  TestEvent ev;
  Chat c(ev.e->Settings, ev.e->Triggers);
  Chat::Clock::time_point now = Chat::Clock::now();
  c.SetClock([&] { return now; });
  ASSERT_EQ(c.GetUsers("anna").err, nullptr);
  ASSERT_EQ(c.GetUsers("ben").err, nullptr);
  now += std::chrono::seconds(30);
  ASSERT_EQ(c.GetUsers("anna").err, nullptr);
  now += std::chrono::seconds(31);  // ben's last visit is 61 s old, anna's 31 s
  auto [users, err] = c.GetUsers("carl");
  EXPECT_EQ(users, (std::vector<std::string>{"anna", "carl"}));
  auto [again, err2] = c.GetUsers("carl");
  EXPECT_EQ(again, (std::vector<std::string>{"anna", "carl"}));
}

TEST(ChatTest, PostingTimeForm) {
  setenv("TZ", "Europe/Berlin", 1);
  tzset();
  // 2024-05-01 11:05:09 UTC is 13:05:09 in summer time there.
  auto t = Chat::Clock::from_time_t(1714561509);
  EXPECT_EQ(FormatPostingTime(t), "2024-05-01T13:05:09+0200");
  setenv("TZ", "UTC", 1);
  tzset();
  EXPECT_EQ(FormatPostingTime(t), "2024-05-01T11:05:09+0000");
}

}  // namespace
}  // namespace omnix::chat
