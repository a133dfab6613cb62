// A column tested against one expression should cost little more than the
// comparisons: the expression is prepared once, not once per row. The
// baseline gives every row its own expression text.
#include <benchmark/benchmark.h>

#include <string>

#include "lib/helpers/general/in_range.h"

namespace omnix::helpers {
namespace {

constexpr size_t kRows = 10'000;  // a large event's participant column

variant::IntList Values() {
  variant::IntList l(kRows);
  for (size_t i = 0; i < kRows; ++i) l[i] = static_cast<int64_t>(i % 100);
  return l;
}

void BM_OneExpressionForAllRows(benchmark::State& state) {
  const variant::IntList values = Values();
  variant::StringList exprs(kRows);
  for (size_t i = 0; i < kRows; ++i) exprs[i] = "1-10;20-30;40,50,60-70";
  for (auto _ : state) benchmark::DoNotOptimize(InRangeVariantMulti(values, exprs));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_OneExpressionForAllRows);

void BM_BaselineExpressionPerRow(benchmark::State& state) {
  const variant::IntList values = Values();
  variant::StringList exprs(kRows);
  for (size_t i = 0; i < kRows; ++i) {
    exprs[i] = "1-10;20-30;40,50,60-" + std::to_string(70 + i % 2);  // differs from the row before
  }
  for (auto _ : state) benchmark::DoNotOptimize(InRangeVariantMulti(values, exprs));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_BaselineExpressionPerRow);

}  // namespace
}  // namespace omnix::helpers
