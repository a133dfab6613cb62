// The writer between the logger and the log file. A logging caller only
// copies its record into a queue; one task of the writer gathers the records
// and hands them to the file in blocks, one write each: when 1000 records
// have gathered, or when 1 s has passed without a new record. So logging
// never waits for the disk, except while 2000 records wait in the queue, and
// the file sees one write per block instead of one per record.
//
//   auto w = logwriter::NewBufferedLogWriter(std::make_shared<log::FileWriter>(file));
//   log::SetWriter("file", log::FormatPlain, log::InfoLevel, log::WithOutput(w));
//   ...
//   w->Close();  // writes what is still gathered, then ends the task
//
// Write errors of the file are ignored: a log file has nowhere to report them.
#pragma once

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/log/writer.h"

namespace omnix::logwriter {

class BufferedLogWriter final : public log::Writer {
 public:
  // Records that may wait in the queue; a caller that finds it full waits
  // until the task has taken them.
  static constexpr size_t kQueueRoom = 2000;
  // Records written in one block at most; as many gathered are written at once.
  static constexpr size_t kBlockRecords = 1000;
  // Quiet time after the newest record after which the gathered ones are written.
  static constexpr std::chrono::seconds kIdleWrite{1};

  // Starts the task that writes into file.
  explicit BufferedLogWriter(std::shared_ptr<log::Writer> file);
  // Close.
  ~BufferedLogWriter() override;
  BufferedLogWriter(const BufferedLogWriter&) = delete;
  BufferedLogWriter& operator=(const BufferedLogWriter&) = delete;

  // Copies the record into the queue (waiting while the queue is full) and
  // gives its length and no error; after Close the record is dropped, with
  // the same answer.
  errors::Result<size_t> Write(std::string_view bytes) override;

  // Writes every record queued so far, in blocks, and ends the task. Records
  // that come later are dropped. A second Close does nothing.
  void Close();

 private:
  // The task: waits for a full block, the quiet time or Close, and writes.
  void run();
  // Writes the records of block (ends: the end of each in block) in pieces
  // of at most kBlockRecords records, one write each.
  void save(const std::string& block, const std::vector<size_t>& ends);

  const std::shared_ptr<log::Writer> file_;  // where the blocks go

  std::mutex mu_;                     // guards the fields below
  std::condition_variable taskWake_;  // the task waits here for records, the time or Close
  std::condition_variable roomFree_;  // callers wait here while the queue is full
  std::string queued_;                // the queued records, back to back
  std::vector<size_t> ends_;          // the end of each queued record in queued_
  std::chrono::steady_clock::time_point newest_;  // when the newest queued record came
  bool closed_ = false;                           // Close was called

  std::thread task_;  // runs run(); started last, joined by Close
};

// A BufferedLogWriter on file, its task started.
std::shared_ptr<BufferedLogWriter> NewBufferedLogWriter(std::shared_ptr<log::Writer> file);

}  // namespace omnix::logwriter
