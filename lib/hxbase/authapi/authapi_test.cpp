#include "lib/hxbase/authapi/authapi.h"

#include <gtest/gtest.h>

#include "lib/hxbase/auth/auth.h"
#include "lib/hxbase/genapi/testing.h"

namespace omnix::authapi {
namespace {

using genapi::testing::FakeService;
using genapi::testing::Reply;

TEST(AuthAPITest, SignInAsOptions) {
  FakeService svc;
  auth::SetDefaultServer(svc.Base());
  const API api = NewAPI({genapi::WithToken("Bearer user")});
  auth::SetDefaultServer(std::string(auth::kDefaultServer));
  EXPECT_EQ(api.GetOptions().Server, svc.Base());

  svc.Answer(Reply(200, R"([{"ID":12,"Name":"Club A"},{"ID":13,"Name":"Club B"}])"));
  std::vector<SignInAsOption> opts;
  ASSERT_EQ(api.RequestObject("GET", SignInAsOptionsPath, {}, genapi::Body(), opts), nullptr);
  ASSERT_EQ(opts.size(), 2u);
  EXPECT_EQ(opts[1].ID, 13);
  EXPECT_EQ(opts[1].Name, "Club B");
  EXPECT_EQ(svc.Requests().back().target, "/signinas/options?");
  EXPECT_EQ(svc.Requests().back().Header("Authorization"), "Bearer user");
}

}  // namespace
}  // namespace omnix::authapi
