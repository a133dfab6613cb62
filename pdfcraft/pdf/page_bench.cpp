// A document of 1 000 pages, each of 1 000 operator calls of which half
// repeat the tracked state (and so write nothing), recorded through the page
// methods and created as Flate content streams and page objects; beside it
// the baseline writes the same lines with fmt into one buffer per page and
// compresses each with zlib. Aim: within 1.5 times the baseline.
#include <benchmark/benchmark.h>
#include <fmt/format.h>
#include <zlib.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "pdfcraft/pdf/page.h"
#include "pdfcraft/pdffile/file.h"

namespace {

using namespace omnix::pdfcraft;

constexpr int kPages = 1000;
constexpr int kRounds = 125;  // eight calls each: four written, four repeating state

// Values with at most six decimals, so that fmt's shortest form and the
// page's fixed form write the same text.
double Component(int page, int i) { return ((page * 7 + i * 3) % 11) / 10.0; }
double Coord(int page, int i) { return ((page * 13 + i * 17) % 5000) / 10.0; }

void RecordPage(pdf::Page& p, int page) {
  for (int i = 0; i < kRounds; ++i) {
    const double r = Component(page, i);
    const double g = Component(page, i + 1);
    const double x = Coord(page, i);
    const double y = Coord(page, i + 7);
    p.Color_rg(r, g, 0.5);                 // written: a new colour every round
    p.GraphicsState_w(1);                  // repeats the tracked width
    p.Path_re(x, y, 25.5, 12.25);          // written
    p.Color_rg(r, g, 0.5);                 // repeats the colour
    p.GraphicsState_j(0);                  // repeats the tracked join
    p.Path_f();                            // written
    p.GraphicsState_d({}, 0);              // repeats the tracked dash
    p.GraphicsState_cm(1, 0, 0, 1, 0, 0);  // written
  }
}

// The same lines, each operand in its shortest form.
void FormatPage(std::string& out, int page) {
  out.clear();
  auto it = std::back_inserter(out);
  for (int i = 0; i < kRounds; ++i) {
    const double r = Component(page, i);
    const double g = Component(page, i + 1);
    const double x = Coord(page, i);
    const double y = Coord(page, i + 7);
    // A colour equal to the previous round's would be left out by the page.
    const bool sameColour = i > 0 && r == Component(page, i - 1) && g == Component(page, i);
    if (!sameColour) it = fmt::format_to(it, "{}{} {} 0.5 rg", i > 0 ? "\n" : "", r, g);
    it = fmt::format_to(it, "\n{} {} 25.5 12.25 re\nf\n1 0 0 1 0 0 cm", x, y);
  }
}

std::string Compress(const std::string& in) {
  uLongf size = compressBound(static_cast<uLong>(in.size()));
  std::string out(size, '\0');
  compress2(reinterpret_cast<Bytef*>(out.data()), &size, reinterpret_cast<const Bytef*>(in.data()),
            static_cast<uLong>(in.size()), Z_DEFAULT_COMPRESSION);
  out.resize(size);
  return out;
}

void BM_PagesRecordedAndCreated(benchmark::State& state) {
  // Both sides write the same bytes; a difference would make the race unfair.
  {
    pdf::Page p(595, 842);
    RecordPage(p, 3);
    std::string lines;
    FormatPage(lines, 3);
    if (p.Content() != lines) {
      std::fprintf(stderr, "page and baseline lines differ\n");
      std::abort();
    }
  }
  int64_t bytes = 0;
  for (auto _ : state) {
    pdffile::File file;
    for (int page = 0; page < kPages; ++page) {
      pdf::Page p(595, 842);
      RecordPage(p, page);
      auto [ref, err] = p.create(file, 500);
      if (err) state.SkipWithError("create failed");
      bytes += static_cast<int64_t>(p.Content().size());
    }
    benchmark::DoNotOptimize(file.GetObjects().size());
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_PagesRecordedAndCreated)->Unit(benchmark::kMillisecond);

void BM_FmtAndZlibBaseline(benchmark::State& state) {
  int64_t bytes = 0;
  std::string lines;
  for (auto _ : state) {
    size_t total = 0;
    for (int page = 0; page < kPages; ++page) {
      FormatPage(lines, page);
      total += Compress(lines).size();
      bytes += static_cast<int64_t>(lines.size());
    }
    benchmark::DoNotOptimize(total);
  }
  state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_FmtAndZlibBaseline)->Unit(benchmark::kMillisecond);

}  // namespace
