// Lookups by bib and by record ID against std::unordered_map, the obvious
// alternative. Bibs are dense (array form); record IDs are sparse after many
// deletions and imports (map form).
#include <benchmark/benchmark.h>

#include <mutex>
#include <random>
#include <shared_mutex>
#include <unordered_map>
#include <vector>

#include "omnixserver/pkg/events/memdb/gen/bib_index.h"

namespace omnix::gen {
namespace {

constexpr int64_t kParticipants = 10'000;
constexpr int64_t kSparseStep = 1'000;  // record IDs 1,000 apart: map form

struct Data {
  std::vector<int64_t> keys;    // the keys in use
  std::vector<int64_t> probes;  // keys to look up, in random order
};

Data MakeData(int64_t step) {
  Data d;
  for (int64_t i = 1; i <= kParticipants; ++i) d.keys.push_back(i * step);
  d.probes = d.keys;
  std::shuffle(d.probes.begin(), d.probes.end(), std::mt19937(42));
  return d;
}

void Fill(BibOrIDIndex& idx, const Data& d) {
  PartID pid = 0;
  for (int64_t k : d.keys) idx.Set(k, ++pid);
}

// One locked Get per lookup.
void BM_IndexGet(benchmark::State& state) {
  const Data d = MakeData(state.range(0));
  BibOrIDIndex idx;
  Fill(idx, d);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(idx.Get(d.probes[i]));
    if (++i == d.probes.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_IndexGet)->Arg(1)->Arg(kSparseStep);

// Every key looked up inside one Read, as the loaders translate record IDs.
void BM_IndexReadBatch(benchmark::State& state) {
  const Data d = MakeData(state.range(0));
  BibOrIDIndex idx;
  Fill(idx, d);
  for (auto _ : state) {
    idx.Read([&](const IndexReader& r) {
      for (int64_t k : d.probes) benchmark::DoNotOptimize(r.Get(k));
    });
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(d.probes.size()));
}
BENCHMARK(BM_IndexReadBatch)->Arg(1)->Arg(kSparseStep);

// The number under a key, as the index's Get gives it.
std::pair<PartID, bool> Find(const std::unordered_map<int64_t, PartID>& m, int64_t key) {
  const auto it = m.find(key);
  if (it == m.end()) return {0, false};
  return {it->second, true};
}

// Baseline: an unlocked std::unordered_map.
void BM_UnorderedMapFind(benchmark::State& state) {
  const Data d = MakeData(state.range(0));
  std::unordered_map<int64_t, PartID> m;
  PartID pid = 0;
  for (int64_t k : d.keys) m[k] = ++pid;
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(Find(m, d.probes[i]));
    if (++i == d.probes.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapFind)->Arg(1)->Arg(kSparseStep);

// Baseline for the batch: every key looked up in an unlocked std::unordered_map.
void BM_UnorderedMapFindBatch(benchmark::State& state) {
  const Data d = MakeData(state.range(0));
  std::unordered_map<int64_t, PartID> m;
  PartID pid = 0;
  for (int64_t k : d.keys) m[k] = ++pid;
  for (auto _ : state) {
    for (int64_t k : d.probes) benchmark::DoNotOptimize(Find(m, k));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(d.probes.size()));
}
BENCHMARK(BM_UnorderedMapFindBatch)->Arg(1)->Arg(kSparseStep);

// Baseline with the same locking as the index's single Get.
void BM_UnorderedMapFindLocked(benchmark::State& state) {
  const Data d = MakeData(state.range(0));
  std::unordered_map<int64_t, PartID> m;
  std::shared_mutex mu;
  PartID pid = 0;
  for (int64_t k : d.keys) m[k] = ++pid;
  size_t i = 0;
  for (auto _ : state) {
    std::shared_lock lock(mu);
    benchmark::DoNotOptimize(Find(m, d.probes[i]));
    if (++i == d.probes.size()) i = 0;
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_UnorderedMapFindLocked)->Arg(1)->Arg(kSparseStep);

}  // namespace
}  // namespace omnix::gen
