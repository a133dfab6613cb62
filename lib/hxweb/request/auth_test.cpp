#include "lib/hxweb/request/auth.h"

#include <gtest/gtest.h>

#include "lib/hxweb/httpio/server.h"
#include "lib/hxweb/httpio/testing.h"
#include "lib/hxweb/tokens/testing.h"
#include "lib/log/testing.h"

namespace omnix::request {
namespace {

using httpio::testing::Curl;
using tokens::testing::kHeader;

class AuthTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { key_ = new tokens::testing::TestKey(tokens::testing::GenKey()); }
  static void TearDownTestSuite() { delete key_; }

  void SetUp() override {
    ASSERT_EQ(key_->pub.bytes.size(), 32u) << "openssl genpkey failed";
    ASSERT_EQ(InitPublicKey(key_->sshLine), nullptr);
    srv_.Handle("GET", "/me", HandleWithAuth("client", [](Request& r, const User& u) {
                  r.WriteString(std::to_string(u.UserID) + "/" + std::to_string(u.SubUserID));
                  return errors::Error();
                }));
    srv_.Handle("GET", "/cookie", HandleAsRequest([](Request& r) {
                  auto [u, err] = GetUserFromCookie(r, "client");
                  if (err) return err;
                  r.WriteString(std::to_string(u.UserID));
                  return errors::Error();
                }));
    srv_.Handle("GET", "/query", HandleAsRequest([](Request& r) {
                  auto [u, err] = GetUserFromQryParam(r, "client");
                  if (err) return err;
                  r.WriteString(std::to_string(u.UserID));
                  return errors::Error();
                }));
    srv_.Handle("GET", "/client", HandleAsRequest([](Request& r) {
                  auto [c, err] = GetClientFromAuth(r);
                  if (err) return err;
                  r.WriteString(c);
                  return errors::Error();
                }));
    ASSERT_EQ(srv_.Start("127.0.0.1", 0), nullptr);
  }
  void TearDown() override { srv_.Stop(); }

  static std::string Tok(std::string_view claims, std::string_view header = kHeader) {
    return tokens::testing::MakeToken(header, claims, key_->priv);
  }
  std::string Url(std::string_view path) {
    return "http://127.0.0.1:" + std::to_string(srv_.Port()) + std::string(path);
  }
  httpio::testing::CurlAnswer Me(const std::string& authHeader) {
    return Curl(Url("/me"), {"-H", "Authorization: " + authHeader});
  }
  static std::string Err(std::string_view text) {
    std::string body;
    json::AppendString(body, text);
    return R"({"Error":)" + body + "}";
  }

  static inline tokens::testing::TestKey* key_;
  httpio::Server srv_;
};

TEST_F(AuthTest, SubjectsBecomeUsers) {
  struct Case {
    std::string claims;
    int status;
    std::string body;
  };
  const std::vector<Case> cases = {
      {R"({"aud":"client","sub":"1234-2"})", 200, "1234/2"},
      {R"({"aud":"client","sub":"1234"})", 200, "1234/0"},
      {R"({"aud":"client","sub":"1234-x"})", 401,
       Err(R"(subUser ID in JWT not a number: strconv.ParseInt: parsing "x": invalid syntax)")},
      {R"({"aud":"client","sub":"1-2-3"})", 401, Err("user ID in JWT invalid")},
      {R"({"aud":"client","sub":1234})", 401,
       Err(R"(user ID in JWT not a number: strconv.ParseInt: parsing "": invalid syntax)")},
      {R"({"aud":"other","sub":"1"})", 401, Err("auth token not valid")},
      {R"({"sub":"1"})", 401, Err("auth token not valid")},
  };
  for (const auto& c : cases) {
    auto a = Me("Bearer " + Tok(c.claims));
    EXPECT_EQ(a.status, c.status) << c.claims;
    EXPECT_EQ(a.body, c.body) << c.claims;
  }
}

TEST_F(AuthTest, RefusedTokensAnswer401) {
  auto wrong = Me("Bearer " + Tok(R"({"aud":"client","sub":"1"})", R"({"alg":"EdDSA"})"));
  EXPECT_EQ(wrong.status, 401);
  EXPECT_EQ(wrong.body, Err("error validating auth token: token has wrong signing method"));

  const int64_t past = auth::TimeNow().Unix() - 100;
  auto expired =
      Me("Bearer " + Tok(R"({"aud":"client","sub":"1","exp":)" + std::to_string(past) + "}"));
  EXPECT_EQ(expired.status, 401);
  EXPECT_EQ(expired.body, Err("error validating auth token: Token is expired"));

  auto three = Me("Bearer x y");
  EXPECT_EQ(three.status, 401);
  EXPECT_EQ(three.body, Err("could not read auth token: invalid auth header: expected 2 parts "
                            "split by a space"));

  auto missing = Curl(Url("/me"));
  EXPECT_EQ(missing.status, 401);
  EXPECT_EQ(missing.body, Err("could not read auth token: missing auth header"));
}

TEST_F(AuthTest, CookieAndQueryCarryTheTypeWord) {
  const std::string tok = Tok(R"({"aud":"client","sub":"77"})");
  EXPECT_EQ(Curl(Url("/cookie"), {"-H", "Cookie: x=1; at=Bearer " + tok}).body, "77");
  auto bare = Curl(Url("/cookie"), {"-H", "Cookie: at=" + tok});
  EXPECT_EQ(bare.status, 401);
  EXPECT_TRUE(bare.body.starts_with(R"({"Error":"could not read auth token)")) << bare.body;
  auto none = Curl(Url("/cookie"));
  EXPECT_EQ(none.status, 401);
  EXPECT_EQ(Curl(Url("/query?access_token=Bearer+" + tok)).body, "77");
  EXPECT_EQ(Curl(Url("/query?access_token=" + tok)).status, 401);
}

TEST_F(AuthTest, ClientIDNeedsATextAudience) {
  EXPECT_EQ(
      Curl(Url("/client"), {"-H", "Authorization: Bearer " + Tok(R"({"aud":"client"})")}).body,
      "client");
  auto arr = Curl(Url("/client"),
                  {"-H", "Authorization: Bearer " + Tok(R"({"aud":["client"],"sub":"5"})")});
  EXPECT_EQ(arr.status, 401);
  EXPECT_EQ(arr.body, Err("Token has no audience"));
  // The same token passes the audience check of a user lookup.
  EXPECT_EQ(Me("Bearer " + Tok(R"({"aud":["client"],"sub":"5"})")).body, "5/0");
}

TEST_F(AuthTest, KeySetting) {
  {
    log::testhook::Capture cap(log::WarnLevel);
    ASSERT_EQ(InitPublicKey(""), nullptr);
    EXPECT_NE(cap.text().find("error decoding public key"), std::string::npos);
  }
  auto a = Me("Bearer " + Tok(R"({"aud":"client","sub":"1"})"));
  EXPECT_EQ(a.status, 401);
  EXPECT_TRUE(a.body.starts_with(R"({"Error":"error validating auth token: )")) << a.body;

  auto err = InitPublicKey("ssh-ed25519 AAAAnotakey");
  EXPECT_NE(err, nullptr);
  EXPECT_TRUE(errors::Text(err).starts_with("error decoding public key")) << errors::Text(err);
}

}  // namespace
}  // namespace omnix::request
