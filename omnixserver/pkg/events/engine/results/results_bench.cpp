// One raw-data result over a whole event: 20 000 participants with 50
// detections each (1 000 000 rows at one timing point). Measured: a fresh raw
// data entity fills its stores from the event file and the result
// "(RAWDATAF)" is calculated for every participant. Baseline in the same
// run: the store's own load of the same reduced rows (what the fill reads).
// The goal: the fill and the calculation add at most 50 % to the load.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>

#include "lib/helpers/format/format.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/results/results.h"
#include "omnixserver/pkg/events/engine/timingpoints/timing_points.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {
namespace {

constexpr int kParticipants = 20'000;
constexpr int kPerParticipant = 50;

void mustExec(sqlite3* h, const std::string& sql) {
  if (sqlite3_exec(h, sql.c_str(), nullptr, nullptr, nullptr) != SQLITE_OK) abort();
}

// The event file, made once and removed at exit.
class EventFile {
 public:
  EventFile() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/omnix-bench-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    dir_ = tmpl;
    path_ = dir_ + "/results.ses";
    {
      sqlite::SQLite s;
      s.filename = path_;
      if (s.Create()) abort();
    }
    sqlite3* h = nullptr;
    if (sqlite3_open(path_.c_str(), &h) != SQLITE_OK) abort();
    mustExec(h, "BEGIN");
    for (int p = 1; p <= kParticipants; ++p) {
      mustExec(h, helpers::Sprintf("INSERT INTO participants (ID, Bib, Contest) VALUES (%d, %d, 1)",
                                   p, p));
    }
    sqlite::SQLite s;
    s.filename = path_;
    mustExec(h, "COMMIT");
    sqlite3_close(h);
    if (s.Open()) abort();
    s.StartTransaction();
    for (int i = 0; i < kParticipants * kPerParticipant; ++i) {
      model::RawData r;
      r.TimingPoint = "Finish";
      r.PID = 1 + i % kParticipants;
      r.Time = decimal::Decimal(int64_t{3600'0000} + int64_t{i} * 7);
      r.Passing.Vodiruvizad = helpers::Sprintf("CHIP%d", r.PID);
      r.Passing.OrderID = i;
      if (auto [id, err] = s.RawDataCreate(r); err || id == 0) abort();
    }
    s.CommitTransaction();
    s.Close();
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

// The open event with its field registry and timing point "Finish" (type 9).
struct OpenEvent {
  OpenEvent() {
    db = std::make_unique<memdb::MemDB>();
    if (db->Open(
            File().path(), [](const errors::Error&) { abort(); }, la))
      abort();
    registry = std::make_unique<fields::Fields>(db->PartIDs(), &settings, la);
    columns = std::make_shared<expressions::testing::Columns>();
    variant::IntList laps(kParticipants + 1);
    for (auto& l : laps) l = 1;
    columns->Set("Contest.LapsDefault1", laps);
    registry->AddHandler(columns, fields::kModeAll, false);
    registry->AddHandler(std::make_shared<valuefields::ValueFields>(), fields::kModeAll, false);
    registry->AddHandler(std::make_shared<unknownfields::UnknownFields>(), fields::kModeAll, true);
    tps = NewTimingPoints(*db, nullptr, nullptr);
    auto [existing, err] = tps->GetByName("Finish");
    if (err || !existing) {
      model::TimingPoint tp;
      tp.Name = "Finish";
      tp.Type = calculator::kRawDataTimingPointType;
      if (tps->InsertChange("", tp)) abort();
    }
  }
  ~OpenEvent() { db->Close(false); }

  std::shared_ptr<gen::LogAugmentor> la = gen::NewLogAugmentor();
  expressions::testing::TestSettings settings;
  std::unique_ptr<fields::Fields> registry;
  std::unique_ptr<memdb::MemDB> db;
  std::shared_ptr<expressions::testing::Columns> columns;
  std::shared_ptr<TimingPoints> tps;
};

void BM_StoreLoadOfReducedRows(benchmark::State& state) {
  OpenEvent ev;
  for (auto _ : state) {
    auto [rows, err] = ev.db->DB()->RawDataFillCache();
    if (err || rows.size() != size_t{kParticipants} * kPerParticipant) abort();
    benchmark::DoNotOptimize(rows.data());
  }
}
BENCHMARK(BM_StoreLoadOfReducedRows)->Unit(benchmark::kMillisecond)->Iterations(5);

void BM_FillCacheAndCalculateRawDataResult(benchmark::State& state) {
  OpenEvent ev;
  for (auto _ : state) {
    auto rd = rawdata::NewRawData(ev.registry.get(), ev.db->PartIDs(), *ev.db, ev.la, &ev.settings,
                                  nullptr);
    ResultsDeps d;
    d.Fields = ev.registry.get();
    d.PartIDs = ev.db->PartIDs();
    d.MemDB = ev.db.get();
    d.LogAugmentor = ev.la;
    d.Settings = &ev.settings;
    d.TimingPoints = ev.tps;
    d.RawData = rd;
    auto res = NewResults(d);
    model::Result def;
    def.ID = 1;
    def.Name = "Finish";
    def.Formula = "(RAWDATAF)";
    def.Location = "Finish";
    auto calc = calculator::NewResultFromModel(def, res->References());
    const gen::PartIDList all = ev.db->PartIDs()->AllPIDs();
    calculator::TimeList times = calc->GetItems(all, false, nullptr);
    if (times.size() != size_t{kParticipants} || !times[0]) abort();
    benchmark::DoNotOptimize(times.data());
  }
}
BENCHMARK(BM_FillCacheAndCalculateRawDataResult)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
}  // namespace omnix::engine
