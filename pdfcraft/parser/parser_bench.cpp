// Reading whole files: one of 10 000 objects whose 5 000 streams give their
// lengths by reference to an object after them (every length is found ahead
// through the cross-reference table), one of 100 000 objects of the same
// kind, and one of 100 000 objects of a richer mix (25 000 pages, each with a
// content stream, a resource dictionary with nested dictionaries and an
// array). qpdf's library opens the same bytes and visits every object in the
// same run (aim: within 2x of it; the large file within 12x of the small
// one of the same kind).
//
// A Flate bomb at the default decoding limit: an object stream that
// inflates to one byte past it, read to its "stream too large", beside zlib
// inflating the same bytes into one reused buffer (the least any reader of
// the file has to do before it knows).
#include <benchmark/benchmark.h>
#include <zlib.h>

#include <cstdio>
#include <string>
#include <vector>

#include "pdfcraft/parser/parser.h"
#include "pdfcraft/types/codecs.h"
#include "pdfcraft/types/stream.h"

#if __has_include(<qpdf/QPDF.hh>)
// Only qpdf's current interface, without its old pointer holder.
#define POINTERHOLDER_TRANSITION 4
#include <qpdf/QPDF.hh>
#define PDFCRAFT_HAVE_QPDF 1
#endif

namespace {

using namespace omnix::pdfcraft;

// Writes objects one after another and closes the file with a classic table.
class Writer {
 public:
  Writer() { out_ = "%PDF-1.7\n%\xFA\xFB\xFC\xFD\n"; }
  void Object(int64_t number, const std::string& body) {
    if (static_cast<int64_t>(offsets_.size()) <= number) offsets_.resize(number + 1, -1);
    offsets_[number] = static_cast<int64_t>(out_.size());
    out_ += std::to_string(number) + " 0 obj\n" + body + "\nendobj\n";
  }
  std::string Finish() {
    const size_t at = out_.size();
    out_ += "xref\n0 " + std::to_string(offsets_.size()) + "\n";
    char buf[32];
    for (size_t i = 0; i < offsets_.size(); ++i) {
      if (offsets_[i] < 0) {
        out_ += "0000000000 65535 f \n";
      } else {
        std::snprintf(buf, sizeof buf, "%010lld 00000 n \n", static_cast<long long>(offsets_[i]));
        out_ += buf;
      }
    }
    out_ += "trailer\n<</Size " + std::to_string(offsets_.size()) + " /Root 1 0 R>>\nstartxref\n" +
            std::to_string(at) + "\n%%EOF\n";
    return std::move(out_);
  }

 private:
  std::string out_;               // the file so far
  std::vector<int64_t> offsets_;  // by object number, -1 when none
};

std::string Content(int i) {
  return "BT /F1 12 Tf 72 " + std::to_string(700 - i % 600) + " Td (Line " + std::to_string(i) +
         " of the results list) Tj ET\n";
}

// Pages whose content streams take their lengths from the next object.
std::string IndirectLengths(int streams) {
  Writer w;
  w.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
  std::string kids;
  int64_t n = 3;
  std::vector<int64_t> pages;
  for (int i = 0; i < streams; ++i) {
    const std::string data = Content(i);
    w.Object(n, "<</Length " + std::to_string(n + 1) + " 0 R>>\nstream\n" + data + "endstream");
    w.Object(n + 1, std::to_string(data.size()));
    n += 2;
  }
  // One page draws the first stream so that the file is a document.
  w.Object(n, "<</Type /Page /Parent 2 0 R /Contents 3 0 R /MediaBox [0 0 595 842]>>");
  w.Object(2, "<</Type /Pages /Kids [" + std::to_string(n) + " 0 R] /Count 1>>");
  return w.Finish();
}

std::string ManyObjects() {
  constexpr int kPages = 24999;
  Writer w;
  w.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
  std::string kids;
  int64_t n = 3;
  for (int i = 0; i < kPages; ++i) {
    const std::string data = Content(i);
    w.Object(n, "<</Type /Page /Parent 2 0 R /Contents " + std::to_string(n + 1) +
                    " 0 R /Resources " + std::to_string(n + 2) + " 0 R /MediaBox " +
                    std::to_string(n + 3) + " 0 R>>");
    w.Object(n + 1,
             "<</Length " + std::to_string(data.size()) + ">>\nstream\n" + data + "endstream");
    w.Object(n + 2,
             "<</Font <</F1 <</Type /Font /Subtype /Type1 /BaseFont /Helvetica>>>> "
             "/ProcSet [/PDF /Text]>>");
    w.Object(n + 3, "[0 0 595.276 841.89]");
    kids += std::to_string(n) + " 0 R ";
    n += 4;
  }
  w.Object(2, "<</Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + ">>");
  return w.Finish();
}

// With the catalog, the page tree and the page: 10 000 and 100 000 objects.
const std::string& Small() {
  static const std::string bytes = IndirectLengths(4998);
  return bytes;
}
const std::string& Large() {
  static const std::string bytes = IndirectLengths(49998);
  return bytes;
}
const std::string& Mixed() {
  static const std::string bytes = ManyObjects();
  return bytes;
}

void Parse(benchmark::State& state, const std::string& bytes) {
  auto shared = std::make_shared<const std::string>(bytes);
  size_t objects = 0;
  for (auto _ : state) {
    auto [p, err] = parser::Parser::New(shared);
    if (err) {
      state.SkipWithError(omnix::errors::Text(err).c_str());
      return;
    }
    objects = p->file.GetObjects().size();
    benchmark::DoNotOptimize(p);
  }
  state.counters["objects"] = static_cast<double>(objects);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_ParseIndirectLengths10k(benchmark::State& state) { Parse(state, Small()); }
void BM_ParseIndirectLengths100k(benchmark::State& state) { Parse(state, Large()); }
void BM_ParseMixed100k(benchmark::State& state) { Parse(state, Mixed()); }
BENCHMARK(BM_ParseIndirectLengths10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseIndirectLengths100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ParseMixed100k)->Unit(benchmark::kMillisecond);

// The compressed bytes of MaxDecodedSize() + 1 blanks.
const std::string& BombData() {
  static const std::string bytes =
      types::FlateEncode(std::string(types::MaxDecodedSize() + 1, ' '));
  return bytes;
}

const std::string& Bomb() {
  static const std::string file = [] {
    Writer w;
    w.Object(1, "<</Type /Catalog /Pages 2 0 R>>");
    w.Object(2, "<</Type /Pages /Kids [] /Count 0>>");
    w.Object(3, "<</Type /ObjStm /N 1 /First 0 /Filter /FlateDecode /Length " +
                    std::to_string(BombData().size()) + ">>\nstream\n" + BombData() +
                    "\nendstream");
    return w.Finish();
  }();
  return file;
}

void BM_FlateBombAtDefaultLimit(benchmark::State& state) {
  auto shared = std::make_shared<const std::string>(Bomb());
  for (auto _ : state) {
    auto [p, err] = parser::Parser::New(shared);
    if (omnix::errors::Text(err) != "stream too large") {
      state.SkipWithError(("not refused: " + omnix::errors::Text(err)).c_str());
      return;
    }
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (types::MaxDecodedSize() + 1)));
}
BENCHMARK(BM_FlateBombAtDefaultLimit)->Unit(benchmark::kMillisecond);

void BM_ZlibInflateBombIntoOneBuffer(benchmark::State& state) {
  const std::string& data = BombData();
  std::string out(64 * 1024, '\0');
  for (auto _ : state) {
    z_stream zs{};
    inflateInit(&zs);
    zs.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
    zs.avail_in = static_cast<uInt>(data.size());
    size_t total = 0;
    int rc = Z_OK;
    while (rc == Z_OK) {
      zs.next_out = reinterpret_cast<Bytef*>(out.data());
      zs.avail_out = static_cast<uInt>(out.size());
      rc = inflate(&zs, Z_NO_FLUSH);
      total += out.size() - zs.avail_out;
    }
    inflateEnd(&zs);
    if (total != types::MaxDecodedSize() + 1) {
      state.SkipWithError("short inflate");
      return;
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * (types::MaxDecodedSize() + 1)));
}
BENCHMARK(BM_ZlibInflateBombIntoOneBuffer)->Unit(benchmark::kMillisecond);

#ifdef PDFCRAFT_HAVE_QPDF
// qpdf reads objects when they are first used: every object is resolved and
// every stream's bytes taken, as the parser does while reading.
void Qpdf(benchmark::State& state, const std::string& bytes) {
  size_t objects = 0;
  for (auto _ : state) {
    QPDF pdf;
    pdf.processMemoryFile("bench.pdf", bytes.data(), bytes.size());
    objects = 0;
    for (auto& obj : pdf.getAllObjects()) {
      benchmark::DoNotOptimize(obj.getTypeCode());
      if (obj.isStream()) benchmark::DoNotOptimize(obj.getRawStreamData());
      ++objects;
    }
  }
  state.counters["objects"] = static_cast<double>(objects);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * bytes.size()));
}

void BM_QpdfIndirectLengths10k(benchmark::State& state) { Qpdf(state, Small()); }
void BM_QpdfIndirectLengths100k(benchmark::State& state) { Qpdf(state, Large()); }
void BM_QpdfMixed100k(benchmark::State& state) { Qpdf(state, Mixed()); }
BENCHMARK(BM_QpdfIndirectLengths10k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfIndirectLengths100k)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfMixed100k)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
