#include "lib/log/writer.h"

#include <cerrno>
#include <cstring>
#include <string>

namespace omnix::log {

errors::Result<size_t> FileWriter::Write(std::string_view bytes) {
  flockfile(file_);
  const size_t n = fwrite_unlocked(bytes.data(), 1, bytes.size(), file_);
  const int flushed = fflush_unlocked(file_);
  const int saved_errno = errno;
  funlockfile(file_);
  if (n != bytes.size() || flushed != 0) {
    return {n, errors::Foreign(std::strerror(saved_errno))};
  }
  return {n, nullptr};
}

std::shared_ptr<Writer> Stdout() {
  // Never destroyed: threads may still log while static objects are torn down.
  static const auto* const out = new std::shared_ptr<Writer>(std::make_shared<FileWriter>(stdout));
  return *out;
}

}  // namespace omnix::log
