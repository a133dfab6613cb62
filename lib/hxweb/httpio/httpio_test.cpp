#include "lib/hxweb/httpio/httpio.h"

#include <gtest/gtest.h>

#include "lib/hxweb/httpio/server.h"
#include "lib/hxweb/httpio/testing.h"

namespace omnix::httpio {
namespace {

using testing::Curl;

TEST(MatchPatternTest, Table) {
  struct Case {
    std::string_view pattern, path;
    bool match;
    std::vector<std::pair<std::string, std::string>> params;
  };
  const Case cases[] = {
      {"/a/b", "/a/b", true, {}},
      {"/a/b", "/a/bc", false, {}},
      {"/json/:n", "/json/1024", true, {{"n", "1024"}}},
      {"/json/:n", "/json/", false, {}},
      {"/dev/debug/pprof/*cmd", "/dev/debug/pprof/", true, {{"cmd", "/"}}},
      {"/dev/debug/pprof/*cmd", "/dev/debug/pprof/heap", true, {{"cmd", "/heap"}}},
      {"/dev/debug/pprof/*cmd", "/dev/debug/pprof", false, {}},
  };
  for (const auto& c : cases) {
    std::vector<std::pair<std::string, std::string>> params;
    EXPECT_EQ(MatchPattern(c.pattern, c.path, &params), c.match) << c.pattern << " " << c.path;
    if (c.match) {
      EXPECT_EQ(params, c.params) << c.pattern << " " << c.path;
    }
  }
}

TEST(HeaderMapTest, NamesIgnoreCase) {
  HeaderMap h;
  h.Add("Set-Cookie", "a=1");
  h.Add("set-cookie", "b=2");
  EXPECT_EQ(h.Get("SET-COOKIE"), "a=1");
  EXPECT_EQ(h.Values("Set-Cookie"), (std::vector<std::string>{"a=1", "b=2"}));
  h.Set("SET-cookie", "c=3");
  EXPECT_EQ(h.Values("Set-Cookie"), (std::vector<std::string>{"c=3"}));
  h.Del("set-COOKIE");
  EXPECT_FALSE(h.Has("Set-Cookie"));
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_.Handle("GET", "/fixed", [](ResponseWriter& w, HTTPRequest&, const Params&) {
      w.Header().Set("Content-Length", "5");
      w.Write("hello");
    });
    srv_.Handle("GET", "/stream", [](ResponseWriter& w, HTTPRequest&, const Params&) {
      w.Write("one ");
      w.Write("two");
    });
    srv_.Handle("POST", "/echo", [](ResponseWriter& w, HTTPRequest& r, const Params&) {
      w.Header().Set("Content-Length", std::to_string(r.Body.size()));
      w.Write(r.Body);
    });
    srv_.Handle("GET", "/throw", [](ResponseWriter&, HTTPRequest&, const Params&) {
      throw std::runtime_error("handler fault");
    });
    srv_.SetMaxBodySize(100);
    ASSERT_EQ(srv_.Start("127.0.0.1", 0), nullptr);
  }
  std::string Url(std::string_view path) {
    return "http://127.0.0.1:" + std::to_string(srv_.Port()) + std::string(path);
  }
  Server srv_;
};

TEST_F(ServerTest, KnownLengthGoesWithContentLengthAndStreamInChunks) {
  auto a = Curl(Url("/fixed"));
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.Header("Content-Length"), "5");
  EXPECT_EQ(a.body, "hello");
  auto s = Curl(Url("/stream"));
  EXPECT_EQ(s.status, 200);
  EXPECT_EQ(s.Header("Transfer-Encoding"), "chunked");
  EXPECT_FALSE(s.HasHeader("Content-Length"));
  EXPECT_EQ(s.body, "one two");
}

TEST_F(ServerTest, BodyOverLimitIs413AndUnknownRoutesAnswer) {
  auto ok = Curl(Url("/echo"), {"--data-binary", std::string(100, 'x')});
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(ok.body.size(), 100u);
  auto big = Curl(Url("/echo"), {"--data-binary", std::string(101, 'x')});
  EXPECT_EQ(big.status, 413);
  EXPECT_EQ(big.body, "request body too large");
  EXPECT_EQ(Curl(Url("/nothing")).status, 404);
  EXPECT_EQ(Curl(Url("/echo")).status, 405);
  EXPECT_EQ(Curl(Url("/throw")).status, 500);
}

}  // namespace
}  // namespace omnix::httpio
