// A server start with the saved list of 300 fonts beside the first scan of
// the same directory, and resolutions of font names on six threads beside
// look-ups in a plain hash map under a shared lock.
#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <filesystem>
#include <mutex>
#include <shared_mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "hxws/pkg/event/gen/genpdf/fonts.h"

namespace omnix::genpdf {
namespace {

namespace fs = std::filesystem;

// A font directory of 300 files copied from the machine's fonts, with its
// list file written; removed at exit.
struct FontDir {
  std::string dir;       // the directory
  std::string listFile;  // its saved list
  FontDir() {
    std::string tmpl = (fs::temp_directory_path() / "genpdf-bench-XXXXXX").string();
    dir = ::mkdtemp(tmpl.data());
    std::vector<fs::path> sources;
    for (const auto& e : fs::recursive_directory_iterator("/usr/share/fonts")) {
      auto ext = e.path().extension();
      if (e.is_regular_file() && (ext == ".ttf" || ext == ".otf")) sources.push_back(e.path());
    }
    std::sort(sources.begin(), sources.end());
    for (int i = 0; i < 300 && !sources.empty(); ++i) {
      const fs::path& src = sources[i % sources.size()];
      fs::copy_file(src,
                    fs::path(dir) / (std::to_string(1000 + i) + "-" + src.filename().string()));
    }
    listFile = (fs::path(dir) / "fonts-bench.json").string();
    Options o;
    o.scanDesktop = false;
    FontRegistry reg(o);
    (void)reg.readFontDir(dir);
    (void)reg.persist(listFile);
  }
  ~FontDir() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

const FontDir& fontDir() {
  static FontDir d;
  return d;
}

Options quiet() {
  Options o;
  o.scanDesktop = false;
  return o;
}

void BM_FirstScan(benchmark::State& state) {
  const auto& d = fontDir();
  for (auto _ : state) {
    FontRegistry reg(quiet());
    auto r = reg.readFontDir(d.dir);
    if (!r.value) state.SkipWithError("nothing added");
  }
}
BENCHMARK(BM_FirstScan)->Unit(benchmark::kMillisecond);

void BM_StartWithSavedList(benchmark::State& state) {
  const auto& d = fontDir();
  for (auto _ : state) {
    FontRegistry reg(quiet());
    if (reg.restore(d.listFile)) state.SkipWithError("no list");
    auto r = reg.readFontDir(d.dir);
    if (r.value) state.SkipWithError("a font was read again");
  }
}
BENCHMARK(BM_StartWithSavedList)->Unit(benchmark::kMillisecond);

// Exact names and names found by the approximate search, half and half.
const std::vector<std::string>& requests() {
  static const std::vector<std::string> r = {
      "DejaVu Sans",     "dejavu sans",    "DejaVu Serif Bold",   "dejavu-serif-bold",
      "Liberation Mono", "liberationmono", "Nimbus Sans Regular", "nimbus sans",
  };
  return r;
}

FontRegistry& benchRegistry() {
  static FontRegistry* reg = [] {
    auto* r = new FontRegistry(quiet());
    (void)r->restore(fontDir().listFile);
    return r;
  }();
  return *reg;
}

void BM_Resolve(benchmark::State& state) {
  FontRegistry& reg = benchRegistry();
  const auto& req = requests();
  size_t i = static_cast<size_t>(state.thread_index());
  for (auto _ : state) {
    auto r = reg.getFontFileName(req[i++ % req.size()]);
    if (r.err) {
      state.SkipWithError("not found");
      break;
    }
    benchmark::DoNotOptimize(r);
  }
}
BENCHMARK(BM_Resolve)->Threads(6)->Iterations(1000000 / 6);

// The baseline: the same requests in a hash map of every answer.
void BM_HashMapBaseline(benchmark::State& state) {
  static std::shared_mutex mux;
  static const std::unordered_map<std::string, std::string> table = [] {
    std::unordered_map<std::string, std::string> t;
    for (const auto& r : requests()) t[r] = benchRegistry().getFontFileName(r).value;
    return t;
  }();
  const auto& req = requests();
  size_t i = static_cast<size_t>(state.thread_index());
  for (auto _ : state) {
    std::string path;
    {
      std::shared_lock lock(mux);
      auto it = table.find(req[i++ % req.size()]);
      if (it != table.end()) path = it->second;
    }
    benchmark::DoNotOptimize(path);
  }
}
BENCHMARK(BM_HashMapBaseline)->Threads(6)->Iterations(1000000 / 6);

}  // namespace
}  // namespace omnix::genpdf
