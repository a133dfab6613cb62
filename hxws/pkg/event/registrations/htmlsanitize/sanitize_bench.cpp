// The sanitiser beside gumbo parsing the same input alone: the sanitiser
// parses twice and writes twice, so about three times the parse is its aim.
#include <benchmark/benchmark.h>
#include <gumbo.h>

#include <string>

#include "hxws/pkg/event/registrations/htmlsanitize/htmlsanitize.h"

namespace {

// A registration form of about 200 KB: a style sheet, then sections of
// labelled fields in tables, texts with links, images and lists.
const std::string& Form() {
  static const std::string form = [] {
    std::string s =
        "<style>.row{display:flex} label, .hint:hover{color:#333} @media print{.row{color:#000}}"
        "</style>";
    for (int i = 0; s.size() < 200 * 1024; ++i) {
      const std::string n = std::to_string(i);
      s += "<div class=\"row\" id=\"r" + n + "\"><h3>Section " + n +
           "</h3><p>Please enter <b>your</b> data. See <a href=\"https://example.com/t" + n +
           "\" target=\"_blank\">terms</a> &amp; <i>conditions</i>.</p><table><tr><td><label>"
           "First name</label></td><td><input name=\"f" +
           n + "\" onchange=\"check()\"></td></tr><tr><td colspan=\"2\"><img src=\"/img/" + n +
           ".png\" width=\"20\" height=\"20\" alt=\"\"></td></tr></table><ul><li>one</li><li>"
           "two<br>lines</li></ul><font color=\"red\">*</font><script>track(" +
           n + ")</script></div>\n";
    }
    return s;
  }();
  return form;
}

void BM_GumboParse(benchmark::State& state) {
  const std::string& in = Form();
  GumboOptions opts = kGumboDefaultOptions;
  opts.fragment_context = GUMBO_TAG_DIV;
  opts.max_errors = 0;
  for (auto _ : state) {
    GumboOutput* out = gumbo_parse_with_options(&opts, in.data(), in.size());
    benchmark::DoNotOptimize(out);
    gumbo_destroy_output(&opts, out);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_GumboParse)->Unit(benchmark::kMillisecond);

void BM_SanitizeUGC(benchmark::State& state) {
  const std::string& in = Form();
  for (auto _ : state) {
    auto res = omnix::htmlsanitize::SanitizeUGC(in, {"label"}, ".HXRegForm");
    benchmark::DoNotOptimize(res);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_SanitizeUGC)->Unit(benchmark::kMillisecond);

}  // namespace

namespace {

// The worst case known: elements nested as deep as 200 KB allows. gumbo
// looks through the open elements at every start tag, so the time grows
// with the square of the depth.
void BM_SanitizeUGCDeep(benchmark::State& state) {
  std::string in;
  while (in.size() < static_cast<size_t>(state.range(0))) in += "<div>";
  for (auto _ : state) {
    auto res = omnix::htmlsanitize::SanitizeUGC(in, {}, "");
    benchmark::DoNotOptimize(res);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * in.size()));
}
BENCHMARK(BM_SanitizeUGCDeep)->Arg(20 * 1024)->Arg(200 * 1024)->Unit(benchmark::kMillisecond);

}  // namespace
