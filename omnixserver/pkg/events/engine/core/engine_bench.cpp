// Opening an event of 20 000 participants into an engine, beside opening the
// same file with its tables in memory alone, in the same run.
//
// The engine adds the registries, every entity, the handler chain and the
// version stamp to what the tables do at open; the goal is that this costs
// little beside the tables themselves. Both loops close what they open, so
// that every round opens a file nobody holds.
//
// The file lies in a private folder under the temporary directory, made on
// first use and removed with everything in it when the program ends.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "lib/helpers/format/format.h"
#include "lib/log/log.h"
#include "model/records/participant.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {
namespace {

constexpr int kParticipants = 20'000;

class BenchFile {
 public:
  BenchFile() {
    std::string dir = std::filesystem::temp_directory_path() / "omnix-engine-bench-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    dir_ = dir;
    // The benchmarks measure the open, not the console.
    log::SetDefaultWriter(log::PanicLevel);
    path_ = dir_ + "/event.omnix";
    sqlite::SQLite maker;
    maker.filename = path_;
    if (maker.Create()) std::abort();
    sqlite::SQLite s;
    s.filename = path_;
    if (s.Open()) std::abort();
    s.StartTransaction();
    for (int i = 1; i <= kParticipants; ++i) {
      model::Participant p;
      p.Bib = i;
      p.Lastname = helpers::Sprintf("Lastname%d", i % 5000);
      p.Firstname = helpers::Sprintf("Firstname%d", i % 700);
      p.Contest = 1 + i % 4;
      p.City = helpers::Sprintf("City%d", i % 400);
      if (auto [id, err] = s.ParticipantCreateOrUpdate(p); err) std::abort();
    }
    s.CommitTransaction();
    s.Close();
  }
  ~BenchFile() {
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  const std::string& Path() const { return path_; }

 private:
  std::string dir_;   // the private folder
  std::string path_;  // the event file
};

const BenchFile& File() {
  static BenchFile f;
  return f;
}

void BM_OpenEngine(benchmark::State& state) {
  const std::string& path = File().Path();
  for (auto _ : state) {
    auto [e, err] = NewOmnixFile(path, nullptr);
    if (err) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(e->Participants->Count());
    e->Close(false);
  }
}
BENCHMARK(BM_OpenEngine)->Unit(benchmark::kMillisecond);

// Baseline: the tables alone.
void BM_OpenTablesAlone(benchmark::State& state) {
  const std::string& path = File().Path();
  for (auto _ : state) {
    memdb::MemDB db;
    if (db.Open(path, nullptr, gen::NewLogAugmentor())) state.SkipWithError("open failed");
    benchmark::DoNotOptimize(db.Participants()->Count());
    db.Close(false);
  }
}
BENCHMARK(BM_OpenTablesAlone)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace omnix::engine
