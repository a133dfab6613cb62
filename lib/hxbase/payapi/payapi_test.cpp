#include "lib/hxbase/payapi/payapi.h"

#include <gtest/gtest.h>

#include "lib/helpers/general/http_params.h"
#include "lib/hxbase/genapi/testing.h"

namespace omnix::payapi {
namespace {

using genapi::testing::FakeService;
using genapi::testing::Reply;

TEST(PayAPITest, ServerSetting) {
  EXPECT_EQ(DefaultServer(), kDefaultServer);
  EXPECT_EQ(NewPublicAPI().GetOptions().Server, kDefaultServer);
  EXPECT_EQ(NewPublicAPI().GetOptions().Token, "");  // no credentials

  SetDefaultServer("https://pay.test");
  EXPECT_EQ(NewPublicAPI().GetOptions().Server, "https://pay.test");
  // The caller's options come after the setting.
  EXPECT_EQ(NewPublicAPI({genapi::WithServer("http://other")}).GetOptions().Server, "http://other");
  SetDefaultServer(std::string(kDefaultServer));
}

TEST(PayAPITest, Capture2SendsItsParameters) {
  struct Case {
    std::vector<int64_t> pids;
    std::string rawQuery;    // as sent
    std::string changePIDs;  // as the service reads it
  };
  const Case cases[] = {
      {{12, 13, 20}, "changePIDs=12%2C13%2C20&dataToken=d+1&paymentToken=p%2F2", "12,13,20"},
      {{}, "changePIDs=&dataToken=d+1&paymentToken=p%2F2", ""},
  };
  FakeService svc;
  const PublicAPI api = NewPublicAPI({genapi::WithServer(svc.Base())});
  for (const Case& c : cases) {
    auto [resp, err] = api.Capture2("d 1", "p/2", c.pids);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    const genapi::testing::Received got = svc.Requests().back();
    EXPECT_EQ(got.method, "GET");
    EXPECT_EQ(got.target, "/capture2?" + c.rawQuery);
    EXPECT_EQ(got.Header("Authorization"), "");
    helpers::HTTPParams params;
    params.Parse(got.Query(), false);
    EXPECT_TRUE(params.Exists("changePIDs"));
    EXPECT_EQ(params.GetString("changePIDs"), c.changePIDs);
    EXPECT_EQ(params.GetString("dataToken"), "d 1");
    EXPECT_EQ(params.GetString("paymentToken"), "p/2");
  }
}

TEST(PayAPITest, Capture2DecodesTheAnswer) {
  FakeService svc;
  svc.Answer(Reply(200, R"({"AddFields":{"PaidEntryFee":"25.5","Status":1},)"
                        R"("OPJSONs":["{\"EntryFees\":25.5}","{}"],)"
                        R"("PaymentTerms":{"Method":16,"IBAN":"DE00","DueDays":14},)"
                        R"("Extra":true})"));
  const PublicAPI api = NewPublicAPI({genapi::WithServer(svc.Base())});
  const std::vector<int64_t> pids = {1, 2};
  auto [resp, err] = api.Capture2("d", "p", pids);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(resp.AddFields.size(), 2u);
  EXPECT_EQ(resp.OPJSONs, (std::vector<std::string>{R"({"EntryFees":25.5})", "{}"}));
  ASSERT_TRUE(resp.PaymentTerms.has_value());
  EXPECT_EQ(resp.PaymentTerms->Method, pay::PmSEPA);
  EXPECT_EQ(resp.PaymentTerms->IBAN, "DE00");
  EXPECT_EQ(resp.PaymentTerms->DueDays, 14);

  // Without terms the answer holds none.
  svc.Answer(Reply(200, R"({"AddFields":null,"OPJSONs":[],"PaymentTerms":null})"));
  auto [none, err2] = api.Capture2("d", "p", pids);
  ASSERT_EQ(err2, nullptr);
  EXPECT_FALSE(none.PaymentTerms.has_value());
  EXPECT_TRUE(none.OPJSONs.empty());
}

TEST(PayAPITest, Capture2Failures) {
  struct Case {
    std::string name;
    std::string answer;
    std::string msg;  // empty: any
    int64_t no;
  };
  const Case cases[] = {
      {"refused with a JSON error", Reply(409, R"({"Error":"payment already captured"})"),
       "payment already captured", 409},
      {"refused with a text", Reply(500, "internal"), "internal", 500},
      {"an answer that is no capture response", Reply(200, R"(["not","an","object"])"), "", 0},
      {"an answer that is no JSON", Reply(200, "<html>"), "", 0},
  };
  FakeService svc;
  const PublicAPI api = NewPublicAPI({genapi::WithServer(svc.Base())});
  for (const Case& c : cases) {
    svc.Answer(c.answer);
    auto [resp, err] = api.Capture2("d", "p", std::vector<int64_t>{5});
    ASSERT_NE(err, nullptr) << c.name;
    if (!c.msg.empty()) {
      EXPECT_EQ(err->Error(), c.msg) << c.name;
    }
    EXPECT_EQ(errors::No(err), c.no) << c.name;
  }
}

}  // namespace
}  // namespace omnix::payapi
