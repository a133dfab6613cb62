// FindCountry answers repeated texts from the copy of its cache that each
// thread keeps: one map lookup, with no lock and no reference count that
// other threads touch, so a lookup costs each of 8 threads what it costs one
// (the CPU time per lookup is to stay within 1.5 times). The baseline is the
// same lookup in a plain map without lock.

#include <benchmark/benchmark.h>

#include <string>
#include <unordered_map>

#include "lib/information/information.h"
#include "lib/information/internal.h"
#include "lib/information/testing.h"

namespace omnix::information {
namespace {

void LoadFixture() {
  static testing::TempDir dir;
  static bool loaded = [] {
    testing::CopyFixture(dir, "fixture_Countries.csv", "Countries.csv");
    return loadCountriesFromFile(dir.path()) == nullptr;
  }();
  if (!loaded) std::abort();
}

void BM_FindCountryCached(benchmark::State& state) {
  LoadFixture();
  const std::string texts[] = {"GER", "austria", "276", "Atlantis"};
  for (const auto& t : texts) FindCountry(t);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(FindCountry(texts[i++ & 3]));
  }
}
BENCHMARK(BM_FindCountryCached)->ThreadRange(1, 8);

void BM_PlainMapBaseline(benchmark::State& state) {
  static const std::unordered_map<std::string, int64_t> m = {
      {"GER", 276}, {"austria", 40}, {"276", 276}, {"Atlantis", 0}};
  const std::string texts[] = {"GER", "austria", "276", "Atlantis"};
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(m.find(texts[i++ & 3]));
  }
}
BENCHMARK(BM_PlainMapBaseline)->ThreadRange(1, 8);

// A miss: the walk over the whole generated table that fills the cache.
void BM_FindCountryUncached(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    if (loadCountriesFromFile(OMNIX_INFORMATION_DATA) != nullptr) std::abort();  // empty cache
    state.ResumeTiming();
    benchmark::DoNotOptimize(FindCountry("Zimbabwe"));
  }
}
// Each iteration reloads the file untimed; a few hundred give a stable figure.
BENCHMARK(BM_FindCountryUncached)->Iterations(300);

}  // namespace
}  // namespace omnix::information
