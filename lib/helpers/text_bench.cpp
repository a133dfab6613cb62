// RemoveAccents runs on every participant name during search; it should cost
// little more than walking the text once. The baseline decodes and copies the
// same text without any folding.
#include <benchmark/benchmark.h>

#include <string>
#include <string_view>

#include "lib/helpers/text.h"
#include "lib/helpers/utf8.h"

namespace {

std::string SampleNames() {
  std::string s;
  for (int i = 0; i < 200; ++i) {
    s += "Zoë Ærøskøbing-Müller, Łukasz Żółć, François Dvořák, José Núñez; ";
  }
  return s;
}

std::string DecodeAndCopy(std::string_view s) {
  using namespace omnix::helpers;
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const utf8::Rune r = utf8::DecodeRune(s, i);
    utf8::AppendRune(out, r.rune);
    i += r.size;
  }
  return out;
}

void BM_DecodeAndCopyBaseline(benchmark::State& state) {
  const std::string s = SampleNames();
  for (auto _ : state) benchmark::DoNotOptimize(DecodeAndCopy(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_DecodeAndCopyBaseline);

void BM_RemoveAccents(benchmark::State& state) {
  const std::string s = SampleNames();
  for (auto _ : state) benchmark::DoNotOptimize(omnix::helpers::RemoveAccents(s));
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * s.size()));
}
BENCHMARK(BM_RemoveAccents);

}  // namespace
