// Creating and decoding a Flate stream of page content against zlib doing the
// same compression and inflation directly: the stream layer should add
// little (aim: within 1.1x of the baseline).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>

#include "pdfcraft/types/stream.h"

namespace {

using namespace omnix::pdfcraft::types;

// Page content: filled rectangles and lines with changing coordinates.
const std::string& Content() {
  static const std::string content = [] {
    std::string s;
    const size_t size = size_t{64} << 20;
    s.reserve(size + 64);
    char line[96];
    for (unsigned i = 0; s.size() < size; ++i) {
      const int n = std::snprintf(line, sizeof line, "%.3f %.3f %.3f rg %u %u %u %u re f\n",
                                  (i % 7) / 7.0, (i % 11) / 11.0, (i % 13) / 13.0, i % 595,
                                  (i * 7) % 842, 10 + i % 50, 5 + i % 30);
      s.append(line, static_cast<size_t>(n));
      if (i % 4 == 0) {
        const int m = std::snprintf(line, sizeof line, "%u %u m %u %u l S\n", i % 500, i % 800,
                                    (i * 3) % 500, (i * 5) % 800);
        s.append(line, static_cast<size_t>(m));
      }
    }
    return s;
  }();
  return content;
}

void BM_NewStreamAndDecode(benchmark::State& state) {
  const std::string& content = Content();
  for (auto _ : state) {
    auto [s, err] = NewStream(content, std::vector<std::string>{"FlateDecode"});
    auto [out, derr] = s->Decode(nullptr);
    if (err || derr || out.size() != content.size()) state.SkipWithError("round trip failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_NewStreamAndDecode)->Unit(benchmark::kMillisecond);

void BM_ZlibDirect(benchmark::State& state) {
  const std::string& content = Content();
  for (auto _ : state) {
    uLongf zlen = compressBound(content.size());
    std::string z(zlen, '\0');
    compress2(reinterpret_cast<Bytef*>(z.data()), &zlen,
              reinterpret_cast<const Bytef*>(content.data()), content.size(),
              Z_DEFAULT_COMPRESSION);
    z.resize(zlen);
    uLongf olen = content.size();
    std::string out(olen, '\0');
    const int rc = uncompress(reinterpret_cast<Bytef*>(out.data()), &olen,
                              reinterpret_cast<const Bytef*>(z.data()), z.size());
    if (rc != Z_OK || olen != content.size()) state.SkipWithError("round trip failed");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * content.size()));
}
BENCHMARK(BM_ZlibDirect)->Unit(benchmark::kMillisecond);

}  // namespace
