// Opening a large event and its first full load of the participants, beside
// a bare read of the same rows in the same run.
//
// Two event files of 100 000 participants each:
//   - "defaults": rows written by another program, every column but a few
//     left to the schema's defaults, so the date columns hold '0000-00-00'
//     and CURRENT_TIMESTAMP's text; the file also holds a million raw data
//     rows, which the open must not read;
//   - "store": rows written by the store, with a date of birth and the
//     creation and change times in its own form (with fraction and offset).
// The baseline opens the file and steps through the same 49 columns with the
// C library into plain structs (integers as such, texts and date columns as
// std::string), and closes it again. The open and first load are to take at
// most twice the baseline on either file.
//
// The open alone reads only what it must at once (settings and the
// participants' numbers), so it stays fast however many rows the large
// tables hold; its baseline is the bare read of the numbers.
//
// Both files lie in one private folder under the temporary directory, made
// on first use and removed with everything in it when the program ends.
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "lib/log/log.h"
#include "model/records/participant.h"
#include "omnixserver/pkg/database/sqlite/participants.h"
#include "omnixserver/pkg/database/sqlite/sample_participant.h"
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

// A new event file at path with the store's layout.
void createEvent(const std::string& path) {
  sqlite::SQLite maker;
  maker.filename = path;
  if (maker.Create()) std::abort();
}

// The "defaults" file: participants and raw data inserted with bare SQLite.
void fillWithDefaults(const std::string& path) {
  createEvent(path);
  sqlite3* db = nullptr;
  if (sqlite3_open(path.c_str(), &db) != SQLITE_OK) std::abort();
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
}

// The "store" file: participants written through the store, as a
// registration fills them.
void fillThroughStore(const std::string& path) {
  createEvent(path);
  sqlite::SQLite s;
  s.filename = path;
  if (s.Open()) std::abort();
  s.StartTransaction();
  for (int i = 1; i <= kParticipants; ++i) {
    const model::Participant p = sqlite::SampleParticipant(i);
    if (auto [id, err] = s.ParticipantCreateOrUpdate(p); err) std::abort();
  }
  s.CommitTransaction();
  s.Close();
}

enum class Fixture { kDefaults, kStore };

// The private folder and the files made in it; removed at exit.
class BenchFiles {
 public:
  BenchFiles() {
    std::string dir = std::filesystem::temp_directory_path() / "omnix-memdb-bench-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    dir_ = dir;
    // The benchmarks measure the tables, not the console.
    log::SetDefaultWriter(log::PanicLevel);
  }
  ~BenchFiles() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  BenchFiles(const BenchFiles&) = delete;
  BenchFiles& operator=(const BenchFiles&) = delete;

  // The file of the fixture, made on first use.
  const std::string& path(Fixture f) {
    std::string& p = f == Fixture::kDefaults ? defaults_ : store_;
    if (p.empty()) {
      const std::string file = dir_ + (f == Fixture::kDefaults ? "/defaults.ses" : "/store.ses");
      if (f == Fixture::kDefaults) {
        fillWithDefaults(file);
      } else {
        fillThroughStore(file);
      }
      p = file;
    }
    return p;
  }

 private:
  std::string dir_;       // the private folder
  std::string defaults_;  // the "defaults" file once made
  std::string store_;     // the "store" file once made
};

const std::string& eventFile(Fixture f) {
  static BenchFiles files;
  return files.path(f);
}

void BM_MemDBOpenClose(benchmark::State& state) {
  const std::string& path = eventFile(Fixture::kDefaults);
  for (auto _ : state) {
    MemDB m;
    if (m.Open(path, nullptr, gen::NewLogAugmentor())) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(m.Participants()->Count());
    m.Close(false);
  }
}
BENCHMARK(BM_MemDBOpenClose)->Unit(benchmark::kMillisecond);

// Open, then read every participant through the table (its first full load).
void BM_MemDBOpenAndLoadParticipants(benchmark::State& state, Fixture f) {
  const std::string& path = eventFile(f);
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
  state.SetItemsProcessed(state.iterations() * kParticipants);
}
BENCHMARK_CAPTURE(BM_MemDBOpenAndLoadParticipants, defaults, Fixture::kDefaults)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_MemDBOpenAndLoadParticipants, store, Fixture::kStore)
    ->Unit(benchmark::kMillisecond);

// The baseline's record: the 49 columns as the C library hands them out.
struct BareParticipant {
  int64_t ints[12] = {};  // the integer columns
  std::string texts[37];  // the text and date-time columns
};

// Baseline: the participant rows read with bare SQLite into plain structs.
void BM_BareSQLiteReadParticipants(benchmark::State& state, Fixture f) {
  const std::string& path = eventFile(f);
  std::string sql = "SELECT ";
  for (size_t i = 0; i < sqlite::kParticipantColumns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += sqlite::kParticipantColumns[i].name;
  }
  sql += " FROM participants";
  for (auto _ : state) {
    sqlite3* db = nullptr;
    if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
      std::abort();
    }
    sqlite3_stmt* stmt = nullptr;
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) std::abort();
    const int n = sqlite3_column_count(stmt);
    std::vector<BareParticipant> list;
    list.reserve(kParticipants);
    while (sqlite3_step(stmt) == SQLITE_ROW) {
      BareParticipant& p = list.emplace_back();
      int ints = 0;
      int texts = 0;
      for (int c = 0; c < n; ++c) {
        if (sqlite3_column_type(stmt, c) == SQLITE_INTEGER) {
          p.ints[ints++ % 12] = sqlite3_column_int64(stmt, c);
        } else {
          const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
          p.texts[texts++ % 37].assign(t ? t : "",
                                       static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
        }
      }
    }
    sqlite3_finalize(stmt);
    sqlite3_close(db);
    if (list.size() != kParticipants) state.SkipWithError("participants missing");
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticipants);
}
BENCHMARK_CAPTURE(BM_BareSQLiteReadParticipants, defaults, Fixture::kDefaults)
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_BareSQLiteReadParticipants, store, Fixture::kStore)
    ->Unit(benchmark::kMillisecond);

// Baseline of the open alone: the participants' numbers with bare SQLite.
void BM_BareSQLiteReadParticipantNumbers(benchmark::State& state) {
  const std::string& path = eventFile(Fixture::kDefaults);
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
