// Loading 1 000 000 detections through the store, beside a bare sqlite3_step
// loop that reads the same columns of the same file into plain records: the
// full load (27 columns, by ID) and the calculation's cache read (8 columns,
// by timing point, participant and time). The store also parses the two
// date-time texts of a full row and builds records held by shared pointers.
// The goal is to stay within 1.5 times the bare loop.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <filesystem>
#include <string>
#include <vector>

#include "lib/helpers/format/format.h"
#include "omnixserver/pkg/database/sqlite/rawdata.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"

namespace omnix::sqlite {
namespace {

constexpr int kRows = 1'000'000;

// The event file of the benchmark, filled once through the store and removed
// at exit.
class RawDataFile {
 public:
  RawDataFile() {
    const char* base = getenv("TMPDIR");
    std::string tmpl = std::string(base && *base ? base : "/tmp") + "/omnix-bench-XXXXXX";
    if (mkdtemp(tmpl.data()) == nullptr) abort();
    dir_ = tmpl;
    path_ = dir_ + "/rawdata.ses";
    SQLite s;
    s.filename = path_;
    if (s.Create() || s.Open()) abort();
    const char* points[] = {"Start", "Split 5k", "Split 10k", "Finish"};
    const date::Time t0 = date::MakeTime(2024, 5, 1, 8, 0, 0, 0, date::Location::UTC());
    s.StartTransaction();
    for (int i = 0; i < kRows; ++i) {
      model::RawData r;
      r.TimingPoint = points[i % 4];
      r.PID = 1 + i % 100000;
      r.Time = decimal::Decimal(int64_t{i} * 1234);
      r.Result = 1 + i % 4;
      r.Invalid = i % 50 == 0;
      auto& p = r.Passing;
      p.Vodiruvizad = helpers::Sprintf("CHIP%d", 100000 + i % 100000);
      p.DeviceID = helpers::Sprintf("D%d", i % 8);
      p.DeviceName = helpers::Sprintf("Decoder %d", i % 8);
      p.Hits = i % 20;
      p.RSSI = -40 - i % 50;
      p.LoopID = static_cast<uint8_t>(i % 4);
      p.Channel = static_cast<uint8_t>(i % 8);
      p.OrderID = i;
      p.Battery = decimal::Decimal(30000 + i % 7000);
      p.StatusFlags = i % 128;
      p.Port = 1 + i % 4;
      p.Received = t0.Add(std::chrono::milliseconds(int64_t{i} * 123));
      p.UTCTime = t0.Add(std::chrono::milliseconds(int64_t{i} * 123 - 400));
      if (auto [id, err] = s.RawDataCreate(r); err || id == 0) abort();
    }
    s.CommitTransaction();
    s.Close();
  }
  ~RawDataFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& path() const { return path_; }

 private:
  std::string dir_;   // the private folder
  std::string path_;  // the event file
};

const RawDataFile& File() {
  static const RawDataFile file;
  return file;
}

// The rows of the bare loops: the columns of each statement, each in the
// form the C library hands it out.
struct BareRow {
  int64_t ints[19] = {};  // the integer columns, in order
  double reals[2] = {};   // Latitude, Longitude
  std::string texts[6];   // the text and date-time columns, in order
};
struct BareReducedRow {
  std::string timingPoint;  // TimingPoint
  int64_t ints[7] = {};     // PID, Time, Invalid, OrderID, Result, IsMarker, RSSI
};

void Read(sqlite3_stmt* stmt, int n, BareRow& r) {
  int ints = 0;
  int reals = 0;
  int texts = 0;
  for (int c = 0; c < n; ++c) {
    switch (sqlite3_column_type(stmt, c)) {
      case SQLITE_INTEGER:
        r.ints[ints++ % 19] = sqlite3_column_int64(stmt, c);
        break;
      case SQLITE_FLOAT:
        r.reals[reals++ % 2] = sqlite3_column_double(stmt, c);
        break;
      default: {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, c));
        r.texts[texts++ % 6].assign(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(stmt, c)));
      }
    }
  }
}

void Read(sqlite3_stmt* stmt, int n, BareReducedRow& r) {
  const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(stmt, 0));
  r.timingPoint.assign(t ? t : "", static_cast<size_t>(sqlite3_column_bytes(stmt, 0)));
  for (int c = 1; c < n; ++c) r.ints[(c - 1) % 7] = sqlite3_column_int64(stmt, c);
}

// The bare loop over statement sql: every row read into a new Row appended
// to a list made large enough beforehand.
template <class Row>
void BareLoad(benchmark::State& state, const std::string& sql) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(File().path().c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    abort();
  }
  sqlite3_stmt* stmt = nullptr;
  if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt, nullptr) != SQLITE_OK) abort();
  const int n = sqlite3_column_count(stmt);
  for (auto _ : state) {
    std::vector<Row> list;
    list.reserve(kRows);
    while (sqlite3_step(stmt) == SQLITE_ROW) Read(stmt, n, list.emplace_back());
    sqlite3_reset(stmt);
    if (list.size() != kRows) abort();
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  sqlite3_finalize(stmt);
  sqlite3_close(db);
}

template <size_t N, class Row>
std::string Select(const std::array<Column<Row>, N>& cols, std::string_view orderBy) {
  std::string sql = "SELECT ";
  for (size_t i = 0; i < N; ++i) {
    if (i > 0) sql += ", ";
    sql += cols[i].name;
  }
  return sql + " FROM rawdata ORDER BY " + std::string(orderBy);
}

void BM_RawDataLoad(benchmark::State& state) {
  SQLite s;
  s.filename = File().path();
  if (s.Open()) abort();
  for (auto _ : state) {
    auto [list, err] = s.RawDataLoad({});
    if (err || list.size() != kRows) abort();
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  s.Close();
}
BENCHMARK(BM_RawDataLoad)->Unit(benchmark::kMillisecond);

void BM_RawDataLoadBareSqlite(benchmark::State& state) {
  BareLoad<BareRow>(state, Select(kRawDataColumns, "[ID] ASC"));
}
BENCHMARK(BM_RawDataLoadBareSqlite)->Unit(benchmark::kMillisecond);

void BM_RawDataFillCache(benchmark::State& state) {
  SQLite s;
  s.filename = File().path();
  if (s.Open()) abort();
  for (auto _ : state) {
    auto [list, err] = s.RawDataFillCache();
    if (err || list.size() != kRows) abort();
    benchmark::DoNotOptimize(list.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  s.Close();
}
BENCHMARK(BM_RawDataFillCache)->Unit(benchmark::kMillisecond);

void BM_RawDataFillCacheBareSqlite(benchmark::State& state) {
  BareLoad<BareReducedRow>(state, Select(kRawDataReducedColumns, "TimingPoint, PID, Time"));
}
BENCHMARK(BM_RawDataFillCacheBareSqlite)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace omnix::sqlite
