// Formula evaluation through the tree against the same Variant operations
// written by hand, and parsing of many distinct formulas with the memory the
// parse cache then holds.
#include <benchmark/benchmark.h>
#include <malloc.h>

#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"

namespace omnix::expressions {
namespace {

constexpr int kRows = 100000;
constexpr int kFormulas = 10000;
constexpr const char* kFormula = "([A] + [B]) * 2 > [C] AND [D] <> \"\"";

// Columns A, B, C (integers) and D (texts, every third one empty) for
// participants 1 .. kRows; element 0 is unused.
struct Columns {
  Columns() : a(kRows + 1), b(kRows + 1), c(kRows + 1), d(kRows + 1), pids(kRows) {
    for (int p = 1; p <= kRows; ++p) {
      a[p] = p % 97;
      b[p] = p % 13;
      c[p] = p % 211;
      d[p] = p % 3 == 0 ? "" : "name " + std::to_string(p % 1000);
      pids[p - 1] = p;
    }
  }
  variant::IntList a, b, c;
  variant::StringList d;
  gen::PartIDList pids;
};

const Columns& columns() {
  static const Columns cols;
  return cols;
}

std::unique_ptr<testing::Chain> newChain() {
  auto chain = std::make_unique<testing::Chain>();
  const Columns& cols = columns();
  chain->columns->Set("A", cols.a)->SetRecording(false);
  chain->columns->Set("B", cols.b)->SetRecording(false);
  chain->columns->Set("C", cols.c)->SetRecording(false);
  chain->columns->Set("D", cols.d)->SetRecording(false);
  return chain;
}

// The formula through the registry and the tree, for all rows at once.
void BM_FormulaTree(benchmark::State& state) {
  auto chain = newChain();
  const fields::FieldPtr f = chain->registry.GetField(kFormula, nullptr);
  auto env = gen::NewGetValueEnv();
  int64_t trueRows = 0;
  for (auto _ : state) {
    variant::RList r = f->GetValueMulti(columns().pids, env.get());
    trueRows = 0;
    for (bool v : r.As<variant::BoolList>()) trueRows += v;
    benchmark::DoNotOptimize(r);
  }
  state.counters["true_rows"] = static_cast<double>(trueRows);
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The tree with the parameter fan-out switched off (the context's task
// depth at its limit): everything on the calling thread.
void BM_FormulaTreeOneThread(benchmark::State& state) {
  auto chain = newChain();
  const fields::FieldPtr f = chain->registry.GetField(kFormula, nullptr);
  auto env = gen::NewGetValueEnv();
  for (int i = 0; i < kMaxParallelTaskDepth; ++i) env->GoRoutinesTreeDepthInc();
  for (auto _ : state) {
    variant::RList r = f->GetValueMulti(columns().pids, env.get());
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// The baseline: the same Variant operations on the same column values, one
// row at a time, AND evaluating its right side only where needed.
void BM_FormulaHandLoop(benchmark::State& state) {
  const Columns& cols = columns();
  const variant::Variant two = variant::RInt(2);
  const variant::Variant empty = variant::RString("");
  int64_t trueRows = 0;
  for (auto _ : state) {
    variant::BoolList r(cols.pids.size());
    for (size_t i = 0; i < cols.pids.size(); ++i) {
      const gen::PartID p = cols.pids[i];
      const variant::Variant a = variant::RInt(cols.a[p]);
      const variant::Variant b = variant::RInt(cols.b[p]);
      const variant::Variant c = variant::RInt(cols.c[p]);
      bool v = variant::Greater(a.plus(b).mult(two), c, nullptr);
      if (v) v = variant::NotEquals(variant::RString(cols.d[p]), empty, false);
      r[i] = v;
    }
    trueRows = 0;
    for (bool v : r) trueRows += v;
    benchmark::DoNotOptimize(r);
  }
  state.counters["true_rows"] = static_cast<double>(trueRows);
  state.SetItemsProcessed(state.iterations() * kRows);
}

std::vector<std::string> distinctFormulas() {
  std::vector<std::string> texts;
  texts.reserve(kFormulas);
  for (int i = 0; i < kFormulas; ++i) {
    const std::string n = std::to_string(i);
    switch (i % 4) {
      case 0:
        texts.push_back("([A] + " + n + ") * 2 > [C] AND [D] <> \"" + n + "\"");
        break;
      case 1:
        texts.push_back("if([A] > " + n + "; [B] & \"-" + n + "\"; [C] * " + n + ")");
        break;
      case 2:
        texts.push_back("[A] IN \"1-" + n + ";" + n + "\" OR [B] = " + n + " OR [C] < [A] - " + n);
        break;
      default:
        texts.push_back("#Row " + n + ": [A] of [B]");
        break;
    }
  }
  return texts;
}

size_t heapInUse() { return mallinfo2().uordblks; }

// Parsing 10000 distinct formulas into a fresh registry; the counters give
// the entries the cache then holds and the heap they take (the formula
// trees, containers and keys).
void BM_ParseDistinctFormulas(benchmark::State& state) {
  const std::vector<std::string> texts = distinctFormulas();
  double entries = 0, heapBytes = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto chain = newChain();
    chain->registry.GetField("1", nullptr);  // warm the handlers
    const size_t before = heapInUse();
    state.ResumeTiming();
    for (const std::string& t : texts)
      benchmark::DoNotOptimize(chain->registry.GetField(t, nullptr));
    state.PauseTiming();
    heapBytes = static_cast<double>(heapInUse() - before);
    entries = static_cast<double>(chain->registry.Cache().Size());
    chain.reset();
    state.ResumeTiming();
  }
  state.counters["cache_entries"] = entries;
  state.counters["cache_heap_MiB"] = heapBytes / (1 << 20);
  state.counters["heap_per_formula_B"] = heapBytes / kFormulas;
  state.SetItemsProcessed(state.iterations() * kFormulas);
}

// The baseline: keeping the same texts in a hash map, the least a cache of
// them costs.
void BM_ParseBaselineTextMap(benchmark::State& state) {
  const std::vector<std::string> texts = distinctFormulas();
  for (auto _ : state) {
    std::unordered_map<std::string, int> m;
    for (const std::string& t : texts) m.emplace(t, 0);
    benchmark::DoNotOptimize(m);
  }
  state.SetItemsProcessed(state.iterations() * kFormulas);
}

BENCHMARK(BM_FormulaTree)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormulaTreeOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_FormulaHandLoop)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseDistinctFormulas)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ParseBaselineTextMap)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
}  // namespace omnix::expressions
