// Writing a list of 100 000 rows by 30 columns in CSV and in JSON, beside
// writing the same pre-computed cells with fmt into one buffer, in the same
// run; and the whole List (query, evaluation and writing) of such a list
// over an event of 100 000 participants.
//
// The writers convert each column to its texts and then quote or escape
// them; the baselines write the typed values straight into the buffer with
// the punctuation of the format and no escaping at all, which is the least
// any writer must do. The goal is the writers within 2x of the baselines.
//
// The event file lies in a private folder under the temporary directory,
// made on first use and removed with everything in it when the program ends.
#include <benchmark/benchmark.h>
#include <fmt/format.h>

#include <cstdlib>
#include <filesystem>
#include <iterator>
#include <string>
#include <vector>

#include "lib/helpers/format/format.h"
#include "lib/log/log.h"
#include "model/records/participant.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/command/data/data.h"
#include "omnixserver/pkg/events/command/data/output.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::data {
namespace {

constexpr size_t kRows = 100'000;
constexpr size_t kTextColumns = 12;
constexpr size_t kIntColumns = 12;
constexpr size_t kDecimalColumns = 6;

// 30 columns: texts of names and places, whole numbers, decimal times.
struct Columns {
  std::vector<variant::RList> lists;           // as the writers take them
  std::vector<variant::StringList> texts;      // the same texts
  std::vector<variant::IntList> ints;          // the same numbers
  std::vector<variant::DecimalList> decimals;  // the same decimals
};

const Columns& Sample() {
  static const Columns c = [] {
    Columns c;
    for (size_t k = 0; k < kTextColumns; ++k) {
      variant::StringList l = variant::NewStringList(kRows);
      for (size_t i = 0; i < kRows; ++i) l[i] = fmt::format("Name{}-{}", k, i % 9973);
      c.texts.push_back(l);
      c.lists.emplace_back(l);
    }
    for (size_t k = 0; k < kIntColumns; ++k) {
      variant::IntList l = variant::NewIntList(kRows);
      for (size_t i = 0; i < kRows; ++i) l[i] = static_cast<int64_t>(i * (k + 1));
      c.ints.push_back(l);
      c.lists.emplace_back(l);
    }
    for (size_t k = 0; k < kDecimalColumns; ++k) {
      variant::DecimalList l = variant::NewDecimalList(kRows);
      for (size_t i = 0; i < kRows; ++i)
        l[i] = decimal::Decimal(static_cast<int64_t>(i * 1234 + k));
      c.decimals.push_back(l);
      c.lists.emplace_back(l);
    }
    return c;
  }();
  return c;
}

void BM_ListCSV(benchmark::State& state) {
  const Columns& c = Sample();
  for (auto _ : state) {
    std::string out = FormatOutputCSV(c.lists, "");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_ListCSV)->Unit(benchmark::kMillisecond);

void BM_BaselineCSV(benchmark::State& state) {
  const Columns& c = Sample();
  for (auto _ : state) {
    fmt::memory_buffer buf;
    auto it = std::back_inserter(buf);
    for (size_t i = 0; i < kRows; ++i) {
      for (const variant::StringList& l : c.texts) fmt::format_to(it, "\"{}\";", l[i]);
      for (const variant::IntList& l : c.ints) fmt::format_to(it, "\"{}\";", l[i]);
      for (size_t k = 0; k < c.decimals.size(); ++k) {
        fmt::format_to(it, "\"{}\"", c.decimals[k][i].ToString());
        fmt::format_to(it, "{}", k + 1 < c.decimals.size() ? ";" : "\r\n");
      }
    }
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_BaselineCSV)->Unit(benchmark::kMillisecond);

void BM_ListJSON(benchmark::State& state) {
  const Columns& c = Sample();
  for (auto _ : state) {
    Output out = FormatOutput(c.lists, "JSON", {}, 0, "");
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_ListJSON)->Unit(benchmark::kMillisecond);

void BM_BaselineJSON(benchmark::State& state) {
  const Columns& c = Sample();
  for (auto _ : state) {
    fmt::memory_buffer buf;
    auto it = std::back_inserter(buf);
    buf.push_back('[');
    for (size_t i = 0; i < kRows; ++i) {
      fmt::format_to(it, "{}", i == 0 ? "[" : ",[");
      for (const variant::StringList& l : c.texts) fmt::format_to(it, "\"{}\",", l[i]);
      for (const variant::IntList& l : c.ints) fmt::format_to(it, "{},", l[i]);
      for (size_t k = 0; k < c.decimals.size(); ++k) {
        fmt::format_to(it, "{}{}", c.decimals[k][i].ToString(),
                       k + 1 < c.decimals.size() ? "," : "]");
      }
    }
    buf.push_back(']');
    benchmark::DoNotOptimize(buf.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK(BM_BaselineJSON)->Unit(benchmark::kMillisecond);

// ---- The whole list --------------------------------------------------------------

class BenchEvent {
 public:
  BenchEvent() {
    std::string dir = std::filesystem::temp_directory_path() / "omnix-data-bench-XXXXXX";
    if (mkdtemp(dir.data()) == nullptr) std::abort();
    dir_ = dir;
    log::SetDefaultWriter(log::PanicLevel);
    const std::string path = dir_ + "/event.omnix";
    sqlite::SQLite maker;
    maker.filename = path;
    if (maker.Create()) std::abort();
    sqlite::SQLite s;
    s.filename = path;
    if (s.Open()) std::abort();
    s.StartTransaction();
    for (size_t i = 1; i <= kRows; ++i) {
      model::Participant p;
      p.Bib = static_cast<int64_t>(i);
      p.Lastname = helpers::Sprintf("Lastname%d", i % 5000);
      p.Firstname = helpers::Sprintf("Firstname%d", i % 700);
      p.Contest = 1 + static_cast<int64_t>(i % 4);
      p.City = helpers::Sprintf("City%d", i % 400);
      if (auto [id, err] = s.ParticipantCreateOrUpdate(p); err) std::abort();
    }
    s.CommitTransaction();
    s.Close();
    auto [e, err] = engine::NewOmnixFile(path, nullptr);
    if (err) std::abort();
    engine_ = std::move(e);
    sync_ = std::make_unique<jobsync::Sync>(std::make_shared<jobsync::PriorityRWMutex>(), nullptr,
                                            nullptr);
  }
  ~BenchEvent() {
    engine_->Close(false);
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  Data Command() { return Data(engine_.get(), sync_.get()); }

 private:
  std::string dir_;                         // the private folder
  std::unique_ptr<engine::Engine> engine_;  // the open event
  std::unique_ptr<jobsync::Sync> sync_;     // its job lock
};

BenchEvent& Event() {
  static BenchEvent e;
  return e;
}

// 30 columns: five participant fields and 25 formulas over them.
ListRequest WholeList(std::string format) {
  ListRequest r;
  r.fields = {"Bib", "LastName", "FirstName", "Contest", "City"};
  for (int k = 1; r.fields.size() < 30; ++k) {
    r.fields.push_back(k % 2 == 0 ? fmt::format("[Bib]*{}", k)
                                  : fmt::format("[LastName] & \"-{}\"", k));
  }
  r.sort = {"LastName", "Bib DESC"};
  r.listFormat = std::move(format);
  return r;
}

void BM_DataListWhole(benchmark::State& state, const char* format) {
  Data d = Event().Command();
  const ListRequest r = WholeList(format);
  for (auto _ : state) {
    auto [out, err] = d.List(r);
    if (err) state.SkipWithError("list failed");
    benchmark::DoNotOptimize(out.bytes.data());
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * kRows));
}
BENCHMARK_CAPTURE(BM_DataListWhole, csv, "CSV")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK_CAPTURE(BM_DataListWhole, json, "JSON")->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace omnix::data
