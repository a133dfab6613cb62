// The rotating log file of the event server.
//
// Writes go to one file; a write that would take the file past maxBytes
// first rotates it: the file is renamed to its base name, a hyphen, the UTC
// time of rotation (2026-10-07T11-46-03.500) and its extension, compressed
// with gzip (".gz" appended), and a new file is begun. Of the rotated files
// at most maxBackups are kept, none older than maxAge.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>

#include "lib/log/writer.h"

namespace omnix::omnixserver2 {

inline constexpr int64_t kLogMaxBytes = int64_t{100} << 20;
inline constexpr int kLogMaxBackups = 10;
inline constexpr std::chrono::hours kLogMaxAge{24 * 90};

class RotatingFile final : public log::Writer {
 public:
  explicit RotatingFile(std::string path, int64_t maxBytes = kLogMaxBytes,
                        int maxBackups = kLogMaxBackups, std::chrono::hours maxAge = kLogMaxAge);
  ~RotatingFile() override;
  RotatingFile(const RotatingFile&) = delete;
  RotatingFile& operator=(const RotatingFile&) = delete;

  errors::Result<size_t> Write(std::string_view bytes) override;
  void Close();
  const std::string& Path() const { return path_; }

 private:
  errors::Error openLocked();
  void rotateLocked();
  void pruneLocked();

  const std::string path_;
  const int64_t maxBytes_;
  const int maxBackups_;
  const std::chrono::hours maxAge_;
  std::mutex mu_;
  std::FILE* f_ = nullptr;
  int64_t size_ = 0;
};

}  // namespace omnix::omnixserver2
