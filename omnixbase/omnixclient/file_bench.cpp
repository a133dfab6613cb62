// The event file downloaded zipped from the real event server and inflated
// by the client, beside copying the same file and inflating its zlib form
// locally, in the same run. The file holds OMNIX_BENCH_EVENT_MB megabytes
// (200 unless set) of participant-like rows.
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <zlib.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <random>
#include <string>

#include "omnixbase/omnixclient/file.h"
#include "omnixbase/omnixclient/server_testing.h"

namespace omnix::omnixclient {
namespace {

namespace fs = std::filesystem;

int64_t EventBytes() {
  const char* mb = std::getenv("OMNIX_BENCH_EVENT_MB");
  const int64_t n = mb ? std::atoll(mb) : 200;
  return (n > 0 ? n : 200) << 20;
}

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Rows of participant-like text until the file has the size wanted.
std::string Fill(const fs::path& file, int64_t bytes) {
  sqlite3* db = nullptr;
  if (sqlite3_open(file.c_str(), &db) != SQLITE_OK) return "open " + file.string();
  std::string failure;
  char* msg = nullptr;
  if (sqlite3_exec(db, "CREATE TABLE benchfill(line TEXT); BEGIN", nullptr, nullptr, &msg) !=
      SQLITE_OK) {
    failure = msg ? msg : "create";
  }
  sqlite3_free(msg);
  sqlite3_stmt* st = nullptr;
  sqlite3_prepare_v2(db, "INSERT INTO benchfill(line) VALUES (?)", -1, &st, nullptr);
  std::mt19937 rng(11);
  int64_t written = 0;
  for (int64_t i = 0; failure.empty() && written < bytes; ++i) {
    const std::string line = std::to_string(i) + ";Lastname" + std::to_string(rng() % 5000) +
                             ";Firstname" + std::to_string(rng() % 800) + ";Club " +
                             std::to_string(rng() % 300) + ";" + std::to_string(rng()) + ";1980-0" +
                             std::to_string(1 + rng() % 9) + "-1" + std::to_string(rng() % 10) +
                             ";M;Contest " + std::to_string(rng() % 7);
    sqlite3_bind_text(st, 1, line.data(), static_cast<int>(line.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(st) != SQLITE_DONE) failure = sqlite3_errmsg(db);
    sqlite3_reset(st);
    written += static_cast<int64_t>(line.size()) + 8;
  }
  sqlite3_finalize(st);
  if (failure.empty()) sqlite3_exec(db, "COMMIT", nullptr, nullptr, nullptr);
  sqlite3_close(db);
  return failure;
}

// An event of the wanted size: made by one server, filled while no server
// has it open, then opened by the server the benchmark asks.
struct BigEvent {
  std::unique_ptr<testing::EventServer> server;
  std::shared_ptr<omnixconn::OmnixConn> conn;
  std::unique_ptr<File> file;
  fs::path path;        // the event file on the benchmark's server
  std::string zipped;   // its zlib form, for the baseline
  int64_t size = 0;     // its size, bytes
  std::string failure;  // why the benchmark cannot run

  BigEvent() {
    fs::path made;
    {
      testing::EventServer maker;
      if (!maker.Failure().empty()) {
        failure = maker.Failure();
        return;
      }
      auto c = maker.NewEvent("big.omnix", &failure);
      if (!c) return;
      c->Close();
      maker.Stop();
      made = fs::temp_directory_path() / ("omnix_bench_big_" + std::to_string(::getpid()));
      fs::copy_file(maker.EventDir() / "big.omnix", made, fs::copy_options::overwrite_existing);
    }
    failure = Fill(made, EventBytes());
    if (!failure.empty()) return;
    server = std::make_unique<testing::EventServer>();
    if (!server->Failure().empty()) {
      failure = server->Failure();
      return;
    }
    path = server->EventDir() / "big.omnix";
    fs::rename(made, path);
    conn = server->OpenEvent("big.omnix", &failure);
    if (!conn) return;
    file = std::make_unique<File>(conn);
    const std::string bytes = ReadFile(path);
    size = static_cast<int64_t>(bytes.size());
    uLongf n = compressBound(bytes.size());
    zipped.resize(n);
    compress2(reinterpret_cast<Bytef*>(zipped.data()), &n,
              reinterpret_cast<const Bytef*>(bytes.data()), bytes.size(), Z_DEFAULT_COMPRESSION);
    zipped.resize(n);
  }
  ~BigEvent() {
    if (conn) conn->Close();
  }
};

BigEvent& Event() {
  static BigEvent e;
  return e;
}

void BM_GetFileZipped(benchmark::State& state) {
  BigEvent& e = Event();
  if (!e.failure.empty()) {
    state.SkipWithError(e.failure.c_str());
    return;
  }
  for (auto _ : state) {
    auto [r, err] = e.file->GetFile(true, false, "");
    if (err) {
      state.SkipWithError(errors::Text(err).c_str());
      return;
    }
    auto [bytes, rerr] = omnixconn::ReadAll(r.get());
    if (rerr || static_cast<int64_t>(bytes.size()) < e.size) {
      state.SkipWithError("short download");
      return;
    }
    benchmark::DoNotOptimize(bytes.data());
  }
  state.SetBytesProcessed(state.iterations() * e.size);
}
BENCHMARK(BM_GetFileZipped)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: what the download cannot avoid, a copy of the file and
// inflating its zlib form.
void BM_CopyAndInflateLocally(benchmark::State& state) {
  BigEvent& e = Event();
  if (!e.failure.empty()) {
    state.SkipWithError(e.failure.c_str());
    return;
  }
  const fs::path copy = e.path.string() + ".copy";
  for (auto _ : state) {
    fs::copy_file(e.path, copy, fs::copy_options::overwrite_existing);
    std::string out(static_cast<size_t>(e.size), '\0');
    uLongf n = out.size();
    if (uncompress(reinterpret_cast<Bytef*>(out.data()), &n,
                   reinterpret_cast<const Bytef*>(e.zipped.data()), e.zipped.size()) != Z_OK) {
      state.SkipWithError("uncompress");
      return;
    }
    benchmark::DoNotOptimize(out.data());
  }
  fs::remove(copy);
  state.SetBytesProcessed(state.iterations() * e.size);
}
BENCHMARK(BM_CopyAndInflateLocally)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace omnix::omnixclient
