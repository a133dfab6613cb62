#include "data/base/genapi/genapi.h"

#include <gtest/gtest.h>

#include <sstream>
#include <thread>

#include "data/base/authapi/authapi.h"
#include "data/base/basedata.h"
#include "lib/hxbase/httpclient/testing.h"
#include "model/decimal/decimal.h"

namespace omnix::data::genapi {
namespace {

using httpclient::testing::FakeService;
using httpclient::testing::Reply;

decimal::Decimal Dec(std::string_view s) { return decimal::Decimal::FromString(s).value; }

TEST(DataGenAPITest, ParamTexts) {
  struct Case {
    std::string name;
    std::any value;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"absent", std::any(), std::nullopt},
      {"text", std::string("a b"), "a b"},
      {"flags", std::vector<bool>{true, false, true}, "1,0,1"},
      {"float 0.1", 0.1, "0.1"},
      {"float 100", 100.0, "100"},
      {"decimals", std::vector<decimal::Decimal>{Dec("1.5"), Dec("-2")}, "1.5,-2"},
      {"texts", std::vector<std::string>{"a", "b c"}, "a,b c"},
      {"empty integer list", std::vector<int64_t>{}, ""},
  };
  for (const Case& c : cases) {
    auto [text, err] = ParamText(c.value);
    ASSERT_EQ(err, nullptr) << c.name;
    EXPECT_EQ(text, c.want) << c.name;
  }
  auto [text, err] = ParamText(Params{{"a", 1}});
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "unsupport param type");
}

TEST(DataGenAPITest, URLRule) {
  const API api = NewAPI({WithServer("https://data.test")});
  struct Case {
    std::string uri;
    std::optional<Params> params;
    std::string want;
  };
  const Case cases[] = {
      {"/info", std::nullopt, "https://data.test/info"},
      {"/info", Params{}, "https://data.test/info"},
      {"/info", Params{{"x", std::any()}}, "https://data.test/info"},
      {"/a", Params{{"b", 2}, {"a", std::string("x y")}}, "https://data.test/a?a=x+y&b=2"},
      {"/a?k=1", Params{{"b", 2}}, "https://data.test/a?k=1&b=2"},
      {"/a", Params{{"l", std::vector<std::string>{"p", "q"}}}, "https://data.test/a?l=p%2Cq"},
  };
  for (const Case& c : cases) {
    auto [url, err] = api.URL(c.uri, c.params ? &*c.params : nullptr);
    ASSERT_EQ(err, nullptr) << c.want;
    EXPECT_EQ(url, c.want);
  }
}

struct Inner {
  int64_t N = 0;  // a number
  static constexpr auto JsonFields() { return std::tuple{json::Field("N", &Inner::N)}; }
};
struct Outer {
  std::string Name;  // a name
  Inner In;          // a nested record
  date::Time At;     // an instant
  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Name", &Outer::Name), json::Field("In", &Outer::In),
                      json::Field("At", &Outer::At)};
  }
};

TEST(DataGenAPITest, ParamsFromStruct) {
  const Outer o{"x", {5}, date::MakeTime(2026, 1, 2, 3, 4, 5, 0, date::Location::UTC())};
  const Params p = ParamsFromStruct(o);
  ASSERT_EQ(p.size(), 3u);
  EXPECT_EQ(std::any_cast<std::string>(p.at("Name")), "x");
  EXPECT_EQ(std::any_cast<int64_t>(std::any_cast<Params>(p.at("In")).at("N")), 5);
  EXPECT_EQ(ParamText(p.at("At")).value, "2026-01-02T03:04:05Z");
  // The nested record cannot become a query.
  auto [values, err] = ToURLValues(p);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "unsupport param type");
  EXPECT_EQ(ParamsFromStruct(&o).size(), 3u);

  basedata::Address address;
  address.ZIP = "1";
  address.Country = 40;
  auto [addr, err2] = ToURLValues(ParamsFromStruct(address));
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(addr.size(), 11u);
  EXPECT_EQ(addr.at("Country"), "40");
  EXPECT_EQ(addr.at("Company"), "");
}

TEST(DataGenAPITest, RequestsAndAnswers) {
  FakeService svc;
  const API api = NewAPI({WithServer(svc.Base())});

  // The first JSON value counts; what follows is ignored.
  svc.Answer(Reply(200, R"({"N":7} trailing garbage)"));
  Inner in;
  ASSERT_EQ(api.RequestObject("GET", "/x", nullptr, Body(), in), nullptr);
  EXPECT_EQ(in.N, 7);
  EXPECT_EQ(svc.Requests().back().target, "/x");
  EXPECT_EQ(svc.Requests().back().Header("Authorization"), "");

  svc.Answer(Reply(200, "42"));
  int64_t n = 0;
  ASSERT_EQ(api.RequestObject("GET", "/n", nullptr, Body(), n), nullptr);
  EXPECT_EQ(n, 42);

  for (const char* bad : {"", "{", "nope"}) {
    svc.Answer(Reply(200, bad));
    EXPECT_NE(api.RequestObject("GET", "/x", nullptr, Body(), in), nullptr) << bad;
  }

  // A stream body is sent as it is.
  svc.Answer(Reply(200, "ok"));
  std::istringstream stream(std::string("raw\0bytes", 9));
  auto [answer, err] = api.Request("POST", "/s", nullptr, FromStream(stream));
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(answer, "ok");
  EXPECT_EQ(svc.Requests().back().body, std::string("raw\0bytes", 9));

  struct Case {
    int status;
    std::string body;
    std::string msg;
  };
  for (const Case& c : {Case{201, "{}", "{}"}, Case{500, R"({"Error":"x"})", "x"},
                        Case{404, "not here", "not here"}}) {
    svc.Answer(Reply(c.status, c.body));
    const errors::Error e = api.RequestObject("GET", "/x", nullptr, Body(), in);
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(e->Error(), c.msg);
    EXPECT_EQ(errors::No(e), c.status);
  }
}

TEST(DataGenAPITest, TokenFromTheDataAuthService) {
  FakeService svc;
  authapi::SetDefaultServer(svc.Base());
  std::atomic<int> fetches{0};
  svc.OnRequest([&](const httpclient::testing::Received& r) {
    if (r.target == "/token/get") {
      const int n = ++fetches;
      return Reply(200,
                   R"({"access_token":"d)" + std::to_string(n) + R"(","token_type":"Bearer"})");
    }
    return Reply(200, "{}");
  });
  const API api = NewAPI({WithServer(svc.Base()), WithApiKey("key")});
  std::vector<std::thread> threads;
  for (int i = 0; i < 10; ++i) {
    threads.emplace_back(
        [&] { EXPECT_EQ(api.Request("GET", "/x", nullptr, Body()).err, nullptr); });
  }
  for (auto& t : threads) t.join();
  authapi::SetDefaultServer(std::string(authapi::kDefaultServer));
  EXPECT_EQ(fetches, 1);
  for (const auto& r : svc.Requests()) {
    if (r.target == "/token/get") {
      EXPECT_EQ(r.body, "apikey=key&pw=&totp=&trusttoken=&user=");
    } else {
      EXPECT_EQ(r.Header("Authorization"), "Bearer d1");
    }
  }
}

}  // namespace
}  // namespace omnix::data::genapi
