#include "lib/hxbase/auth/auth.h"

#include <gtest/gtest.h>

#include "lib/hxbase/httpclient/testing.h"

namespace omnix::auth {
namespace {

using httpclient::testing::FakeService;
using httpclient::testing::Reply;

const date::Time kNow = date::MakeTime(2026, 3, 1, 12, 0, 0, 0, date::Location::UTC());
date::Time FixedNow() { return kNow; }

class AuthTest : public ::testing::Test {
 protected:
  AuthTest() { SetDefaultServer(svc_.Base()); }
  ~AuthTest() override {
    SetDefaultServer(std::string(kDefaultServer));
    SetTimeNow(nullptr);
  }
  FakeService svc_;
};

TEST_F(AuthTest, ExpiryRule) {
  SetTimeNow(&FixedNow);
  struct Case {
    std::string name;
    Token token;
    bool valid;
  };
  const Case cases[] = {
      {"expires in 11 s", {"a", "", "", kNow.Add(std::chrono::seconds(11))}, true},
      {"expires in 9 s", {"a", "", "", kNow.Add(std::chrono::seconds(9))}, false},
      {"expired an hour ago", {"a", "", "", kNow.Add(-std::chrono::hours(1))}, false},
      {"no expiry", {"a", "", "", date::Time()}, true},
      {"no access token, no expiry", {"", "", "", date::Time()}, false},
      {"no access token, far expiry", {"", "", "", kNow.Add(std::chrono::hours(1))}, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.token.Valid(), c.valid) << c.name;
  }
}

TEST_F(AuthTest, TokenJSON) {
  auto [text, err] = json::Marshal(Token{"abc", "", "", date::Time()});
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(text, R"({"access_token":"abc","expiry":"0001-01-01T00:00:00Z"})");
  Token t;
  ASSERT_EQ(json::Unmarshal(R"({"access_token":"x","token_type":"Bearer","refresh_token":"r",)"
                            R"("expiry":"2026-03-01T12:00:30Z"})",
                            t),
            nullptr);
  EXPECT_EQ(t.TokenType, "Bearer");
  EXPECT_EQ(t.RefreshToken, "r");
  EXPECT_TRUE(t.Expiry.Equal(kNow.Add(std::chrono::seconds(30))));
  auto [again, err2] = json::Marshal(t);
  EXPECT_EQ(again, R"({"access_token":"x","token_type":"Bearer","refresh_token":"r",)"
                   R"("expiry":"2026-03-01T12:00:30Z"})");
}

TEST_F(AuthTest, GetNewTokenSendsEveryKey) {
  svc_.Answer(Reply(200, R"({"access_token":"tok","token_type":"Bearer"})"));
  auto [t, err] = GetNewToken({WithUser("u s"), WithPW("p&w")});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(t.AccessToken, "tok");
  EXPECT_EQ(t.TokenType, "Bearer");
  const auto got = svc_.Requests();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].target, "/token/get");
  EXPECT_EQ(got[0].Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(got[0].body,
            "apikey=&hash=&hxuser_token=&pw=p%26w&signinas=&totp=&trusttoken=&user=u+s");

  // With an audience and a transport of the caller's.
  auto [t2, err2] = GetNewToken({WithApiKey("k"), WithAud("web app"),
                                 WithHTTPClient(httpclient::NewClient(httpclient::Settings{}))});
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(svc_.Requests().back().target, "/token/get?aud=web+app");
}

TEST_F(AuthTest, RefusedLogins) {
  struct Case {
    std::string name;
    std::string answer;
    std::string msg;
    int64_t no;
  };
  const Case cases[] = {
      {"one-time code needed", Reply(401, R"({"Error":"totp code needed"})"), "totp code needed",
       401},
      {"plain text", Reply(403, "forbidden"), "forbidden", 403},
      {"201 is no success", Reply(201, "{}"), "{}", 201},
  };
  for (const Case& c : cases) {
    svc_.Answer(c.answer);
    auto [t, err] = GetNewToken({WithUser("u"), WithPW("p")});
    ASSERT_NE(err, nullptr) << c.name;
    EXPECT_EQ(err->Error(), c.msg) << c.name;
    EXPECT_EQ(errors::No(err), c.no) << c.name;
  }
  svc_.Answer(Reply(200, "not json"));
  auto [t, err] = GetNewToken({WithUser("u")});
  EXPECT_NE(err, nullptr);
}

TEST_F(AuthTest, RefreshAndTrustToken) {
  svc_.Answer(Reply(200, R"({"access_token":"new"})"));
  auto [t, err] = RefreshToken("r/1", "");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(t.AccessToken, "new");
  EXPECT_EQ(svc_.Requests().back().target, "/token/refresh");
  EXPECT_EQ(svc_.Requests().back().body, "refresh_token=r%2F1");
  ASSERT_EQ(RefreshToken("r", "a").err, nullptr);
  EXPECT_EQ(svc_.Requests().back().target, "/token/refresh?aud=a");

  // The trust token is the body as it is, no JSON decoding.
  svc_.Answer(Reply(200, R"({"not":"decoded"})"));
  auto [trust, err2] = TokenTrustToken("u", "p", "123456");
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(trust, R"({"not":"decoded"})");
  EXPECT_EQ(svc_.Requests().back().target, "/token/trusttoken");
  EXPECT_EQ(svc_.Requests().back().body, "pw=p&totp=123456&user=u");
}

TEST_F(AuthTest, TransportFailureKeepsSecretsOut) {
  int port;
  {
    FakeService gone;
    port = gone.Port();
  }
  SetDefaultServer("http://127.0.0.1:" + std::to_string(port));
  auto [t, err] = GetNewToken({WithUser("u"), WithPW("secret-pw"), WithAud("aud-secret")});
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error().find("secret"), std::string::npos) << err->Error();
}

}  // namespace
}  // namespace omnix::auth
