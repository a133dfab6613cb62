// Fixtures for the definition stores' tests: the real event server with a
// fresh event, the settings area over a cache, and helpers that wait until a
// change has reached the cache's counter; and the same reached through a
// relay that can refuse a save, as a server does that fails mid-way.
#pragma once

#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "omnixbase/job/job.h"
#include "omnixbase/omnixclient/cache/cache.h"
#include "omnixbase/omnixclient/server_testing.h"
#include "omnixbase/omnixclient/settings.h"

namespace omnix::defstores::testing {

class StoreServerTest : public omnixclient::testing::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (HasFatalFailure()) return;
    Bind();
  }
  // The cache and the settings over conn_.
  void Bind() {
    cache = omnixclient::cache::NewCache(omnixclient::cache::FromConn(conn_));
    settings = std::make_shared<omnixclient::Settings>(conn_, cache);
  }
  void TearDown() override {
    settings.reset();
    if (cache) cache->Close();
    ServerTest::TearDown();
  }

  // Runs a call that changes settings and waits until the server has pushed
  // the settings counter past it, so that later reads see the change.
  template <class F>
  auto Change(F f) {
    const int64_t before = conn_->ModJobIDSettings();
    auto result = f();
    for (int i = 0; i < 400 && conn_->ModJobIDSettings() <= before; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return result;
  }
  // The stored text of a setting.
  std::string Stored(const std::string& name) {
    auto [m, err] = settings->Get({name});
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    auto it = m.find(name);
    return it == m.end() ? "" : it->second.toString();
  }
  // The setting names under a prefix, sorted.
  std::vector<std::string> Names(const std::string& prefix) {
    auto [names, err] = settings->NamesByPrefix(prefix);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    if (!names) return {};
    std::vector<std::string> out = *names;
    std::sort(out.begin(), out.end());
    return out;
  }

  std::shared_ptr<omnixclient::cache::Cache> cache;  // the client's cache
  std::shared_ptr<omnixclient::Settings> settings;   // the event's settings
};

// Passes the jobs of one connection to the event server and its answers
// back, except that it answers the next save of settings itself with a
// failure once told to.
class SaveRefusingRelay {
 public:
  explicit SaveRefusingRelay(int upstreamPort)
      : upstreamPort_(upstreamPort), server_([this](omnixconn::testing::Peer& p) { serve(p); }) {}

  int Port() const { return server_.Port(); }
  void RefuseNextSave() { refuse_ = true; }

 private:
  void serve(omnixconn::testing::Peer& client) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    a.sin_port = htons(static_cast<uint16_t>(upstreamPort_));
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      ::close(fd);
      return;
    }
    omnixconn::testing::Peer upstream(fd);
    std::mutex sendMu;  // whole answers only, never two interleaved
    const auto forever = std::chrono::minutes(10);
    std::thread back([&] {
      omnixconn::testing::RawRequest m;
      while (upstream.Read(m, forever)) {
        std::lock_guard lock(sendMu);
        client.Send(m.raw);
      }
    });
    omnixconn::testing::RawRequest r;
    while (client.Read(r, forever)) {
      const auto it = r.headers.find("Param0");
      const std::string route = it == r.headers.end() ? "" : job::decodeParam(it->second);
      if (route.rfind("settings/savesettings", 0) == 0 && refuse_.exchange(false)) {
        std::lock_guard lock(sendMu);
        client.Send(omnixconn::testing::Result(r.jobID, -1, "save refused"));
        continue;
      }
      upstream.Send(r.raw);
    }
    ::shutdown(fd, SHUT_RDWR);
    back.join();
  }

  int upstreamPort_;                       // the event server's port
  std::atomic<bool> refuse_{false};        // refuse the next save
  omnixconn::testing::FakeServer server_;  // last: its thread uses the members above
};

// StoreServerTest with conn_ going through a SaveRefusingRelay.
class RelayStoreTest : public StoreServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (HasFatalFailure()) return;
    relay = std::make_unique<SaveRefusingRelay>(server_->Port());
    auto c = omnixconn::OmnixConn::New();
    c->SetUserName("tester");
    c->SetConnName("RelayTest");
    ASSERT_EQ(c->Connect("127.0.0.1", relay->Port(), 0), nullptr);
    auto [id, err] = c->FileOpenByFileName("test.omnix");
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    conn_->Close();
    conn_ = c;
    Bind();
  }

  std::unique_ptr<SaveRefusingRelay> relay;  // between conn_ and the server
};

}  // namespace omnix::defstores::testing
