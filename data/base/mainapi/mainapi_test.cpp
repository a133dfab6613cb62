#include "data/base/mainapi/mainapi.h"

#include <gtest/gtest.h>

#include "data/base/authapi/authapi.h"
#include "lib/hxbase/httpclient/testing.h"

namespace omnix::data::mainapi {
namespace {

using httpclient::testing::FakeService;
using httpclient::testing::Reply;

TEST(MainAPITest, EventsErrorReportWithAPIKey) {
  FakeService svc;
  SetDefaultServer(svc.Base());
  authapi::SetDefaultServer(svc.Base());
  svc.OnRequest([](const httpclient::testing::Received& r) {
    if (r.target == "/token/get")
      return Reply(200, R"({"access_token":"m","token_type":"Bearer"})");
    return Reply(200, "anything");
  });
  const API api = NewAPI({genapi::WithApiKey("crm-key")});
  const basedata::EventErrorReport report{
      date::MakeTime(2026, 2, 3, 4, 5, 6, 0, date::Location::UTC()), "confirmation", "failed"};
  EXPECT_EQ(api.EventsErrorReport(123, report), nullptr);
  const auto got = svc.Requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].body, "apikey=crm-key&pw=&totp=&trusttoken=&user=");
  EXPECT_EQ(got[1].method, "POST");
  EXPECT_EQ(got[1].target, "/events/errorreport?eventID=123");
  EXPECT_EQ(got[1].Header("Authorization"), "Bearer m");
  EXPECT_EQ(got[1].body,
            R"({"Timestamp":"2026-02-03T04:05:06Z","Context":"confirmation","Error":"failed"})");

  svc.OnRequest([](const httpclient::testing::Received& r) {
    if (r.target == "/token/get") return Reply(200, R"({"access_token":"m"})");
    return Reply(400, R"({"Error":"unknown event"})");
  });
  const errors::Error err = NewAPI({genapi::WithApiKey("k")}).EventsErrorReport(1, report);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "unknown event");
  EXPECT_EQ(errors::No(err), 400);
  SetDefaultServer(std::string(kDefaultServer));
  authapi::SetDefaultServer(std::string(authapi::kDefaultServer));
}

}  // namespace
}  // namespace omnix::data::mainapi
