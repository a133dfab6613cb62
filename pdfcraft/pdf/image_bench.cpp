// A 6000 x 4000 photo-like picture as PNG and as LZW TIFF turned into image
// objects (decoded, grey-tested, rows compressed into samples and soft
// mask); beside each the baseline decodes the same file with libpng or
// libtiff and compresses the same rows with zlib. Aim: within 1.3 times the
// baseline. A second document using the same picture takes it from the
// cache: aim under 1 % of the first.
#include <benchmark/benchmark.h>
#include <tiffio.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/helpers/web/image_codec.h"
#include "pdfcraft/pdf/file.h"
#include "pdfcraft/pdf/image.h"
#include "pdfcraft/types/codecs.h"

namespace {

using namespace omnix;
using namespace omnix::pdfcraft;

constexpr int kWidth = 6000;
constexpr int kHeight = 4000;

// Smooth colour with some noise, compressing about as a photo does.
helpers::image::Pixels Picture() {
  helpers::image::Pixels p;
  p.width = kWidth;
  p.height = kHeight;
  p.channels = 3;
  p.pix.resize(p.Stride() * kHeight);
  uint32_t noise = 12345;
  for (int y = 0; y < kHeight; ++y) {
    uint8_t* row = p.pix.data() + p.Stride() * y;
    for (int x = 0; x < kWidth; ++x) {
      noise = noise * 1103515245 + 12345;
      const int n = static_cast<int>(noise >> 28) - 8;
      row[3 * x] = static_cast<uint8_t>((x / 24 + n) & 255);
      row[3 * x + 1] = static_cast<uint8_t>((y / 16 + n) & 255);
      row[3 * x + 2] = static_cast<uint8_t>(((x + y) / 40) & 255);
    }
  }
  return p;
}

const helpers::image::Pixels& Pixels() {
  static const helpers::image::Pixels p = Picture();
  return p;
}

const std::string& Png() {
  static const std::string png = helpers::image::EncodePNG(Pixels()).value;
  return png;
}

const std::string& Tiff() {
  static const std::string tif = [] {
    const auto path = std::filesystem::temp_directory_path() /
                      ("image_bench_" + std::to_string(::getpid()) + ".tif");
    TIFF* t = TIFFOpen(path.c_str(), "w");
    TIFFSetField(t, TIFFTAG_IMAGEWIDTH, kWidth);
    TIFFSetField(t, TIFFTAG_IMAGELENGTH, kHeight);
    TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, 3);
    TIFFSetField(t, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_RGB);
    TIFFSetField(t, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(t, TIFFTAG_COMPRESSION, COMPRESSION_LZW);
    TIFFSetField(t, TIFFTAG_ROWSPERSTRIP, 16);
    const auto& p = Pixels();
    for (int y = 0; y < kHeight; ++y) {
      TIFFWriteScanline(t, const_cast<uint8_t*>(p.pix.data() + p.Stride() * y), y, 0);
    }
    TIFFClose(t);
    std::ifstream in(path, std::ios::binary);
    std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
    std::filesystem::remove(path);
    return bytes;
  }();
  return tif;
}

// The file's bytes with a different tail each call, so that the cache
// misses (PNG and TIFF readers ignore bytes nothing points at).
std::shared_ptr<const std::string> Fresh(const std::string& file) {
  static uint64_t n = 0;
  auto s = std::make_shared<std::string>(file);
  s->append(std::to_string(++n));
  return s;
}

// The baseline's compression: samples and a mask of 255s, row by row.
void CompressRows(const uint8_t* pix, size_t stride, benchmark::State& state) {
  types::FlateWriter data, mask;
  const std::string opaque(kWidth, '\xff');
  for (int y = 0; y < kHeight; ++y) {
    (void)data.Write({reinterpret_cast<const char*>(pix + stride * y), stride});
    (void)mask.Write(opaque);
  }
  auto d = data.Close();
  auto m = mask.Close();
  if (d.err || m.err) state.SkipWithError("zlib failed");
  benchmark::DoNotOptimize(d.value.data());
}

void BM_NewImagePNG(benchmark::State& state) {
  Png();
  for (auto _ : state) {
    state.PauseTiming();
    auto bytes = Fresh(Png());
    pdf::File f;
    state.ResumeTiming();
    auto [img, err] = pdf::newImage(f, bytes, false);
    if (err) state.SkipWithError(errors::Text(err).c_str());
  }
}
BENCHMARK(BM_NewImagePNG)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BaselineLibpngZlib(benchmark::State& state) {
  Png();
  for (auto _ : state) {
    auto [px, err] = helpers::image::Decode(Png(), helpers::image::Kind::PNG);
    if (err) state.SkipWithError(errors::Text(err).c_str());
    CompressRows(px.pix.data(), px.Stride(), state);
  }
}
BENCHMARK(BM_BaselineLibpngZlib)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_NewImageTIFF(benchmark::State& state) {
  Tiff();
  for (auto _ : state) {
    state.PauseTiming();
    auto bytes = Fresh(Tiff());
    pdf::File f;
    state.ResumeTiming();
    auto [img, err] = pdf::newImage(f, bytes, false);
    if (err) state.SkipWithError(errors::Text(err).c_str());
  }
}
BENCHMARK(BM_NewImageTIFF)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_BaselineLibtiffZlib(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() /
                    ("image_bench_base_" + std::to_string(::getpid()) + ".tif");
  {
    std::ofstream out(path, std::ios::binary);
    out << Tiff();
  }
  for (auto _ : state) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    std::vector<uint8_t> pix(static_cast<size_t>(kWidth) * 3 * kHeight);
    const tstrip_t strips = TIFFNumberOfStrips(t);
    const tmsize_t stripSize = TIFFStripSize(t);
    for (tstrip_t s = 0; s < strips; ++s) {
      TIFFReadEncodedStrip(t, s, pix.data() + static_cast<size_t>(s) * stripSize, -1);
    }
    TIFFClose(t);
    CompressRows(pix.data(), static_cast<size_t>(kWidth) * 3, state);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_BaselineLibtiffZlib)->Unit(benchmark::kMillisecond)->Iterations(3);

// A second document with the same picture: the converted item is reused.
void BM_NewImagePNGSecondDocument(benchmark::State& state) {
  auto bytes = std::make_shared<const std::string>(Png());
  {
    pdf::File first;
    if (pdf::newImage(first, bytes, false).err) state.SkipWithError("first document failed");
  }
  for (auto _ : state) {
    pdf::File f;
    auto [img, err] = pdf::newImage(f, bytes, false);
    if (err) state.SkipWithError(errors::Text(err).c_str());
  }
}
BENCHMARK(BM_NewImagePNGSecondDocument)->Unit(benchmark::kMillisecond);

}  // namespace
