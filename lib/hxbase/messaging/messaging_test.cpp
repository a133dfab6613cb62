#include "lib/hxbase/messaging/messaging.h"

#include <gtest/gtest.h>

#include "lib/hxbase/genapi/testing.h"

namespace omnix::messaging {
namespace {

using genapi::testing::FakeService;
using genapi::testing::Reply;

Email Good() {
  Email e;
  e.Sender = "org@example.org";
  e.Receiver = "a@example.org";
  e.Subject = "Start";
  e.Text = "Hello";
  return e;
}

TEST(MessagingTest, ReceiverSplitting) {
  Email e;
  e.Receiver = "a@x.org;b@x.org,,c@x.org ";
  EXPECT_EQ(e.ReceiverArray(), (std::vector<std::string>{"a@x.org", "b@x.org", "c@x.org"}));
  e.CC = " ; , ;";
  EXPECT_TRUE(e.CCArray().empty());
  e.BCC = " x@y.org ;\tz@y.org";
  EXPECT_EQ(e.BCCArray(), (std::vector<std::string>{"x@y.org", "z@y.org"}));
}

TEST(MessagingTest, CheckValidOrder) {
  struct Case {
    std::string name;
    std::function<void(Email&)> edit;
    std::string want;  // empty: valid
  };
  const Case cases[] = {
      {"valid", [](Email&) {}, ""},
      {"no receiver", [](Email& e) { e.Receiver.clear(); }, "no email given"},
      {"only separators: nothing to check", [](Email& e) { e.Receiver = " ; ,"; }, ""},
      {"bad receiver", [](Email& e) { e.Receiver = "a@x.org;nope"; }, "receiver invalid"},
      {"invalid sender and no subject: subject first",
       [](Email& e) {
         e.Sender = "bad";
         e.Subject.clear();
       },
       "no subject given"},
      {"no text", [](Email& e) { e.Text.clear(); }, "no text given"},
      {"no sender", [](Email& e) { e.Sender.clear(); }, "no sender given"},
      {"bad sender", [](Email& e) { e.Sender = "x"; }, "sender email invalid"},
      {"bad cc", [](Email& e) { e.CC = "c@x.org, bad"; }, "cc invalid"},
      {"bad bcc", [](Email& e) { e.BCC = "bad"; }, "bcc invalid"},
      {"server without port", [](Email& e) { e.SMTPServer = "smtp.x.org"; }, "SMTP Port invalid"},
      {"port 0 without server", [](Email& e) { e.SMTPPort = 0; }, ""},
      {"server with port",
       [](Email& e) {
         e.SMTPServer = "smtp.x.org";
         e.SMTPPort = 587;
       },
       ""},
      {"reply address not checked", [](Email& e) { e.ReplyTo = "bad"; }, ""},
  };
  for (const Case& c : cases) {
    Email e = Good();
    c.edit(e);
    const errors::Error err = e.CheckValid();
    if (c.want.empty()) {
      EXPECT_EQ(err, nullptr) << c.name;
      continue;
    }
    ASSERT_NE(err, nullptr) << c.name;
    EXPECT_EQ(err->Error(), c.want) << c.name;
    EXPECT_EQ(errors::No(err), 400) << c.name;
  }
}

TEST(MessagingTest, Requests) {
  FakeService svc;
  EXPECT_EQ(NewAPI().GetOptions().Server, kDefaultServer);
  const API api = NewAPI({genapi::WithServer(svc.Base()), genapi::WithToken("Bearer u")});

  svc.Answer(Reply(200, "42"));
  SMS sms{"7", "+4912345", "Go", "Org", {1, 2}};
  auto [id, err] = api.SMSSend("kiosk 3", sms);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(id, 42);
  auto got = svc.Requests().back();
  EXPECT_EQ(got.method, "POST");
  EXPECT_EQ(got.target, "/sms/send?onErrorReportMsg=kiosk+3");
  EXPECT_EQ(got.Header("Authorization"), "Bearer u");
  EXPECT_EQ(got.body,
            R"({"EventID":"7","Receiver":"+4912345","Text":"Go","SenderName":"Org","PIDs":[1,2]})");

  Email e = Good();
  e.Attachments = {{"a.txt", {'h', 'i'}}};
  auto [id2, err2] = api.EmailsSend(true, "template x", e);
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(id2, 42);
  got = svc.Requests().back();
  EXPECT_EQ(got.target, "/emails/send?onErrorReportMsg=template+x&sync=true");
  Email sent;
  ASSERT_EQ(json::Unmarshal(got.body, sent), nullptr);
  EXPECT_EQ(sent.Receiver, "a@example.org");
  ASSERT_EQ(sent.Attachments.size(), 1u);
  EXPECT_EQ(sent.Attachments[0].Content, (std::vector<uint8_t>{'h', 'i'}));
  EXPECT_NE(got.body.find(R"("Content":"aGk=")"), std::string::npos);

  svc.Answer(Reply(200, R"({"Success":false,"Reason":"auth failed"})"));
  auto [check, err3] = api.SMTPConfigurationCheck({"smtp.x.org", 587, "u", "p"});
  ASSERT_EQ(err3, nullptr);
  EXPECT_FALSE(check.Success);
  EXPECT_EQ(check.Reason, "auth failed");
  EXPECT_EQ(svc.Requests().back().target, "/emails/smtpconfigurationcheck?");

  svc.Answer(Reply(429, R"({"Error":"quota exceeded"})"));
  auto [id3, err4] = api.SMSSend("", sms);
  ASSERT_NE(err4, nullptr);
  EXPECT_EQ(err4->Error(), "quota exceeded");
  EXPECT_EQ(errors::No(err4), 429);
}

}  // namespace
}  // namespace omnix::messaging
