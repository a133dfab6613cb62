// Primary-key lookups of a loaded 100,000-item list against a binary search of
// a plain sorted vector, and the cost of the lock against std::shared_mutex.
// The "allocs" counter is operator new calls per lookup.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>
#include <random>
#include <shared_mutex>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "omnixserver/pkg/events/memdb/gen/locked/list.h"

namespace {
int64_t allocations = 0;  // operator new calls; the benchmarks run on one thread
}  // namespace

// GCC takes a replaced operator new for the built-in one and then warns that
// free does not match it.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t size) {
  ++allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace omnix::locked {
namespace {

constexpr int64_t kItems = 100000;

struct Rec {
  int64_t ID;       // primary key
  double OrderPos;  // payload
};
using RecPtr = std::shared_ptr<const Rec>;

std::vector<RecPtr> makeRecs() {
  std::vector<RecPtr> out;
  out.reserve(kItems);
  // IDs with gaps, as a table with deletions has them.
  for (int64_t i = 0; i < kItems; ++i)
    out.push_back(std::make_shared<const Rec>(Rec{i * 3 + 1, 0}));
  return out;
}

// The keys to look up, in a random order.
std::vector<int64_t> probeKeys() {
  std::vector<int64_t> keys;
  for (int64_t i = 0; i < kItems; ++i) keys.push_back(i * 3 + 1);
  std::shuffle(keys.begin(), keys.end(), std::mt19937_64(42));
  return keys;
}

void reportAllocs(benchmark::State& state, int64_t before) {
  state.counters["allocs"] = benchmark::Counter(static_cast<double>(allocations - before),
                                                benchmark::Counter::kAvgIterations);
}

// One Read per lookup: the whole cost a table's Get pays.
void BM_ListReadGetByPK(benchmark::State& state) {
  const std::vector<RecPtr> recs = makeRecs();
  List<RecPtr, int64_t> list(
      [&] {
        return errors::Result<std::vector<RecPtr>>{recs, nullptr};
      },
      [](const RecPtr& r) { return r->ID; }, std::chrono::seconds(600));
  list.SetSorter([](const RecPtr& a, const RecPtr& b) { return a->ID < b->ID; });
  const std::vector<int64_t> keys = probeKeys();
  (void)list.Read([&](auto& r) {
    benchmark::DoNotOptimize(r.GetByPK(keys[0]));  // load and build the key map
    return errors::Error{};
  });
  size_t i = 0;
  const int64_t before = allocations;
  for (auto _ : state) {
    (void)list.Read([&](auto& r) {
      auto [rec, ok] = r.GetByPK(keys[i]);
      benchmark::DoNotOptimize(rec);
      return errors::Error{};
    });
    if (++i == keys.size()) i = 0;
  }
  reportAllocs(state, before);
}
BENCHMARK(BM_ListReadGetByPK);

// GetByPK alone, many inside one Read.
void BM_ListGetByPK(benchmark::State& state) {
  const std::vector<RecPtr> recs = makeRecs();
  List<RecPtr, int64_t> list(
      [&] {
        return errors::Result<std::vector<RecPtr>>{recs, nullptr};
      },
      [](const RecPtr& r) { return r->ID; }, std::chrono::seconds(600));
  const std::vector<int64_t> keys = probeKeys();
  (void)list.Read([&](auto& r) {
    benchmark::DoNotOptimize(r.GetByPK(keys[0]));
    size_t i = 0;
    const int64_t before = allocations;
    for (auto _ : state) {
      auto [rec, ok] = r.GetByPK(keys[i]);
      benchmark::DoNotOptimize(rec);
      if (++i == keys.size()) i = 0;
    }
    reportAllocs(state, before);
    return errors::Error{};
  });
}
BENCHMARK(BM_ListGetByPK);

// Baseline: std::lower_bound over a plain vector sorted by ID, no lock.
void BM_SortedVectorLowerBound(benchmark::State& state) {
  const std::vector<RecPtr> recs = makeRecs();  // already in ID order
  const std::vector<int64_t> keys = probeKeys();
  size_t i = 0;
  const int64_t before = allocations;
  for (auto _ : state) {
    const int64_t key = keys[i];
    auto it = std::lower_bound(recs.begin(), recs.end(), key,
                               [](const RecPtr& r, int64_t k) { return r->ID < k; });
    RecPtr rec = (it != recs.end() && (*it)->ID == key) ? *it : nullptr;
    benchmark::DoNotOptimize(rec);
    if (++i == keys.size()) i = 0;
  }
  reportAllocs(state, before);
}
BENCHMARK(BM_SortedVectorLowerBound);

// Baseline of the same search over bare IDs (no pointer to follow per step).
void BM_SortedIDsLowerBound(benchmark::State& state) {
  std::vector<int64_t> ids;
  for (int64_t i = 0; i < kItems; ++i) ids.push_back(i * 3 + 1);
  const std::vector<int64_t> keys = probeKeys();
  size_t i = 0;
  for (auto _ : state) {
    auto it = std::lower_bound(ids.begin(), ids.end(), keys[i]);
    benchmark::DoNotOptimize(it);
    if (++i == keys.size()) i = 0;
  }
}
BENCHMARK(BM_SortedIDsLowerBound);

// Taking and releasing the shared lock, uncontended and with several threads.
void BM_RWLockShared(benchmark::State& state) {
  static helpers::RWLock lock;
  for (auto _ : state) {
    lock.lock_shared();
    lock.unlock_shared();
  }
}
BENCHMARK(BM_RWLockShared)->ThreadRange(1, 4);

void BM_StdSharedMutexShared(benchmark::State& state) {
  static std::shared_mutex lock;
  for (auto _ : state) {
    lock.lock_shared();
    lock.unlock_shared();
  }
}
BENCHMARK(BM_StdSharedMutexShared)->ThreadRange(1, 4);

}  // namespace
}  // namespace omnix::locked
