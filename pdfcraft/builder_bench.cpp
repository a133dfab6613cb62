// A results list of 10 000 rows (200 A4 pages of 50 rows, six text boxes a
// row in two fonts) laid out and written by the builder with one and with six
// workers, beside cairo setting the same texts in the same fonts on its PDF
// surface (aims: one worker no slower than cairo, six at least three times
// one). After the runs every file is checked with qpdf when it is installed.
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "pdfcraft/builder.h"
#include "pdfcraft/text.h"
#include "pdfcraft/types/tool_testing.h"

#ifdef OMNIX_HAVE_CAIRO
#include <cairo/cairo-ft.h>
#include <cairo/cairo-pdf.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#endif

namespace {

using namespace omnix::pdfcraft;

constexpr int kPages = 200;
constexpr int kRows = 50;
constexpr double kSize = 9;        // font size, points
constexpr double kRowHeight = 15;  // points
constexpr double kTop = 60;        // first row's top, points
const char* const kSans = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
const char* const kSerif = "/usr/share/fonts/truetype/liberation2/LiberationSerif-Regular.ttf";

// The six columns: left edge and width in points, alignment, serif font.
struct Column {
  double left;   // points from the left page edge
  double width;  // points
  int align;     // 0 left, 1 centre, 2 right
  bool serif;    // set in the second font
};
constexpr Column kColumns[6] = {{40, 40, 2, false},  {90, 150, 0, true},  {245, 120, 0, true},
                                {370, 40, 1, false}, {415, 70, 2, false}, {490, 65, 2, false}};

// The text of a cell of row r (from 0).
std::string Cell(int r, int c) {
  static const char* const kNames[] = {"Müller, Anna", "Schmidt, Jörg", "O'Brien, Siobhán",
                                       "García, José", "Nowak, Zofia",  "Lefèvre, Hélène"};
  static const char* const kClubs[] = {"LG Nord Berlin", "TSV Grünwald", "Athletic Club Cork",
                                       "Club Atletismo Madrid", "AZS Warszawa"};
  switch (c) {
    case 0:
      return std::to_string(r + 1) + ".";
    case 1:
      return kNames[r % 6];
    case 2:
      return kClubs[r % 5];
    case 3:
      return r % 2 ? "M40" : "W35";
    case 4: {
      const int s = 3600 + r * 7 % 3600;
      return std::to_string(s / 3600) + ":" + std::to_string(s / 60 % 60 / 10) +
             std::to_string(s / 60 % 10) + ":" + std::to_string(s % 60 / 10) +
             std::to_string(s % 10);
    }
    default:
      return std::to_string(10 + r % 7) + "," + std::to_string(r % 10) + " km/h";
  }
}

std::filesystem::path OutPath(const std::string& name) {
  return std::filesystem::temp_directory_path() / name;
}

void Check(benchmark::State& state, const std::filesystem::path& path) {
  state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(path));
  if (testing::HaveTool("qpdf")) {
    auto check = testing::RunTool({"qpdf", "--check", path.string()});
    if (check.status != 0) state.SkipWithError("qpdf --check failed");
  }
  std::filesystem::remove(path);
}

std::string List(int workers, const std::string& sansData, const std::string& serifData) {
  auto b = New();
  b->WorkerRoutines = workers;
  auto sans = b->NewCompositeFont(sansData).value;
  auto serif = b->NewCompositeFont(serifData).value;
  for (int p = 0; p < kPages; ++p) {
    b->NewPage(GetStandardPageSize(kA4, false));
    for (int row = 0; row < kRows; ++row) {
      const int r = p * kRows + row;
      for (int c = 0; c < 6; ++c) {
        const Column& col = kColumns[c];
        auto box = std::make_shared<TextBoxElement>();
        box->Text = Cell(r, c);
        box->Font = col.serif ? std::shared_ptr<omnix::pdfcraft::pdf::FontHandler>(serif) : sans;
        box->FontSize = kSize;
        box->Left = Pt(col.left);
        box->Top = Pt(kTop + row * kRowHeight);
        box->Width = Pt(col.width);
        box->Height = Pt(kRowHeight);
        box->TextAlign = col.align;
        b->AddElement(box);
      }
    }
  }
  auto [pdf, err] = b->Build();
  return err ? std::string() : pdf;
}

void BM_BuilderResultsList(benchmark::State& state) {
  const int workers = static_cast<int>(state.range(0));
  const std::string sans = testing::ReadFile(kSans);
  const std::string serif = testing::ReadFile(kSerif);
  if (sans.empty() || serif.empty()) {
    state.SkipWithError("DejaVu Sans or Liberation Serif missing");
    return;
  }
  std::string pdf;
  for (auto _ : state) {
    pdf = List(workers, sans, serif);
    benchmark::DoNotOptimize(pdf.data());
  }
  if (pdf.empty()) {
    state.SkipWithError("the list was not built");
    return;
  }
  const auto path = OutPath("pdfcraft-bench-list-" + std::to_string(workers) + ".pdf");
  testing::WriteFile(path, pdf);
  Check(state, path);
}
BENCHMARK(BM_BuilderResultsList)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef OMNIX_HAVE_CAIRO
void WriteCairo(FT_Face sansFace, FT_Face serifFace, const std::filesystem::path& path) {
  const double width = Mm(210).Pt(), height = Mm(297).Pt();
  cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), width, height);
  cairo_t* cr = cairo_create(surface);
  cairo_font_face_t* sans = cairo_ft_font_face_create_for_ft_face(sansFace, 0);
  cairo_font_face_t* serif = cairo_ft_font_face_create_for_ft_face(serifFace, 0);
  cairo_set_source_rgb(cr, 0, 0, 0);
  cairo_set_font_size(cr, kSize);
  for (int p = 0; p < kPages; ++p) {
    for (int row = 0; row < kRows; ++row) {
      const int r = p * kRows + row;
      for (int c = 0; c < 6; ++c) {
        const Column& col = kColumns[c];
        cairo_set_font_face(cr, col.serif ? serif : sans);
        const std::string text = Cell(r, c);
        // The same measuring the boxes do for their alignment.
        cairo_text_extents_t ext;
        cairo_text_extents(cr, text.c_str(), &ext);
        double x = col.left;
        if (col.align == 1) x += (col.width - ext.x_advance) / 2;
        if (col.align == 2) x += col.width - ext.x_advance;
        cairo_move_to(cr, x, kTop + row * kRowHeight + kSize);
        cairo_show_text(cr, text.c_str());
      }
    }
    cairo_show_page(cr);
  }
  cairo_destroy(cr);
  cairo_surface_finish(surface);
  cairo_surface_destroy(surface);
  cairo_font_face_destroy(sans);
  cairo_font_face_destroy(serif);
}

// The FreeType faces of both fonts, loaded once: cairo keeps font faces
// cached past their last reference, so these live until the process ends.
struct Faces {
  FT_Library ft = nullptr;  // the FreeType library
  FT_Face sans = nullptr;   // the first font, none when missing
  FT_Face serif = nullptr;  // the second font, none when missing
};

const Faces& LoadFaces() {
  static const Faces faces = [] {
    Faces f;
    if (FT_Init_FreeType(&f.ft) != 0) return f;
    if (FT_New_Face(f.ft, kSans, 0, &f.sans) != 0) f.sans = nullptr;
    if (FT_New_Face(f.ft, kSerif, 0, &f.serif) != 0) f.serif = nullptr;
    return f;
  }();
  return faces;
}

void BM_CairoResultsList(benchmark::State& state) {
  const Faces& faces = LoadFaces();
  if (faces.sans == nullptr || faces.serif == nullptr) {
    state.SkipWithError("DejaVu Sans or Liberation Serif missing");
    return;
  }
  const auto path = OutPath("pdfcraft-bench-list-cairo.pdf");
  for (auto _ : state) WriteCairo(faces.sans, faces.serif, path);
  Check(state, path);
}
BENCHMARK(BM_CairoResultsList)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
