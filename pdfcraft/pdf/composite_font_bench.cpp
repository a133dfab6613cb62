// Composite fonts under the load of page building and writing:
// - 1 000 000 Encode plus GetWidth calls of 30-character texts, on one
//   thread and on six threads sharing one font (aim: six threads at least
//   three times the calls per second of one);
// - finishing DejaVu Sans with 500 used characters, beside the bare
//   HarfBuzz subset call on the same glyphs (aim: within 1.2 times).
#include <benchmark/benchmark.h>
#include <hb-subset.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "lib/helpers/utf8.h"
#include "pdfcraft/pdf/composite_font.h"

namespace {

using namespace omnix::pdfcraft;

const char* const kDejaVu = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
constexpr int kCalls = 1000000;
constexpr int kUsed = 500;

std::string ReadFont() {
  std::ifstream in(kDejaVu, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::shared_ptr<pdf::CompositeFont> MakeFont(pdf::File& f, const std::string& data) {
  auto [font, err] = pdf::NewCompositeFontFromTTF(f, data, nullptr);
  if (err) {
    std::fprintf(stderr, "%s\n", err->Error().c_str());
    std::abort();
  }
  return font;
}

// Thirty characters of Latin, Greek and Hebrew, different per call.
std::vector<std::string> Texts() {
  std::vector<std::string> texts;
  for (int t = 0; t < 64; ++t) {
    std::string s;
    for (int i = 0; i < 30; ++i) {
      const char32_t base = i % 3 == 0 ? U'A' : (i % 3 == 1 ? U'\u03B1' : U'\u05D0');
      omnix::helpers::utf8::AppendRune(s, base + static_cast<char32_t>((t + i) % 20));
    }
    texts.push_back(std::move(s));
  }
  return texts;
}

pdf::File* gFile = nullptr;
std::shared_ptr<pdf::CompositeFont> gFont;

void BM_EncodeAndWidth(benchmark::State& state) {
  static const std::vector<std::string> texts = Texts();
  if (state.thread_index() == 0) {
    static const std::string data = ReadFont();
    delete gFile;
    gFile = new pdf::File();
    gFont = MakeFont(*gFile, data);
  }
  double width = 0;
  std::size_t i = static_cast<std::size_t>(state.thread_index());
  for (auto _ : state) {
    const std::string& text = texts[i++ % texts.size()];
    benchmark::DoNotOptimize(gFont->Encode(text));
    width += gFont->GetWidth(text, 10);
  }
  benchmark::DoNotOptimize(width);
  state.SetItemsProcessed(state.iterations());
  if (state.thread_index() == 0) {
    gFont.reset();
    delete gFile;
    gFile = nullptr;
  }
}
BENCHMARK(BM_EncodeAndWidth)->Threads(1)->Iterations(kCalls)->UseRealTime();
BENCHMARK(BM_EncodeAndWidth)->Threads(6)->Iterations(kCalls / 6)->UseRealTime();

// The first kUsed characters from U+0021 that DejaVu Sans has.
std::string UsedText(const pdf::CompositeFont& font) {
  std::string s;
  int n = 0;
  for (char32_t r = 0x21; n < kUsed; ++r) {
    if (!font.HasGylph({r}).at(0)) continue;
    omnix::helpers::utf8::AppendRune(s, r);
    ++n;
  }
  return s;
}

void BM_Finish(benchmark::State& state) {
  const std::string data = ReadFont();
  for (auto _ : state) {
    state.PauseTiming();
    pdf::File f;
    auto font = MakeFont(f, data);
    font->Encode(UsedText(*font));
    state.ResumeTiming();
    if (auto err = font->finish()) state.SkipWithError(err->Error().c_str());
  }
}
BENCHMARK(BM_Finish)->Unit(benchmark::kMillisecond);

void BM_BareHarfBuzzSubset(benchmark::State& state) {
  const std::string data = ReadFont();
  pdf::File f;
  auto font = MakeFont(f, data);
  const auto parsed = pdf::ParseFont(data, true).value;
  std::vector<uint32_t> gids;
  for (const char32_t r : pdf::FontRunes(UsedText(*font))) gids.push_back(parsed->glyph(r));
  for (auto _ : state) {
    hb_blob_t* blob = hb_blob_create(data.data(), static_cast<unsigned>(data.size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    hb_face_t* face = hb_face_create(blob, 0);
    hb_subset_input_t* input = hb_subset_input_create_or_fail();
    hb_subset_input_set_flags(input, HB_SUBSET_FLAGS_RETAIN_GIDS);
    hb_set_t* set = hb_subset_input_glyph_set(input);
    for (const uint32_t g : gids) hb_set_add(set, g);
    hb_face_t* subset = hb_subset_or_fail(face, input);
    hb_blob_t* out = hb_face_reference_blob(subset);
    benchmark::DoNotOptimize(hb_blob_get_length(out));
    hb_blob_destroy(out);
    hb_face_destroy(subset);
    hb_subset_input_destroy(input);
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
}
BENCHMARK(BM_BareHarfBuzzSubset)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
