#include "lib/hxbase/genapi/genapi.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <thread>

#include "lib/hxbase/auth/auth.h"
#include "lib/hxbase/genapi/testing.h"
#include "model/date/time.h"
#include "model/decimal/decimal.h"
#include "model/records/codec.h"

namespace omnix::genapi {
namespace {

using testing::FakeService;
using testing::Reply;

decimal::Decimal Dec(std::string_view s) { return decimal::Decimal::FromString(s).value; }

TEST(GenAPITest, ParamTexts) {
  const date::Time utc = date::MakeTime(2024, 5, 1, 8, 30, 15, 250000000, date::Location::UTC());
  const date::Time east = utc.In(date::FixedZone("", 2 * 3600));
  struct Case {
    std::string name;
    std::any value;
    std::optional<std::string> want;
  };
  const Case cases[] = {
      {"absent", std::any(), std::nullopt},
      {"text", std::string("a b&c"), "a b&c"},
      {"empty text", std::string(), ""},
      {"literal", "lit", "lit"},
      {"int", 42, "42"},
      {"int64", int64_t{-9223372036854775807 - 1}, "-9223372036854775808"},
      {"uint64", uint64_t{18446744073709551615u}, "18446744073709551615"},
      {"true", true, "true"},
      {"false", false, "false"},
      {"float 0.1", 0.1, "0.1"},
      {"float 100", 100.0, "100"},
      {"float -2.5", -2.5, "-2.5"},
      {"float 1e21, never in exponent form", 1e21, "1000000000000000000000"},
      {"float 1e-7, never in exponent form", 1e-7, "0.0000001"},
      {"decimal", Dec("12.5"), "12.5"},
      {"decimal negative", Dec("-0.0001"), "-0.0001"},
      {"instant in UTC, whole seconds", utc, "2024-05-01T08:30:15Z"},
      {"instant with offset", east, "2024-05-01T10:30:15+02:00"},
      {"integer list", std::vector<int64_t>{12, 13, 20}, "12,13,20"},
      {"int list", std::vector<int>{-1, 0}, "-1,0"},
      {"empty integer list", std::vector<int64_t>{}, ""},
      {"flag list", std::vector<bool>{true, false, true}, "1,0,1"},
  };
  for (const Case& c : cases) {
    auto [text, err] = ParamText(c.value);
    ASSERT_EQ(err, nullptr) << c.name;
    EXPECT_EQ(text, c.want) << c.name;
  }
}

TEST(GenAPITest, UnsupportedParamKinds) {
  const std::any kinds[] = {std::vector<std::string>{"a"},
                            std::vector<decimal::Decimal>{},
                            Params{{"nested", 1}},
                            1.5f,
                            'c',
                            std::vector<double>{1}};
  for (const std::any& v : kinds) {
    auto [text, err] = ParamText(v);
    ASSERT_NE(err, nullptr) << v.type().name();
    EXPECT_EQ(err->Error(), "unsupport param type");
    EXPECT_EQ(errors::No(err), 0);
  }
}

TEST(GenAPITest, EncodeParams) {
  struct Case {
    std::string name;
    Params params;
    std::string want;
  };
  const Case cases[] = {
      {"none", {}, ""},
      {"keys ascending, absent left out",
       {{"b", 2}, {"a", std::string("x")}, {"B", true}, {"skip", std::any()}},
       "B=true&a=x&b=2"},
      {"form encoding", {{"k y", std::string("a b&c=d/\xC3\xA9~")}}, "k+y=a+b%26c%3Dd%2F%C3%A9~"},
      {"list commas are escaped", {{"ids", std::vector<int64_t>{1, 2}}}, "ids=1%2C2"},
      {"empty list keeps its key", {{"ids", std::vector<int64_t>{}}, {"z", 1}}, "ids=&z=1"},
  };
  for (const Case& c : cases) {
    auto [text, err] = EncodeParams(c.params);
    ASSERT_EQ(err, nullptr) << c.name;
    EXPECT_EQ(text, c.want) << c.name;
  }
  auto [text, err] = EncodeParams({{"a", 1}, {"b", std::vector<std::string>{}}});
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "unsupport param type");
}

TEST(GenAPITest, URL) {
  const API api = NewAPI({WithServer("http://first"), WithServer("https://svc.test")});
  struct Case {
    std::string uri;
    Params params;
    std::string want;
  };
  const Case cases[] = {
      {"/methods", {}, "https://svc.test/methods?"},  // the "?" is always there
      {"/sum",
       {{"eventID", 7}, {"pids", std::vector<int64_t>{}}},
       "https://svc.test/sum?eventID=7&pids="},
      {"/x?y=1", {{"a", 1}}, "https://svc.test/x?y=1?a=1"},
  };
  for (const Case& c : cases) {
    auto [url, err] = api.URL(c.uri, c.params);
    ASSERT_EQ(err, nullptr) << c.uri;
    EXPECT_EQ(url, c.want) << c.uri;
  }
}

struct Thing {
  int64_t ID = 0;    // number
  std::string Name;  // name
  static constexpr auto JsonFields() {
    return std::tuple{json::Field("ID", &Thing::ID), json::Field("Name", &Thing::Name)};
  }
};

TEST(GenAPITest, SendsQueryTokenAndBody) {
  FakeService svc;
  svc.Answer(Reply(200, "ok"));

  // No credentials: the Authorization header is there and empty.
  const API anon = NewAPI({WithServer(svc.Base())});
  auto [answer, err] = anon.Request("GET", "/get", {{"q", std::string("a b")}}, Body());
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(answer, "ok");

  // A fixed token is sent unchanged; texts and records as bodies.
  const API withToken = NewAPI({WithServer(svc.Base()), WithToken("Bearer abc")});
  ASSERT_EQ(withToken.Request("POST", "/post", {}, Body::Of(Thing{7, "a<b"})).err, nullptr);
  ASSERT_EQ(withToken.Request("PUT", "/text", {}, Body::Of(std::string("raw \x01"))).err, nullptr);
  ASSERT_EQ(withToken.Request("POST", "/none", {}, Body::Of(std::optional<Thing>())).err, nullptr);

  const std::vector<testing::Received> got = svc.Requests();
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0].method, "GET");
  EXPECT_EQ(got[0].target, "/get?q=a+b");
  EXPECT_EQ(got[0].Header("Authorization"), "");
  EXPECT_EQ(got[0].body, "");

  EXPECT_EQ(got[1].method, "POST");
  EXPECT_EQ(got[1].target, "/post?");
  EXPECT_EQ(got[1].Header("Authorization"), "Bearer abc");
  EXPECT_EQ(got[1].body, R"({"ID":7,"Name":"a\u003cb"})");
  EXPECT_EQ(got[1].Header("Content-Type"), std::nullopt);

  EXPECT_EQ(got[2].method, "PUT");
  EXPECT_EQ(got[2].body, "raw \x01");
  EXPECT_EQ(got[2].Header("Content-Type"), std::nullopt);

  EXPECT_EQ(got[3].method, "POST");
  EXPECT_EQ(got[3].body, "");
}

TEST(GenAPITest, AnswersOtherThan200) {
  struct Case {
    std::string name;
    int status;
    std::string body;
    std::string msg;
  };
  const Case cases[] = {
      {"service's Error member", 402, R"({"Error":"payment declined"})", "payment declined"},
      {"member name without regard to case", 500, R"({"error":"boom"})", "boom"},
      {"empty Error member: the body", 400, R"({"Error":""})", R"({"Error":""})"},
      {"no such member: the body", 404, R"({"Message":"x"})", R"({"Message":"x"})"},
      {"not JSON: the body", 503, "service down", "service down"},
      {"201 is no success here", 201, "{}", "{}"},
      {"204 neither", 204, "", ""},
  };
  FakeService svc;
  const API api = NewAPI({WithServer(svc.Base())});
  for (const Case& c : cases) {
    svc.Answer(c.status == 204 ? "HTTP/1.1 204 No Content\r\nConnection: close\r\n\r\n"
                               : Reply(c.status, c.body));
    Thing dest;
    const errors::Error err = api.RequestObject("GET", "/x", {}, Body(), dest);
    ASSERT_NE(err, nullptr) << c.name;
    EXPECT_EQ(err->Error(), c.msg) << c.name;
    EXPECT_EQ(errors::No(err), c.status) << c.name;
  }
}

TEST(GenAPITest, DecodesTheAnswer) {
  FakeService svc;
  const API api = NewAPI({WithServer(svc.Base())});

  svc.Answer(Reply(200, R"({"id":5,"NAME":"x","Other":1})"));
  Thing dest;
  ASSERT_EQ(api.RequestObject("GET", "/x", {}, Body(), dest), nullptr);
  EXPECT_EQ(dest.ID, 5);
  EXPECT_EQ(dest.Name, "x");

  for (const char* bad : {"not json", R"({"ID":"five"})", ""}) {
    svc.Answer(Reply(200, bad));
    Thing d;
    const errors::Error err = api.RequestObject("GET", "/x", {}, Body(), d);
    ASSERT_NE(err, nullptr) << bad;
    EXPECT_EQ(errors::No(err), 0) << bad;
  }
}

TEST(GenAPITest, BodyThatCannotBeRead) {
  FakeService svc;
  // The header promises more than comes before the connection closes.
  svc.Answer("HTTP/1.1 200 OK\r\nContent-Length: 100\r\nConnection: close\r\n\r\n{\"ID\":1");
  const API api = NewAPI({WithServer(svc.Base())});
  auto [answer, err] = api.Request("GET", "/x", {}, Body());
  ASSERT_NE(err, nullptr);
  EXPECT_TRUE(err->Error().starts_with("error reading response body: ")) << err->Error();

  // An answer beyond the limit is refused the same way.
  svc.Answer(Reply(200, std::string(100, 'x')));
  const API small = NewAPI({WithServer(svc.Base()), WithMaxAnswerBytes(10)});
  auto [a2, err2] = small.Request("GET", "/x", {}, Body());
  ASSERT_NE(err2, nullptr);
  EXPECT_EQ(err2->Error(), "error reading response body: answer body longer than 10 bytes");
}

TEST(GenAPITest, FailuresBeforeSending) {
  FakeService svc;
  const API api = NewAPI({WithServer(svc.Base())});

  // A body that cannot be encoded is reported before a bad parameter.
  struct Bad {
    double F = std::numeric_limits<double>::quiet_NaN();  // no JSON form
    static constexpr auto JsonFields() { return std::tuple{json::Field("F", &Bad::F)}; }
  };
  auto [a1, err1] = api.Request("POST", "/x", {{"p", 1.5f}}, Body::Of(Bad{}));
  ASSERT_NE(err1, nullptr);
  EXPECT_EQ(err1->Error(), "json: unsupported value: NaN");

  auto [a2, err2] = api.Request("POST", "/x", {{"p", 1.5f}}, Body::Of(Thing{}));
  ASSERT_NE(err2, nullptr);
  EXPECT_EQ(err2->Error(), "unsupport param type");

  // A method is a token: nothing else reaches the request line.
  auto [a3, err3] = api.Request("GET /evil HTTP/1.1\r\nX:", "/x", {}, Body());
  ASSERT_NE(err3, nullptr);

  EXPECT_TRUE(svc.Requests().empty());
}

TEST(GenAPITest, TransportFailure) {
  int port;
  {
    FakeService gone;  // a port that was free a moment ago and is closed now
    port = gone.Port();
  }
  const std::string base = "http://127.0.0.1:" + std::to_string(port);
  const API api = NewAPI({WithServer(base)});
  auto [answer, err] =
      api.Request("GET", "/capture2", {{"paymentToken", std::string("secret")}}, Body());
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::No(err), 0);
  EXPECT_TRUE(err->Error().starts_with("GET \"" + base + "/capture2\": ")) << err->Error();
  // The query may carry tokens: it stays out of error texts.
  EXPECT_EQ(err->Error().find("secret"), std::string::npos) << err->Error();
}

// A token service and an online service on one fake: "/token/get" hands out
// tokens numbered from 1 that expire at `expiry`.
class TokenTest : public ::testing::Test {
 protected:
  TokenTest() {
    auth::SetDefaultServer(svc_.Base());
    auth::SetTimeNow(&Now);
    now_ = date::MakeTime(2026, 3, 1, 12, 0, 0, 0, date::Location::UTC());
    svc_.OnRequest([this](const testing::Received& r) {
      if (!r.target.starts_with("/token/get")) return Reply(200, "ok");
      std::lock_guard lock(mu_);
      if (!tokenAnswer_.empty()) return tokenAnswer_;
      ++fetches_;
      auto [text, err] =
          json::Marshal(auth::Token{"t" + std::to_string(fetches_), type_, "", expiry_});
      return Reply(200, text);
    });
  }
  ~TokenTest() override {
    auth::SetDefaultServer(std::string(auth::kDefaultServer));
    auth::SetTimeNow(nullptr);
  }
  static date::Time Now() { return now_; }
  int Fetches() {
    std::lock_guard lock(mu_);
    return fetches_;
  }
  std::vector<testing::Received> TokenRequests() {
    std::vector<testing::Received> out;
    for (const auto& r : svc_.Requests()) {
      if (r.target.starts_with("/token/")) out.push_back(r);
    }
    return out;
  }

  static inline date::Time now_;  // the token clock
  std::mutex mu_;                 // guards the fields below
  int fetches_ = 0;               // tokens handed out
  std::string type_ = "Bearer";   // their type
  date::Time expiry_;             // their expiry
  std::string tokenAnswer_;       // when set, the token service's answer instead
  FakeService svc_;
};

TEST_F(TokenTest, FixedTokenAndNoCredentials) {
  const API fixed =
      NewAPI({WithServer(svc_.Base()), WithUser("u"), WithPW("p"), WithToken("Bearer fixed")});
  ASSERT_EQ(fixed.Request("GET", "/a", {}, Body()).err, nullptr);
  EXPECT_EQ(svc_.Requests().back().Header("Authorization"), "Bearer fixed");

  const API anon = NewAPI({WithServer(svc_.Base()), WithHost("h")});
  ASSERT_EQ(anon.Request("GET", "/a", {}, Body()).err, nullptr);
  EXPECT_EQ(svc_.Requests().back().Header("Authorization"), "");
  EXPECT_EQ(Fetches(), 0);
  EXPECT_TRUE(TokenRequests().empty());
}

TEST_F(TokenTest, FetchesOnceAndAgainBeforeExpiry) {
  expiry_ = now_.Add(std::chrono::seconds(60));
  const API api = NewAPI({WithServer(svc_.Base()), WithUser("u"), WithPW("p")});
  ASSERT_EQ(api.Request("GET", "/a", {}, Body()).err, nullptr);
  EXPECT_EQ(svc_.Requests().back().Header("Authorization"), "Bearer t1");
  // Only user, password and API key go to the token service.
  ASSERT_EQ(TokenRequests().size(), 1u);
  EXPECT_EQ(TokenRequests()[0].body,
            "apikey=&hash=&hxuser_token=&pw=p&signinas=&totp=&trusttoken=&user=u");

  now_ = expiry_.Add(-std::chrono::seconds(11));  // 11 s left: still used
  EXPECT_EQ(api.GetToken().value, "Bearer t1");
  now_ = expiry_.Add(-std::chrono::seconds(9));  // 9 s left: fetched again
  EXPECT_EQ(api.GetToken().value, "Bearer t2");
  EXPECT_EQ(Fetches(), 2);
}

TEST_F(TokenTest, TokenWithoutTypeAndWithoutExpiry) {
  type_.clear();
  const API api = NewAPI({WithServer(svc_.Base()), WithApiKey("k")});
  EXPECT_EQ(api.GetToken().value, " t1");
  now_ = now_.Add(std::chrono::hours(24 * 365));
  EXPECT_EQ(api.GetToken().value, " t1");  // no expiry: kept
  EXPECT_EQ(Fetches(), 1);
}

TEST_F(TokenTest, ConcurrentCallersShareOneFetch) {
  expiry_ = now_.Add(std::chrono::hours(1));
  const API api = NewAPI({WithServer(svc_.Base()), WithUser("u"), WithPW("p")});
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 20; ++i) {
    threads.emplace_back([&] {
      auto [answer, err] = api.Request("GET", "/a", {}, Body());
      if (!err && answer == "ok") ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 20);
  EXPECT_EQ(Fetches(), 1);
  for (const auto& r : svc_.Requests()) {
    if (r.target.starts_with("/a")) {
      EXPECT_EQ(r.Header("Authorization"), "Bearer t1");
    }
  }
}

TEST_F(TokenTest, FailedFetch) {
  {
    std::lock_guard lock(mu_);
    tokenAnswer_ = Reply(401, R"({"Error":"totp code needed"})");
  }
  const API api = NewAPI({WithServer(svc_.Base()), WithUser("u"), WithPW("p")});
  auto [answer, err] = api.Request("GET", "/a", {}, Body());
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "totp code needed");
  EXPECT_EQ(errors::No(err), 401);
  // Nothing reached the service itself.
  for (const auto& r : svc_.Requests()) EXPECT_TRUE(r.target.starts_with("/token/"));
  {
    std::lock_guard lock(mu_);
    tokenAnswer_.clear();
  }
  // The next call fetches again.
  EXPECT_EQ(api.GetToken().value, "Bearer t1");
}

}  // namespace
}  // namespace omnix::genapi
