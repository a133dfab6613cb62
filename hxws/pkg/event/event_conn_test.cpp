#include "hxws/pkg/event/event_conn.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <future>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/helpers/channel.h"
#include "lib/log/testing.h"
#include "model/variant/variant.h"
#include "omnixbase/omnixclient/server_testing.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::event {
namespace {

using namespace std::chrono_literals;

// A TCP relay on 127.0.0.1 between clients and the event server: it passes
// the jobs on, notes the first line of each ("GET /16/4 HTTP/1.1"), holds
// back the jobs whose first line starts with a given text, and cuts every
// connection on demand.
class Relay {
 public:
  explicit Relay(int serverPort) : serverPort_(serverPort) {
    listenFd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = 0;
    int one = 1;
    ::setsockopt(listenFd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof(one));
    if (::bind(listenFd_, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0 ||
        ::listen(listenFd_, 16) != 0) {
      ADD_FAILURE() << "relay cannot listen";
    }
    socklen_t len = sizeof(a);
    ::getsockname(listenFd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    acceptor_ = std::thread([this] { acceptLoop(); });
  }
  ~Relay() {
    stop_ = true;
    Cut();
    acceptor_.join();
    std::lock_guard lock(mu_);
    for (auto& t : pumps_) t.join();
    for (int fd : fds_) ::close(fd);
    ::close(listenFd_);
  }
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  int Port() const { return port_; }
  // Jobs whose first line starts with prefix are no longer passed on.
  void Hold(std::string prefix) {
    std::lock_guard lock(mu_);
    hold_ = std::move(prefix);
  }
  // Ends every connection through the relay, both ways.
  void Cut() {
    std::lock_guard lock(mu_);
    for (int fd : fds_) ::shutdown(fd, SHUT_RDWR);
  }
  // The first lines of the jobs that came, passed on or held.
  std::vector<std::string> Jobs() {
    std::lock_guard lock(mu_);
    return jobs_;
  }
  int Held() const { return held_.load(); }

 private:
  void acceptLoop() {
    while (!stop_) {
      pollfd p{listenFd_, POLLIN, 0};
      if (::poll(&p, 1, 50) <= 0) continue;
      int client = ::accept(listenFd_, nullptr, nullptr);
      if (client < 0) continue;
      int server = ::socket(AF_INET, SOCK_STREAM, 0);
      sockaddr_in a{};
      a.sin_family = AF_INET;
      a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      a.sin_port = htons(static_cast<uint16_t>(serverPort_));
      if (::connect(server, reinterpret_cast<sockaddr*>(&a), sizeof(a)) != 0) {
        ::close(server);
        ::close(client);
        continue;
      }
      std::lock_guard lock(mu_);
      fds_.push_back(client);
      fds_.push_back(server);
      pumps_.emplace_back([this, client, server] { upstream(client, server); });
      pumps_.emplace_back([server, client] { copy(server, client); });
    }
  }
  static bool sendAll(int fd, std::string_view data) {
    while (!data.empty()) {
      ssize_t n = ::send(fd, data.data(), data.size(), MSG_NOSIGNAL);
      if (n <= 0) return false;
      data.remove_prefix(static_cast<size_t>(n));
    }
    return true;
  }
  static void copy(int from, int to) {
    char buf[16384];
    for (;;) {
      ssize_t n = ::recv(from, buf, sizeof(buf), 0);
      if (n <= 0 || !sendAll(to, std::string_view(buf, static_cast<size_t>(n)))) break;
    }
    ::shutdown(to, SHUT_RDWR);
    ::shutdown(from, SHUT_RDWR);
  }
  // Client to server, one job at a time.
  void upstream(int from, int to) {
    std::string buf;
    char chunk[16384];
    for (;;) {
      size_t headEnd;
      while ((headEnd = buf.find("\r\n\r\n")) == std::string::npos) {
        ssize_t n = ::recv(from, chunk, sizeof(chunk), 0);
        if (n <= 0) return finish(from, to);
        buf.append(chunk, static_cast<size_t>(n));
      }
      const std::string head = buf.substr(0, headEnd);
      size_t bodyLen = 0;
      if (size_t p = head.find("Content-Length:"); p != std::string::npos) {
        bodyLen = std::stoul(head.substr(p + 15));
      }
      while (buf.size() < headEnd + 4 + bodyLen) {
        ssize_t n = ::recv(from, chunk, sizeof(chunk), 0);
        if (n <= 0) return finish(from, to);
        buf.append(chunk, static_cast<size_t>(n));
      }
      const std::string frame = buf.substr(0, headEnd + 4 + bodyLen);
      buf.erase(0, frame.size());
      const std::string line = head.substr(0, head.find("\r\n"));
      bool hold;
      {
        std::lock_guard lock(mu_);
        jobs_.push_back(line);
        hold = !hold_.empty() && line.rfind(hold_, 0) == 0;
      }
      if (hold) {
        ++held_;
        continue;
      }
      if (!sendAll(to, frame)) return finish(from, to);
    }
  }
  static void finish(int from, int to) {
    ::shutdown(to, SHUT_RDWR);
    ::shutdown(from, SHUT_RDWR);
  }

  int serverPort_;                  // the event server's port
  int listenFd_ = -1;               // the relay's listening socket
  int port_ = 0;                    // the relay's port on 127.0.0.1
  std::atomic<bool> stop_{false};   // set when the relay goes
  std::atomic<int> held_{0};        // jobs held back so far
  std::mutex mu_;                   // guards the members below
  std::vector<int> fds_;            // every socket of the relayed connections
  std::vector<std::thread> pumps_;  // two per relayed connection
  std::vector<std::string> jobs_;   // the first line of every job
  std::string hold_;                // jobs starting so are held; empty: none
  std::thread acceptor_;            // last: uses the members above
};

// Polls cond every 10 ms for up to 10 s.
template <class F>
bool eventually(F cond) {
  for (int i = 0; i < 1000; ++i) {
    if (cond()) return true;
    std::this_thread::sleep_for(10ms);
  }
  return cond();
}

// A clock the test moves by hand.
struct FakeClock {
  std::shared_ptr<std::atomic<int64_t>> ns =
      std::make_shared<std::atomic<int64_t>>(1'700'000'000'000'000'000);
  EventConn::Clock Func() const {
    return [ns = ns] { return EventConn::TimePoint(std::chrono::nanoseconds(ns->load())); };
  }
  void Advance(std::chrono::nanoseconds d) const { ns->fetch_add(d.count()); }
};

// Every command of two sets differs.
void expectAllNew(const Features& a, const Features& b) {
  EXPECT_NE(a.Pictures, b.Pictures);
  EXPECT_NE(a.Registrations, b.Registrations);
  EXPECT_NE(a.Certificates, b.Certificates);
  EXPECT_NE(a.CertificateSets, b.CertificateSets);
  EXPECT_NE(a.Lists, b.Lists);
  EXPECT_NE(a.Labels, b.Labels);
  EXPECT_NE(a.Statistics, b.Statistics);
  EXPECT_NE(a.EmailTemplates, b.EmailTemplates);
  EXPECT_NE(a.Invoices, b.Invoices);
  EXPECT_NE(a.Kiosks, b.Kiosks);
  EXPECT_NE(a.Presenters, b.Presenters);
  EXPECT_NE(a.NewFile, b.NewFile);
  EXPECT_NE(a.SettingsPDF, b.SettingsPDF);
  EXPECT_NE(a.SimpleAPI, b.SimpleAPI);
  EXPECT_NE(a.Websites, b.Websites);
}

TEST(CompatibilityMode, BelowTheFirstNewEventNumber) {
  struct Case {
    const char* id;  // the event ID
    bool on;         // compatibility mode expected
  };
  for (const Case& c : {Case{"226649", true},
                        {"-5", true},
                        {"+7", true},
                        {"0", true},
                        {"226650", false},
                        {"226651", false},
                        {"ABCDE", false},
                        {"", false},
                        {"12a", false},
                        {"+-5", false},
                        {"99999999999999999999", false}}) {
    EXPECT_EQ(CompatibilityMode(c.id), c.on) << c.id;
  }
}

// What Open sends, seen by a fake event server.
TEST(EventConnWire, LoginThenOpenByID) {
  struct Case {
    int64_t loginCode;  // the login job's answer
    std::string loginBody;
    int64_t openCode;  // the open job's answer
    std::string openBody;
    std::string wantErr;  // empty: connected
    size_t wantJobs;      // jobs the fake saw
  };
  const std::vector<Case> cases = {
      {0, "", 0, "", "", 2},
      {-1, R"({"Error":"token expired"})", 0, "", "login failed: token expired", 1},
      {0, "", -2, R"({"Error":"event not open"})", "event not open", 2},
  };
  for (const Case& c : cases) {
    omnixclient::testing::RecordingServer fake;
    fake.Answer(c.loginCode, c.loginBody);
    fake.Answer(c.openCode, c.openBody);
    auto ec = EventConn::NewEventConn("E7", "data");
    errors::Error err = ec->Open("127.0.0.1", fake.Port(), "anna", "Bearer tok");
    EXPECT_EQ(errors::Text(err), c.wantErr);
    EXPECT_EQ(ec->Connected(), c.wantErr.empty());
    auto jobs = fake.Jobs();
    ASSERT_EQ(jobs.size(), c.wantJobs) << c.wantErr;
    EXPECT_EQ(jobs[0].raw.line, "GET /1/14 HTTP/1.1");
    EXPECT_NE(jobs[0].raw.raw.find("Authorization: Bearer tok\r\n"), std::string::npos)
        << jobs[0].raw.raw;
    if (c.wantJobs > 1) {
      const auto& open = jobs[1].raw;
      EXPECT_EQ(open.line, "GET /1/1 HTTP/1.1");
      EXPECT_EQ(open.raw.find("Authorization"), std::string::npos) << open.raw;
      EXPECT_EQ(open.headers.at("User"), "anna");
      EXPECT_EQ(open.headers.at("Param2"), "E7");
      EXPECT_EQ(open.headers.at("Param4"), "1");
    }
    ec->Close();
  }
}

// One real event server for the whole suite; every test makes its own event
// and holds it open with a client of its own, so that sessions can open it by
// its ID.
class EventConnTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    server_ = new omnixclient::testing::EventServer();
    omnixconn::SetEventServerPort(server_->Port());
  }
  static void TearDownTestSuite() {
    EXPECT_TRUE(server_->Stop());
    delete server_;
    server_ = nullptr;
  }
  void SetUp() override {
    ASSERT_EQ(server_->Failure(), "");
    static std::atomic<int> serial{0};
    holder_ = omnixclient::OmnixClient::New();
    ASSERT_EQ(holder_->Connect("127.0.0.1", server_->Port(), 0), nullptr);
    auto [id, err] = holder_->FileNew("ev" + std::to_string(++serial) + ".omnix", true);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    eventID_ = id;
  }
  void TearDown() override {
    if (holder_) holder_->Close();
  }

  // A session on the test's event, opened through the port.
  std::shared_ptr<EventConn> open(int port, EventConn::Clock clock = nullptr) {
    auto ec = EventConn::NewEventConn(eventID_, server_->Dir().string(), std::move(clock));
    errors::Error err = ec->Open("127.0.0.1", port, "tester", "");
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return ec;
  }

  static omnixclient::testing::EventServer* server_;  // the real program
  std::shared_ptr<omnixclient::OmnixClient> holder_;  // keeps the test's event open
  std::string eventID_;                               // the test's event
};

omnixclient::testing::EventServer* EventConnTest::server_ = nullptr;

TEST_F(EventConnTest, FromAFileAndByItsID) {
  const std::string file = (server_->EventDir() / "fromfile.omnix").string();
  auto [first, err] = EventConn::NewEventConnFromFile(file, "data", true);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_TRUE(first->Connected());
  EXPECT_FALSE(first->EventID().empty());
  EXPECT_EQ(first->FileName(), file);
  EXPECT_EQ(first->OmnixProcessID(), 0);
  EXPECT_EQ(first->Client()->GetConnName(), "HXWS");
  ASSERT_NE(first->Commands(), nullptr);
  EXPECT_EQ(first->Commands()->Certificates->CompatibilityMode(),
            CompatibilityMode(first->EventID()));

  // The second one opens the event that the first holds.
  FakeClock clock;
  auto second = EventConn::NewEventConn(first->EventID(), "data", clock.Func());
  EXPECT_FALSE(second->Connected());
  ASSERT_EQ(second->Open("127.0.0.1", server_->Port(), "tester", ""), nullptr);
  ASSERT_TRUE(second->Connected());
  ASSERT_EQ(second->Client()->Settings()->SaveValue("EventName", variant::RString("Spring Run")),
            nullptr);
  EXPECT_EQ(first->EventName(), "Spring Run");

  // A second Open only marks the session as used now: nothing is dialled.
  auto client = second->Client();
  auto commands = second->Commands();
  clock.Advance(2h);
  EXPECT_TRUE(second->IsExpired(1h));
  EXPECT_EQ(second->Open("no-such-host.invalid", 1, "other", "Bearer x"), nullptr);
  EXPECT_FALSE(second->IsExpired(1h));
  EXPECT_EQ(second->Client(), client);
  EXPECT_EQ(second->Commands(), commands);

  EXPECT_EQ(first->Close(), nullptr);
  EXPECT_FALSE(first->Connected());
  EXPECT_EQ(second->Close(), nullptr);
}

TEST_F(EventConnTest, AnIDTheServerHasNotOpenLeavesTheSessionDisconnected) {
  auto ec = EventConn::NewEventConn("424242", "data");
  errors::Error err = ec->Open("127.0.0.1", server_->Port(), "tester", "");
  ASSERT_NE(err, nullptr);
  EXPECT_FALSE(ec->Connected());
  EXPECT_EQ(ec->Commands(), nullptr);

  const std::string missing = (server_->EventDir() / "missing.omnix").string();
  auto [none, ferr] = EventConn::NewEventConnFromFile(missing, "data", false);
  EXPECT_NE(ferr, nullptr);
  EXPECT_EQ(none, nullptr);

  auto unreachable = EventConn::NewEventConn(eventID_, "data");
  err = unreachable->Open("127.0.0.1", testclient::FreePort(), "t", "");
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err).rfind("error dialing 127.0.0.1", 0), 0u) << errors::Text(err);
  EXPECT_FALSE(unreachable->Connected());
}

TEST_F(EventConnTest, IsExpired) {
  Relay relay(server_->Port());
  FakeClock clock;
  auto ec = open(relay.Port(), clock.Func());
  ASSERT_TRUE(ec->Connected());

  struct Case {
    const char* what;               // the situation
    std::chrono::nanoseconds idle;  // time since the last Open
    std::chrono::nanoseconds timeout;
    bool expired;  // expected
  };
  // Idle and not in use.
  for (const Case& c : {Case{"just used", 0h, 30s, false},
                        {"idle for the time-out", 30s, 30s, true},
                        {"idle for hours", 5h, 1h, true}}) {
    clock.Advance(c.idle);
    EXPECT_EQ(ec->IsExpired(c.timeout), c.expired) << c.what;
    ASSERT_EQ(ec->Open("", 0, "", ""), nullptr);  // back to "just used"
  }

  // In use.
  EventConn::UseCounter(ec, 1);
  clock.Advance(5h);
  EXPECT_FALSE(ec->IsExpired(1h));
  EventConn::UseCounter(ec, -1);
  EXPECT_TRUE(ec->IsExpired(1h));

  // A trigger subscription keeps the session, unless the time-out is 0.
  auto changes = std::make_shared<helpers::Channel<omnixclient::triggers::ModJobIDs>>();
  auto [trig, terr] = ec->Client()->Triggers()->CreateModJobIDTrigger(changes);
  ASSERT_EQ(terr, nullptr) << errors::Text(terr);
  EXPECT_FALSE(ec->IsExpired(30s));
  EXPECT_TRUE(ec->IsExpired(0s));
  ASSERT_EQ(ec->Client()->Triggers()->Delete(trig), nullptr);
  EXPECT_TRUE(ec->IsExpired(30s));

  // A job still waiting for its answer keeps it too, with a warning.
  log::testhook::Capture logs(log::WarnLevel);
  relay.Hold("GET /9/");
  auto client = ec->Client();
  auto waiting = std::async(std::launch::async, [client] {
    return client->ExecCommandWithTimeout(job::Category(9), 1, {}, "", 20s).err;
  });
  ASSERT_TRUE(eventually([&] { return relay.Held() == 1; }));
  EXPECT_FALSE(ec->IsExpired(0s));
  EXPECT_EQ(logs.count("EventConn: useCounter 0, but jobs running"), 1u) << logs.text();
  EXPECT_EQ(logs.count("\"eventID\":\"" + eventID_ + "\""), 1u) << logs.text();

  // Once the connection is gone the session is expired after the time-out.
  ASSERT_EQ(ec->Open("", 0, "", ""), nullptr);
  relay.Cut();
  ASSERT_EQ(waiting.wait_for(10s), std::future_status::ready);
  EXPECT_NE(waiting.get(), nullptr);
  ASSERT_TRUE(eventually([&] { return !ec->Connected(); }));
  EXPECT_FALSE(ec->IsExpired(1h));
  clock.Advance(1h);
  EXPECT_TRUE(ec->IsExpired(1h));
}

TEST_F(EventConnTest, ADroppedConnectionClosesTheSessionAndOpenRebuildsIt) {
  log::testhook::Capture logs(log::WarnLevel);
  Relay relay(server_->Port());
  auto ec = open(relay.Port());
  ASSERT_TRUE(ec->Connected());
  auto before = ec->Commands();
  auto oldClient = ec->Client();

  relay.Cut();
  ASSERT_TRUE(eventually([&] { return !ec->Connected(); }));
  EXPECT_TRUE(eventually([&] { return logs.count("Omnix disconnected") == 1; })) << logs.text();

  ASSERT_EQ(ec->Open("127.0.0.1", relay.Port(), "tester", ""), nullptr);
  ASSERT_TRUE(ec->Connected());
  EXPECT_NE(ec->Client(), oldClient);
  expectAllNew(*before, *ec->Commands());
  EXPECT_EQ(ec->CheckEvent(), 1);
  EXPECT_EQ(ec->Close(), nullptr);
}

TEST_F(EventConnTest, ACutWhileOpenWaitsForTheEvent) {
  for (int round = 0; round < 3; ++round) {
    Relay relay(server_->Port());
    relay.Hold("GET /1/1 ");
    auto ec = EventConn::NewEventConn(eventID_, "data");
    const int port = relay.Port();
    auto opening =
        std::async(std::launch::async, [ec, port] { return ec->Open("127.0.0.1", port, "t", ""); });
    ASSERT_TRUE(eventually([&] { return relay.Held() == 1; }));
    relay.Cut();
    ASSERT_EQ(opening.wait_for(20s), std::future_status::ready);
    EXPECT_NE(opening.get(), nullptr);
    EXPECT_FALSE(ec->Connected());
    EXPECT_EQ(ec->Commands(), nullptr);
  }
}

// Requests open, check, test and close one session while the relay keeps
// cutting its connections: every call returns and the session ends usable.
TEST_F(EventConnTest, ConcurrentUseWhileConnectionsAreCut) {
  Relay relay(server_->Port());
  auto ec = EventConn::NewEventConn(eventID_, "data");
  const int port = relay.Port();
  std::atomic<bool> stop{false};
  std::vector<std::future<void>> workers;
  for (int w = 0; w < 4; ++w) {
    workers.push_back(std::async(std::launch::async, [&, w] {
      for (int i = 0; i < 15; ++i) {
        EventConn::UseCounter(ec, 1);
        ec->Open("127.0.0.1", port, "tester", "");
        if (auto c = ec->Commands()) {
          EXPECT_NE(c->SimpleAPI, nullptr);
        }
        const int checked = ec->CheckEvent();
        EXPECT_TRUE(checked == 1 || checked == 2) << checked;
        EventConn::UseCounter(ec, -1);
        ec->IsExpired(0s);
        if ((i + w) % 5 == 0) ec->Close();
      }
    }));
  }
  auto cutter = std::async(std::launch::async, [&] {
    while (!stop) {
      std::this_thread::sleep_for(15ms);
      relay.Cut();
    }
  });
  for (auto& f : workers) ASSERT_EQ(f.wait_for(60s), std::future_status::ready);
  stop = true;
  cutter.get();
  EXPECT_EQ(ec->InUse(), 0);
  ec->Close();
  ASSERT_EQ(ec->Open("127.0.0.1", server_->Port(), "tester", ""), nullptr);
  EXPECT_EQ(ec->CheckEvent(), 1);
  EXPECT_EQ(ec->Close(), nullptr);
}

TEST_F(EventConnTest, CheckEventAsksOnlyAConnectedServer) {
  Relay relay(server_->Port());
  auto ec = open(relay.Port());
  ASSERT_TRUE(ec->Connected());
  EXPECT_EQ(ec->CheckEvent(), 1);
  const auto jobs = relay.Jobs();
  ASSERT_FALSE(jobs.empty());
  EXPECT_EQ(jobs.back(), "GET /16/4 HTTP/1.1");

  ASSERT_EQ(ec->Close(), nullptr);
  EXPECT_EQ(ec->CheckEvent(), 1);
  EXPECT_EQ(relay.Jobs().size(), jobs.size());
}

}  // namespace
}  // namespace omnix::event
