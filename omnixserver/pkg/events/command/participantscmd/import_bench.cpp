// Importing 50 000 participants from a table (bib, last name, first name,
// club) into a new event through Import (check phase, one write job, each
// row's participant created with the row's values, age groups and the
// after-write step with its new-participant triggers), beside inserting the
// same rows with bare sqlite3 statements in one transaction into an event
// file of the same layout. The goal is to stay within 3 times the bare
// inserts.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/command/bench_testing.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::participantscmd {
namespace {

constexpr int kRows = 50'000;

using EventFile = command::benchtesting::EventFile;

std::string lastName(int i) { return "Last" + std::to_string(i % 977); }
std::string firstName(int i) { return "First" + std::to_string(i % 131); }
std::string club(int i) { return "Club " + std::to_string(i % 53); }

std::vector<std::vector<variant::Variant>> table() {
  std::vector<std::vector<variant::Variant>> t;
  t.reserve(kRows + 1);
  t.push_back({variant::RString("Bib"), variant::RString("Lastname"), variant::RString("Firstname"),
               variant::RString("Club")});
  for (int i = 1; i <= kRows; i++) {
    t.push_back({variant::RFloat(i), variant::RString(lastName(i)), variant::RString(firstName(i)),
                 variant::RString(club(i))});
  }
  return t;
}

// The hub's view of the engine.
class hubEngine final : public command::Engine {
 public:
  explicit hubEngine(engine::Engine& e) : e_(e) {}
  std::shared_ptr<database::FileLifecycle> DB() override { return e_.memDB->DB(); }
  dependencies::Dependencies& Dependencies() override { return *e_.Dependencies; }
  engine::ModJobIDs& ModJobIDs() override { return *e_.ModJobIDs; }
  triggers::Triggers& Triggers() override { return *e_.Triggers; }

 private:
  engine::Engine& e_;
};

void BM_ImportTable(benchmark::State& state) {
  const auto t = table();
  job::OmnixJob jb;
  jb.UserNameForHistory = "bench";
  for (auto _ : state) {
    state.PauseTiming();
    auto file = std::make_unique<EventFile>("event.omnix");
    auto [e, err] = engine::NewOmnixFile(file->path(), [](const errors::Error&) { abort(); });
    if (err) abort();
    auto hub = command::NewCommands(std::make_shared<hubEngine>(*e));
    Participants p(*e, hub->Sync());
    state.ResumeTiming();
    std::unique_ptr<job::JobResult> r = p.Import(t, true, true, 0, jb);
    if (r->Result != 1) abort();
    state.PauseTiming();
    hub->Close();
    e->Close(false);
    e.reset();
    file.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_ImportTable)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BareSQLiteInserts(benchmark::State& state) {
  for (auto _ : state) {
    state.PauseTiming();
    auto file = std::make_unique<EventFile>("event.omnix");
    state.ResumeTiming();
    sqlite3* db = nullptr;
    sqlite3_open(file->path().c_str(), &db);
    sqlite3_exec(db, "BEGIN", nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(
        db, "INSERT INTO participants (Bib, Lastname, Firstname, Club) VALUES (?, ?, ?, ?)", -1,
        &st, nullptr);
    for (int i = 1; i <= kRows; i++) {
      const std::string l = lastName(i), f = firstName(i), c = club(i);
      sqlite3_bind_int64(st, 1, i);
      sqlite3_bind_text(st, 2, l.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 3, f.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 4, c.c_str(), -1, SQLITE_TRANSIENT);
      if (sqlite3_step(st) != SQLITE_DONE) abort();
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
    sqlite3_close(db);
    state.PauseTiming();
    file.reset();
    state.ResumeTiming();
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_BareSQLiteInserts)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
}  // namespace omnix::participantscmd
