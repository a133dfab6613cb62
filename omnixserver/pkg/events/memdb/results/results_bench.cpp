// The two reads that the calculation runs per participant list, each beside
// the plain way it replaces, on a table of kResults results:
//   - GetIDsFromTo over a narrow range looks up each ID of the range instead
//     of walking the table (baseline: the walk over all results);
//   - GetNames of one result ID per participant, mostly the same ID many
//     times in a row, reuses the name of the place before instead of looking
//     it up again (baseline: a primary-key lookup per place).
#include <benchmark/benchmark.h>

#include <string>

#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"
#include "omnixserver/pkg/events/memdb/results/results.h"

namespace omnix::results {
namespace {

constexpr int64_t kResults = 20'000;       // a large event's result definitions
constexpr int64_t kRangeWidth = 10;        // a narrow range: the results of one contest
constexpr int64_t kParticipants = 50'000;  // one result ID per participant
constexpr int64_t kRunLength = 1'000;      // participants in a row with the same result

// The table of kResults results (IDs 1 to kResults), loaded.
class Table {
 public:
  Table() {
    const std::string fill =
        "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " +
        std::to_string(kResults) +
        ") INSERT INTO results (ID, Name) SELECT i, 'Result ' || i FROM n";
    if (file_.store().Exec(fill).err) abort();
    results_ = NewResults(file_.db(), file_.la());
    if (results_->Get().err) abort();
  }
  Results& results() { return *results_; }

 private:
  memdbtest::EventFile file_;         // the event file
  std::shared_ptr<Results> results_;  // the table over it
};

Table& SharedTable() {
  static Table t;
  return t;
}

// Result IDs in runs of kRunLength, as a contest's participants carry them.
variant::IntList RunsOfIDs() {
  variant::IntList ids(kParticipants);
  for (int64_t i = 0; i < kParticipants; ++i) ids[i] = 1 + (i / kRunLength) % kResults;
  return ids;
}

void BM_GetIDsFromToNarrow(benchmark::State& state) {
  Results& t = SharedTable().results();
  for (auto _ : state) {
    auto ids = t.GetIDsFromTo(kResults / 2, kResults / 2 + kRangeWidth - 1);
    benchmark::DoNotOptimize(ids);
  }
}
BENCHMARK(BM_GetIDsFromToNarrow);

void BM_BaselineWalkForRange(benchmark::State& state) {
  Results& t = SharedTable().results();
  const int64_t from = kResults / 2;
  const int64_t to = from + kRangeWidth - 1;
  for (auto _ : state) {
    std::vector<int64_t> ids;
    errors::Error err = t.Read([&](auto& r) {
      r.Iterate([&](const Results::Item& res) {
        if (res->ID >= from && res->ID <= to) ids.push_back(res->ID);
      });
      return errors::Error();
    });
    benchmark::DoNotOptimize(err);
    benchmark::DoNotOptimize(ids);
  }
}
BENCHMARK(BM_BaselineWalkForRange);

void BM_GetNamesOfRuns(benchmark::State& state) {
  Results& t = SharedTable().results();
  const variant::IntList ids = RunsOfIDs();
  for (auto _ : state) {
    auto names = t.GetNames(ids);
    benchmark::DoNotOptimize(names);
  }
}
BENCHMARK(BM_GetNamesOfRuns);

void BM_BaselineLookupPerPlace(benchmark::State& state) {
  Results& t = SharedTable().results();
  const variant::IntList ids = RunsOfIDs();
  for (auto _ : state) {
    variant::StringList names(ids.size());
    errors::Error err = t.Read([&](auto& r) {
      for (size_t i = 0; i < ids.size(); ++i) {
        if (auto [res, ok] = r.GetByPK(ids[i]); ok) names[i] = res->Name;
      }
      return errors::Error();
    });
    benchmark::DoNotOptimize(err);
    benchmark::DoNotOptimize(names);
  }
}
BENCHMARK(BM_BaselineLookupPerPlace);

}  // namespace
}  // namespace omnix::results
