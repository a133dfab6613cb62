// The first calculation of a club team score against grouping and sorting
// the same rows with the standard library.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <random>
#include <string>
#include <tuple>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/query_testing.h"
#include "omnixserver/pkg/events/engine/teamscores/calculator/team_score.h"

namespace omnix::teamscores::calculator {
namespace {

constexpr int kParticipants = 20'000;
constexpr int kClubs = 1'000;
constexpr int kTeamSize = 3;

// Participant p's club and time (tenths of seconds), the same in both runs.
struct Rows {
  Rows() {
    std::mt19937 rng(3);
    for (int p = 1; p <= kParticipants; ++p) {
      club.push_back("Club " + std::to_string(rng() % kClubs));
      time.push_back(static_cast<int64_t>(10'000 + rng() % 50'000));
    }
  }
  std::vector<std::string> club;  // element p - 1: participant p's club
  std::vector<int64_t> time;      // element p - 1: participant p's time, tenths
};

void BM_FirstCalculation(benchmark::State& state) {
  const Rows rows;
  fields::testing::EventChain chain(kParticipants);
  variant::StringList club(kParticipants + 1);
  variant::VariantList time(kParticipants + 1);
  for (size_t i = 0; i < rows.club.size(); ++i) {
    club[i + 1] = rows.club[i];
    time[i + 1] = variant::RDecimal(decimal::Decimal(rows.time[i] * 1000));
  }
  chain.columns->Set("Club", club)->SetRecording(false);
  chain.columns->Set("DECIMALTIME1", time)->SetRecording(false);
  chain.columns->Set("ROUNDEDTIME1", time)->SetRecording(false);
  model::TeamScore def;
  def.ID = 1;
  def.ResultID1 = 1;
  def.Assigning1 = "Club";
  def.MinTotal = def.MaxTotal = kTeamSize;
  Services s;
  s.fields = &chain.registry;
  s.logAugmentor = chain.logAugmentor;
  s.settings = &chain.settings;
  auto ts = NewTeamScoreFromModel(std::make_shared<const model::TeamScore>(def), s);
  for (auto _ : state) {
    ts->Rescore();
    benchmark::DoNotOptimize(ts->GetRank(1, nullptr));
  }
  if (ts->GetMaxRank(1, nullptr) < kClubs) state.SkipWithError("too few teams");
}
BENCHMARK(BM_FirstCalculation)->Unit(benchmark::kMillisecond);

// The baseline: the rows sorted by club and time, then each club's first
// members summed into teams.
void BM_GroupAndSortRows(benchmark::State& state) {
  const Rows rows;
  std::vector<std::tuple<std::string, int64_t, int>> keyed;
  for (size_t i = 0; i < rows.club.size(); ++i) {
    keyed.emplace_back(rows.club[i], rows.time[i], static_cast<int>(i) + 1);
  }
  for (auto _ : state) {
    auto copy = keyed;
    std::sort(copy.begin(), copy.end());
    std::vector<int64_t> teams;
    for (size_t i = 0; i < copy.size();) {
      size_t j = i;
      int64_t sum = 0;
      while (j < copy.size() && std::get<0>(copy[j]) == std::get<0>(copy[i])) {
        if (j - i < kTeamSize) sum += std::get<1>(copy[j]);
        ++j;
      }
      teams.push_back(sum);
      i = j;
    }
    std::sort(teams.begin(), teams.end());
    benchmark::DoNotOptimize(teams.data());
  }
}
BENCHMARK(BM_GroupAndSortRows)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace omnix::teamscores::calculator
