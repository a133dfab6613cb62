#include "data/base/authapi/authapi.h"

#include <gtest/gtest.h>

#include "lib/hxbase/httpclient/testing.h"

namespace omnix::data::authapi {
namespace {

using httpclient::testing::FakeService;
using httpclient::testing::Reply;

class DataAuthTest : public ::testing::Test {
 protected:
  DataAuthTest() { SetDefaultServer(svc_.Base()); }
  ~DataAuthTest() override { SetDefaultServer(std::string(kDefaultServer)); }
  FakeService svc_;
};

TEST_F(DataAuthTest, TokenGetSendsEveryKey) {
  svc_.Answer(Reply(200, R"({"access_token":"d1","token_type":"Bearer"})"));
  auto [t, err] = TokenGet({WithApiKey("k 1")});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(t.AccessToken, "d1");
  const auto got = svc_.Requests().back();
  EXPECT_EQ(got.target, "/token/get");
  EXPECT_EQ(got.Header("Content-Type"), "application/x-www-form-urlencoded");
  EXPECT_EQ(got.body, "apikey=k+1&pw=&totp=&trusttoken=&user=");

  svc_.Answer(Reply(401, R"({"Error":"totp code needed"})"));
  auto [t2, err2] = TokenGet({WithUser("u"), WithPW("p")});
  ASSERT_NE(err2, nullptr);
  EXPECT_EQ(err2->Error(), "totp code needed");
  EXPECT_EQ(errors::No(err2), 401);
}

TEST_F(DataAuthTest, TrustTokenIsTheBody) {
  svc_.Answer(Reply(200, "trust-abc"));
  auto [trust, err] = TokenTrustToken("u", "p", "1");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(trust, "trust-abc");
  EXPECT_EQ(svc_.Requests().back().target, "/token/trusttoken");
  EXPECT_EQ(svc_.Requests().back().body, "pw=p&totp=1&user=u");
}

}  // namespace
}  // namespace omnix::data::authapi
