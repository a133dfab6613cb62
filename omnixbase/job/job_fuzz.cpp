// Fuzz target: the byte stream of a job connection, read request by request
// as the connection reader does, each request answered into a string. Run
// once with the default limits over a stream that arrives in small pieces,
// once with tight limits, so that refused requests are covered too. Seeds:
// fuzz/job/seed, requests from the tests.
#include <cstddef>
#include <cstdint>
#include <string>

#include "omnixbase/job/job.h"

namespace {

using namespace omnix::job;

// Requests read from one stream at most; a stream of tiny requests must not
// make one input run for long.
constexpr int kMaxRequests = 200;

void ReadAll(const std::string& bytes, size_t chunk, size_t buffer, const ParserLimits& limits) {
  StringReader in(bytes, chunk);
  BufferedReader buf(in, buffer);
  Request scratch;
  ConnectionContext names;
  for (int i = 0; i < kMaxRequests; ++i) {
    auto [parsed, err] = ReadJob(buf, scratch, names, limits);
    if (err) return;
    const auto answer = parsed.refused ? parsed.job.RespondError(parsed.refused)
                                       : parsed.job.RespondText(parsed.job.DataBytes);
    StringWriter out;
    answer->WriteTo(&out);
    for (const std::string& p : parsed.job.Param) encodeParam(p);
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string bytes(reinterpret_cast<const char*>(data), size);
  ReadAll(bytes, 1 + size % 7, BufferedReader::kDefaultSize, ParserLimits{});
  ParserLimits tight;
  tight.max_body_bytes = 64;
  tight.max_line_bytes = 32;
  tight.max_head_bytes = 256;
  tight.max_header_count = 8;
  tight.max_param_index = 4;
  ReadAll(bytes, SIZE_MAX, 16, tight);
  return 0;
}
