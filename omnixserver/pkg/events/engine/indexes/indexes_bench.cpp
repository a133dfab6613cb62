// A lookup in a value index beside std::unordered_map over the same keys
// (their compare form) holding the same participant lists. The index takes
// its lock, records the use and puts the searched text in compare form; the
// map does the bare probe.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "omnixserver/pkg/events/engine/indexes/indexes.h"
#include "omnixserver/pkg/events/engine/indexes/testing.h"

namespace omnix::engine {
namespace {

constexpr int kParticipants = 30000;
// Distinct values: about three participants share each.
constexpr int kValues = 10000;

// The text of value i as participants' data holds it ("Name4711").
std::string NameOf(int i) { return "Name" + std::to_string(i); }

struct Fixture {
  explicit Fixture(bool texts) {
    partIDs->GetNewMulti(kParticipants);
    auto column = testing::Column::New(nullptr, "Column");
    for (int p = 1; p <= kParticipants; ++p) {
      const int v = p % kValues;
      column->SetQuietly(p, texts ? variant::RString(NameOf(v)) : variant::RInt(v));
    }
    index = indexes.GetIndex(std::make_shared<testing::ColumnField>("[Name]", column));
    for (int p = 1; p <= kParticipants; ++p) {
      const int v = p % kValues;
      textMap[CompareValue(variant::RString(NameOf(v))).toString()].push_back(p);
      intMap[v].push_back(p);
    }
  }
  std::shared_ptr<gen::PartIDs> partIDs = gen::NewPartIDs(nullptr);
  Indexes indexes{partIDs, nullptr, nullptr};
  std::shared_ptr<Index> index;
  std::unordered_map<std::string, gen::PartIDList> textMap;
  std::unordered_map<int64_t, gen::PartIDList> intMap;
};

Fixture& Texts() {
  static Fixture f(true);
  return f;
}
Fixture& Ints() {
  static Fixture f(false);
  return f;
}

// The searched values, in compare form or as typed, in a mixed order.
std::vector<variant::Variant> Searched(bool upper) {
  std::vector<variant::Variant> out;
  for (int i = 0; i < 1024; ++i) {
    std::string s = NameOf((i * 7919) % kValues);
    if (!upper) s = CompareValue(variant::RString(s)).toString();
    out.push_back(variant::RString(s));
  }
  return out;
}

void BM_IndexFindFirst(benchmark::State& state) {
  Fixture& f = Texts();
  const std::vector<variant::Variant> keys = Searched(state.range(0) != 0);
  size_t i = 0;
  for (auto _ : state) {
    benchmark::DoNotOptimize(f.index->FindFirst(keys[i++ & 1023]));
  }
}
// 0: the text as filed ("name4711"); 1: as typed ("Name4711").
BENCHMARK(BM_IndexFindFirst)->Arg(0)->Arg(1);

void BM_UnorderedMapFind(benchmark::State& state) {
  Fixture& f = Texts();
  std::vector<std::string> keys;
  for (const variant::Variant& v : Searched(false)) keys.push_back(v.toString());
  size_t i = 0;
  for (auto _ : state) {
    auto it = f.textMap.find(keys[i++ & 1023]);
    benchmark::DoNotOptimize(it != f.textMap.end() ? it->second.front() : -1);
  }
}
BENCHMARK(BM_UnorderedMapFind);

void BM_IndexGetEqualCount(benchmark::State& state) {
  Fixture& f = Texts();
  const std::vector<variant::Variant> keys = Searched(false);
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.index->GetEqualCount(keys[i++ & 1023]));
}
BENCHMARK(BM_IndexGetEqualCount);

void BM_UnorderedMapCount(benchmark::State& state) {
  Fixture& f = Texts();
  std::vector<std::string> keys;
  for (const variant::Variant& v : Searched(false)) keys.push_back(v.toString());
  size_t i = 0;
  for (auto _ : state) {
    auto it = f.textMap.find(keys[i++ & 1023]);
    benchmark::DoNotOptimize(it != f.textMap.end() ? it->second.size() : 0);
  }
}
BENCHMARK(BM_UnorderedMapCount);

void BM_IndexFindFirstInt(benchmark::State& state) {
  Fixture& f = Ints();
  std::vector<variant::Variant> keys;
  for (int i = 0; i < 1024; ++i) keys.push_back(variant::RInt((i * 7919) % kValues));
  size_t i = 0;
  for (auto _ : state) benchmark::DoNotOptimize(f.index->FindFirst(keys[i++ & 1023]));
}
BENCHMARK(BM_IndexFindFirstInt);

void BM_UnorderedMapFindInt(benchmark::State& state) {
  Fixture& f = Ints();
  std::vector<int64_t> keys;
  for (int i = 0; i < 1024; ++i) keys.push_back((i * 7919) % kValues);
  size_t i = 0;
  for (auto _ : state) {
    auto it = f.intMap.find(keys[i++ & 1023]);
    benchmark::DoNotOptimize(it != f.intMap.end() ? it->second.front() : -1);
  }
}
BENCHMARK(BM_UnorderedMapFindInt);

}  // namespace
}  // namespace omnix::engine
