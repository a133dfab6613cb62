// The log file's writer (BufferedLogWriter, as the event server sets it up:
// the records of the "file" writer go through it to the file) beside plain
// fwrite of the same record, one call per record, in the same run. Both
// write to /dev/null, so the figures are the writers' own cost: the copy
// into the queue and the task's block writes here, stdio's buffer and its
// writes there. The writer is to reach at least a third of fwrite's records
// per second. Rates are taken on the clock on the wall: the writer's task
// works on a thread of its own, whose time the caller's CPU time leaves out.
//
// For comparison, whole log calls through the same writer: the record of
// the log file's plain format, and of JSON lines.
#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>
#include <string>

#include "lib/helpers/logwriter/buffered.h"
#include "lib/log/log.h"
#include "lib/log/testing.h"

namespace omnix::logwriter {
namespace {

std::FILE* DevNull() {
  static std::FILE* f = std::fopen("/dev/null", "w");
  return f;
}

void LogOne(int i) { log::Info().String("event", "E1").Int("n", i).Msg("result saved"); }

// The bytes of one record of the log file (plain format).
std::string SampleRecord() {
  log::testhook::ResetWriters();
  auto out = std::make_shared<log::testhook::CaptureWriter>();
  log::SetDefaultWriter(log::InfoLevel, log::FormatPlain, log::WithOutput(out));
  LogOne(123456);
  log::testhook::ResetWriters();
  return out->Writes().at(0);
}

void BM_FwriteBaseline(benchmark::State& state) {
  const std::string rec = SampleRecord();
  for (auto _ : state) std::fwrite(rec.data(), 1, rec.size(), DevNull());
  std::fflush(DevNull());
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rec.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_FwriteBaseline)->UseRealTime();

// The queue holds at most 2000 records, so the callers' pace is the pace at
// which the task gets them into the file: what waits untimed at the end is
// a few thousand records of millions.
void BM_BufferedLogWriter(benchmark::State& state) {
  const std::string rec = SampleRecord();
  auto w = NewBufferedLogWriter(std::make_shared<log::FileWriter>(DevNull()));
  for (auto _ : state) w->Write(rec);
  w->Close();
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * rec.size()));
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BufferedLogWriter)->UseRealTime();

// The same, with several threads logging at once.
void BM_BufferedLogWriterThreads(benchmark::State& state) {
  static const std::string rec = SampleRecord();
  static std::shared_ptr<BufferedLogWriter> w;
  if (state.thread_index() == 0) {
    w = NewBufferedLogWriter(std::make_shared<log::FileWriter>(DevNull()));
  }
  for (auto _ : state) w->Write(rec);
  if (state.thread_index() == 0) {
    // Every thread has left its loop before the first one returns from it.
    w->Close();
    w.reset();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}
BENCHMARK(BM_BufferedLogWriterThreads)->Threads(4)->UseRealTime();

void LogCalls(benchmark::State& state, log::Format format) {
  auto w = NewBufferedLogWriter(std::make_shared<log::FileWriter>(DevNull()));
  log::testhook::ResetWriters();
  log::SetDefaultWriter(log::InfoLevel, format, log::WithOutput(w));
  int i = 100000;
  for (auto _ : state) LogOne(++i);
  log::testhook::ResetWriters();
  w->Close();
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
}

void BM_LogCallPlainThroughBufferedLogWriter(benchmark::State& state) {
  LogCalls(state, log::FormatPlain);
}
BENCHMARK(BM_LogCallPlainThroughBufferedLogWriter)->UseRealTime();

void BM_LogCallJsonThroughBufferedLogWriter(benchmark::State& state) {
  LogCalls(state, log::FormatJSON);
}
BENCHMARK(BM_LogCallJsonThroughBufferedLogWriter)->UseRealTime();

}  // namespace
}  // namespace omnix::logwriter
