// A document of 1 000 A4 pages, each with 200 filled rectangles and 50 lines
// in one Flate content stream and one 512 x 512 RGB picture shared by all,
// built and written by this library beside cairo drawing the same to its PDF
// surface (aim: no slower than cairo). After the runs both files are checked
// with qpdf when it is installed.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "pdfcraft/pdffile/file.h"
#include "pdfcraft/types/document.h"
#include "pdfcraft/types/pages.h"
#include "pdfcraft/types/tool_testing.h"
#include "pdfcraft/types/xobjects.h"

#if __has_include(<cairo/cairo-pdf.h>)
#include <cairo/cairo-pdf.h>
#define PDFCRAFT_HAVE_CAIRO 1
#endif

namespace {

using namespace omnix::pdfcraft;
using namespace omnix::pdfcraft::types;

constexpr int kPages = 1000;
constexpr int kRects = 200;
constexpr int kLines = 50;
constexpr int kSide = 512;  // picture side, pixels
constexpr double kWidth = 595.275591;
constexpr double kHeight = 841.889764;

// The shapes of one page: deterministic positions and colours.
struct Shape {
  double x, y, w, h;  // rectangle, or line from (x, y) to (x + w, y + h), points
  double r, g, b;     // colour components, 0 to 1
};

Shape ShapeAt(int page, int i) {
  const unsigned k = static_cast<unsigned>(page * 997 + i * 131);
  return {static_cast<double>(k % 500),
          static_cast<double>((k * 7) % 760),
          10 + static_cast<double>(k % 80),
          5 + static_cast<double>((k / 3) % 60),
          (k % 7) / 7.0,
          (k % 11) / 11.0,
          (k % 13) / 13.0};
}

std::string Pixels() {
  std::string p(static_cast<size_t>(kSide) * kSide * 3, '\0');
  for (int y = 0; y < kSide; ++y) {
    for (int x = 0; x < kSide; ++x) {
      const size_t i = (static_cast<size_t>(y) * kSide + x) * 3;
      p[i] = static_cast<char>(x / 2);
      p[i + 1] = static_cast<char>(y / 2);
      p[i + 2] = static_cast<char>((x ^ y) & 255);
    }
  }
  return p;
}

std::filesystem::path OutPath(const char* name) {
  return std::filesystem::temp_directory_path() / name;
}

void WritePdfcraft(const std::string& pixels, const std::filesystem::path& path) {
  pdffile::File f;
  f.Version = 1.4;
  auto catalog = std::make_shared<DocumentCatalog>();
  f.Root = f.AddObject(catalog);
  auto tree = std::make_shared<PageTreeNode>();
  catalog->Pages = f.AddObject(tree);
  auto image = std::make_shared<Image>();
  image->Width = kSide;
  image->Height = kSide;
  image->BitsPerComponent = 8;
  image->ColorSpace = std::make_shared<ColorSpaceFamily>("DeviceRGB");
  auto [packed, perr] = NewStream(pixels, std::vector<std::string>{"FlateDecode"});
  image->Dictionary = *As<StreamDictionary>(packed->Dictionary);
  image->Stream = std::move(packed->Stream);
  auto resources = std::make_shared<ResourceDictionary>();
  resources->XObject =
      std::make_shared<Dictionary>(Dictionary::Map{{"Im1", MakeRef(f.AddObject(image))}});
  std::string content;
  char line[128];
  for (int p = 0; p < kPages; ++p) {
    content.clear();
    content.append("q 200 0 0 200 50 50 cm /Im1 Do Q\n");
    for (int i = 0; i < kRects; ++i) {
      const Shape s = ShapeAt(p, i);
      content.append(line, static_cast<size_t>(std::snprintf(
                               line, sizeof line, "%.3f %.3f %.3f rg %.2f %.2f %.2f %.2f re f\n",
                               s.r, s.g, s.b, s.x, s.y, s.w, s.h)));
    }
    for (int i = 0; i < kLines; ++i) {
      const Shape s = ShapeAt(p, i + kRects);
      content.append(line, static_cast<size_t>(std::snprintf(
                               line, sizeof line, "%.3f %.3f %.3f RG %.2f %.2f m %.2f %.2f l S\n",
                               s.r, s.g, s.b, s.x, s.y, s.x + s.w, s.y + s.h)));
    }
    auto [stream, err] = NewStream(content, std::vector<std::string>{"FlateDecode"});
    auto page = std::make_shared<Page>();
    page->Parent = catalog->Pages;
    page->MediaBox = Rectangle(0, 0, kWidth, kHeight);
    page->Resources = resources;
    page->Contents = MakeRef(f.AddObject(stream));
    tree->Kids.push_back(f.AddObject(page));
  }
  std::FILE* out = std::fopen(path.c_str(), "wb");
  pdffile::FileWriter w(out);
  f.WriteTo(w);
  std::fclose(out);
}

void BM_PdfcraftThousandPages(benchmark::State& state) {
  const std::string pixels = Pixels();
  const auto path = OutPath("pdfcraft-bench-pdfcraft.pdf");
  for (auto _ : state) WritePdfcraft(pixels, path);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  if (testing::HaveTool("qpdf")) {
    auto check = testing::RunTool({"qpdf", "--check", path.string()});
    if (check.status != 0) state.SkipWithError("qpdf --check failed");
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_PdfcraftThousandPages)->Unit(benchmark::kMillisecond);

#ifdef PDFCRAFT_HAVE_CAIRO
void WriteCairo(cairo_surface_t* picture, const std::filesystem::path& path) {
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kWidth, kHeight);
  cairo_t* cr = cairo_create(surface);
  for (int p = 0; p < kPages; ++p) {
    cairo_save(cr);
    // PDF space has y upwards; the shapes are placed as on the other side.
    cairo_translate(cr, 0, kHeight);
    cairo_scale(cr, 1, -1);
    cairo_save(cr);
    cairo_translate(cr, 50, 250);
    cairo_scale(cr, 200.0 / kSide, -200.0 / kSide);
    cairo_set_source_surface(cr, picture, 0, 0);
    cairo_paint(cr);
    cairo_restore(cr);
    for (int i = 0; i < kRects; ++i) {
      const Shape s = ShapeAt(p, i);
      cairo_set_source_rgb(cr, s.r, s.g, s.b);
      cairo_rectangle(cr, s.x, s.y, s.w, s.h);
      cairo_fill(cr);
    }
    for (int i = 0; i < kLines; ++i) {
      const Shape s = ShapeAt(p, i + kRects);
      cairo_set_source_rgb(cr, s.r, s.g, s.b);
      cairo_move_to(cr, s.x, s.y);
      cairo_line_to(cr, s.x + s.w, s.y + s.h);
      cairo_stroke(cr);
    }
    cairo_restore(cr);
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
}

void BM_CairoThousandPages(benchmark::State& state) {
  const std::string pixels = Pixels();
  cairo_surface_t* picture = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kSide, kSide);
  unsigned char* data = cairo_image_surface_get_data(picture);
  const int stride = cairo_image_surface_get_stride(picture);
  for (int y = 0; y < kSide; ++y) {
    auto* row = reinterpret_cast<uint32_t*>(data + static_cast<size_t>(y) * stride);
    for (int x = 0; x < kSide; ++x) {
      const size_t i = (static_cast<size_t>(y) * kSide + x) * 3;
      row[x] = static_cast<uint32_t>(static_cast<unsigned char>(pixels[i])) << 16 |
               static_cast<uint32_t>(static_cast<unsigned char>(pixels[i + 1])) << 8 |
               static_cast<unsigned char>(pixels[i + 2]);
    }
  }
  cairo_surface_mark_dirty(picture);
  // One picture for all pages, as the other side shares one image object.
  static const unsigned char kId[] = "bench-picture";
  cairo_surface_set_mime_data(picture, CAIRO_MIME_TYPE_UNIQUE_ID, kId, sizeof kId - 1, nullptr,
                              nullptr);
  const auto path = OutPath("pdfcraft-bench-cairo.pdf");
  for (auto _ : state) WriteCairo(picture, path);
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  if (testing::HaveTool("qpdf")) {
    auto check = testing::RunTool({"qpdf", "--check", path.string()});
    if (check.status != 0) state.SkipWithError("qpdf --check failed");
  }
  std::filesystem::remove(path);
  cairo_surface_destroy(picture);
}
BENCHMARK(BM_CairoThousandPages)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
