// Eval of participants' formula texts against the same formulas evaluated
// directly, and the date format language against the date module's layout
// engine on the same values.
#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"
#include "omnixserver/pkg/events/engine/fields/functions/date_time.h"

namespace omnix::functions {
namespace {

constexpr int kRows = 10000;
constexpr int kTexts = 20;

// Participant p holds formula text p % kTexts in T; A is an integer column.
struct Data {
  Data() : a(kRows + 1), t(kRows + 1), dt(kRows + 1), pids(kRows) {
    for (int i = 0; i < kTexts; ++i) texts.push_back("[A] * " + std::to_string(i) + " + 1");
    for (int p = 1; p <= kRows; ++p) {
      a[p] = p % 97;
      t[p] = texts[p % kTexts];
      dt[p] = datetime::New(2024, 1 + p % 12, 1 + p % 28, p % 24, p % 60, p % 59);
      pids[p - 1] = p;
    }
  }
  std::vector<std::string> texts;
  variant::IntList a;
  variant::StringList t;
  variant::DateTimeList dt;
  gen::PartIDList pids;
};

const Data& data() {
  static const Data d;
  return d;
}

std::unique_ptr<expressions::testing::Chain> newChain() {
  auto chain = std::make_unique<expressions::testing::Chain>();
  chain->columns->Set("A", data().a)->SetRecording(false);
  chain->columns->Set("T", data().t)->SetRecording(false);
  chain->columns->Set("DT", data().dt)->SetRecording(false);
  return chain;
}

// Eval([T]): every participant's own text, resolved through the cache of
// texts from data and evaluated for that participant.
void BM_EvalParticipantTexts(benchmark::State& state) {
  auto chain = newChain();
  const fields::FieldPtr f = chain->registry.GetField("Eval([T])", nullptr);
  auto env = gen::NewGetValueEnv();
  for (auto _ : state) {
    variant::RList r = f->GetValueMulti(data().pids, env.get());
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Baseline: the same formulas, parsed once, each evaluated for its
// participants one at a time, as Eval evaluates them.
void BM_SameFormulasDirect(benchmark::State& state) {
  auto chain = newChain();
  std::vector<fields::FieldPtr> formulas;
  for (const std::string& t : data().texts)
    formulas.push_back(chain->registry.GetField(t, nullptr));
  auto env = gen::NewGetValueEnv();
  for (auto _ : state) {
    variant::VariantList out(kRows);
    for (int i = 0; i < kRows; ++i) {
      const gen::PartID p = data().pids[i];
      out[i] = formulas[p % kTexts]->GetValue(p, env.get());
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// date(format; [DT]) for every participant.
void BM_DateFormatLanguage(benchmark::State& state) {
  auto chain = newChain();
  const fields::FieldPtr f =
      chain->registry.GetField("date(\"eee, d. mmmm yyyy hh:nn:ss\";[DT])", nullptr);
  auto env = gen::NewGetValueEnv();
  for (auto _ : state) {
    variant::RList r = f->GetValueMulti(data().pids, env.get());
    benchmark::DoNotOptimize(r);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

// Baseline: the same texts through the date module's layout engine, values
// taken straight from the column.
void BM_DateLayoutEngine(benchmark::State& state) {
  for (auto _ : state) {
    variant::StringList out(kRows);
    for (int i = 0; i < kRows; ++i) {
      out[i] = data().dt[data().pids[i]].Format("Monday, 2. January 2006 15:04:05");
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kRows);
}

BENCHMARK(BM_EvalParticipantTexts)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_SameFormulasDirect)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateFormatLanguage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DateLayoutEngine)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace omnix::functions
