// Hooks for tests of code that logs. Never used by the programs.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/level.h"
#include "lib/log/log.h"
#include "lib/log/writer.h"

namespace omnix::log::testhook {

// Puts the writer registry back to its start: only "default", a coloured
// console on standard output that admits every level. Entries in progress
// keep writing to the writers they were made for.
void ResetWriters();

// An output stream that keeps every write, for looking at records.
class CaptureWriter final : public Writer {
 public:
  errors::Result<size_t> Write(std::string_view bytes) override {
    std::lock_guard lock(mu_);
    writes_.emplace_back(bytes);
    return {bytes.size(), nullptr};
  }
  // The writes so far, in order.
  std::vector<std::string> Writes() const {
    std::lock_guard lock(mu_);
    return writes_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> writes_;  // one element per write call
};

// Sends the records of the default writer, as JSON lines, to memory while it
// lives: the registry starts from ResetWriters() and goes back to it after, so
// one test's records never reach another.
class Capture {
 public:
  // Admits records of `level` and above.
  explicit Capture(Level level = InfoLevel) {
    ResetWriters();
    SetDefaultWriter(FormatJSON, level, WithOutput(out_));
  }
  ~Capture() { ResetWriters(); }
  Capture(const Capture&) = delete;
  Capture& operator=(const Capture&) = delete;

  // The records so far, one JSON line each, in order.
  std::vector<std::string> Writes() const { return out_->Writes(); }
  // Everything written so far, as one text.
  std::string text() const {
    std::string all;
    for (const auto& s : out_->Writes()) all += s;
    return all;
  }
  // How many times `needle` stands in text(), counting only places that do
  // not overlap.
  size_t count(std::string_view needle) const {
    const std::string all = text();
    size_t n = 0;
    for (size_t pos = all.find(needle); !needle.empty() && pos != std::string::npos;
         pos = all.find(needle, pos + needle.size())) {
      ++n;
    }
    return n;
  }

 private:
  std::shared_ptr<CaptureWriter> out_ = std::make_shared<CaptureWriter>();  // the records
};

}  // namespace omnix::log::testhook
