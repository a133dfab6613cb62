// Output streams of log writers.
//
// A Writer takes the bytes of one record in one call. The logging core never
// splits a record over several calls, so a stream that keeps each call whole
// keeps records of concurrent threads apart.
#pragma once

#include <cstddef>
#include <cstdio>
#include <memory>
#include <string_view>

#include "lib/log/errors/errors.h"

namespace omnix::log {

// A byte sink for log records.
class Writer {
 public:
  virtual ~Writer() = default;
  // Takes all of `bytes`; gives the number of bytes taken and an error or none.
  virtual errors::Result<size_t> Write(std::string_view bytes) = 0;
};

// A stdio stream (not owned). Every record is written and flushed while the
// stream is locked: records of concurrent threads stay whole, and a record is
// with the operating system before a panic-level record ends the process
// without flushing anything.
class FileWriter final : public Writer {
 public:
  explicit FileWriter(std::FILE* file) : file_(file) {}
  errors::Result<size_t> Write(std::string_view bytes) override;

 private:
  std::FILE* file_;  // the stream written to; the caller keeps it open
};

// The process's standard output, shared by every writer that uses it.
std::shared_ptr<Writer> Stdout();

}  // namespace omnix::log
