// Loading 100 000 participants through the store, beside a bare sqlite3_step
// loop that reads the same 49 columns of the same file into plain records
// (texts as std::string, integers as such, date-time columns as their text).
// The store does more per row: it parses the four date-time texts and builds
// Participant records, handed one by one to the caller's sink (here a vector
// that keeps them). The goal is to stay within 1.5 times the bare loop.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/participants.h"
#include "omnixserver/pkg/database/sqlite/sample_participant.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"

namespace omnix::sqlite {
namespace {

constexpr int kParticipants = 100'000;

// The event file of the benchmark, filled once through the store and removed
// at exit.
class ParticipantsFile {
 public:
  ParticipantsFile() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/omnix-bench-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    dir_ = tmpl;
    path_ = dir_ + "/participants.ses";
    SQLite s;
    s.filename = path_;
    if (s.Create() || s.Open()) abort();
    s.StartTransaction();
    for (int i = 1; i <= kParticipants; ++i) {
      const model::Participant p = SampleParticipant(i);
      if (auto [id, err] = s.ParticipantCreateOrUpdate(p); err) abort();
    }
    s.CommitTransaction();
    s.Close();
  }
  ~ParticipantsFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;   // the private folder
  std::string path_;  // the event file
};

const ParticipantsFile& File() {
  static const ParticipantsFile file;
  return file;
}

void BM_ParticipantsLoad(benchmark::State& state) {
  SQLite s;
  s.filename = File().path();
  if (s.Open()) abort();
  for (auto _ : state) {
    std::vector<model::Participant> list;
    list.reserve(kParticipants);
    errors::Error err = s.ParticipantsLoad([&](model::Participant&& p) -> errors::Error {
      list.push_back(std::move(p));
      return nullptr;
    });
    if (err || list.size() != kParticipants) abort();
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticipants);
  s.Close();
}
BENCHMARK(BM_ParticipantsLoad)->Unit(benchmark::kMillisecond);

// The baseline's record: the 49 columns as the C library hands them out.
struct BareParticipant {
  int64_t ints[12] = {};  // the integer columns
  std::string texts[37];  // the text and date-time columns
};

void BM_ParticipantsLoadBareSqlite(benchmark::State& state) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(File().path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    abort();
  }
  std::string sql = "SELECT ";
  for (size_t i = 0; i < kParticipantColumns.size(); ++i) {
    if (i > 0) sql += ", ";
    sql += kParticipantColumns[i].name;
  }
  sql += " FROM participants";
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) abort();
  const int n = sqlite3_column_count(stmt);
  for (auto _ : state) {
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
    sqlite3_reset(stmt);
    if (list.size() != kParticipants) abort();
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * kParticipants);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}
BENCHMARK(BM_ParticipantsLoadBareSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace omnix::sqlite
