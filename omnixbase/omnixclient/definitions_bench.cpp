// A page's worth of cached reads (ten settings, the contests, the custom
// fields and the splits) served from the client's cache, beside the same
// values read from one std::map under a lock. The counter jobs_after_first
// reports the jobs the cached page sent after its first round: 0.
#include <benchmark/benchmark.h>

#include <map>
#include <mutex>
#include <string>

#include "omnixbase/omnixclient/def_fake_testing.h"
#include "omnixbase/omnixclient/definitions.h"
#include "omnixbase/omnixclient/settings.h"

namespace omnix::omnixclient {
namespace {

const std::vector<std::string> kNames = {"EventName", "DateFormat", "Title", "Language", "Currency",
                                         "Country",   "City",       "Start", "Logo",     "Footer"};

void BM_PageFromCache(benchmark::State& state) {
  testing::FakeEvent ev;
  std::string all = "{";
  for (const std::string& n : kNames) all += (all.size() > 1 ? ",\"" : "\"") + n + "\":\"v\"";
  ev.Answer("settings/getsettings", all + "}");
  ev.Answer("contests/get", R"([{"ID":1,"Name":"Run"},{"ID":2,"Name":"Walk"}])");
  ev.Answer("fields/get", R"([{"ID":1,"Name":"City"}])");
  ev.Answer("splits/get", R"([{"ID":1,"Name":"Finish"}])");
  Settings settings(ev.conn, ev.cache);
  Contests contests(ev.conn, ev.cache);
  CustomFields fields(ev.conn, ev.cache);
  Splits splits(ev.conn, ev.cache);
  auto page = [&] {
    size_t n = 0;
    for (const std::string& name : kNames) n += settings.GetValue(name).value.toString().size();
    n += contests.Get(0).value->size();
    n += fields.GetAll().value->size();
    n += splits.GetAll().value->size();
    return n;
  };
  if (page() != kNames.size() + 4) state.SkipWithError("the first page failed");
  const size_t jobs = ev.Jobs().size();
  for (auto _ : state) benchmark::DoNotOptimize(page());
  state.counters["jobs_after_first"] = static_cast<double>(ev.Jobs().size() - jobs);
}
BENCHMARK(BM_PageFromCache);

// The baseline: the same values from one map under a lock.
void BM_PageFromMap(benchmark::State& state) {
  std::mutex mu;
  std::map<std::string, std::string> values;
  for (const std::string& n : kNames) values[n] = "v";
  auto contests = std::make_shared<const std::vector<model::Contest>>(2);
  auto fields = std::make_shared<const std::vector<model::CustomField>>(1);
  auto splits = std::make_shared<const std::vector<model::Split>>(1);
  auto page = [&] {
    size_t n = 0;
    for (const std::string& name : kNames) {
      std::lock_guard lock(mu);
      n += values.find(name)->second.size();
    }
    std::lock_guard lock(mu);
    return n + contests->size() + fields->size() + splits->size();
  };
  for (auto _ : state) benchmark::DoNotOptimize(page());
}
BENCHMARK(BM_PageFromMap);

}  // namespace
}  // namespace omnix::omnixclient
