// A sheet of 2 000 bibs (250 A4 pages of eight), each with a Code 128 of its
// number, a QR code of its link and a marker, built and written by the
// layout builder with one and with six workers, beside cairo drawing the same
// module rectangles from the same encoders on its PDF surface (aim: one
// worker no slower than cairo).
#include <benchmark/benchmark.h>

#include <fstream>
#include <string>

#include "hxws/pkg/event/certificates/aruco/aruco.h"
#include "pdfcraft/barcodes.h"
#include "pdfcraft/types/tool_testing.h"

#ifdef OMNIX_HAVE_CAIRO
#include <cairo/cairo-pdf.h>
#endif

namespace {

using namespace omnix;
using namespace omnix::pdfcraft;

constexpr int kBibs = 2000;
constexpr int kPerPage = 8;
constexpr double kPageW = 595.27559;  // A4, points
constexpr double kPageH = 841.88976;
constexpr double kBibW = 280;  // points
constexpr double kBibH = 200;
constexpr double kCodeW = 160;         // Code 128 width, points
constexpr double kCodeH = 40;          // Code 128 height, points
constexpr double kQR = 60;             // QR code edge, points
constexpr double kMarker = 56.692913;  // 20 mm

// The top-left corner of bib i on its page, points.
void bibCorner(int i, double& x, double& y) {
  const int slot = i % kPerPage;
  x = 15 + (slot % 2) * (kBibW + 5);
  y = 15 + (slot / 2) * (kBibH + 5);
}

std::string bibCode(int i) {
  return "BIB" + std::to_string(10000 + i) +
         "\xc3\xb1"
         "01";
}
std::string bibLink(int i) { return "https://example.org/bib/" + std::to_string(10000 + i); }

void BM_BuilderBibSheet(benchmark::State& state) {
  testing::TempDir dir;
  const auto path = dir.path() / "bibs.pdf";
  for (auto _ : state) {
    auto b = New();
    b->WorkerRoutines = static_cast<int>(state.range(0));
    std::shared_ptr<Page> page;
    for (int i = 0; i < kBibs; ++i) {
      if (i % kPerPage == 0) page = b->NewPage({Pt(kPageW), Pt(kPageH)});
      double x, y;
      bibCorner(i, x, y);
      auto code = std::make_shared<BarcodeElement>();
      code->Type = kBarcodeCode128;
      code->Text = bibCode(i);
      code->Left = Pt(x + 20);
      code->Top = Pt(y + 20);
      code->Width = Pt(kCodeW);
      code->Height = Pt(kCodeH);
      page->AddElement(code);
      auto qr = std::make_shared<QRCodeElement>();
      qr->Text = bibLink(i);
      qr->RecoveryLevel = 1;
      qr->Left = Pt(x + 200);
      qr->Top = Pt(y + 20);
      qr->Size = Pt(kQR);
      page->AddElement(qr);
      auto marker = std::make_shared<aruco::Element4x4>();
      marker->ID = i % aruco::kMarkerCount;
      marker->Left = Pt(x + 20);
      marker->Top = Pt(y + 100);
      marker->Size = Pt(kMarker);
      page->AddElement(marker);
    }
    auto [pdf, err] = b->Build();
    if (err) {
      state.SkipWithError(err->Error().c_str());
      return;
    }
    testing::WriteFile(path, pdf);
  }
}
BENCHMARK(BM_BuilderBibSheet)->Arg(1)->Arg(6)->Unit(benchmark::kMillisecond)->UseRealTime();

#ifdef OMNIX_HAVE_CAIRO
void BM_CairoBibSheet(benchmark::State& state) {
  testing::TempDir dir;
  const auto path = (dir.path() / "bibs.pdf").string();
  for (auto _ : state) {
    cairo_surface_t* surface = cairo_pdf_surface_create(path.c_str(), kPageW, kPageH);
    cairo_t* cr = cairo_create(surface);
    for (int i = 0; i < kBibs; ++i) {
      if (i > 0 && i % kPerPage == 0) cairo_show_page(cr);
      double x, y;
      bibCorner(i, x, y);
      cairo_set_source_rgb(cr, 0, 0, 0);
      auto [widths, err] = code128Modules(bibCode(i));
      auto [bars, rerr] = rasterise(widths, kCodeW);
      if (err || rerr) {
        state.SkipWithError("encoding failed");
        break;
      }
      for (const auto& bar : bars) cairo_rectangle(cr, x + 20 + bar.Pos, y + 20, bar.Width, kCodeH);
      cairo_fill(cr);
      auto [qr, qerr] = encodeQR(bibLink(i), 1);
      if (qerr) {
        state.SkipWithError("encoding failed");
        break;
      }
      const double s = kQR / qr.Size;
      for (int r = 0; r < qr.Size; ++r) {
        for (int c = 0; c < qr.Size; ++c) {
          if (qr.Dark[static_cast<size_t>(r) * qr.Size + c]) {
            cairo_rectangle(cr, x + 200 + c * s, y + 20 + r * s, s, s);
          }
        }
      }
      cairo_fill(cr);
      auto [img, merr] = aruco::aruco4x4MarkerImage(i % aruco::kMarkerCount);
      const double m = kMarker / 6;
      cairo_set_source_rgb(cr, 1, 1, 1);
      cairo_rectangle(cr, x + 20, y + 100, kMarker, kMarker);
      cairo_fill(cr);
      cairo_set_source_rgb(cr, 0, 0, 0);
      for (int c = 0; c < 6; ++c) {
        for (int r = 0; r < 6; ++r) {
          if (img.At(c, r) == 0) cairo_rectangle(cr, x + 20 + c * m, y + 100 + r * m, m, m);
        }
      }
      cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_finish(surface);
    cairo_surface_destroy(surface);
  }
}
BENCHMARK(BM_CairoBibSheet)->Unit(benchmark::kMillisecond)->UseRealTime();
#endif

}  // namespace
