// Date parsing against a floor: reading the three numbers of the same texts
// with std::from_chars and nothing else (no checks, no calendar).

#include <benchmark/benchmark.h>

#include <array>
#include <charconv>
#include <string_view>

#include "model/date/date.h"

namespace omnix::date {
namespace {

constexpr std::array<std::string_view, 8> kIso = {"2024-05-01", "1985-12-24", "2000-02-29",
                                                  "1970-01-01", "2031-07-15", "1899-12-30",
                                                  "2024-10-31", "1999-03-09"};

constexpr std::array<std::string_view, 8> kTyped = {"01.05.2024", "24.12.1985", "29/02/2000",
                                                    "01.01.1970", "15/07/2031", "30.12.1899",
                                                    "31.10.2024", "09/03/1999"};

int Field(std::string_view s, size_t at, size_t len) {
  int v = 0;
  std::from_chars(s.data() + at, s.data() + at + len, v);
  return v;
}

void BM_FromCharsIso(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    std::string_view s = kIso[i++ & 7];
    int y = Field(s, 0, 4), m = Field(s, 5, 2), d = Field(s, 8, 2);
    benchmark::DoNotOptimize(y + m + d);
  }
}
BENCHMARK(BM_FromCharsIso);

void BM_ParseISO(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    auto r = ParseISO(kIso[i++ & 7]);
    benchmark::DoNotOptimize(r.value);
  }
}
BENCHMARK(BM_ParseISO);

void BM_FromCharsTyped(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    std::string_view s = kTyped[i++ & 7];
    int d = Field(s, 0, 2), m = Field(s, 3, 2), y = Field(s, 6, 4);
    benchmark::DoNotOptimize(y + m + d);
  }
}
BENCHMARK(BM_FromCharsTyped);

void BM_AutoParseTyped(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    auto r = AutoParse(kTyped[i++ & 7]);
    benchmark::DoNotOptimize(r.value);
  }
}
BENCHMARK(BM_AutoParseTyped);

void BM_AutoParseIso(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    auto r = AutoParse(kIso[i++ & 7]);
    benchmark::DoNotOptimize(r.value);
  }
}
BENCHMARK(BM_AutoParseIso);

// Forms off the direct paths: the basic form with a time part, and signed or
// padded typed dates that are rearranged into a text first.
constexpr std::array<std::string_view, 4> kIsoOther = {"20240501T1200", "+1985-12-24", "20000229",
                                                       "1970-01-01T00:00:00Z"};
constexpr std::array<std::string_view, 4> kTypedOther = {"+01.05.2024", " 24.12.1985 ",
                                                         "29/02/2000\t",
                                                         "01\xe2\x80\x93"
                                                         "01\xe2\x80\x93"
                                                         "1970"};

void BM_ParseISOOther(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    auto r = ParseISO(kIsoOther[i++ & 3]);
    benchmark::DoNotOptimize(r.value);
  }
}
BENCHMARK(BM_ParseISOOther);

void BM_AutoParseOther(benchmark::State& state) {
  size_t i = 0;
  for (auto _ : state) {
    auto r = AutoParse(kTypedOther[i++ & 3]);
    benchmark::DoNotOptimize(r.value);
  }
}
BENCHMARK(BM_AutoParseOther);

}  // namespace
}  // namespace omnix::date
