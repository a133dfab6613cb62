#include "websites/base/customerapi/customerapi.h"

#include <gtest/gtest.h>

#include "lib/hxbase/httpclient/testing.h"

namespace omnix::customerapi {
namespace {

using httpclient::testing::FakeService;
using httpclient::testing::Reply;

TEST(CustomerAPITest, Info) {
  FakeService svc;
  SetDefaultServer(svc.Base());
  const API api = NewAPI({data::genapi::WithToken("Bearer session")});
  SetDefaultServer(std::string(kDefaultServer));

  svc.Answer(Reply(200, R"({"CustNo":17,"UserName":"Ann","UserPic":"p.png"})"));
  auto [info, err] = api.Info();
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(info.CustNo, 17);
  EXPECT_EQ(info.UserName, "Ann");
  EXPECT_EQ(info.SubUser, nullptr);                  // no "SubUser" key: absent
  EXPECT_EQ(svc.Requests().back().target, "/info");  // no "?" added
  EXPECT_EQ(svc.Requests().back().Header("Authorization"), "Bearer session");
  EXPECT_EQ(json::Marshal(info).value, R"({"CustNo":17,"UserName":"Ann","UserPic":"p.png"})");

  svc.Answer(Reply(200, R"({"CustNo":1,"SubUser":{"CustNo":2,"UserName":"Sub"}})"));
  auto [withSub, err2] = api.Info();
  ASSERT_EQ(err2, nullptr);
  ASSERT_NE(withSub.SubUser, nullptr);
  EXPECT_EQ(withSub.SubUser->UserName, "Sub");
  EXPECT_EQ(json::Marshal(withSub).value,
            R"({"CustNo":1,"UserName":"","UserPic":"","SubUser":{"CustNo":2,"UserName":"Sub",)"
            R"("UserPic":""}})");

  // A wrong kind of value: the record as far as read, with the error.
  svc.Answer(Reply(200, R"({"CustNo":5,"UserName":7})"));
  auto [partial, err3] = api.Info();
  EXPECT_NE(err3, nullptr);
  EXPECT_EQ(partial.CustNo, 5);

  svc.Answer(Reply(401, R"({"Error":"token expired"})"));
  auto [none, err4] = api.Info();
  ASSERT_NE(err4, nullptr);
  EXPECT_EQ(errors::No(err4), 401);
}

}  // namespace
}  // namespace omnix::customerapi
