// Result-range functions over a span of result IDs far wider than the
// event's results, against the same calls over exactly the span the results
// fill: 5 000 participants, results 1 to 20, each participant with a time
// in every result. Measured pairs in the same run:
//   TSum(1;2000000000)  against  TSum(1;20)
//   TFirstID(1;2000000000;2;4)  against  TFirstID(1;20;2;4)
//   the dependencies of DMaxMin(1;2000000000;5)  against  DMaxMin(1;20;5)
// The goal: the wide span costs about what the narrow one costs (the
// results that exist are read, never every integer of the span).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "lib/helpers/format/format.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/unknownfields/unknown_fields.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/results/results.h"
#include "omnixserver/pkg/events/engine/timingpoints/timing_points.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::functions {
namespace {

constexpr int kParticipants = 5'000;
constexpr int kResults = 20;

void mustExec(sqlite3* h, const std::string& sql) {
  if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) abort();
}

// The event file, made once in a private folder and removed at exit.
class EventFile {
 public:
  EventFile() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/omnix-bench-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    dir_ = tmpl;
    path_ = dir_ + "/ranges.ses";
    {
      sqlite::SQLite s;
      s.filename = path_;
      if (s.Create()) abort();
    }
    sqlite3* h = nullptr;
    if (sqlite3_open(path_.c_str(), &h) != SQLITE_OK) abort();
    mustExec(h, "BEGIN");
    for (int r = 1; r <= kResults; ++r) {
      mustExec(h, helpers::Sprintf("INSERT INTO results (ID, Name) VALUES (%d, 'R%d')", r, r));
    }
    for (int p = 1; p <= kParticipants; ++p) {
      mustExec(h, helpers::Sprintf("INSERT INTO participants (ID, Bib, Contest) VALUES (%d, %d, 1)",
                                   p, p));
      for (int r = 1; r <= kResults; ++r) {
        mustExec(h, helpers::Sprintf(
                        "INSERT INTO times (PID, ResultID, DecimalTime) VALUES (%d, %d, %d)", p, r,
                        (p * 7919 + r * 104729) % 36000000));
      }
    }
    mustExec(h, "COMMIT");
    sqlite3_close(h);
  }
  ~EventFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;   // the private folder
  std::string path_;  // the event file
};

const EventFile& File() {
  static const EventFile file;
  return file;
}

// The open event with its results and a registry whose functions read them.
struct OpenEvent {
  OpenEvent() {
    db = std::make_unique<memdb::MemDB>();
    if (db->Open(
            File().path(), [](const errors::Error&) { abort(); }, la))
      abort();
    registry = std::make_unique<fields::Fields>(db->PartIDs(), &settings, la);
    tps = engine::NewTimingPoints(*db, nullptr, nullptr);
    rd = rawdata::NewRawData(registry.get(), db->PartIDs(), *db, la, &settings, nullptr);
    engine::ResultsDeps d;
    d.Fields = registry.get();
    d.PartIDs = db->PartIDs();
    d.MemDB = db.get();
    d.LogAugmentor = la;
    d.Settings = &settings;
    d.TimingPoints = tps;
    d.RawData = rd;
    results = engine::NewResults(d);
    Services services;
    services.Fields = registry.get();
    services.Settings = &settings;
    services.PartIDs = db->PartIDs().get();
    services.Results = results.get();
    registry->AddHandler(std::make_shared<valuefields::ValueFields>(), fields::kModeAll, false);
    registry->AddHandler(expressions::NewExpressions(services, nullptr), fields::kModeAll, true);
    registry->AddHandler(std::make_shared<unknownfields::UnknownFields>(), fields::kModeAll, true);
    pids = db->PartIDs()->AllPIDs();
    if (pids.size() != size_t{kParticipants}) abort();
  }
  ~OpenEvent() { db->Close(false); }

  // The formula over every participant; aborts unless every row has a value.
  void Eval(const fields::FieldPtr& f) {
    const variant::RList l = f->GetValueMulti(pids, nullptr);
    if (l.Len() != kParticipants || l.Item(0).IsEmpty()) abort();
    benchmark::DoNotOptimize(l);
  }

  std::shared_ptr<gen::LogAugmentor> la = gen::NewLogAugmentor();
  expressions::testing::TestSettings settings;
  std::unique_ptr<memdb::MemDB> db;
  std::unique_ptr<fields::Fields> registry;
  std::shared_ptr<engine::TimingPoints> tps;
  std::shared_ptr<rawdata::RawData> rd;
  std::shared_ptr<engine::Results> results;
  gen::PartIDList pids;
};

OpenEvent& Event() {
  static OpenEvent ev;
  return ev;
}

void evalFormula(benchmark::State& state, const char* formula) {
  OpenEvent& ev = Event();
  const fields::FieldPtr f = ev.registry->GetField(formula, nullptr);
  ev.Eval(f);  // the results' first calculation stays out of the figures
  for (auto _ : state) ev.Eval(f);
}

void BM_TSumOverTheResults(benchmark::State& state) { evalFormula(state, "TSum(1;20)"); }
BENCHMARK(BM_TSumOverTheResults)->Unit(benchmark::kMillisecond);

void BM_TSumOverAHugeSpan(benchmark::State& state) { evalFormula(state, "TSum(1;2000000000)"); }
BENCHMARK(BM_TSumOverAHugeSpan)->Unit(benchmark::kMillisecond);

void BM_TFirstIDBestOverTheResults(benchmark::State& state) {
  evalFormula(state, "TFirstID(1;20;2;4)");
}
BENCHMARK(BM_TFirstIDBestOverTheResults)->Unit(benchmark::kMillisecond);

void BM_TFirstIDBestOverAHugeSpan(benchmark::State& state) {
  evalFormula(state, "TFirstID(1;2000000000;2;4)");
}
BENCHMARK(BM_TFirstIDBestOverAHugeSpan)->Unit(benchmark::kMillisecond);

void dependencies(benchmark::State& state, const char* formula) {
  OpenEvent& ev = Event();
  const fields::FieldPtr f = ev.registry->GetField(formula, nullptr);
  for (auto _ : state) {
    dependency::Dependency d;
    f->AddDependency(d);
    benchmark::DoNotOptimize(d);
  }
}

void BM_DMaxMinDependenciesOverTheResults(benchmark::State& state) {
  dependencies(state, "DMaxMin(1;20;5)");
}
BENCHMARK(BM_DMaxMinDependenciesOverTheResults)->Unit(benchmark::kMicrosecond);

void BM_DMaxMinDependenciesOverAHugeSpan(benchmark::State& state) {
  dependencies(state, "DMaxMin(1;2000000000;5)");
}
BENCHMARK(BM_DMaxMinDependenciesOverAHugeSpan)->Unit(benchmark::kMicrosecond);

}  // namespace
}  // namespace omnix::functions
