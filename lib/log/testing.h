// Hooks for tests of code that logs. Never used by the programs.
#pragma once

#include <mutex>
#include <string>
#include <vector>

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

}  // namespace omnix::log::testhook
