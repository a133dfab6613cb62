// Loading an event's detections into the store of a timing point, beside
// filling plain vectors (one std::vector per participant, the outer one sized
// up front) with the same detections in the same order. The counter "allocs"
// is the number of heap allocations per load.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <new>
#include <numeric>
#include <random>
#include <vector>

#include "omnixserver/pkg/events/engine/rawdata/rawdatastore/raw_data_store.h"

namespace {

std::atomic<int64_t> gAllocs{0};

}  // namespace

// Every allocation of the process is counted, so a benchmark can tell how
// many a load makes. The replacements pair malloc with free, which GCC cannot
// see through.
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"
void* operator new(std::size_t n) {
  gAllocs.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(n == 0 ? 1 : n)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t n) { return operator new(n); }
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
#pragma GCC diagnostic pop

namespace omnix::rawdatastore {
namespace {

constexpr gen::PartID kParticipants = 30000;

// The detections in the order an event file hands them over: by time, so the
// participants of one lap come in mixed order, lap after lap.
struct Detection {
  gen::PartID pid;
  MemRawData read;
};
std::vector<Detection> Detections(int reads) {
  std::vector<gen::PartID> order(kParticipants);
  std::iota(order.begin(), order.end(), 1);
  std::mt19937 rng(42);
  std::vector<Detection> out;
  out.reserve(static_cast<size_t>(kParticipants) * reads);
  int64_t t = 36000000;
  for (int lap = 0; lap < reads; ++lap) {
    std::shuffle(order.begin(), order.end(), rng);
    for (gen::PartID pid : order) {
      out.push_back({pid, {.Time = decimal::Decimal(t), .RSSI = -60}});
      t += 7;
    }
  }
  return out;
}

void BM_StoreLoad(benchmark::State& state) {
  const std::vector<Detection> in = Detections(static_cast<int>(state.range(0)));
  int64_t allocs = 0;
  for (auto _ : state) {
    const int64_t before = gAllocs.load();
    auto store = NewRawDataStore(nullptr, "Finish");
    for (const Detection& d : in) store->AddInitial(d.pid, d.read);
    allocs += gAllocs.load() - before;
    benchmark::DoNotOptimize(store.get());
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_StoreLoad)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

// Baseline: the participants' vectors, the outer one sized once for all.
void BM_PlainVectorFill(benchmark::State& state) {
  const std::vector<Detection> in = Detections(static_cast<int>(state.range(0)));
  int64_t allocs = 0;
  for (auto _ : state) {
    const int64_t before = gAllocs.load();
    std::vector<std::vector<MemRawData>> items(static_cast<size_t>(kParticipants) + 1);
    for (const Detection& d : in) items[static_cast<size_t>(d.pid)].push_back(d.read);
    allocs += gAllocs.load() - before;
    benchmark::DoNotOptimize(items.data());
  }
  state.counters["allocs"] =
      benchmark::Counter(static_cast<double>(allocs), benchmark::Counter::kAvgIterations);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(in.size()));
}
BENCHMARK(BM_PlainVectorFill)->Arg(1)->Arg(2)->Arg(4)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace omnix::rawdatastore
