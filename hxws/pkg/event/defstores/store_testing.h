// A fixture for the definition stores' tests: the real event server with a
// fresh event, the settings area over a cache, and helpers that wait until a
// change has reached the cache's counter.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "omnixbase/omnixclient/cache/cache.h"
#include "omnixbase/omnixclient/server_testing.h"
#include "omnixbase/omnixclient/settings.h"

namespace omnix::defstores::testing {

class StoreServerTest : public omnixclient::testing::ServerTest {
 protected:
  void SetUp() override {
    ServerTest::SetUp();
    if (HasFatalFailure()) return;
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

}  // namespace omnix::defstores::testing
