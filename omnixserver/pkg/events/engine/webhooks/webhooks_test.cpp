#include "omnixserver/pkg/events/engine/webhooks/webhooks.h"

#include <gtest/gtest.h>

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/json.hpp>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "lib/log/testing.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"
#include "omnixserver/pkg/events/memdb/settings/settings.h"

namespace omnix::webhooks {
namespace {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;
using namespace std::chrono_literals;

// A receiver on 127.0.0.1 (a free port) that answers every request with the
// status set and keeps what it received.
class receiver {
 public:
  struct request {
    std::string method;       // "POST", ...
    std::string target;       // path and query
    std::string contentType;  // the Content-Type header
    std::string body;         // the request body
  };

  explicit receiver(const std::string& address = "127.0.0.1")
      : acceptor_(ioc_, tcp::endpoint(asio::ip::make_address(address), 0)) {
    thread_ = std::thread([this] { serve(); });
  }
  ~receiver() {
    stop_ = true;
    // Wake the blocking accept with one last connection.
    beast::error_code ec;
    tcp::socket s(ioc_);
    s.connect(acceptor_.local_endpoint(), ec);
    thread_.join();
  }

  std::string URL(const std::string& path = "/hook") const {
    const asio::ip::address a = acceptor_.local_endpoint().address();
    const std::string host = a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
    return "http://" + host + ":" + std::to_string(acceptor_.local_endpoint().port()) + path;
  }
  void SetStatus(unsigned s) { status_ = s; }
  void SetLocation(std::string loc) {
    std::lock_guard lk(mu_);
    location_ = std::move(loc);
  }
  bool WaitFor(size_t n, std::chrono::seconds limit = 10s) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return got_.size() >= n; });
  }
  std::vector<request> Got() {
    std::lock_guard lk(mu_);
    return got_;
  }

 private:
  void serve() {
    while (true) {
      tcp::socket s(ioc_);
      beast::error_code ec;
      acceptor_.accept(s, ec);
      if (stop_) return;
      if (ec) continue;
      beast::flat_buffer buf;
      http::request<http::string_body> req;
      http::read(s, buf, req, ec);
      if (ec) continue;
      std::string location;
      {
        std::lock_guard lk(mu_);
        got_.push_back({std::string(req.method_string()), std::string(req.target()),
                        std::string(req[http::field::content_type]), req.body()});
        location = location_;
      }
      cv_.notify_all();
      http::response<http::string_body> res{static_cast<http::status>(status_.load()), 11};
      if (!location.empty()) res.set(http::field::location, location);
      res.body() = "ok";
      res.prepare_payload();
      http::write(s, res, ec);
      s.shutdown(tcp::socket::shutdown_both, ec);
    }
  }

  asio::io_context ioc_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<unsigned> status_{200};
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<request> got_;
  std::string location_;  // sent as Location when not empty
};

// Local receivers are allowed for the tests of this file only.
class allowLocal {
 public:
  allowLocal() { SetAllowLocalTargets(true); }
  ~allowLocal() { SetAllowLocalTargets(false); }
};

WebHook hook(WebHookType type, const std::string& url, std::vector<std::string> fields = {},
             std::string filter = "") {
  WebHook h;
  h.Type = type;
  h.URL = url;
  h.Fields = std::move(fields);
  h.Filter = std::move(filter);
  h.Name = "h";
  return h;
}

// An open event with its engine.
class WebHooksEvent : public ::testing::Test {
 protected:
  void SetUp() override {
    path = dir.File("event.omnix");
    sqlite::SQLite maker;
    maker.filename = path;
    ASSERT_EQ(maker.Create(), nullptr);
    open();
  }
  void TearDown() override {
    if (e) {
      EXPECT_TRUE(e->WebHooks->GetSender().WaitIdle(10s));
      e->Close(false);
    }
  }
  void open() {
    auto [eng, err] = engine::NewOmnixFile(path, nullptr);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    e = std::move(eng);
  }
  // What the write path does after a job.
  void afterJob(bool affectsSettings = false) {
    e->Dependencies->Solve();
    e->ModJobIDs->IncModJobID(affectsSettings);
    e->WebHooks->SendQueue();
  }
  std::vector<int64_t> insert(std::vector<WebHook> hs) {
    auto [ids, err] = e->WebHooks->InsertChange(hs);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return ids;
  }
  gen::PartID addParticipant(int64_t bib) {
    auto [pid, err] = e->Participants->Add(bib, 1, "test");
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return pid;
  }
  // Every message sent so far, once the sender is idle.
  std::vector<receiver::request> settled() {
    EXPECT_TRUE(e->WebHooks->GetSender().WaitIdle(10s));
    return rcv.Got();
  }

  allowLocal local;
  receiver rcv;
  memdbtest::TempDir dir;
  std::string path;
  std::unique_ptr<engine::Engine> e;
};

TEST_F(WebHooksEvent, InsertChangeGivesIDsAndPositionsAndSorts) {
  EXPECT_EQ(insert({hook(0, "a"), hook(1, "b")}), (std::vector<int64_t>{1, 2}));
  auto list = e->WebHooks->Get();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->OrderPos, 1);
  EXPECT_EQ(list[1]->OrderPos, 2);

  // Given IDs and positions are kept; an existing ID is replaced in place
  // and the list sorted again.
  WebHook first = hook(3, "c");
  first.ID = 1;
  first.OrderPos = 5;
  WebHook given = hook(2, "d");
  given.ID = 9;
  given.OrderPos = 3;
  EXPECT_EQ(insert({first, given}), (std::vector<int64_t>{1, 9}));
  list = e->WebHooks->Get();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->ID, 2);
  EXPECT_EQ(list[1]->ID, 9);
  EXPECT_EQ(list[2]->ID, 1);
  EXPECT_EQ(list[2]->URL, "c");

  // Stored in the setting and read back by a new engine in that order.
  const std::string stored = variant::ToString(e->memDB->Settings()->GetValueNoError("WebHooks"));
  EXPECT_EQ(stored.rfind(R"([{"ID":2,"Disabled":false,"Name":"h","Type":1,"URL":"b","Fields":null,)"
                         R"("Filter":"","OrderPos":2},{"ID":9,)",
                         0),
            0u)
      << stored;
  e->Close(false);
  e.reset();
  open();
  list = e->WebHooks->Get();
  ASSERT_EQ(list.size(), 3u);
  EXPECT_EQ(list[0]->ID, 2);
  EXPECT_EQ(list[2]->ID, 1);
}

TEST_F(WebHooksEvent, DeleteMissingIs404AndKeepsOrder) {
  insert({hook(0, "a"), hook(0, "b"), hook(0, "c")});
  errors::Error err = e->WebHooks->Delete(7);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "webhook not found");
  EXPECT_EQ(errors::No(err), -404);
  ASSERT_EQ(e->WebHooks->Delete(2), nullptr);
  auto list = e->WebHooks->Get();
  ASSERT_EQ(list.size(), 2u);
  EXPECT_EQ(list[0]->ID, 1);
  EXPECT_EQ(list[1]->ID, 3);
}

TEST_F(WebHooksEvent, ParticipantNewPostsBibOncePerJob) {
  insert({hook(model::WebHookTypeParticipantNew, rcv.URL())});
  addParticipant(7);
  afterJob();
  ASSERT_TRUE(rcv.WaitFor(1));
  auto got = settled();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].method, "POST");
  EXPECT_EQ(got[0].target, "/hook");
  EXPECT_EQ(got[0].contentType, "application/json");
  // EventID, WebHookID, TimeStamp (RFC 3339, no trailing zero digits), Values.
  const std::string id = e->Settings->EventID();
  const std::regex form(
      R"re(\{"EventID":")re" + id +
      R"re(","WebHookID":1,"TimeStamp":"\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d(\.\d{0,8}[1-9])?)re"
      R"re((Z|[+-]\d\d:\d\d)","Values":\{"Bib":7\}\})re");
  EXPECT_TRUE(std::regex_match(got[0].body, form)) << got[0].body;

  // A job that adds nothing posts nothing more.
  afterJob();
  EXPECT_EQ(settled().size(), 1u);
}

TEST_F(WebHooksEvent, ParticipantUpdatedSendsFieldsWithSortedKeys) {
  insert({hook(model::WebHookTypeParticipantUpdated, rcv.URL(), {"LastName", "Bib", "[Bib]*2"})});
  const gen::PartID pid = addParticipant(5);
  afterJob();  // added, not updated
  EXPECT_EQ(settled().size(), 0u);
  participants::FieldChanges changes{{participant::FldLastName, variant::RString("Meier")}};
  ASSERT_EQ(e->Participants->UpdateParticipant(pid, changes, true, true, job::OmnixJob{}), nullptr);
  afterJob();
  ASSERT_TRUE(rcv.WaitFor(1));
  auto got = settled();
  ASSERT_EQ(got.size(), 1u);
  const size_t at = got[0].body.find("\"Values\":");
  ASSERT_NE(at, std::string::npos);
  EXPECT_EQ(got[0].body.substr(at), R"("Values":{"Bib":5,"LastName":"Meier","[Bib]*2":10}})");
}

TEST_F(WebHooksEvent, CountersType3AlwaysType4OnSettingsChanges) {
  insert({hook(model::WebHookTypeModJobID, rcv.URL("/all")),
          hook(model::WebHookTypeModJobIDSettings, rcv.URL("/settings")),
          hook(7, rcv.URL("/unknown"))});
  afterJob(false);
  ASSERT_TRUE(rcv.WaitFor(1));
  auto got = settled();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].target, "/all");
  afterJob(true);
  ASSERT_TRUE(rcv.WaitFor(3));
  got = settled();
  ASSERT_EQ(got.size(), 3u);
  std::vector<std::string> targets = {got[1].target, got[2].target};
  std::sort(targets.begin(), targets.end());
  EXPECT_EQ(targets, (std::vector<std::string>{"/all", "/settings"}));
  const int64_t general = e->ModJobIDs->GetMIDGeneral();
  const std::string values = R"("Values":{"ModJobID":)" + std::to_string(general) +
                             R"(,"ModJobIDSettings":)" + std::to_string(general) + "}}";
  for (size_t i = 1; i < 3; ++i) {
    EXPECT_NE(got[i].body.find(values), std::string::npos) << got[i].body;
  }
}

TEST_F(WebHooksEvent, DisabledFilteredAndCheckedOutStaySilent) {
  WebHook off = hook(model::WebHookTypeParticipantNew, rcv.URL("/off"));
  off.Disabled = true;
  insert({off, hook(model::WebHookTypeParticipantNew, rcv.URL("/false"), {}, "[Bib]<0"),
          hook(model::WebHookTypeParticipantNew, rcv.URL("/novalue"), {}, "[NoSuchField]"),
          hook(model::WebHookTypeParticipantNew, rcv.URL("/pass"), {}, "[Bib]>100")});
  addParticipant(1);
  afterJob();
  EXPECT_EQ(settled().size(), 0u);

  e->CheckedOutSet(true);
  EXPECT_TRUE(e->WebHooks->CheckedOutGet());
  addParticipant(200);
  afterJob();
  EXPECT_EQ(settled().size(), 0u);

  e->CheckedOutSet(false);
  addParticipant(300);
  afterJob();
  ASSERT_TRUE(rcv.WaitFor(1));
  auto got = settled();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].target, "/pass");
}

TEST_F(WebHooksEvent, RawDataOnlyWhenNewlyStored) {
  insert({hook(model::WebHookTypeRawDataNew, rcv.URL())});
  const gen::PartID pid = addParticipant(3);
  afterJob();
  model::RawData r;
  r.PID = e->PartIDs()->IDByPID(pid).value;
  r.TimingPoint = "Finish";
  r.Time = decimal::Decimal::FromInt(100);
  ASSERT_EQ(e->RawData->Add(r), nullptr);
  afterJob();
  ASSERT_TRUE(rcv.WaitFor(1));
  // The same passing again is a duplicate.
  model::RawData again = r;
  again.ID = 0;
  e->RawData->Add(again);
  afterJob();
  auto got = settled();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_NE(got[0].body.find(R"("Values":{"ID":)" + std::to_string(r.ID) + "}"), std::string::npos)
      << got[0].body;
}

// ---- The sender on its own ----

WebHookMessage message(int64_t id) {
  WebHookMessage m;
  m.EventID = "E";
  m.WebHookID = id;
  return m;
}

std::shared_ptr<const WebHook> target(const std::string& url) {
  auto h = std::make_shared<WebHook>();
  h->URL = url;
  return h;
}

// Pauses that the sender asked for, without pausing.
class pauses {
 public:
  Sender::SleepFunc Func() {
    return [this](std::chrono::nanoseconds d) {
      std::lock_guard lk(mu_);
      got_.push_back(std::chrono::duration_cast<std::chrono::milliseconds>(d).count());
    };
  }
  std::vector<int64_t> Got() {
    std::lock_guard lk(mu_);
    return got_;
  }

 private:
  std::mutex mu_;
  std::vector<int64_t> got_;
};

TEST(Sender, RetriesWithGrowingPausesTwentyTimes) {
  allowLocal local;
  receiver rcv;
  rcv.SetStatus(503);
  pauses p;
  log::testhook::Capture cap(log::ErrorLevel);
  auto s = std::make_shared<Sender>("E");
  s->SetSleep(p.Func());
  s->Enqueue(message(1), target(rcv.URL()));
  ASSERT_TRUE(rcv.WaitFor(20));
  ASSERT_TRUE(s->WaitIdle(10s));
  EXPECT_EQ(rcv.Got().size(), 20u);
  EXPECT_EQ(p.Got(), (std::vector<int64_t>{1000,  2000,  4000,  8000,  16000, 32000, 64000,
                                           64000, 64000, 64000, 64000, 64000, 64000, 64000,
                                           64000, 64000, 64000, 64000, 64000, 64000}));
  EXPECT_EQ(cap.count("error sending webhook message: http response code 503"), 20u);
}

TEST(Sender, ClientErrorIsSentOnceAndPauseAfterSuccessStartsAtOneMs) {
  allowLocal local;
  receiver rcv;
  rcv.SetStatus(404);
  pauses p;
  auto s = std::make_shared<Sender>("E");
  s->SetSleep(p.Func());
  s->Enqueue(message(1), target(rcv.URL()));
  ASSERT_TRUE(rcv.WaitFor(1));
  ASSERT_TRUE(s->WaitIdle(10s));
  EXPECT_EQ(rcv.Got().size(), 1u);
  EXPECT_EQ(p.Got(), (std::vector<int64_t>{1}));

  // A failure after a success doubles the 1 ms pause.
  int calls = 0;
  s->SetPost([&](const std::string&, const std::string&) -> errors::Error {
    return ++calls == 1 ? nullptr : errors::New("down");
  });
  s->Enqueue(message(2), target("http://x/"));
  s->Enqueue(message(3), target("http://x/"));
  ASSERT_TRUE(s->WaitIdle(10s));
  const std::vector<int64_t> got = p.Got();
  ASSERT_GE(got.size(), 4u);
  EXPECT_EQ(got[1], 1);
  EXPECT_EQ(got[2], 2);
  EXPECT_EQ(got[3], 4);
}

TEST(Sender, EmptyURLIsDroppedSilently) {
  log::testhook::Capture cap(log::DebugLevel);
  int calls = 0;
  auto s = std::make_shared<Sender>("E");
  s->SetSleep([](std::chrono::nanoseconds) {});
  s->SetPost([&](const std::string&, const std::string&) -> errors::Error {
    ++calls;
    return nullptr;
  });
  s->Enqueue(message(1), target(""));
  ASSERT_TRUE(s->WaitIdle(10s));
  EXPECT_EQ(calls, 0);
  EXPECT_EQ(cap.text(), "");
}

TEST(Sender, QueueLengthWarningEveryHundredAboveAThousand) {
  log::testhook::Capture cap(log::WarnLevel);
  std::mutex gate;
  gate.lock();  // the first post waits until the queue is filled
  auto s = std::make_shared<Sender>("E");
  s->SetSleep([](std::chrono::nanoseconds) {});
  s->SetPost([&](const std::string&, const std::string&) -> errors::Error {
    std::lock_guard lk(gate);
    return nullptr;
  });
  // The task takes the first entry off the queue; the queue then holds at
  // most 1150.
  for (int i = 0; i < 1151; ++i) s->Enqueue(message(i), target("http://x/"));
  gate.unlock();
  ASSERT_TRUE(s->WaitIdle(30s));
  // The queue passes 1100 once while it grows; 1150 and 1000 are not
  // reported.
  EXPECT_EQ(cap.count("webhook queue length for event E is 1100"), 1u);
  EXPECT_EQ(cap.count("webhook queue length for event E is "), 1u);
}

// ---- Which URLs are posted to ----

TEST(PostJSON, RefusesOtherSchemesAndLocalAddressesUnlessAllowed) {
  receiver rcv;
  struct row {
    std::string url;     // where to post
    std::string prefix;  // start of the error text
  };
  const std::vector<row> rows = {
      {"ftp://example.org/", "webhook URL must start with http:// or https://"},
      {"https://127.0.0.1/", "webhook host 127.0.0.1 has no address that may be used"},
      {"http://user@example.org/", "webhook URL has no usable host"},
      {rcv.URL(), "webhook host 127.0.0.1 has no address that may be used"},
      {"http://[::1]:1/", "webhook host ::1 has no address that may be used"},
      {"http://169.254.169.254/latest", "webhook host 169.254.169.254 has no address"},
      {"http://0.0.0.0:1/", "webhook host 0.0.0.0 has no address"},
      {"http://[::ffff:127.0.0.1]:1/", "webhook host ::ffff:127.0.0.1 has no address"},
      {"http://100.100.100.200/latest", "webhook host 100.100.100.200 has no address"},
      {"http://[fd00:ec2::254]/latest", "webhook host fd00:ec2::254 has no address"},
      {"http://localhost:1/", "webhook host localhost has no address"},
  };
  for (const row& r : rows) {
    errors::Error err = PostJSON(r.url, "{}", 5s);
    ASSERT_NE(err, nullptr) << r.url;
    EXPECT_EQ(errors::Text(err).rfind(r.prefix, 0), 0u) << r.url << ": " << errors::Text(err);
  }
  EXPECT_EQ(rcv.Got().size(), 0u);
  allowLocal local;
  EXPECT_EQ(PostJSON(rcv.URL(), "{}", 5s), nullptr);
  EXPECT_EQ(rcv.Got().size(), 1u);
  // https is spoken: against a plain HTTP receiver the TLS handshake fails.
  std::string tls = rcv.URL();
  tls.replace(0, 4, "https");
  errors::Error err = PostJSON(tls, "{}", 5s);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err).rfind("webhook post to " + tls + ": ", 0), 0u) << errors::Text(err);
}

// An allowed host written as an IPv6 address in brackets is posted to.
TEST(PostJSON, PostsToABracketedIPv6Host) {
  std::unique_ptr<receiver> rcv;
  try {
    rcv = std::make_unique<receiver>("::1");
  } catch (const std::exception& e) {
    GTEST_SKIP() << "no IPv6 loopback here: " << e.what();
  }
  allowLocal local;
  ASSERT_EQ(rcv->URL().rfind("http://[::1]:", 0), 0u) << rcv->URL();
  errors::Error err = PostJSON(rcv->URL(), R"({"v":6})", 5s);
  EXPECT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(rcv->Got().size(), 1u);
  EXPECT_EQ(rcv->Got()[0].body, R"({"v":6})");
}

TEST(PostJSON, FollowsRedirectsAndReportsServerErrors) {
  allowLocal local;
  receiver to;
  receiver from;
  from.SetStatus(307);
  from.SetLocation(to.URL("/moved"));
  EXPECT_EQ(PostJSON(from.URL(), R"({"a":1})", 5s), nullptr);
  ASSERT_EQ(to.Got().size(), 1u);
  EXPECT_EQ(to.Got()[0].method, "POST");
  EXPECT_EQ(to.Got()[0].target, "/moved");
  EXPECT_EQ(to.Got()[0].body, R"({"a":1})");

  // 303 turns the request into a GET.
  from.SetStatus(303);
  from.SetLocation(to.URL("/get"));
  EXPECT_EQ(PostJSON(from.URL(), "{}", 5s), nullptr);
  ASSERT_EQ(to.Got().size(), 2u);
  EXPECT_EQ(to.Got()[1].method, "GET");
  EXPECT_EQ(to.Got()[1].body, "");

  // A relative Location stays on the host; a loop ends after 10 redirects.
  from.SetLocation("/again");
  errors::Error loop = PostJSON(from.URL(), "{}", 5s);
  ASSERT_NE(loop, nullptr);
  EXPECT_EQ(errors::Text(loop), "stopped after 10 redirects");
  EXPECT_EQ(from.Got().size(), 2u + 11u);
  EXPECT_EQ(from.Got().back().target, "/again");

  to.SetStatus(503);
  errors::Error err = PostJSON(to.URL(), "{}", 5s);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "http response code 503");
}

}  // namespace
}  // namespace omnix::webhooks
