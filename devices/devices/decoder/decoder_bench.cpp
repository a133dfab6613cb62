// The online decoder's hot path: a passing read from the device proxy's JSON
// and written as the decoder's text line, against a plain Boost.JSON parse
// (a DOM tree, no member assigned) of the same text in the same run. The aim
// is within twice the plain parse.
#include <benchmark/benchmark.h>

#include <boost/json/parse.hpp>
#include <string>

#include "devices/devices/decoder/decoder.h"
#include "lib/json/codec.h"

namespace omnix::decoder {
namespace {

const std::string kPassing =
    R"({"PassingNo":17,"Code":"ABC7734","TimeUnparsed":"10:11:12.345",)"
    R"("Time":"2024-05-01T10:11:12.345Z","Received":"2024-05-01T10:11:13Z",)"
    R"("IsActive":true,"LoopOnly":false,)"
    R"("Position":{"Flag":"M","Latitude":47.5,"Longitude":11.25,"Altitude":520},)"
    R"("Hits":3,"RSSI":-62,"Battery":35,"Temp":21,"WUC":1234,"LoopID":9,"Channel":5,)"
    R"("InternalData":"xy","InternalActiveData":8,"DeviceID":"D-40711",)"
    R"("DeviceName":"D1","OrderID":77,"Customer":4711,"FileNo":4,"MaxRSSIAntenna":2})";

void BM_PassingToLine(benchmark::State& state) {
  std::string line;
  for (auto _ : state) {
    Passing p;
    if (json::Unmarshal(kPassing, p) != nullptr) state.SkipWithError("unmarshal failed");
    line.clear();
    p.AppendBytes(line, 2.6f);
    benchmark::DoNotOptimize(line.data());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPassing.size()));
}
BENCHMARK(BM_PassingToLine);

void BM_BoostJSONParseBaseline(benchmark::State& state) {
  for (auto _ : state) {
    boost::json::value v = boost::json::parse(kPassing);
    benchmark::DoNotOptimize(v);
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kPassing.size()));
}
BENCHMARK(BM_BoostJSONParseBaseline);

}  // namespace
}  // namespace omnix::decoder
