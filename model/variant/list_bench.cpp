// List arithmetic over a million participants, each beside a plain loop over
// std::vector doing the same work in the same run. The counter allocs/op
// counts the calls of operator new per operation: same-kind in-place
// arithmetic must show 0.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <new>
#include <vector>

#include "model/variant/list.h"

namespace {

std::atomic<int64_t> gNews{0};  // calls of operator new so far

// Out of line so that the compiler does not pair a delete expression with
// free() and warn about a mismatch that the replacement makes correct.
[[gnu::noinline]] void FreeBlock(void* p) noexcept { std::free(p); }

}  // namespace

void* operator new(std::size_t size) {
  gNews.fetch_add(1, std::memory_order_relaxed);
  if (void* p = std::malloc(size ? size : 1)) return p;
  throw std::bad_alloc();
}
void operator delete(void* p) noexcept { FreeBlock(p); }
void operator delete(void* p, std::size_t) noexcept { FreeBlock(p); }

namespace omnix::variant {
namespace {

constexpr size_t kN = 1'000'000;

// Reports the allocations made while the benchmark loop ran, per iteration.
class NewCounter {
 public:
  explicit NewCounter(benchmark::State& state)
      : state_(state), start_(gNews.load(std::memory_order_relaxed)) {}
  ~NewCounter() {
    const auto news = gNews.load(std::memory_order_relaxed) - start_;
    state_.counters["allocs/op"] =
        static_cast<double>(news) / static_cast<double>(std::max<int64_t>(state_.iterations(), 1));
    state_.SetItemsProcessed(state_.iterations() * static_cast<int64_t>(kN));
  }

 private:
  benchmark::State& state_;
  int64_t start_;  // gNews when the loop began
};

// Divisors are never zero, so the typed paths keep their kinds.
int64_t Dividend(size_t i) { return static_cast<int64_t>(i * 7919 % 1'000'003) - 500'000; }
int64_t Divisor(size_t i) { return static_cast<int64_t>(i % 97) + 1; }

std::vector<int64_t> Ints(int64_t (*f)(size_t)) {
  std::vector<int64_t> v(kN);
  for (size_t i = 0; i < kN; ++i) v[i] = f(i);
  return v;
}

std::vector<double> Floats(int64_t (*f)(size_t)) {
  std::vector<double> v(kN);
  for (size_t i = 0; i < kN; ++i) v[i] = static_cast<double>(f(i)) * 0.25;
  return v;
}

std::vector<decimal::Decimal> Decimals(int64_t (*f)(size_t)) {
  std::vector<decimal::Decimal> v(kN);
  for (size_t i = 0; i < kN; ++i) v[i] = decimal::Decimal(f(i) * 2500);
  return v;
}

// ---- Plus: in place over the receiver ---------------------------------------------

void BM_PlainIntPlus(benchmark::State& state) {
  std::vector<int64_t> a = Ints(Dividend);
  const std::vector<int64_t> b = Ints(Divisor);
  NewCounter news(state);
  for (auto _ : state) {
    int64_t* pa = a.data();
    const int64_t* pb = b.data();
    for (size_t i = 0; i < kN; ++i) pa[i] += pb[i];
    benchmark::DoNotOptimize(pa);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainIntPlus);

void BM_IntListPlus(benchmark::State& state) {
  const RList a = IntList(Ints(Dividend)), b = IntList(Ints(Divisor));
  NewCounter news(state);
  for (auto _ : state) {
    RList r = a.Plus(b);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IntListPlus);

void BM_PlainFloatPlus(benchmark::State& state) {
  std::vector<double> a = Floats(Dividend);
  const std::vector<double> b = Floats(Divisor);
  NewCounter news(state);
  for (auto _ : state) {
    double* pa = a.data();
    const double* pb = b.data();
    for (size_t i = 0; i < kN; ++i) pa[i] += pb[i];
    benchmark::DoNotOptimize(pa);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainFloatPlus);

void BM_Float64ListPlus(benchmark::State& state) {
  const RList a = Float64List(Floats(Dividend)), b = Float64List(Floats(Divisor));
  NewCounter news(state);
  for (auto _ : state) {
    RList r = a.Plus(b);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Float64ListPlus);

// A decimal sum is the sum of the raw integers: the baseline is the integer loop.
void BM_DecimalListPlus(benchmark::State& state) {
  const RList a = DecimalList(Decimals(Dividend)), b = DecimalList(Decimals(Divisor));
  NewCounter news(state);
  for (auto _ : state) {
    RList r = a.Plus(b);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DecimalListPlus);

// ---- DivInt: in place, after a scan for zero divisors -------------------------------

void BM_PlainIntDivInt(benchmark::State& state) {
  std::vector<int64_t> a = Ints(Dividend);
  const std::vector<int64_t> b = Ints(Divisor);
  NewCounter news(state);
  for (auto _ : state) {
    int64_t* pa = a.data();
    const int64_t* pb = b.data();
    for (size_t i = 0; i < kN; ++i) pa[i] /= pb[i];
    benchmark::DoNotOptimize(pa);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainIntDivInt);

void BM_IntListDivInt(benchmark::State& state) {
  const RList a = IntList(Ints(Dividend)), b = IntList(Ints(Divisor));
  NewCounter news(state);
  for (auto _ : state) {
    RList r = a.DivInt(b);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IntListDivInt);

void BM_DecimalListDivInt(benchmark::State& state) {
  const RList a = DecimalList(Decimals(Dividend)), b = DecimalList(Decimals(Divisor));
  NewCounter news(state);
  for (auto _ : state) {
    RList r = a.DivInt(b);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DecimalListDivInt);

void BM_PlainFloatDivInt(benchmark::State& state) {
  std::vector<double> a = Floats(Dividend);
  const std::vector<double> b = Floats(Divisor);
  NewCounter news(state);
  for (auto _ : state) {
    double* pa = a.data();
    const double* pb = b.data();
    for (size_t i = 0; i < kN; ++i) {
      pa[i] = static_cast<double>(static_cast<int64_t>(pa[i] / pb[i]));
    }
    benchmark::DoNotOptimize(pa);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainFloatDivInt);

void BM_Float64ListDivInt(benchmark::State& state) {
  const RList a = Float64List(Floats(Dividend)), b = Float64List(Floats(Divisor));
  NewCounter news(state);
  for (auto _ : state) {
    RList r = a.DivInt(b);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Float64ListDivInt);

// ---- Div: a new Float64List (integers, floats) or VariantList (decimals) ------------

// Into a result array allocated once, outside the loop.
void BM_PlainIntDiv(benchmark::State& state) {
  const std::vector<int64_t> a = Ints(Dividend), b = Ints(Divisor);
  std::vector<double> out(kN);
  NewCounter news(state);
  for (auto _ : state) {
    for (size_t i = 0; i < kN; ++i) {
      out[i] = static_cast<double>(a[i]) / static_cast<double>(b[i]);
    }
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainIntDiv);

// Into a result array allocated per operation, as the list operation must.
void BM_PlainIntDivNewArray(benchmark::State& state) {
  const std::vector<int64_t> a = Ints(Dividend), b = Ints(Divisor);
  NewCounter news(state);
  for (auto _ : state) {
    auto out = std::make_unique_for_overwrite<double[]>(kN);
    for (size_t i = 0; i < kN; ++i) {
      out[i] = static_cast<double>(a[i]) / static_cast<double>(b[i]);
    }
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainIntDivNewArray);

void BM_IntListDiv(benchmark::State& state) {
  const RList a = IntList(Ints(Dividend)), b = IntList(Ints(Divisor));
  NewCounter news(state);
  for (auto _ : state) {
    RList r = a.Div(b);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_IntListDiv);

void BM_PlainFloatDiv(benchmark::State& state) {
  const std::vector<double> a = Floats(Dividend), b = Floats(Divisor);
  std::vector<double> out(kN);
  NewCounter news(state);
  for (auto _ : state) {
    for (size_t i = 0; i < kN; ++i) out[i] = a[i] / b[i];
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainFloatDiv);

void BM_PlainFloatDivNewArray(benchmark::State& state) {
  const std::vector<double> a = Floats(Dividend), b = Floats(Divisor);
  NewCounter news(state);
  for (auto _ : state) {
    auto out = std::make_unique_for_overwrite<double[]>(kN);
    for (size_t i = 0; i < kN; ++i) out[i] = a[i] / b[i];
    benchmark::DoNotOptimize(out.get());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_PlainFloatDivNewArray);

void BM_Float64ListDiv(benchmark::State& state) {
  const RList a = Float64List(Floats(Dividend)), b = Float64List(Floats(Divisor));
  NewCounter news(state);
  for (auto _ : state) {
    RList r = a.Div(b);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_Float64ListDiv);

// Decimal by decimal division is exact where it can be and a float where not,
// element by element: the result is a VariantList of scalar quotients.
void BM_DecimalListDiv(benchmark::State& state) {
  const RList a = DecimalList(Decimals(Dividend)), b = DecimalList(Decimals(Divisor));
  NewCounter news(state);
  for (auto _ : state) {
    RList r = a.Div(b);
    benchmark::DoNotOptimize(r);
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_DecimalListDiv);

}  // namespace
}  // namespace omnix::variant
