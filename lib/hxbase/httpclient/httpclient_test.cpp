#include "lib/hxbase/httpclient/httpclient.h"

#include <gtest/gtest.h>

#include <thread>

#include "lib/hxbase/httpclient/testing.h"

namespace omnix::httpclient {
namespace {

using testing::FakeService;
using testing::Reply;

TEST(HTTPClientTest, FormEncode) {
  EXPECT_EQ(FormEncode({}), "");
  EXPECT_EQ(FormEncode({{"user", "a b"}, {"pw", "p&w=/"}, {"apikey", ""}}),
            "apikey=&pw=p%26w%3D%2F&user=a+b");
  EXPECT_EQ(FormEncode({{"k", "\xC3\xA9~-_.,"}}), "k=%C3%A9~-_.%2C");
}

TEST(HTTPClientTest, SendsAndReadsAnyStatus) {
  FakeService svc;
  svc.OnRequest([](const testing::Received& r) {
    return Reply(r.target == "/missing" ? 404 : 200, r.method + " " + r.body);
  });
  const auto client = NewClient(Settings{});
  auto [resp, err] = client->Do("POST", svc.Base() + "/x?a=1", {"Authorization: T"}, "body");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(resp.Status, 200);
  EXPECT_EQ(resp.Body, "POST body");
  auto [missing, err2] = client->Do("GET", svc.Base() + "/missing", {}, std::nullopt);
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(missing.Status, 404);
  EXPECT_EQ(missing.Body, "GET ");

  const auto got = svc.Requests();
  ASSERT_EQ(got.size(), 2u);
  EXPECT_EQ(got[0].target, "/x?a=1");
  EXPECT_EQ(got[0].Header("Authorization"), "T");
  EXPECT_EQ(got[0].Header("Content-Type"), std::nullopt);
  EXPECT_EQ(got[0].Header("Expect"), std::nullopt);
}

TEST(HTTPClientTest, HeaderTimeout) {
  FakeService svc;
  svc.OnRequest([](const testing::Received&) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1500));
    return Reply(200, "late");
  });
  Settings s;
  s.ResponseHeaderTimeout = std::chrono::milliseconds(200);
  const auto client = NewClient(s);
  auto [resp, err] = client->Do("GET", svc.Base() + "/slow?token=secret", {}, std::nullopt);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "GET \"" + svc.Base() + "/slow\": timeout awaiting response headers");
}

TEST(HTTPClientTest, ConcurrentRequestsShareThePool) {
  FakeService svc;
  svc.Answer(Reply(200, "ok"));
  Settings s;
  s.MaxIdleConns = 2;
  s.IdleConnTimeout = std::chrono::seconds(15);
  const auto client = NewClient(s);
  std::vector<std::thread> threads;
  std::atomic<int> ok{0};
  for (int i = 0; i < 8; ++i) {
    threads.emplace_back([&] {
      auto [resp, err] = client->Do("GET", svc.Base() + "/p", {}, std::nullopt);
      if (!err && resp.Body == "ok") ++ok;
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(ok, 8);
  EXPECT_EQ(svc.Requests().size(), 8u);
}

TEST(HTTPClientTest, Setting) {
  StringSetting s("https://x.invalid");
  EXPECT_EQ(s.Get(), "https://x.invalid");
  s.Set("http://127.0.0.1:1");
  EXPECT_EQ(s.Get(), "http://127.0.0.1:1");
}

}  // namespace
}  // namespace omnix::httpclient
