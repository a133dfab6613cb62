// Opening a large event: the open reads only what it must at once (settings
// and the participants' numbers), so it stays fast however many rows the
// large tables hold; the participant rows themselves load on first use.
// Beside it, in the same run, bare SQLite reads of the same rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "lib/log/log.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::memdb {
namespace {

constexpr int kParticipants = 100'000;
constexpr int kRawData = 1'000'000;

void mustExec(sqlite3* db, const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    std::fprintf(stderr, "%s: %s\n", sql, msg ? msg : "");
    std::abort();
  }
}

// One event file with the rows, made once for every benchmark of the run.
const std::string& bigEvent() {
  static const std::string path = [] {
    std::string dir = std::filesystem::temp_directory_path() / "omnix-memdb-bench-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    std::string p = dir + "/big.ses";
    sqlite::SQLite maker;
    maker.filename = p;
    if (maker.Create()) std::abort();
    sqlite3* db = nullptr;
    if (sqlite3_open(p.c_str(), &db) != SQLITE_OK) std::abort();
    mustExec(db, "BEGIN");
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO participants (ID, Bib, Lastname, Firstname, Contest) "
                       "VALUES (?, ?, ?, ?, 1)",
                       -1, &st, nullptr);
    for (int i = 1; i <= kParticipants; ++i) {
      const std::string last = "Lastname" + std::to_string(i);
      sqlite3_bind_int(st, 1, i);
      sqlite3_bind_int(st, 2, i);
      sqlite3_bind_text(st, 3, last.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(st, 4, "Firstname", -1, SQLITE_STATIC);
      if (sqlite3_step(st) != SQLITE_DONE) std::abort();
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    sqlite3_prepare_v2(db, "INSERT INTO rawdata (TimingPoint, PID, Time) VALUES (?, ?, ?)", -1, &st,
                       nullptr);
    for (int i = 0; i < kRawData; ++i) {
      sqlite3_bind_text(st, 1, (i % 2) ? "Finish" : "Start", -1, SQLITE_STATIC);
      sqlite3_bind_int(st, 2, i % kParticipants + 1);
      sqlite3_bind_int64(st, 3, int64_t{i} * 10000);
      if (sqlite3_step(st) != SQLITE_DONE) std::abort();
      sqlite3_reset(st);
    }
    sqlite3_finalize(st);
    mustExec(db, "COMMIT");
    sqlite3_close(db);
    // The benchmarks measure the tables, not the console.
    log::SetDefaultWriter(log::PanicLevel);
    return p;
  }();
  return path;
}

void BM_MemDBOpenClose(benchmark::State& state) {
  const std::string& path = bigEvent();
  for (auto _ : state) {
    MemDB m;
    if (m.Open(path, nullptr, gen::NewLogAugmentor())) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(m.Participants()->Count());
    m.Close(false);
  }
}
BENCHMARK(BM_MemDBOpenClose)->Unit(benchmark::kMillisecond);

// Open, then read every participant through the table (its first full load).
void BM_MemDBOpenAndLoadParticipants(benchmark::State& state) {
  const std::string& path = bigEvent();
  for (auto _ : state) {
    MemDB m;
    if (m.Open(path, nullptr, gen::NewLogAugmentor())) state.SkipWithError("open failed");
    size_t n = 0;
    m.Participants()->Read([&](auto& r) {
      n = r.Count();
      return nullptr;
    });
    if (n != kParticipants) state.SkipWithError("participants missing");
    m.Close(false);
  }
}
BENCHMARK(BM_MemDBOpenAndLoadParticipants)->Unit(benchmark::kMillisecond);

// Baseline: the participants' numbers and the whole participant rows read
// with bare SQLite statements.
void BM_BareSQLiteReadParticipants(benchmark::State& state) {
  const std::string& path = bigEvent();
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    int64_t sum = 0;
    sqlite3_prepare_v2(db, "SELECT * FROM participants", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW) {
      for (int c = 0; c < sqlite3_column_count(st); ++c) {
        sum += sqlite3_column_bytes(st, c);
        benchmark::DoNotOptimize(sqlite3_column_text(st, c));
      }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareSQLiteReadParticipants)->Unit(benchmark::kMillisecond);

void BM_BareSQLiteReadParticipantNumbers(benchmark::State& state) {
  const std::string& path = bigEvent();
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr);
    sqlite3_stmt* st = nullptr;
    int64_t sum = 0;
    sqlite3_prepare_v2(db, "SELECT ID, Bib FROM participants", -1, &st, nullptr);
    while (sqlite3_step(st) == SQLITE_ROW)
      sum += sqlite3_column_int64(st, 0) + sqlite3_column_int64(st, 1);
    sqlite3_finalize(st);
    sqlite3_close(db);
    benchmark::DoNotOptimize(sum);
  }
}
BENCHMARK(BM_BareSQLiteReadParticipantNumbers)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace omnix::memdb
