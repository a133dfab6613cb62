// The timing road end to end: an event of 20 000 participants with a ranking
// over the finish result, served by the real program; 4 clients send
// passings one per job ("times/addnew", one line each) while a subscribed
// connection receives every new time (trigger type 0). Reported: the latency
// from sending a passing to the subscriber receiving its time (p50, p99, in
// microseconds) and the sustained passings per second; beside it, bare
// SQLite inserts of the same rows, one transaction per row, in the same run.
//
// Run from a release tree: build/release/.../omnix_cmd_omnixserver2_bench
//   --benchmark_filter=Timing
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <map>
#include <mutex>
#include <stdexcept>
#include <thread>
#include <vector>

#include "omnixserver/cmd/omnixserver2/test_client.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::omnixserver2 {
namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testclient::Client;
using testclient::Job;

constexpr int kParticipants = 20000;
// Passings sent per run, one per participant. A passing is answered and
// its time sent to the subscriber only after the commit of its group of
// write jobs, which syncs the disk several times; on a busy disk a sync
// alone takes milliseconds, so the run is kept short.
constexpr int kPassings = 4000;
constexpr int kSenders = 4;

// A private folder that is removed again.
struct TempFolder {
  TempFolder() {
    path = fs::temp_directory_path() / ("omnix_timing_bench_" + std::to_string(::getpid()));
    fs::remove_all(path);
    fs::create_directories(path / "events");
  }
  ~TempFolder() { fs::remove_all(path); }
  fs::path path;
};

// The event: participants with bibs 1..n, a finish, its result and a ranking over it.
void MakeEvent(const std::string& file) {
  sqlite::SQLite maker;
  maker.filename = file;
  if (maker.Create()) throw std::runtime_error("cannot create the event");
  auto [e, err] = engine::NewOmnixFile(file, nullptr);
  if (err) throw std::runtime_error("cannot open the event");
  e->StartDBTransaction();
  for (int bib = 1; bib <= kParticipants; ++bib) {
    if (e->Participants->Add(bib, 0, "bench").err) throw std::runtime_error("participant");
  }
  model::TimingPoint tp;
  tp.Name = "Finish";
  if (e->TimingPoints->InsertChange("", tp)) throw std::runtime_error("timing point");
  std::vector<omnix::results::ResultWithOldID> defs(1);
  defs[0].ID = 1;
  defs[0].Name = "Finish";
  defs[0].Location = "Finish";
  if (e->Results->InsertChange(defs)) throw std::runtime_error("result");
  model::Ranking rk;
  rk.Name = "Overall";
  rk.Sort = {"[T1]"};
  rk.SortDesc = {false};
  if (e->Ranks->InsertChange({rk}).err) throw std::runtime_error("ranking");
  e->CommitDBTransaction();
  e->Close(false);
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, static_cast<size_t>(p * static_cast<double>(v.size())))];
}

void BM_TimingPassingToSubscriber(benchmark::State& state) {
  TempFolder dir;
  MakeEvent((dir.path / "events" / "bench.omnix").string());
  const int port = testclient::FreePort();
  testclient::Program program(
      OMNIX_SERVER_EXE,
      {"-port=" + std::to_string(port), "-address=127.0.0.1",
       "-eventDir=" + (dir.path / "events").string(), "-workingDir=" + dir.path.string()},
      dir.path.string(), true);
  if (!program.WaitListening(port)) {
    state.SkipWithError("server did not start");
    return;
  }
  for (auto _ : state) {
    Client sub(port);
    if (sub.Call(Job{1, 1, 1, {"bench.omnix"}, "", ""}).result != 0) {
      state.SkipWithError("cannot open the event");
      return;
    }
    sub.Call(Job{21, 1, 2, {"trigger/create?type=0&fields=Bib"}, "", ""});

    std::vector<std::atomic<int64_t>> sent(kPassings + 1);  // send instants, ns
    std::vector<double> latency;
    latency.reserve(kPassings);
    std::thread reader([&] {
      for (int i = 0; i < kPassings; ++i) {
        testclient::Answer a = sub.Read();
        if (a.result == -99999) return;
        const Clock::time_point now = Clock::now();
        auto it = a.headers.find("Bib");
        if (it == a.headers.end()) continue;
        const int bib = std::stoi(it->second);
        const Clock::time_point at{std::chrono::nanoseconds(sent[bib].load())};
        latency.push_back(std::chrono::duration<double, std::micro>(now - at).count());
      }
    });
    const Clock::time_point start = Clock::now();
    std::vector<std::thread> senders;
    for (int s = 0; s < kSenders; ++s) {
      senders.emplace_back([&, s] {
        Client c(port);
        c.Call(Job{1, 1, 1, {"bench.omnix"}, "", ""});
        for (int bib = s + 1; bib <= kPassings; bib += kSenders) {
          sent[bib] =
              std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch())
                  .count();
          c.Call(Job{21,
                     1,
                     bib,
                     {"times/addnew"},
                     "Finish\t1\t" + std::to_string(bib) + "\t\t" + std::to_string(3600 + bib),
                     ""});
        }
      });
    }
    for (auto& t : senders) t.join();
    reader.join();
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    state.counters["p50_us"] = Percentile(latency, 0.50);
    state.counters["p99_us"] = Percentile(latency, 0.99);
    state.counters["passings_per_s"] = kPassings / secs;
    state.counters["received"] = static_cast<double>(latency.size());
  }
  program.Signal(SIGTERM);
  program.Exited(std::chrono::seconds(30));
}
BENCHMARK(BM_TimingPassingToSubscriber)
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

// The baseline: the same rows inserted into a bare SQLite table, one
// transaction per row, as one passing per job is one write job per row.
void BM_TimingBareSQLiteInsert(benchmark::State& state) {
  TempFolder dir;
  for (auto _ : state) {
    sqlite3* db = nullptr;
    sqlite3_open((dir.path / "bare.db").string().c_str(), &db);
    sqlite3_exec(db,
                 "CREATE TABLE rawdata (ID INTEGER PRIMARY KEY, PID INTEGER, TimingPoint TEXT, "
                 "Result INTEGER, Time REAL, Transponder TEXT, Received TEXT)",
                 nullptr, nullptr, nullptr);
    sqlite3_stmt* st = nullptr;
    sqlite3_prepare_v2(db,
                       "INSERT INTO rawdata (PID, TimingPoint, Result, Time, Transponder, "
                       "Received) VALUES (?, 'Finish', 1, ?, '', datetime('now'))",
                       -1, &st, nullptr);
    std::vector<double> latency;
    latency.reserve(kPassings);
    const Clock::time_point start = Clock::now();
    for (int bib = 1; bib <= kPassings; ++bib) {
      const Clock::time_point t0 = Clock::now();
      sqlite3_bind_int64(st, 1, bib);
      sqlite3_bind_double(st, 2, 3600.0 + bib);
      sqlite3_step(st);
      sqlite3_reset(st);
      latency.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
    }
    const double secs = std::chrono::duration<double>(Clock::now() - start).count();
    sqlite3_finalize(st);
    sqlite3_close(db);
    state.counters["p50_us"] = Percentile(latency, 0.50);
    state.counters["p99_us"] = Percentile(latency, 0.99);
    state.counters["passings_per_s"] = kPassings / secs;
  }
}
BENCHMARK(BM_TimingBareSQLiteInsert)->Iterations(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace omnix::omnixserver2
