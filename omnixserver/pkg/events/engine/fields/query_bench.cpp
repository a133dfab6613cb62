// A participant query of an event list, with a filter and three sort columns
// (contest, name under the German collation, time descending), against
// sorting the same columns, computed beforehand, with std::sort and the same
// collator.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <memory>
#include <numeric>
#include <random>
#include <string>
#include <unordered_set>
#include <vector>

#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/query_testing.h"

namespace omnix::fields {
namespace {

constexpr int kParticipants = 50000;
constexpr const char* kFilter = "[Status] = 0";

// Participant columns for numbers 1 .. kParticipants (element 0 unused):
// five contests, names "Surname, First I." drawn from German names, times
// between 30 min and 2 h in ten-thousandths of a second, and a status that
// is 0 for nine in ten participants.
struct EventData {
  EventData()
      : contest(kParticipants + 1),
        name(kParticipants + 1),
        time(kParticipants + 1),
        status(kParticipants + 1) {
    const std::vector<std::string> surnames{
        "Müller",   "Schmidt", "Schneider", "Fischer",  "Weber",   "Meyer",      "Wagner",
        "Becker",   "Schulz",  "Hoffmann",  "Schäfer",  "Koch",    "Bauer",      "Richter",
        "Klein",    "Wolf",    "Schröder",  "Neumann",  "Schwarz", "Zimmermann", "Braun",
        "Krüger",   "Hofmann", "Hartmann",  "Lange",    "Schmitt", "Werner",     "Schmitz",
        "Krause",   "Meier",   "Lehmann",   "Schmid",   "Schulze", "Maier",      "Köhler",
        "Herrmann", "König",   "Walter",    "Mayer",    "Huber",   "Kaiser",     "Fuchs",
        "Peters",   "Lang",    "Scholz",    "Möller",   "Weiß",    "Jung",       "Hahn",
        "Schubert", "Vogel",   "Friedrich", "Keller",   "Günther", "Frank",      "Berger",
        "Winkler",  "Roth",    "Beck",      "Lorenz",   "Baumann", "Franke",     "Albrecht",
        "Böhm",     "Öztürk",  "Ahrens",    "Äbischer", "Ulrich",  "Sauer",      "Voß"};
    const std::vector<std::string> firstNames{
        "Anna",   "Jörg",   "Lena",   "Jürgen", "Sophie", "Björn", "Marie", "Lukas",
        "Emma",   "Jonas",  "Hannah", "Felix",  "Lea",    "Paul",  "Mia",   "Leon",
        "Jana",   "Finn",   "Clara",  "Elias",  "Lara",   "Noah",  "Sara",  "Ben",
        "Zoë",    "Mats",   "Käthe",  "Ömer",   "Lina",   "Tim",   "Ida",   "Max",
        "Frieda", "Moritz", "Greta",  "Anton",  "Ella",   "Emil",  "Luisa", "Oskar"};
    std::mt19937 rng(20240613);
    for (int p = 1; p <= kParticipants; ++p) {
      const std::string& s = surnames[rng() % surnames.size()];
      const std::string& f = firstNames[rng() % firstNames.size()];
      const char initial = static_cast<char>('A' + rng() % 26);
      name[p] = s + ", " + f + " " + initial + ".";
      contest[p] = 1 + static_cast<int64_t>(rng() % 5);
      time[p] = decimal::Decimal(static_cast<int64_t>(18000000 + rng() % 54000000));
      status[p] = rng() % 10 == 0 ? 1 + static_cast<int64_t>(rng() % 3) : 0;
    }
  }
  variant::IntList contest;
  variant::StringList name;
  variant::DecimalList time;
  variant::IntList status;
};

const EventData& data() {
  static const EventData d;
  return d;
}

std::unique_ptr<testing::EventChain> newEvent() {
  // The query writes one information line per run; keep the output to the
  // benchmark's own.
  log::SetDefaultWriter(log::WarnLevel);
  auto chain = std::make_unique<testing::EventChain>(kParticipants);
  const EventData& d = data();
  chain->columns->Set("Contest", d.contest)->SetRecording(false);
  chain->columns->Set("Name", d.name)->SetRecording(false);
  chain->columns->Set("Time", d.time)->SetRecording(false);
  chain->columns->Set("Status", d.status)->SetRecording(false);
  chain->settings.language = "de";
  return chain;
}

// The filtered participants' values of the same columns, computed beforehand.
struct Precomputed {
  Precomputed() {
    const EventData& d = data();
    for (int p = 1; p <= kParticipants; ++p) {
      if (d.status[p] == 0) pids.push_back(p);
    }
    const size_t n = pids.size();
    contest.resize(n);
    time.resize(n);
    name.resize(n);
    std::unordered_set<std::string> names;
    for (size_t i = 0; i < n; ++i) {
      contest[i] = d.contest[pids[i]];
      name[i] = d.name[pids[i]];
      time[i] = d.time[pids[i]].raw;
      names.insert(name[i]);
    }
    distinctNames = names.size();
  }

  // The participants sorted by hand: contest, name under the collator, time
  // descending, participant number.
  std::vector<gen::PartID> sort(const variant::Collator& collator) const {
    const size_t n = pids.size();
    std::vector<uint32_t> order(n);
    std::iota(order.begin(), order.end(), 0u);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
      if (contest[a] != contest[b]) return contest[a] < contest[b];
      if (const int c = collator.Compare(name[a], name[b]); c != 0) return c < 0;
      if (time[a] != time[b]) return time[a] > time[b];
      return pids[a] < pids[b];
    });
    std::vector<gen::PartID> sorted(n);
    for (size_t i = 0; i < n; ++i) sorted[i] = pids[order[i]];
    return sorted;
  }

  std::vector<gen::PartID> pids;  // participants passing the filter, ascending
  std::vector<int64_t> contest;   // per participant of pids
  std::vector<std::string> name;  // per participant of pids
  std::vector<int64_t> time;      // raw decimal, per participant of pids
  size_t distinctNames = 0;       // distinct texts among name
};

// The query through the registry: filter, the three columns evaluated as
// tasks, their keys, the sort.
void BM_GetQuery(benchmark::State& state) {
  auto chain = newEvent();
  const FieldPtr filter = chain->field(kFilter);
  const std::vector<FieldPtr> sort{chain->field("Contest"), chain->field("Name"),
                                   chain->field("Time")};
  const std::vector<SortMode> modes{kSortAscending, kSortAscending, kSortDescending};
  gen::PartIDList result;
  for (auto _ : state) {
    auto env = gen::NewGetValueEnv();
    const Query q = chain->registry.GetQuery(filter, sort, modes, nullptr, 0, 0, env.get());
    result = q.ResultArray();
    benchmark::DoNotOptimize(result.data());
  }
  // The same order as the baseline's (1) or not (0).
  const Precomputed pre;
  const std::vector<gen::PartID> want = pre.sort(chain->settings.GetCollator());
  state.counters["rows"] = static_cast<double>(result.size());
  state.counters["same_order"] =
      std::equal(result.begin(), result.end(), want.begin(), want.end()) ? 1 : 0;
  state.SetItemsProcessed(state.iterations() * kParticipants);
}

// The baseline: the same columns, computed beforehand, sorted by hand with
// std::sort and a German collator.
void BM_StdSortOfPrecomputedColumns(benchmark::State& state) {
  auto chain = newEvent();
  const Precomputed pre;
  const variant::Collator collator = chain->settings.GetCollator();
  for (auto _ : state) {
    std::vector<gen::PartID> sorted = pre.sort(collator);
    benchmark::DoNotOptimize(sorted.data());
  }
  state.counters["rows"] = static_cast<double>(pre.pids.size());
  state.counters["distinct_names"] = static_cast<double>(pre.distinctNames);
  state.SetItemsProcessed(state.iterations() * kParticipants);
}

BENCHMARK(BM_GetQuery)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StdSortOfPrecomputedColumns)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace omnix::fields
