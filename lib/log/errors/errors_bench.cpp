// Making an error captures its stack but resolves nothing: it should cost
// about as much as a few allocations, far less than producing its stack text.
#include <benchmark/benchmark.h>

#include "lib/log/errors/errors.h"

namespace omnix::errors {
namespace {

// Baseline: a foreign error, one allocation and no stack.
void BM_ForeignBaseline(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(Foreign("no username given"));
}
BENCHMARK(BM_ForeignBaseline);

void BM_New(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(New("no username given"));
}
BENCHMARK(BM_New);

void BM_NewWithAugmenters(benchmark::State& state) {
  for (auto _ : state) {
    benchmark::DoNotOptimize(New("no username given", ErrNo(-400), Msg("login")));
  }
}
BENCHMARK(BM_NewWithAugmenters);

// The price of the text, paid only when an error is logged at debug level.
void BM_StackText(benchmark::State& state) {
  const Error err = New("no username given");
  for (auto _ : state) benchmark::DoNotOptimize(Stack(err, 1));
}
BENCHMARK(BM_StackText);

}  // namespace
}  // namespace omnix::errors
