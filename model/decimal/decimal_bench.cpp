// The text forms of Decimal against the standard library's integer
// conversions of the same raw integers: reading and writing a decimal should
// cost little more than reading and writing a plain integer.
#include <benchmark/benchmark.h>

#include <charconv>
#include <cstdint>
#include <string>
#include <vector>

#include "model/decimal/decimal.h"

namespace omnix::decimal {
namespace {

// Race times, amounts and formula values as the system writes them.
const std::vector<int64_t>& Raws() {
  static const std::vector<int64_t> raws = {
      125000,  5000,   -5000,    30000, 1,        1234567, 36000000, 599900, 12345678900, 71250,
      2359999, -30000, 98765432, 10,    45296789, 1500000, 99990000, 123,    -912345678,  250,
  };
  return raws;
}

std::vector<std::string> DecimalTexts() {
  std::vector<std::string> out;
  for (const int64_t r : Raws()) out.push_back(Decimal(r).ToString());
  return out;
}

std::vector<std::string> RawTexts() {
  std::vector<std::string> out;
  for (const int64_t r : Raws()) out.push_back(std::to_string(r));
  return out;
}

void BM_FromString(benchmark::State& state) {
  const auto texts = DecimalTexts();
  for (auto _ : state) {
    for (const auto& t : texts) {
      auto r = Decimal::FromString(t);
      benchmark::DoNotOptimize(r.value);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_FromString);

// Baseline: std::from_chars of the raw integers' texts.
void BM_FromCharsBaseline(benchmark::State& state) {
  const auto texts = RawTexts();
  for (auto _ : state) {
    for (const auto& t : texts) {
      int64_t v = 0;
      std::from_chars(t.data(), t.data() + t.size(), v);
      benchmark::DoNotOptimize(v);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(texts.size()));
}
BENCHMARK(BM_FromCharsBaseline);

void BM_ToString(benchmark::State& state) {
  const auto& raws = Raws();
  for (auto _ : state) {
    for (const int64_t r : raws) {
      std::string s = Decimal(r).ToString();
      benchmark::DoNotOptimize(s);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(raws.size()));
}
BENCHMARK(BM_ToString);

// Baseline: std::to_chars of the raw integer, made into a std::string as
// ToString's result is.
void BM_ToCharsBaseline(benchmark::State& state) {
  const auto& raws = Raws();
  for (auto _ : state) {
    for (const int64_t r : raws) {
      char buf[24];
      const auto res = std::to_chars(buf, buf + sizeof buf, r);
      std::string s(buf, res.ptr);
      benchmark::DoNotOptimize(s);
    }
  }
  state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(raws.size()));
}
BENCHMARK(BM_ToCharsBaseline);

}  // namespace
}  // namespace omnix::decimal
