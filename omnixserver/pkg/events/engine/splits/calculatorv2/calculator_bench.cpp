// The current split calculator beside reading the same detections from the
// raw data stores (GetSortedEntries, the calculator's own first step):
//   - one participant with 5 000 detections on a course of 300 splits (a
//     timing mat crossed about 17 times at every split);
//   - every split of 20 000 participants with one detection at each of 10
//     splits, one participant after the other on one thread.
// The event file of each fixture lives in a private temporary folder that is
// removed at exit.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/splits/calculatorv2/calculator.h"
#include "omnixserver/pkg/events/engine/splits/dataset/testing.h"

namespace omnix::splits::calculatorv2 {
namespace {

using dataset::SplitDataSet;
using testing::Course;
using testing::MakeSplit;
using testing::Sec;

constexpr int kLongSplits = 300;
constexpr int kLongDetections = 5000;
constexpr gen::PartID kCrowd = 20000;
constexpr int kCrowdSplits = 10;

struct Fixture {
  Course k;
  std::unique_ptr<Calculator> calc;
};

Fixture& LongCourse() {
  static Fixture* f = [] {
    auto* fx = new Fixture;
    for (int j = 0; j < kLongSplits; ++j) {
      model::Split& s = fx->k.Add(MakeSplit(j + 1, "TP" + std::to_string(j)));
      s.TimeMode = -2;
      s.TimeMin = Sec(10);
      s.Distance = Sec(100 * (j + 1));
    }
    // 17 crossings at the first splits, 16 at the others: 5 000 in all.
    const int extra = kLongDetections % kLongSplits;
    for (int j = 0; j < kLongSplits; ++j) {
      const int repeats = kLongDetections / kLongSplits + (j < extra ? 1 : 0);
      for (int m = 0; m < repeats; ++m) {
        fx->k.Detect("TP" + std::to_string(j), 1,
                     Sec(15 * (j + 1)) + decimal::Decimal(int64_t{1000} * m));
      }
    }
    fx->calc = std::make_unique<Calculator>(fx->k.Params());
    return fx;
  }();
  return *f;
}

Fixture& Crowd() {
  static Fixture* f = [] {
    auto* fx = new Fixture;
    for (int j = 0; j < kCrowdSplits; ++j) {
      model::Split& s = fx->k.Add(MakeSplit(j + 1, "C" + std::to_string(j)));
      s.TimeMode = -2;
      s.TimeMin = Sec(60);
      s.Distance = Sec(1000 * (j + 1));
    }
    for (int j = 0; j < kCrowdSplits; ++j) {
      auto store = fx->k.rd->GetRawDataStore("C" + std::to_string(j), nullptr);
      for (gen::PartID p = 1; p <= kCrowd; ++p) {
        store->Add(p, {.Time = Sec(36000 + 300 * (j + 1) + p % 600)});
      }
    }
    fx->calc = std::make_unique<Calculator>(fx->k.Params());
    return fx;
  }();
  return *f;
}

void BM_LongCourse_ReadDetections(benchmark::State& state) {
  Fixture& f = LongCourse();
  for (auto _ : state) {
    auto d = f.k.rd->GetSortedEntries(1, times::kNoTime, 1, nullptr);
    if (d.size() != kLongDetections) state.SkipWithError("wrong detection count");
    benchmark::DoNotOptimize(d.data());
  }
}
BENCHMARK(BM_LongCourse_ReadDetections)->Unit(benchmark::kMicrosecond);

void BM_LongCourse_Calculate(benchmark::State& state) {
  Fixture& f = LongCourse();
  for (auto _ : state) {
    SplitDataSet ds;
    f.calc->Calculate(ds, f.k.store, 1, decimal::Decimal(), times::kNoTime, 1, nullptr);
    if (ds.LastSplitIndex != kLongSplits - 1) state.SkipWithError("splits missed");
    dataset::FreeSlots(ds, f.k.store);
  }
}
BENCHMARK(BM_LongCourse_Calculate)->Unit(benchmark::kMicrosecond);

void BM_Crowd_ReadDetections(benchmark::State& state) {
  Fixture& f = Crowd();
  for (auto _ : state) {
    size_t n = 0;
    for (gen::PartID p = 1; p <= kCrowd; ++p) {
      n += f.k.rd->GetSortedEntries(p, times::kNoTime, 1, nullptr).size();
    }
    if (n != size_t{kCrowd} * kCrowdSplits) state.SkipWithError("wrong detection count");
  }
}
BENCHMARK(BM_Crowd_ReadDetections)->Unit(benchmark::kMillisecond);

void BM_Crowd_CalculateAll(benchmark::State& state) {
  Fixture& f = Crowd();
  for (auto _ : state) {
    std::vector<SplitDataSet> sets(kCrowd);
    for (gen::PartID p = 1; p <= kCrowd; ++p) {
      f.calc->Calculate(sets[static_cast<size_t>(p - 1)], f.k.store, p, Sec(36000), times::kNoTime,
                        1, nullptr);
    }
    if (sets.back().LastSplitIndex != kCrowdSplits - 1) state.SkipWithError("splits missed");
    f.k.store.RemoveAll();
  }
}
BENCHMARK(BM_Crowd_CalculateAll)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace omnix::splits::calculatorv2
