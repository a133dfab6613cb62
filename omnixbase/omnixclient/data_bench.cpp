// A list of 100 000 rows of 10 columns from the real event server, read and
// decoded by the client; the client's decoding of the same answer's text
// alone; and, as the baseline, Boost.JSON parsing that text, in the same run.
#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>
#include <memory>
#include <string>
#include <vector>

#include "omnixbase/job/stream.h"
#include "omnixbase/omnixclient/data.h"
#include "omnixbase/omnixclient/participants.h"
#include "omnixbase/omnixclient/server_testing.h"

namespace omnix::omnixclient {
namespace {

constexpr int kRows = 100000;

// The server with an event of kRows participants, made once for the run.
struct ListEvent {
  testing::EventServer server;
  std::shared_ptr<omnixconn::OmnixConn> conn;
  std::string failure;
  ListQuery query;

  ListEvent() {
    if (!server.Failure().empty()) {
      failure = server.Failure();
      return;
    }
    conn = server.NewEvent("bench.omnix", &failure);
    if (!conn) return;
    std::vector<std::vector<std::string>> table = {
        {"Bib", "Lastname", "Firstname", "City", "Club", "Comment"}};
    for (int i = 1; i <= kRows; ++i) {
      const std::string n = std::to_string(i);
      table.push_back({n, "Last" + n, "First" + n, "City" + std::to_string(i % 97),
                       "Club" + std::to_string(i % 13), "Comment for " + n});
    }
    auto [res, err] = Participants(conn).Import(table, true, false, 0);
    if (err || res.Added != kRows) {
      failure = "import: " + errors::Text(err) + " added " + std::to_string(res.Added);
      return;
    }
    query.Fields =
        std::vector<std::string>{"Bib",    "Lastname", "Firstname",
                                 "City",   "Club",     "Comment",
                                 "ID",     "[Bib]*2",  "[Lastname] & \", \" & [Firstname]",
                                 "Contest"};
    query.Sort = std::vector<std::string>{"Bib"};
  }
};

ListEvent& Event() {
  static ListEvent e;
  return e;
}

void BM_DataGet100kRows(benchmark::State& state) {
  ListEvent& e = Event();
  if (!e.failure.empty()) {
    state.SkipWithError(e.failure.c_str());
    return;
  }
  Data d(e.conn);
  for (auto _ : state) {
    auto [rows, err] = d.Get(e.query);
    if (err || rows.size() != static_cast<size_t>(kRows)) {
      state.SkipWithError("list failed");
      return;
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}
BENCHMARK(BM_DataGet100kRows)->Unit(benchmark::kMillisecond)->UseRealTime();

// The client's decoding alone: the same answer's text, fetched once, read
// in the pieces of the connection's body reader.
void BM_ClientDecodeSameAnswer(benchmark::State& state) {
  ListEvent& e = Event();
  if (!e.failure.empty()) {
    state.SkipWithError(e.failure.c_str());
    return;
  }
  auto [body, err] = Data(e.conn).GetRaw("json#", e.query, "");
  if (err) {
    state.SkipWithError("list failed");
    return;
  }
  const std::string text = omnixconn::ReadAll(body.get()).value;
  for (auto _ : state) {
    job::StringReader r(text, 64 * 1024);
    auto [rows, rerr] = ReadTable(&r, true);
    if (rerr || rows.size() != static_cast<size_t>(kRows)) {
      state.SkipWithError("decoding failed");
      return;
    }
    benchmark::DoNotOptimize(rows.data());
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_ClientDecodeSameAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

// The baseline: the same answer's text, fetched once, parsed by Boost.JSON.
void BM_BoostJSONParseSameAnswer(benchmark::State& state) {
  ListEvent& e = Event();
  if (!e.failure.empty()) {
    state.SkipWithError(e.failure.c_str());
    return;
  }
  auto [body, err] = Data(e.conn).GetRaw("json#", e.query, "");
  if (err) {
    state.SkipWithError("list failed");
    return;
  }
  const std::string text = omnixconn::ReadAll(body.get()).value;
  for (auto _ : state) {
    boost::json::value v = boost::json::parse(text);
    if (!v.is_array() || v.get_array().size() != static_cast<size_t>(kRows)) {
      state.SkipWithError("unexpected answer");
      return;
    }
    benchmark::DoNotOptimize(v);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(text.size()));
}
BENCHMARK(BM_BoostJSONParseSameAnswer)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace omnix::omnixclient
