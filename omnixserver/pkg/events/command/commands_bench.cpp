// 10 000 write jobs of one detection each through the event's write path
// (job lock, transaction of the event file, the store's insert, the raw data
// notification, the after-write step with solver, change counters and
// triggers), beside the same inserts as bare sqlite3 statements in one
// transaction each on a file of the same layout. Both commit every job, so
// both pay the file's sync per job; the goal is to stay within 2 times the
// bare statements.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/helpers/format/format.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/command/bench_testing.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/mod_job_ids.h"
#include "omnixserver/pkg/events/engine/settings.h"
#include "omnixserver/pkg/events/engine/triggers/triggers.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::command {
namespace {

constexpr int kJobs = 10'000;

using EventFile = command::benchtesting::EventFile;

// One detection; n keeps the rows apart.
model::RawData detection(int n) {
  model::RawData r;
  r.PID = 1 + n % 500;
  r.TimingPoint = "Finish";
  r.Time = decimal::Decimal(int64_t{n} * 1234);
  r.Passing.Vodiruvizad = helpers::Sprintf("CHIP%d", 100000 + n % 500);
  r.Passing.DeviceID = "D1";
  r.Passing.DeviceName = "Decoder 1";
  r.Passing.Hits = 7;
  r.Passing.RSSI = -60;
  r.Passing.OrderID = n;
  return r;
}

// An open event with the engine parts the write path reaches.
class benchEngine final : public Engine {
 public:
  explicit benchEngine(const std::string& path) : deps(nullptr, la) {
    if (db.Open(
            path, [](const errors::Error&) { abort(); }, la))
      abort();
    settings = engine::NewSettings(db.Settings(), deps);
    counters = engine::NewModJobIDs(la, &deps, settings);
    triggers::Services svc;
    svc.dependencies = &deps;
    svc.logAugmentor = la;
    svc.memdb = &db;
    trg = triggers::NewTriggers(svc);
  }
  ~benchEngine() override { db.Close(false); }

  std::shared_ptr<database::FileLifecycle> DB() override { return db.DB(); }
  dependencies::Dependencies& Dependencies() override { return deps; }
  engine::ModJobIDs& ModJobIDs() override { return *counters; }
  triggers::Triggers& Triggers() override { return *trg; }

  std::shared_ptr<gen::LogAugmentor> la = gen::NewLogAugmentor();
  memdb::MemDB db;
  dependencies::Dependencies deps;
  std::shared_ptr<engine::Settings> settings;
  std::shared_ptr<engine::ModJobIDs> counters;
  std::shared_ptr<triggers::Triggers> trg;
};

void BM_WriteJobs(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto file = std::make_unique<EventFile>("event.ses");
    auto eng = std::make_shared<benchEngine>(file->path());
    auto cmds = NewCommands(eng);
    std::shared_ptr<database::Connection> store = eng->db.DB();
    job::OmnixJob jb;
    state.ResumeTiming();
    for (int i = 0; i < kJobs; ++i) {
      const model::RawData r = detection(i);
      errors::Error err = cmds->Sync().WriteJob(false, jb, [&] {
        auto [id, err] = store->RawDataCreate(r);
        if (err) return err;
        model::RawData stored = r;
        stored.ID = id;
        return eng->deps.Listeners().RawDataAdded(r.PID, stored, true);
      });
      if (err) abort();
    }
    state.PauseTiming();
    cmds.reset();
    eng.reset();
    file.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
}

void mustExec(sqlite3* db, const char* sql) {
  if (sqlite3_exec(db, sql, nullptr, nullptr, nullptr) != SQLITE_OK) abort();
}

void BM_BareInserts(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto file = std::make_unique<EventFile>("event.ses");
    sqlite3* db = nullptr;
    if (sqlite3_open(file->path().c_str(), &db) != SQLITE_OK) abort();
    mustExec(db, "PRAGMA foreign_keys = ON");
    sqlite3_stmt* ins = nullptr;
    if (sqlite3_prepare_v2(db,
                           "INSERT INTO rawdata (PID, TimingPoint, Time, Vodiruvizad, DeviceID, "
                           "DeviceName, Hits, RSSI, OrderID) VALUES (?, ?, ?, ?, ?, ?, ?, ?, ?)",
                           -1, &ins, nullptr) != SQLITE_OK) {
      abort();
    }
    state.ResumeTiming();
    for (int i = 0; i < kJobs; ++i) {
      const model::RawData r = detection(i);
      const std::string time = r.Time.ToString();
      mustExec(db, "BEGIN IMMEDIATE");
      sqlite3_bind_int64(ins, 1, r.PID);
      sqlite3_bind_text(ins, 2, r.TimingPoint.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 3, time.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 4, r.Passing.Vodiruvizad.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 5, r.Passing.DeviceID.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(ins, 6, r.Passing.DeviceName.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_int64(ins, 7, r.Passing.Hits);
      sqlite3_bind_int64(ins, 8, r.Passing.RSSI);
      sqlite3_bind_int64(ins, 9, r.Passing.OrderID);
      if (sqlite3_step(ins) != SQLITE_DONE) abort();
      sqlite3_reset(ins);
      mustExec(db, "COMMIT");
    }
    state.PauseTiming();
    sqlite3_finalize(ins);
    sqlite3_close(db);
    file.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kJobs);
}

BENCHMARK(BM_BareInserts)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_WriteJobs)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace omnix::command
