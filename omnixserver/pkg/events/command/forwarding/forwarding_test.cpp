#include "omnixserver/pkg/events/command/forwarding/forwarding.h"

#include <gtest/gtest.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/write.hpp>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "omnixbase/job/stream.h"
#include "omnixserver/pkg/events/command/command_testing.h"

namespace omnix::forwarding {
namespace {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;
using command::testing::TestEvent;

// How long a test waits for what the link sends.
constexpr auto kLimit = std::chrono::seconds(30);

// An event server of the job protocol on 127.0.0.1 that records every
// request and answers the awaited ones as configured.
class FakePeer {
 public:
  bool isPublic = false;    // the answer to 1/15
  int64_t loginResult = 0;  // the answer to 1/14
  int64_t openResult = 2;   // the answer to 1/1 and 1/8

  FakePeer() : acceptor_(io_, tcp::endpoint(asio::ip::make_address("127.0.0.1"), 0)) {
    port = acceptor_.local_endpoint().port();
    thread_ = std::thread([this] { run(); });
  }
  ~FakePeer() {
    stopping_ = true;
    DropConnection();
    // A blocking accept wakes only for a connection.
    boost::system::error_code ec;
    tcp::socket wake(io_);
    wake.connect(tcp::endpoint(asio::ip::make_address("127.0.0.1"), port), ec);
    thread_.join();
    acceptor_.close(ec);
  }

  // Waits until n requests arrived; a copy of them.
  std::vector<job::OmnixJob> WaitFor(size_t n) {
    std::unique_lock lock(mu_);
    cv_.wait_for(lock, kLimit, [&] { return jobs_.size() >= n; });
    return jobs_;
  }
  // Ends the current connection from this side.
  void DropConnection() {
    std::lock_guard lock(mu_);
    boost::system::error_code ec;
    if (sock_) {
      sock_->shutdown(tcp::socket::shutdown_both, ec);
    }
  }

  int port = 0;

 private:
  class sockReader final : public job::Reader {
   public:
    explicit sockReader(tcp::socket& s) : s_(s) {}
    errors::Result<size_t> Read(char* p, size_t n) override {
      boost::system::error_code ec;
      size_t got = s_.read_some(asio::buffer(p, n), ec);
      if (ec == asio::error::eof) return {got, job::ErrEOF};
      if (ec) return {got, errors::New(ec.message())};
      return {got, nullptr};
    }

   private:
    tcp::socket& s_;
  };
  class sockWriter final : public job::Writer {
   public:
    explicit sockWriter(tcp::socket& s) : s_(s) {}
    errors::Result<size_t> Write(std::string_view d) override {
      boost::system::error_code ec;
      asio::write(s_, asio::buffer(d.data(), d.size()), ec);
      if (ec) return {0, errors::New(ec.message())};
      return {d.size(), nullptr};
    }

   private:
    tcp::socket& s_;
  };

  void run() {
    while (!stopping_) {
      auto s = std::make_shared<tcp::socket>(io_);
      boost::system::error_code ec;
      acceptor_.accept(*s, ec);
      if (ec || stopping_) return;
      {
        std::lock_guard lock(mu_);
        sock_ = s;
      }
      serve(*s);
      std::lock_guard lock(mu_);
      sock_.reset();
    }
  }

  void serve(tcp::socket& s) {
    sockReader r(s);
    sockWriter w(s);
    job::BufferedReader in(r);
    job::Request scratch;
    job::ParserLimits limits;
    for (;;) {
      // Each request on its own, so that only what it carried is seen.
      job::ConnectionContext names;
      auto [parsed, err] = job::ReadJob(in, scratch, names, limits);
      if (err) return;
      job::OmnixJob& j = parsed.job;
      {
        std::lock_guard lock(mu_);
        jobs_.push_back(j);
      }
      cv_.notify_all();
      if (j.ForeignID == 0) continue;
      std::unique_ptr<job::JobResult> a;
      if (j.Category == job::CatFile && j.SubCategory == 15) {
        a = j.Respond(isPublic ? 1 : 0, "");
      } else if (j.Category == job::CatFile && j.SubCategory == 14) {
        a = loginResult < 0
                ? j.RespondError(errors::New("login refused", errors::ErrNo{loginResult}))
                : j.Respond(0, "");
      } else if (j.Category == job::CatFile) {
        a = openResult < 0 ? j.RespondError(errors::New("cannot open", errors::ErrNo{openResult}))
                           : j.Respond(openResult, "some-id");
      } else {
        a = j.Respond(1, "[]");
      }
      if (a->WriteTo(&w).err) return;
    }
  }

  asio::io_context io_;
  tcp::acceptor acceptor_;
  std::thread thread_;
  std::atomic<bool> stopping_{false};
  std::mutex mu_;
  std::condition_variable cv_;
  std::vector<job::OmnixJob> jobs_;
  std::shared_ptr<tcp::socket> sock_;
};

// The hub's view of the test event, with plain forwarding links.
class linkEngine final : public command::Engine {
 public:
  explicit linkEngine(engine::Engine& e) : e_(e) {}
  std::shared_ptr<database::FileLifecycle> DB() override { return e_.memDB->DB(); }
  dependencies::Dependencies& Dependencies() override { return *e_.Dependencies; }
  engine::ModJobIDs& ModJobIDs() override { return *e_.ModJobIDs; }
  triggers::Triggers& Triggers() override { return *e_.Triggers; }
  std::shared_ptr<command::ForwardLink> NewForwardLink(jobsync::Sync& sync,
                                                       bool isBackup) override {
    return std::make_shared<Forwarding>(e_, sync, isBackup, Options{.forwardingTLS = false});
  }

 private:
  engine::Engine& e_;
};

struct Linked {
  TestEvent ev;
  std::unique_ptr<command::Commands> hub =
      command::NewCommands(std::make_shared<linkEngine>(*ev.e));
  ~Linked() { hub->Close(); }
  Forwarding& Backup() { return static_cast<Forwarding&>(*hub->Backup()); }
  Forwarding& Fwd() { return static_cast<Forwarding&>(*hub->Forwarding()); }
  // A write job of a route, with everything a client's job carries.
  errors::Error Write(const std::string& route) {
    job::OmnixJob jb = job::NewOmnixJob();
    jb.Category = job::CatHTTP;
    jb.SubCategory = 1;
    jb.Param = {route, "1"};
    jb.DataBytes = "body of " + route;
    jb.AuthToken = "client-token";
    jb.UserNameForHistory = "anna";
    jb.ConnectionName = "Finish PC";
    return hub->Sync().WriteJob(false, jb, [] { return errors::Error(); });
  }
};

std::string host(const FakePeer& p, const std::string& name = "127.0.0.1") {
  return name + ":" + std::to_string(p.port);
}

TEST(ForwardingTest, BackupSendsItsRequestsInOrder) {
  FakePeer peer;
  Linked l;
  ASSERT_EQ(l.Write("before/start"), nullptr);  // not queued: part of the upload
  ASSERT_EQ(l.Backup().Start(host(peer), "copy.omnix", ""), nullptr);
  EXPECT_TRUE(l.Backup().IsRunning());
  ASSERT_EQ(l.Write("after/start"), nullptr);
  std::vector<job::OmnixJob> got = peer.WaitFor(6);
  ASSERT_EQ(got.size(), 6u);

  EXPECT_EQ(got[0].Category, job::CatFile);
  EXPECT_EQ(got[0].SubCategory, 15);
  EXPECT_EQ(got[0].ConnectionName, "LiveBackup");
  EXPECT_EQ(got[1].SubCategory, 8);
  EXPECT_EQ(got[1].Param, (std::vector<std::string>{"copy.omnix", "1", "", "", "", "1"}));
  EXPECT_EQ(got[2].Category, job::CatHTTP);
  EXPECT_EQ(got[2].Param, (std::vector<std::string>{"settings/ExternalSettingsVersionIDs", "1"}));
  // The marker, then the upload, then the write jobs; none awaited.
  EXPECT_EQ(got[3].SubCategory, 99);
  EXPECT_EQ(got[3].ForeignID, 0);
  EXPECT_EQ(got[4].Category, job::CatSynchronization);
  EXPECT_EQ(got[4].SubCategory, 1);
  EXPECT_EQ(got[4].Param, (std::vector<std::string>{"2"}));
  EXPECT_GT(got[4].DataBytes.size(), 100u);
  EXPECT_EQ(got[5].Param, (std::vector<std::string>{"after/start", "1"}));
  EXPECT_EQ(got[5].DataBytes, "body of after/start");
  // A forwarded job carries no token, user or connection name.
  EXPECT_EQ(got[5].AuthToken, "");
  EXPECT_EQ(got[5].UserNameForHistory, "");
  EXPECT_EQ(got[5].ConnectionName, "");
  EXPECT_EQ(got[5].ForeignID, 0);

  model::ForwardingInfo info = l.Backup().Info();
  EXPECT_GT(info.BytesSent, 0);
  EXPECT_GT(info.BytesReceived, 0);
  l.Backup().Stop();
  EXPECT_FALSE(l.Backup().IsRunning());
  EXPECT_EQ(l.Backup().Info().BytesSent, 0);
  // Stopped: write jobs are dropped, not queued.
  ASSERT_EQ(l.Write("after/stop"), nullptr);
  EXPECT_EQ(l.Backup().QueueLength(), 0u);
}

TEST(ForwardingTest, OverwriteOnlyForTheLoopbackNames) {
  for (const auto& [name, flag] :
       std::vector<std::pair<std::string, std::string>>{{"127.0.0.1", "1"}, {"localhost", "1"}}) {
    FakePeer peer;
    Linked l;
    ASSERT_EQ(l.Backup().Start(host(peer, name), "copy.omnix", ""), nullptr) << name;
    std::vector<job::OmnixJob> got = peer.WaitFor(2);
    ASSERT_GE(got.size(), 2u);
    EXPECT_EQ(got[1].Param.at(1), flag) << name;
  }
}

TEST(ForwardingTest, BackupTargetThatIsTheOpenFileIsRefused) {
  Linked l;
  for (const std::string& target :
       {l.ev.path, l.ev.path + "/../event.omnix", std::string("event.omnix")}) {
    errors::Error err = l.Backup().Start("127.0.0.1:1", target, "");
    EXPECT_EQ(errors::Text(err), "backup file cannot be the same as event engine") << target;
    EXPECT_EQ(errors::No(err), -400);
    EXPECT_FALSE(l.Backup().IsRunning());
    // Host and target are kept for a restart all the same.
    EXPECT_EQ(l.Backup().LastHostName(), "127.0.0.1:1");
    EXPECT_EQ(l.Backup().LastEvent(), target);
  }
}

TEST(ForwardingTest, BackupToAPublicServerIsRefused) {
  FakePeer peer;
  peer.isPublic = true;
  Linked l;
  errors::Error err = l.Backup().Start(host(peer), "copy.omnix", "");
  EXPECT_EQ(errors::Text(err), "cannot use public server for live backup");
  EXPECT_FALSE(l.Backup().IsRunning());
}

TEST(ForwardingTest, ForwardingLogsInAtAPublicServerOnly) {
  {
    FakePeer peer;
    Linked l;
    ASSERT_EQ(l.Fwd().Start(host(peer), "EV1", "tok"), nullptr);
    std::vector<job::OmnixJob> got = peer.WaitFor(4);
    ASSERT_EQ(got.size(), 4u);
    EXPECT_EQ(got[0].ConnectionName, "Forwarder");
    EXPECT_EQ(got[1].SubCategory, 1);  // no login: straight to the event
    EXPECT_EQ(got[1].Param, (std::vector<std::string>{"", "", "EV1", "", "1"}));
    EXPECT_EQ(got[3].Category, job::CatSynchronization);
  }
  {
    FakePeer peer;
    peer.isPublic = true;
    peer.loginResult = -401;
    Linked l;
    errors::Error err = l.Fwd().Start(host(peer), "EV1", "tok");
    EXPECT_EQ(errors::No(err), -42) << errors::Text(err);
    EXPECT_FALSE(l.Fwd().IsRunning());
    std::vector<job::OmnixJob> got = peer.WaitFor(2);
    ASSERT_EQ(got.size(), 2u);
    EXPECT_EQ(got[1].SubCategory, 14);
    EXPECT_EQ(got[1].AuthToken, "tok");
  }
}

TEST(ForwardingTest, FailuresToStart) {
  Linked l;
  // Restart before any start: an empty host.
  errors::Error err = l.Fwd().Restart("");
  EXPECT_EQ(errors::No(err), -44) << errors::Text(err);
  // The other server refuses the event.
  FakePeer peer;
  peer.openResult = -404;
  err = l.Backup().Start(host(peer), "copy.omnix", "");
  EXPECT_EQ(errors::No(err), -404) << errors::Text(err);
  EXPECT_EQ(errors::Text(err), "cannot open");
  EXPECT_FALSE(l.Backup().IsRunning());
  // Stopping a stopped link changes nothing.
  l.Backup().Stop();
  EXPECT_EQ(l.Backup().Info().BytesSent, 0);
  EXPECT_EQ(l.Backup().Info().BytesReceived, 0);
}

TEST(ForwardingTest, APeerThatHangsUpStopsTheLink) {
  FakePeer peer;
  Linked l;
  ASSERT_EQ(l.Backup().Start(host(peer), "copy.omnix", ""), nullptr);
  peer.WaitFor(5);
  peer.DropConnection();
  auto end = std::chrono::steady_clock::now() + kLimit;
  while (l.Backup().IsRunning() && std::chrono::steady_clock::now() < end) {
    // The link notices on its receiver task; nothing here to wait on.
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  EXPECT_FALSE(l.Backup().IsRunning());
  // It can be started again.
  ASSERT_EQ(l.Backup().Restart(""), nullptr);
  EXPECT_TRUE(l.Backup().IsRunning());
}

}  // namespace
}  // namespace omnix::forwarding
