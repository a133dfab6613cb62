#include "lib/hxweb/request/request.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "lib/hxweb/httpio/server.h"
#include "lib/hxweb/httpio/testing.h"
#include "lib/hxweb/request/gzip.h"
#include "lib/log/testing.h"

namespace omnix::request {
namespace {

using httpio::HTTPRequest;
using httpio::testing::Curl;
using httpio::testing::RecordingWriter;

// A request with the target and header fields, and its writer.
struct Fixture {
  HTTPRequest r;
  RecordingWriter w;
  Request req;
  explicit Fixture(std::string target, std::vector<std::pair<std::string, std::string>> head = {},
                   std::string body = "")
      : r(Make(std::move(target), std::move(head), std::move(body))), req(w, r, {}) {}
  static HTTPRequest Make(std::string target, std::vector<std::pair<std::string, std::string>> h,
                          std::string body) {
    HTTPRequest r;
    r.Method = "GET";
    r.Target = std::move(target);
    for (auto& [k, v] : h) r.Header.Add(k, v);
    r.Body = std::move(body);
    r.RemoteAddr = "192.168.1.4:53122";
    return r;
  }
};

std::string Gunzip(std::string_view z) {
  Inflated in = InflateGzip(z, 1 << 30);
  EXPECT_EQ(in.fault, InflateFault::kNone) << in.text;
  return in.data;
}

std::string Gzip(std::string_view s) { return GzipCompress(s).value; }

// A record read from queries and bodies.
struct Rec {
  std::string Name;               // a text
  bool Flag = false;              // a flag
  int64_t Count = 0;              // an integer
  double Ratio = 0;               // a float
  decimal::Decimal Amount;        // a decimal
  date::Time When;                // an instant
  std::vector<std::string> Tags;  // texts
  std::vector<int64_t> IDs;       // integers
  std::vector<bool> Bits;         // flags
  std::vector<date::Time> Times;  // instants
  static constexpr auto JsonFields() {
    return std::tuple{json::Field("Name", &Rec::Name),     json::Field("Flag", &Rec::Flag),
                      json::Field("Count", &Rec::Count),   json::Field("Ratio", &Rec::Ratio),
                      json::Field("Amount", &Rec::Amount), json::Field("When", &Rec::When),
                      json::Field("Tags", &Rec::Tags),     json::Field("IDs", &Rec::IDs),
                      json::Field("Bits", &Rec::Bits),     json::Field("Times", &Rec::Times)};
  }
};

TEST(QueryTest, Readers) {
  Fixture f(
      "/x?Name=x&name=y&empty=&b1=+1+&b2=TRUE&b3=True&b4=yes&b5=2&i=12a&j=-7"
      "&l=1,%20x,3&d=1.25&fl=2.5e1&t=2024-05-31T14:03:07.5%2B02:00&tz=2024-05-31");
  auto& q = f.req;
  EXPECT_EQ(q.QryString("Name"), "x");
  EXPECT_EQ(q.QryString("NAME"), "x");  // Name or name: either is allowed
  EXPECT_TRUE(q.QryHas("empty"));
  EXPECT_EQ(q.QryString("empty"), "");
  EXPECT_FALSE(q.QryHas("missing"));
  for (auto k : {"b1", "b2", "b3"}) EXPECT_TRUE(q.QryBool(k)) << k;
  for (auto k : {"b4", "b5", "missing"}) EXPECT_FALSE(q.QryBool(k)) << k;
  EXPECT_EQ(q.QryInt("i"), 0);
  EXPECT_EQ(q.QryInt("j"), -7);
  EXPECT_EQ(q.QryIntList("l"), (std::vector<int64_t>{1, 0, 3}));
  EXPECT_TRUE(q.QryIntList("empty").empty());
  EXPECT_TRUE(q.QryIntList("missing").empty());
  EXPECT_EQ(q.QryDecimal("d").ToString(), "1.25");
  EXPECT_EQ(q.QryFloat("fl"), 25.0);
  EXPECT_EQ(q.QryTime("t").UnixMilli(), 1717156987500);
  EXPECT_TRUE(q.QryTime("tz").IsZero());
  EXPECT_EQ(q.qryBoolList("b2"), (std::vector<bool>{false}));  // TRUE is not "true" here
}

TEST(QueryTest, QryStructFollowsTheTypeRules) {
  Fixture f(
      "/x?name=Ann&count=0&Ratio=0.5&Amount=3.5&When=2024-01-02T03:04:05Z&Tags=a,%20b"
      "&IDs=4,x&Bits=1,TRUE,true&Times=2024-01-02T03:04:05Z,bad");
  Rec r;
  r.Count = 9;    // 0 leaves it
  r.Flag = true;  // a missing flag is false
  f.req.QryStruct(r);
  EXPECT_EQ(r.Name, "Ann");
  EXPECT_EQ(r.Count, 9);
  EXPECT_FALSE(r.Flag);
  EXPECT_EQ(r.Ratio, 0.5);
  EXPECT_EQ(r.Amount.ToString(), "3.5");
  EXPECT_EQ(r.When.Unix(), 1704164645);
  EXPECT_EQ(r.Tags, (std::vector<std::string>{"a", " b"}));
  EXPECT_EQ(r.IDs, (std::vector<int64_t>{4, 0}));
  EXPECT_EQ(r.Bits, (std::vector<bool>{true, false, true}));
  ASSERT_EQ(r.Times.size(), 2u);
  EXPECT_EQ(r.Times[0].Unix(), 1704164645);
  EXPECT_TRUE(r.Times[1].IsZero());
}

TEST(RequestTest, LangAndRemoteAddr) {
  EXPECT_EQ(Fixture("/?lang=DE").req.GetLang(), "de");
  EXPECT_EQ(Fixture("/", {{"Accept-Language", "en-GB,en;q=0.9"}}).req.GetLang(), "en");
  EXPECT_EQ(Fixture("/", {{"Accept-Language", "fr;q=0.8"}}).req.GetLang(), "fr;q=0.8");

  struct Case {
    std::string peer;
    std::vector<std::pair<std::string, std::string>> head;
    std::vector<std::string> proxies;
    std::string want;
  };
  const std::vector<Case> cases = {
      {"192.168.1.4:53122", {}, {}, "192.168.1.4"},
      {"192.168.1.4:53122", {{"X-Forwarded-For", "10.0.0.5"}}, {}, "192.168.1.4"},
      {"192.168.1.4:53122", {{"X-Client-IP", "10.0.0.5"}}, {}, "192.168.1.4"},
      {"192.168.1.4:53122", {{"X-Forwarded-For", "10.0.0.5"}}, {"192.168.1.4"}, "10.0.0.5"},
      {"192.168.1.4:53122", {{"X-Client-IP", "10.0.0.6"}}, {"192.168.1.4"}, "10.0.0.6"},
      {"192.168.1.4:53122",
       {{"X-Forwarded-For", "10.0.0.5, 10.0.0.7"}},
       {"192.168.1.4"},
       "10.0.0.5, 10.0.0.7"},
      {"[2001:db8::7]:443", {}, {}, "2001:db8::7"},
      {"[::1]:443", {{"X-Forwarded-For", "2001:db8::1"}}, {"::1"}, "2001:db8::1"},
  };
  for (const auto& c : cases) {
    SetTrustedProxies(c.proxies);
    Fixture f("/", c.head);
    f.r.RemoteAddr = c.peer;
    EXPECT_EQ(f.req.RemoteAddr(), c.want) << c.peer;
  }
  SetTrustedProxies({});
}

TEST(RequestTest, WriteErrStatusesAndLogLevels) {
  struct Case {
    int status;
    int want;
  };
  for (auto c : {Case{404, 404}, Case{600, 500}, Case{0, 500}, Case{199, 500}, Case{500, 500}}) {
    Fixture f("/a?b=1");
    f.req.WriteErr(c.status, errors::New("not there"), "");
    EXPECT_EQ(f.w.status(), c.want) << c.status;
    EXPECT_EQ(f.w.body(), R"({"Error":"not there"})");
    EXPECT_EQ(f.w.sentHeader().Get("Content-Type"), "application/json");
  }
  Fixture f("/");
  f.req.ReturnErr(errors::New("gone", errors::ErrNo(-404)));
  EXPECT_EQ(f.w.status(), 404);
  Fixture u("/");
  u.req.WriteErr(400, errors::New("inner"), "shown to the user");
  EXPECT_EQ(u.w.body(), R"({"Error":"shown to the user"})");

  log::testhook::Capture cap(log::DebugLevel);
  Fixture c1("/canceled");
  c1.req.ReturnErr(errors::Wrap(ErrCanceled(), errors::Msg("reading event")));
  Fixture c2("/failed");
  c2.req.ReturnErr(errors::New("disk full"));
  auto writes = cap.Writes();
  ASSERT_EQ(writes.size(), 2u);
  EXPECT_NE(writes[0].find(R"("log_level":"debug")"), std::string::npos) << writes[0];
  EXPECT_NE(writes[0].find(R"("request":"/canceled")"), std::string::npos) << writes[0];
  EXPECT_NE(writes[0].find(R"("category":"http.error")"), std::string::npos) << writes[0];
  EXPECT_NE(writes[0].find(R"("statusCode":500)"), std::string::npos) << writes[0];
  EXPECT_NE(writes[1].find(R"("log_level":"error")"), std::string::npos) << writes[1];
}

TEST(RequestTest, BodiesPlainAndGzip) {
  Rec r;
  r.Name = "keep";
  Fixture empty("/");
  EXPECT_EQ(empty.req.ParseBodyIfNotEmpty(r), nullptr);
  EXPECT_EQ(r.Name, "keep");
  auto err = empty.req.ParseBody(r);
  EXPECT_EQ(errors::No(err), 400);
  EXPECT_EQ(errors::Text(err), "error parsing request body: EOF");

  Fixture z("/", {{"Content-Encoding", "gzip"}}, Gzip(R"({"Name":"Zed","Count":3})"));
  ASSERT_EQ(z.req.ParseBodyIfNotEmpty(r), nullptr);
  EXPECT_EQ(r.Name, "Zed");
  EXPECT_EQ(r.Count, 3);

  // Only the first value is decoded.
  Fixture two("/", {}, R"({"Name":"first"} {"Name":"second"})");
  ASSERT_EQ(two.req.ParseBody(r), nullptr);
  EXPECT_EQ(r.Name, "first");
  Fixture twoStrict("/", {}, R"({"Name":"first"} {"Name":"second"})");
  EXPECT_EQ(errors::No(twoStrict.req.ParseBodyIfNotEmpty(r)), 400);

  Fixture bad("/", {{"Content-Encoding", "gzip"}}, "not gzip at all");
  auto [b1, e1] = bad.req.ReadBody();
  EXPECT_EQ(errors::No(e1), 400);
  EXPECT_TRUE(errors::Text(e1).starts_with("error creating gzip reader: ")) << errors::Text(e1);
  Fixture badParse("/", {{"Content-Encoding", "gzip"}}, "not gzip at all");
  EXPECT_TRUE(errors::Text(badParse.req.ParseBody(r)).starts_with("error creating gzip reader"));

  std::string cut = Gzip(std::string(5000, 'a'));
  cut.resize(cut.size() / 2);
  Fixture broken("/", {{"Content-Encoding", "gzip"}}, cut);
  auto [b2, e2] = broken.req.ReadBody();
  EXPECT_EQ(errors::No(e2), 400);
  EXPECT_TRUE(errors::Text(e2).starts_with("could not read body: ")) << errors::Text(e2);
}

TEST(RequestTest, GzipBombStopsAtTheLimit) {
  // 64 MiB of zeros compress to about 64 KiB.
  std::string bomb = Gzip(std::string(64 << 20, '\0'));
  ASSERT_LT(bomb.size(), 100u << 10);
  Inflated in = InflateGzip(bomb, 1 << 20);
  EXPECT_EQ(in.fault, InflateFault::kTooLarge);
  EXPECT_LE(in.data.size(), 1u << 20);
  Fixture f("/", {{"Content-Encoding", "gzip"}}, bomb);
  auto [body, err] = f.req.ReadBody();  // default limit 32 MiB
  EXPECT_EQ(errors::No(err), 413);
  EXPECT_EQ(errors::Text(err), "request body too large");
  EXPECT_TRUE(body.empty());
}

TEST(RequestTest, OnBeforeWriteRunsOnceAndLogRequestAppends) {
  Fixture f("/a?b=c");
  int runs = 0;
  f.req.OnBeforeWrite = [&] { ++runs; };
  f.req.WriteString("x");
  f.req.WriteString("y");
  EXPECT_EQ(runs, 1);

  auto dir = std::filesystem::temp_directory_path() / ("hxweb-log-" + std::to_string(getpid()));
  std::filesystem::remove_all(dir);
  auto file = (dir / "sub" / "requests.txt").string();
  f.req.LogRequest(file, " ok");
  f.req.LogRequest(file, " again");
  std::string text = httpio::testing::ReadAll(file);
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);
  EXPECT_NE(text.find("] /a?b=c ok\r\n"), std::string::npos) << text;
  EXPECT_EQ(text[0], '[');
  EXPECT_EQ(text.find(']'), 24u) << text;  // [YYYY-MM-DD hh:mm:ss.mmm]
  std::filesystem::remove_all(dir);
}

TEST(RequestTest, GZipResponseWriterCompressesForCallersThatAcceptIt) {
  Fixture f("/", {{"Accept-Encoding", "gzip, deflate"}});
  auto [w, close] = f.req.GetGZipResponseWriter();
  w->Write("streamed ");
  w->Write("text");
  ASSERT_EQ(close(), nullptr);
  EXPECT_EQ(f.w.sentHeader().Get("Content-Encoding"), "gzip");
  EXPECT_EQ(Gunzip(f.w.body()), "streamed text");
  Fixture p("/");
  auto [pw, pclose] = p.req.GetGZipResponseWriter();
  pw->Write("plain");
  EXPECT_EQ(pclose(), nullptr);
  EXPECT_EQ(p.w.body(), "plain");
}

// A test server with the handlers of the answer tests, reached with curl.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    srv_.Handle("GET", "/json/:n", HandleAsRequest([](Request& r) {
                  int64_t n = std::stoll(r.P.ByName("n"));
                  r.W.Header().Set("Content-Type", "application/json");
                  r.WriteBytes("\"" + std::string(n - 2, 'a') + "\"");
                  return errors::Error();
                }));
    srv_.Handle("GET", "/png", HandleAsRequest([](Request& r) {
                  r.W.Header().Set("Content-Type", "image/png");
                  r.WriteBytes(std::string(5000, 'p'));
                  return errors::Error();
                }));
    srv_.Handle("GET", "/mode2", HandleAsRequest([](Request& r) {
                  r.GZipMode = 2;
                  r.W.Header().Set("Content-Type", "application/json");
                  r.WriteBytes("\"" + std::string(5000, 'a') + "\"");
                  return errors::Error();
                }));
    srv_.Handle("GET", "/afterheader", HandleAsRequest([](Request& r) {
                  r.W.Header().Set("Content-Type", "text/plain");
                  r.WriteHeader(202);
                  r.WriteBytes(std::string(5000, 't'));
                  return errors::Error();
                }));
    srv_.Handle("GET", "/err/:s", HandleAsRequest([](Request& r) {
                  r.WriteErr(std::stoi(r.P.ByName("s")), errors::New("no such thing"), "");
                  return errors::Error();
                }));
    srv_.Handle("GET", "/ret",
                HandleAsRequest([](Request&) { return errors::New("gone", errors::ErrNo(-404)); }));
    srv_.Handle("GET", "/int", HandleAsRequest([](Request& r) { return r.WriteJSONStream(42); }));
    srv_.Handle("GET", "/rec", HandleAsRequest([](Request& r) {
                  Rec rec;
                  rec.Name = std::string(3000, 'n');
                  return r.WriteJSONStream(rec);
                }));
    srv_.Handle("GET", "/cache", HandleAsRequest([](Request& r) {
                  r.CacheControl(60);
                  r.WriteString("x");
                  return errors::Error();
                }));
    srv_.Handle("POST", "/body", HandleAsRequest([](Request& r) {
                  Rec rec;
                  if (auto err = r.ParseBody(rec)) return err;
                  r.WriteJSON(rec);
                  return errors::Error();
                }));
    srv_.Handle("GET", "/addr", HandleAsRequest([](Request& r) {
                  r.WriteString(r.RemoteAddr());
                  return errors::Error();
                }));
    ASSERT_EQ(srv_.Start("127.0.0.1", 0), nullptr);
  }
  std::string Url(std::string_view path) {
    return "http://127.0.0.1:" + std::to_string(srv_.Port()) + std::string(path);
  }
  const std::vector<std::string> gz_ = {"-H", "Accept-Encoding: gzip"};
  httpio::Server srv_;
};

TEST_F(ServerTest, JsonOver1024BytesIsGzipped) {
  auto a = Curl(Url("/json/1024"), gz_);
  EXPECT_EQ(a.status, 200);
  EXPECT_EQ(a.Header("Content-Length"), "1024");
  EXPECT_FALSE(a.HasHeader("Content-Encoding"));
  EXPECT_EQ(a.body.size(), 1024u);

  auto b = Curl(Url("/json/1025"), gz_);
  EXPECT_EQ(b.Header("Content-Encoding"), "gzip");
  EXPECT_EQ(b.Header("Content-Length"), std::to_string(b.body.size()));
  EXPECT_LT(b.body.size(), 1025u);
  EXPECT_EQ(Gunzip(b.body), "\"" + std::string(1023, 'a') + "\"");

  auto plain = Curl(Url("/json/1025"));  // the caller does not accept gzip
  EXPECT_FALSE(plain.HasHeader("Content-Encoding"));
  EXPECT_EQ(plain.body.size(), 1025u);
}

TEST_F(ServerTest, SomeAnswersAreNeverCompressed) {
  for (auto path : {"/png", "/mode2", "/afterheader"}) {
    auto a = Curl(Url(path), gz_);
    EXPECT_FALSE(a.HasHeader("Content-Encoding")) << path;
    EXPECT_GE(a.body.size(), 5000u) << path;
  }
}

TEST_F(ServerTest, EveryAnswerCarriesCacheControl) {
  for (auto path : {"/json/10", "/png", "/err/404", "/ret", "/int", "/rec"}) {
    EXPECT_EQ(Curl(Url(path), gz_).Header("Cache-Control"), "max-age=0, must-revalidate") << path;
  }
  EXPECT_EQ(Curl(Url("/cache")).Header("Cache-Control"), "max-age=60, must-revalidate");
}

TEST_F(ServerTest, ErrorAnswers) {
  auto a = Curl(Url("/err/404"), gz_);
  EXPECT_EQ(a.status, 404);
  EXPECT_EQ(a.body, R"({"Error":"no such thing"})");
  EXPECT_EQ(a.Header("Content-Type"), "application/json");
  EXPECT_EQ(Curl(Url("/err/600")).status, 500);
  EXPECT_EQ(Curl(Url("/err/0")).status, 500);
  auto r = Curl(Url("/ret"));
  EXPECT_EQ(r.status, 404);
  EXPECT_EQ(r.body, R"({"Error":"gone"})");
}

TEST_F(ServerTest, JsonStreams) {
  auto i = Curl(Url("/int"), gz_);
  EXPECT_EQ(i.body, "42");
  EXPECT_FALSE(i.HasHeader("Content-Type"));
  auto rec = Curl(Url("/rec"), gz_);
  EXPECT_EQ(rec.Header("Content-Type"), "application/json");
  EXPECT_EQ(rec.Header("Content-Encoding"), "gzip");
  EXPECT_FALSE(rec.HasHeader("Content-Length"));
  std::string text = Gunzip(rec.body);
  EXPECT_TRUE(text.starts_with(R"({"Name":"nnn)")) << text.substr(0, 20);
  EXPECT_EQ(text.back(), '\n');
  auto plain = Curl(Url("/rec"));
  EXPECT_EQ(plain.body, text);
}

TEST_F(ServerTest, GzipBodyIsDecodedOnce) {
  // A JSON text that is itself the gzip of something would be decoded twice
  // by a careless reader; here the body is gzip of plain JSON.
  auto dir = std::filesystem::temp_directory_path() / ("hxweb-body-" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  {
    std::ofstream f(dir / "body.gz", std::ios::binary);
    f << Gzip(R"({"Name":"gz","Count":5})");
    std::ofstream g(dir / "bad.gz", std::ios::binary);
    g << "plainly not gzip";
  }
  auto a =
      Curl(Url("/body"), {"-H", "Content-Encoding: gzip", "-H", "Content-Type: application/json",
                          "--data-binary", "@" + (dir / "body.gz").string()});
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(a.body.starts_with(R"({"Name":"gz","Flag":false,"Count":5)")) << a.body;
  auto b = Curl(Url("/body"),
                {"-H", "Content-Encoding: gzip", "--data-binary", "@" + (dir / "bad.gz").string()});
  EXPECT_EQ(b.status, 400);
  EXPECT_TRUE(b.body.starts_with(R"({"Error":"error creating gzip reader)")) << b.body;
  std::filesystem::remove_all(dir);
}

TEST_F(ServerTest, ForwardingHeadersNeedATrustedProxy) {
  EXPECT_EQ(Curl(Url("/addr"), {"-H", "X-Forwarded-For: 10.9.8.7"}).body, "127.0.0.1");
  SetTrustedProxies({"127.0.0.1"});
  EXPECT_EQ(Curl(Url("/addr"), {"-H", "X-Forwarded-For: 2001:db8::1"}).body, "2001:db8::1");
  SetTrustedProxies({});
}

TEST(RequestTest, AnIPv6PeerComesBackWhole) {
  httpio::Server srv;
  srv.Handle("GET", "/addr", HandleAsRequest([](Request& r) {
               r.WriteString(r.RemoteAddr());
               return errors::Error();
             }));
  if (srv.Start("::1", 0)) GTEST_SKIP() << "no IPv6 loopback";
  const std::string url = "http://[::1]:" + std::to_string(srv.Port()) + "/addr";
  EXPECT_EQ(Curl(url, {"-g", "-H", "X-Forwarded-For: 10.1.1.1"}).body, "::1");
  SetTrustedProxies({"::1"});
  EXPECT_EQ(Curl(url, {"-g", "-H", "X-Forwarded-For: 2001:db8::1"}).body, "2001:db8::1");
  SetTrustedProxies({});
}

// A writer whose caller has gone away.
class GoneWriter final : public httpio::ResponseWriter {
 public:
  explicit GoneWriter(std::string text) : text_(std::move(text)) {}
  httpio::HeaderMap& Header() override { return h_; }
  void WriteHeader(int) override {}
  errors::Result<size_t> Write(std::string_view) override { return {0, errors::Foreign(text_)}; }

 private:
  httpio::HeaderMap h_;  // unused fields
  std::string text_;     // the failure every write gives
};

TEST(RequestTest, WriteJSONStreamDropsOnlyACallerThatWentAway) {
  Rec rec;
  for (auto [text, dropped] :
       {std::pair{"Broken pipe", true}, std::pair{"Connection reset by peer", true},
        std::pair{"No space left on device", false}}) {
    for (bool gz : {false, true}) {
      HTTPRequest hr = Fixture::Make("/", {}, "");
      if (gz) hr.Header.Set("Accept-Encoding", "gzip");
      GoneWriter w(text);
      Request r(w, hr, {});
      auto err = r.WriteJSONStream(rec);
      EXPECT_EQ(err == nullptr, dropped) << text << " gzip " << gz;
    }
  }
}

}  // namespace
}  // namespace omnix::request
