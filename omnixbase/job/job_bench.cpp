// Reading a typical job and writing its answer, against copying the same
// bytes with memcpy: the framing should cost little next to moving the
// bytes at all.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>

#include "omnixbase/job/job.h"

namespace omnix::job {
namespace {

// An event API call of the web server's client: a route with its query, a
// small JSON body, and an answer of a couple of kilobytes of JSON rows.
const std::string& RequestBytes() {
  static const std::string body =
      R"({"Bib":123,"Contest":2,"Lastname":"Muster","Firstname":"Anna"})";
  static const std::string s =
      "POST /21/0 HTTP/1.1\r\n"
      "Content-Length:" +
      std::to_string(body.size()) +
      "\r\n"
      "User:Anna Muster\r\n"
      "ConnName:Finish PC 2\r\n"
      "Authorization: Bearer 0123456789abcdef0123456789abcdef\r\n"
      "JobID:1234\r\n"
      "Param0:/api/v1/participants/save?contest=2&fields=Bib,Lastname\r\n"
      "Param1:de\r\n"
      "\r\n" +
      body;
  return s;
}

const std::string& AnswerBody() {
  static const std::string s = [] {
    std::string out = "[";
    for (int i = 0; i < 24; ++i) {
      if (i) out += ",";
      out += R"({"Bib":)" + std::to_string(100 + i) +
             R"(,"Lastname":"Muster","Firstname":"Anna","Time":"0:42:17.3"})";
    }
    return out + "]";
  }();
  return s;
}

void BM_ReadJobAndAnswer(benchmark::State& state) {
  StringReader in(RequestBytes());
  BufferedReader buf(in);
  Request scratch;
  ConnectionContext names;
  const ParserLimits limits;
  StringWriter out;
  size_t answer_bytes = 0;
  for (auto _ : state) {
    in.Rewind();
    auto [parsed, err] = ReadJob(buf, scratch, names, limits);
    parsed.job.StartTime = parsed.job.ReceptionTime;
    // The command's answer body; a command builds it anyway.
    auto answer = parsed.job.RespondJSON(AnswerBody());
    out.str().clear();
    answer->WriteTo(&out);
    answer_bytes = out.str().size();
    benchmark::DoNotOptimize(out.str().data());
  }
  state.SetBytesProcessed(state.iterations() *
                          static_cast<int64_t>(RequestBytes().size() + answer_bytes));
}
BENCHMARK(BM_ReadJobAndAnswer);

// The two halves of the above on their own, to tell where the time goes.
void BM_ReadJobOnly(benchmark::State& state) {
  StringReader in(RequestBytes());
  BufferedReader buf(in);
  Request scratch;
  ConnectionContext names;
  const ParserLimits limits;
  for (auto _ : state) {
    in.Rewind();
    auto [parsed, err] = ReadJob(buf, scratch, names, limits);
    benchmark::DoNotOptimize(parsed.job.DataBytes.data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(RequestBytes().size()));
}
BENCHMARK(BM_ReadJobOnly);

void BM_AnswerOnly(benchmark::State& state) {
  OmnixJob job = NewOmnixJob();
  job.ForeignID = 1234;
  job.StartTime = job.ReceptionTime;
  StringWriter out;
  for (auto _ : state) {
    auto answer = job.RespondJSON(AnswerBody());
    out.str().clear();
    answer->WriteTo(&out);
    benchmark::DoNotOptimize(out.str().data());
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(out.str().size()));
}
BENCHMARK(BM_AnswerOnly);

// Baseline: the request bytes and the answer bytes copied once each.
void BM_MemcpyBaseline(benchmark::State& state) {
  const std::string& req = RequestBytes();
  JobResult r;
  r.Result = ResponseJSON;
  r.Data = AnswerBody();
  const std::string answer = r.CreateHTTP();
  std::string in(req.size(), '\0');
  std::string out(answer.size(), '\0');
  for (auto _ : state) {
    std::memcpy(in.data(), req.data(), req.size());
    benchmark::DoNotOptimize(in.data());
    std::memcpy(out.data(), answer.data(), answer.size());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(req.size() + answer.size()));
}
BENCHMARK(BM_MemcpyBaseline);

}  // namespace
}  // namespace omnix::job
