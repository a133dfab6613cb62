// Costs of log calls, each beside a baseline in the same run:
// - a call at a level no writer admits, against an empty function call;
// - JSON-lines records to /dev/null through a stdio stream that only buffers,
//   against writing the same bytes with one fwrite per record;
// - the same through FileWriter, which flushes every record so that none
//   waits in a buffer when the process ends or crashes, against one fwrite and
//   one fflush per record.
// The log file does not use FileWriter directly: its records go through
// logwriter::BufferedLogWriter, measured beside plain fwrite in
// lib/helpers/logwriter.

#include <benchmark/benchmark.h>

#include <cstdio>

#include "lib/log/log.h"
#include "lib/log/testing.h"

namespace omnix::log {
namespace {

[[gnu::noinline]] void EmptyCall(const char* msg, int n) {
  benchmark::DoNotOptimize(msg);
  benchmark::DoNotOptimize(n);
}

void BM_EmptyCall(benchmark::State& state) {
  int i = 0;
  for (auto _ : state) EmptyCall("hello", ++i);
}
BENCHMARK(BM_EmptyCall);

void BM_NotAdmitted(benchmark::State& state) {
  testhook::ResetWriters();
  SetDefaultWriter(WarnLevel, FormatJSON);
  for (auto _ : state) Debug().Msg("hello");
}
BENCHMARK(BM_NotAdmitted);

void BM_NotAdmittedWithFields(benchmark::State& state) {
  testhook::ResetWriters();
  SetDefaultWriter(WarnLevel, FormatJSON);
  int i = 0;
  for (auto _ : state) Debug().String("event", "E1").Int("n", ++i).Msg("hello");
}
BENCHMARK(BM_NotAdmittedWithFields);

std::FILE* DevNull() {
  static std::FILE* f = std::fopen("/dev/null", "w");
  return f;
}

void LogOne(int i) { Info().String("event", "E1").Int("n", i).Msg("result saved"); }

// The bytes of one record as the logger writes it.
std::string SampleRecord() {
  testhook::ResetWriters();
  auto out = std::make_shared<testhook::CaptureWriter>();
  SetDefaultWriter(InfoLevel, FormatJSON, WithOutput(out));
  LogOne(123456);
  return out->Writes().at(0);
}

void BM_FwriteBaseline(benchmark::State& state) {
  const std::string rec = SampleRecord();
  for (auto _ : state) std::fwrite(rec.data(), 1, rec.size(), DevNull());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rec.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FwriteBaseline);

void BM_FwriteFlushBaseline(benchmark::State& state) {
  const std::string rec = SampleRecord();
  for (auto _ : state) {
    std::fwrite(rec.data(), 1, rec.size(), DevNull());
    std::fflush(DevNull());
  }
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rec.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FwriteFlushBaseline);

// A stdio stream written without flushing: the cost of the logger itself.
class BufferedWriter final : public Writer {
 public:
  errors::Result<size_t> Write(std::string_view bytes) override {
    return {std::fwrite(bytes.data(), 1, bytes.size(), DevNull()), nullptr};
  }
};

void JsonRecords(benchmark::State& state, std::shared_ptr<Writer> out) {
  const std::string rec = SampleRecord();
  testhook::ResetWriters();
  SetDefaultWriter(InfoLevel, FormatJSON, WithOutput(std::move(out)));
  int i = 100000;
  for (auto _ : state) LogOne(++i);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rec.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_JsonRecordsBuffered(benchmark::State& state) {
  JsonRecords(state, std::make_shared<BufferedWriter>());
}
BENCHMARK(BM_JsonRecordsBuffered);

void BM_JsonRecordsFileWriter(benchmark::State& state) {
  JsonRecords(state, std::make_shared<FileWriter>(DevNull()));
}
BENCHMARK(BM_JsonRecordsFileWriter);

// For comparison: the plain console format reads each record back.
void BM_ConsoleRecords(benchmark::State& state) {
  testhook::ResetWriters();
  SetDefaultWriter(InfoLevel, FormatPlain, WithOutput(std::make_shared<FileWriter>(DevNull())));
  int i = 100000;
  for (auto _ : state) LogOne(++i);
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_ConsoleRecords);

}  // namespace
}  // namespace omnix::log
