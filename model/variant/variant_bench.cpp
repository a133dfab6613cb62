// Element-wise arithmetic and comparison run once per participant in
// column-wise formula evaluation; each benchmark has its raw-value baseline.
#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "model/variant/variant.h"

namespace omnix::variant {
namespace {

constexpr int kN = 1024;

std::vector<Variant> Ints() {
  std::vector<Variant> v;
  for (int i = 0; i < kN; ++i) v.push_back(RInt(i * 7 + 1));
  return v;
}

void BM_RawIntPlus(benchmark::State& state) {
  std::vector<int64_t> a(kN), b(kN);
  for (int i = 0; i < kN; ++i) a[i] = i * 7 + 1, b[i] = i;
  for (auto _ : state) {
    for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(a[i] + b[i]);
  }
}
BENCHMARK(BM_RawIntPlus);

void BM_VariantIntPlus(benchmark::State& state) {
  const std::vector<Variant> a = Ints(), b = Ints();
  for (auto _ : state) {
    for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(a[i].plus(b[i]));
  }
}
BENCHMARK(BM_VariantIntPlus);

void BM_VariantDecimalDiv(benchmark::State& state) {
  std::vector<Variant> a, b;
  for (int i = 0; i < kN; ++i) {
    a.push_back(RDecimal(decimal::Decimal(i * 12345 + 1)));
    b.push_back(RInt(i % 7 + 1));
  }
  for (auto _ : state) {
    for (int i = 0; i < kN; ++i) benchmark::DoNotOptimize(a[i].div(b[i]));
  }
}
BENCHMARK(BM_VariantDecimalDiv);

void BM_RawIntLess(benchmark::State& state) {
  std::vector<int64_t> a(kN);
  for (int i = 0; i < kN; ++i) a[i] = (i * 7919) % kN;
  for (auto _ : state) {
    for (int i = 1; i < kN; ++i) benchmark::DoNotOptimize(a[i - 1] < a[i]);
  }
}
BENCHMARK(BM_RawIntLess);

void BM_VariantIntDecimalLess(benchmark::State& state) {
  std::vector<Variant> a;
  for (int i = 0; i < kN; ++i) {
    a.push_back(i % 2 ? RInt((i * 7919) % kN) : RDecimal(decimal::Decimal(i * 5000)));
  }
  for (auto _ : state) {
    for (int i = 1; i < kN; ++i) benchmark::DoNotOptimize(Less(a[i - 1], a[i], nullptr));
  }
}
BENCHMARK(BM_VariantIntDecimalLess);

void BM_StdStringCopy(benchmark::State& state) {
  const std::string s(40, 'x');
  for (auto _ : state) {
    std::string c = s;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_StdStringCopy);

void BM_VariantLongTextCopy(benchmark::State& state) {
  const Variant s = RString(std::string(40, 'x'));
  for (auto _ : state) {
    Variant c = s;
    benchmark::DoNotOptimize(c);
  }
}
BENCHMARK(BM_VariantLongTextCopy);

void BM_VariantTextEqualsIgnoringCase(benchmark::State& state) {
  const Variant a = RString("Participant Name"), b = RString("PARTICIPANT NAME");
  for (auto _ : state) benchmark::DoNotOptimize(Equals(a, b, false));
}
BENCHMARK(BM_VariantTextEqualsIgnoringCase);

}  // namespace
}  // namespace omnix::variant
