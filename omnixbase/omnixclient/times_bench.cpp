// Detections handed to the real event server in batches of 100 through the
// times area, beside the tests' raw job client sending the same jobs, in the
// same run.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "model/records/codec.h"
#include "omnixbase/omnixclient/participants.h"
#include "omnixbase/omnixclient/server_testing.h"
#include "omnixbase/omnixclient/times.h"

namespace omnix::omnixclient {
namespace {

constexpr int kBatch = 100;
constexpr int kParticipants = 1000;

// The server with an event of kParticipants participants and a finish line.
struct TimingEvent {
  testing::EventServer server;
  std::shared_ptr<omnixconn::OmnixConn> conn;
  std::string failure;
  int64_t next = 0;  // running number of the detections made

  TimingEvent() {
    if (!server.Failure().empty()) {
      failure = server.Failure();
      return;
    }
    conn = server.NewEvent("timing.omnix", &failure);
    if (!conn) return;
    for (auto [route, body] : std::vector<std::pair<std::string, std::string>>{
             {"timingpoints/save", R"({"Name":"Finish"})"},
             {"results/save", R"([{"ID":1,"Name":"Lap","Location":"Finish"}])"}}) {
      if (auto err = conn->Exec(route, body).err) {
        failure = route + ": " + errors::Text(err);
        return;
      }
    }
    std::vector<std::vector<std::string>> table = {{"Bib", "Lastname"}};
    for (int i = 1; i <= kParticipants; ++i) {
      table.push_back({std::to_string(i), "L" + std::to_string(i)});
    }
    if (auto err = Participants(conn).Import(table, true, false, 0).err) {
      failure = "import: " + errors::Text(err);
    }
  }
  // The next batch: every detection of another participant and a later time.
  std::vector<model::PassingToProcess> Batch() {
    std::vector<model::PassingToProcess> out(kBatch);
    for (auto& p : out) {
      ++next;
      p.Bib = 1 + next % kParticipants;
      p.TimingPoint = "Finish";
      p.Time = decimal::Decimal::FromInt(1000 + next);
      p.Passing.Vodiruvizad = "C" + std::to_string(p.Bib);
    }
    return out;
  }
};

TimingEvent& Event() {
  static TimingEvent e;
  return e;
}

void BM_TimesAddBatch100(benchmark::State& state) {
  TimingEvent& e = Event();
  if (!e.failure.empty()) {
    state.SkipWithError(e.failure.c_str());
    return;
  }
  Times t(e.conn);
  for (auto _ : state) {
    state.PauseTiming();
    auto batch = e.Batch();
    state.ResumeTiming();
    auto [items, err] = t.Add(batch, {}, 0);
    if (err || items.size() != static_cast<size_t>(kBatch)) {
      state.SkipWithError("batch failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
}
BENCHMARK(BM_TimesAddBatch100)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same jobs, encoded beforehand, written by the raw client
// on a connection of its own bound to the same event.
void BM_RawClientTimesAddBatch100(benchmark::State& state) {
  TimingEvent& e = Event();
  if (!e.failure.empty()) {
    state.SkipWithError(e.failure.c_str());
    return;
  }
  testclient::Client raw(e.server.Port());
  testclient::Answer opened = raw.Call(testclient::Job{1, 1, 1, {"timing.omnix"}, "", ""});
  if (opened.result != 0) {
    state.SkipWithError("open failed");
    return;
  }
  int64_t id = 1;
  for (auto _ : state) {
    state.PauseTiming();
    testclient::Job j{
        21, 1, ++id, {"times/add?contestFilter=0", "1"}, json::Marshal(e.Batch()).value, ""};
    state.ResumeTiming();
    testclient::Answer a = raw.Call(j);
    if (a.result < 0 || a.data.empty()) {
      state.SkipWithError("batch failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kBatch);
  raw.Close();
}
BENCHMARK(BM_RawClientTimesAddBatch100)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace omnix::omnixclient
