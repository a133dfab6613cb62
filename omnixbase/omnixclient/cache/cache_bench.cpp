// A cached read (counter check plus hit) beside a plain hash-map look-up
// under a mutex: the cache should cost little more than the look-up itself.
#include <benchmark/benchmark.h>

#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>

#include "lib/helpers/rwlock.h"
#include "omnixbase/omnixclient/cache/cache.h"

namespace omnix::omnixclient::cache {
namespace {

// Counters read as the connection reads them: under a shared lock.
struct LockedCounters final : ModJobIDs {
  helpers::RWLock mu;    // guards the counters
  int64_t general = 7;   // changes of the event
  int64_t settings = 3;  // changes of its settings
  int64_t ModJobID() override {
    std::shared_lock lock(mu);
    return general;
  }
  int64_t ModJobIDSettings() override {
    std::shared_lock lock(mu);
    return settings;
  }
};

void BM_CachedSettingsRead(benchmark::State& state) {
  auto c = NewCache(std::make_shared<LockedCounters>());
  for (int i = 0; i < 100; ++i) {
    c->Add<std::string>("SETTING", "Name" + std::to_string(i),
                        std::make_shared<const std::string>("value"), 3);
  }
  for (auto _ : state) {
    auto v = c->Get<std::string>("SETTING", "Name42", c->ModJobIDSettings());
    benchmark::DoNotOptimize(v);
  }
  c->Close();
}
BENCHMARK(BM_CachedSettingsRead);

void BM_UnorderedMapUnderMutex(benchmark::State& state) {
  std::mutex mu;
  std::unordered_map<std::string, std::string> m;
  for (int i = 0; i < 100; ++i) m["SETTING_Name" + std::to_string(i)] = "value";
  for (auto _ : state) {
    std::lock_guard lock(mu);
    auto it = m.find("SETTING_Name42");
    benchmark::DoNotOptimize(it);
  }
}
BENCHMARK(BM_UnorderedMapUnderMutex);

}  // namespace
}  // namespace omnix::omnixclient::cache
