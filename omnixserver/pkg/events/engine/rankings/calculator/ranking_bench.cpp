// Incremental maintenance against re-sorting, and the first calculation
// against sorting the same keys.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <utility>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/query_testing.h"
#include "omnixserver/pkg/events/engine/rankings/calculator/column_testing.h"
#include "omnixserver/pkg/events/engine/rankings/calculator/ranking.h"

namespace omnix::rankings::calculator {
namespace {

constexpr int kGroupSize = 20'000;
constexpr int kMoves = 10'000;
constexpr int kFirstCalcParticipants = 50'000;

model::Ranking sortedByT() {
  model::Ranking d;
  d.ID = 1;
  d.Sort = {"T"};
  d.SortDesc = {false};
  d.UseTies = true;
  return d;
}

std::shared_ptr<Ranking> newRanking(fields::testing::EventChain& chain) {
  return NewRankingFromModel(std::make_shared<const model::Ranking>(sortedByT()), false,
                             &chain.registry, chain.partIDs, nullptr, chain.logAugmentor, nullptr,
                             std::make_shared<fields::DeadlockMap>());
}

// 10 000 participants of a 20 000-entry group get new times, one update each.
void BM_IncrementalMoves(benchmark::State& state) {
  fields::testing::EventChain chain(kGroupSize);
  auto t = std::make_shared<testing::MutableColumn>("T");
  chain.columns->Add("T", t);
  std::mt19937 rng(1);
  for (gen::PartID p = 1; p <= kGroupSize; ++p) t->Set(p, variant::RInt(rng() % 100'000));
  auto r = newRanking(chain);
  if (!r->IsRealTime() || r->GetRank(1, nullptr) < 1) state.SkipWithError("not maintainable");
  for (auto _ : state) {
    for (int i = 0; i < kMoves; ++i) {
      const auto p = static_cast<gen::PartID>(1 + rng() % kGroupSize);
      t->Set(p, variant::RInt(rng() % 100'000));
      r->Update(gen::PartIDList(std::vector<gen::PartID>{p}));
    }
    benchmark::DoNotOptimize(r->GetRank(1, nullptr));
  }
  if (!r->IsCalculated()) state.SkipWithError("the updates reset the ranking");
}
BENCHMARK(BM_IncrementalMoves)->Unit(benchmark::kMillisecond)->Iterations(1);

// The baseline: the same entries in a vector, sorted again after each change.
void BM_ResortVectorPerMove(benchmark::State& state) {
  std::mt19937 rng(1);
  std::vector<std::pair<int64_t, gen::PartID>> entries;
  for (gen::PartID p = 1; p <= kGroupSize; ++p) entries.emplace_back(rng() % 100'000, p);
  std::sort(entries.begin(), entries.end());
  for (auto _ : state) {
    for (int i = 0; i < kMoves; ++i) {
      const auto p = static_cast<gen::PartID>(1 + rng() % kGroupSize);
      auto it = std::find_if(entries.begin(), entries.end(),
                             [&](const auto& e) { return e.second == p; });
      it->first = rng() % 100'000;
      std::sort(entries.begin(), entries.end());
    }
    benchmark::DoNotOptimize(entries.data());
  }
}
BENCHMARK(BM_ResortVectorPerMove)->Unit(benchmark::kMillisecond)->Iterations(1);

// The first calculation of a ranking over 50 000 participants.
void BM_FirstCalculation(benchmark::State& state) {
  fields::testing::EventChain chain(kFirstCalcParticipants);
  std::mt19937 rng(2);
  variant::IntList col(kFirstCalcParticipants + 1);
  for (size_t p = 1; p < col.size(); ++p) col[p] = rng() % 1'000'000;
  chain.columns->Set("T", col)->SetRecording(false);
  auto r = newRanking(chain);
  for (auto _ : state) {
    r->Rescore();
    benchmark::DoNotOptimize(r->GetRank(1, nullptr));
  }
}
BENCHMARK(BM_FirstCalculation)->Unit(benchmark::kMillisecond);

// The baseline: std::sort of the same keys with their participant numbers.
void BM_SortSameKeys(benchmark::State& state) {
  std::mt19937 rng(2);
  std::vector<std::pair<int64_t, gen::PartID>> keys;
  for (gen::PartID p = 1; p <= kFirstCalcParticipants; ++p) keys.emplace_back(rng() % 1'000'000, p);
  for (auto _ : state) {
    auto copy = keys;
    std::sort(copy.begin(), copy.end());
    benchmark::DoNotOptimize(copy.data());
  }
}
BENCHMARK(BM_SortSameKeys)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace omnix::rankings::calculator
