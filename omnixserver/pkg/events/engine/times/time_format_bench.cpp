// Formatting a column of times in a typical format against fmt::format of
// the same fields, the obvious hand-written alternative. Each iteration
// formats one million times.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <random>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::times {
namespace {

constexpr size_t kTimes = 1'000'000;
constexpr std::string_view kFormat = "h:mm:ss,kk";  // the default format

// Finish times of a marathon field: 2 to 7 hours, in ten-thousandths.
const std::vector<int64_t>& Times() {
  static const std::vector<int64_t> times = [] {
    std::mt19937_64 rng(42);
    std::uniform_int_distribution<int64_t> d(2 * 36000000LL, 7 * 36000000LL);
    std::vector<int64_t> v(kTimes);
    for (auto& t : v) t = d(rng);
    return v;
  }();
  return times;
}

// Through the format cache, as list columns do.
void BM_FormatTime(benchmark::State& state) {
  const auto& times = Times();
  for (auto _ : state) {
    for (int64_t t : times) benchmark::DoNotOptimize(FormatTime(decimal::Decimal(t), kFormat));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kTimes));
}
BENCHMARK(BM_FormatTime)->Unit(benchmark::kMillisecond);

// With the parsed format held by the caller.
void BM_TimeFormatFormatTime(benchmark::State& state) {
  const auto& times = Times();
  const auto format = GetTimeFormat(kFormat);
  for (auto _ : state) {
    for (int64_t t : times) benchmark::DoNotOptimize(format->FormatTime(decimal::Decimal(t)));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kTimes));
}
BENCHMARK(BM_TimeFormatFormatTime)->Unit(benchmark::kMillisecond);

// Baseline: the same fields split by hand and printed by fmt::format.
void BM_FmtFormatBaseline(benchmark::State& state) {
  const auto& times = Times();
  for (auto _ : state) {
    for (int64_t t : times) {
      const int64_t h = t / 36000000;
      const int64_t m = t / 600000 % 60;
      const int64_t s = t / 10000 % 60;
      const int64_t k = t % 10000 / 100;
      benchmark::DoNotOptimize(fmt::format("{}:{:02}:{:02},{:02}", h, m, s, k));
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(kTimes));
}
BENCHMARK(BM_FmtFormatBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace omnix::times
