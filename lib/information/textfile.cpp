#include "lib/information/textfile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "lib/helpers/syserr.h"

namespace omnix::information {

namespace {

// The umask of the process without changing it: umask(2) can only be read by
// setting it, which would race with other threads that create files.
mode_t CurrentUmask() {
  constexpr mode_t kFallback = 022;  // the usual default where /proc tells nothing
  FILE* f = std::fopen("/proc/self/status", "re");
  if (!f) return kFallback;
  char line[256];
  mode_t mask = kFallback;
  while (std::fgets(line, sizeof line, f)) {
    unsigned int m = 0;
    if (std::sscanf(line, "Umask: %o", &m) == 1) {
      mask = static_cast<mode_t>(m);
      break;
    }
  }
  std::fclose(f);
  return mask;
}

// Writes all of data to fd, going on after short writes and interrupts.
int WriteAll(int fd, std::string_view data) {
  while (!data.empty()) {
    const ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return errno;
    }
    data.remove_prefix(static_cast<size_t>(n));
  }
  return 0;
}

}  // namespace

errors::Result<std::string> ReadFileText(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {{}, helpers::NewSysError("open", path, errno)};
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return {{}, helpers::NewSysError("read", path, e)};
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return {std::move(out), nullptr};
}

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines(1);
  for (char c : text) {
    if (c == '\r') continue;
    if (c == '\n') {
      lines.emplace_back();
    } else {
      lines.back().push_back(c);
    }
  }
  return lines;
}

std::vector<std::string_view> SplitFields(std::string_view s, char sep) {
  std::vector<std::string_view> out;
  size_t start = 0;
  for (;;) {
    const size_t pos = s.find(sep, start);
    if (pos == std::string_view::npos) {
      out.push_back(s.substr(start));
      return out;
    }
    out.push_back(s.substr(start, pos - start));
    start = pos + 1;
  }
}

errors::Error WriteFileAtomic(const std::string& path, std::string_view data, unsigned perm) {
  // Beside the target, so that the rename stays on one file system.
  std::string tmp = path + ".tmp-XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);  // O_EXCL, mode 0600
  if (fd < 0) return helpers::NewSysError("create", tmp, errno);

  auto fail = [&](const char* op, int e) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return helpers::NewSysError(op, tmp, e);
  };
  if (int e = WriteAll(fd, data)) return fail("write", e);
  // On disk before the rename: after a crash the name holds either the old
  // or the new content, never an empty file.
  if (::fsync(fd) != 0) return fail("sync", errno);
  const mode_t mode = static_cast<mode_t>(perm) & 0777 & ~CurrentUmask() & ~S_IWOTH;
  if (::fchmod(fd, mode) != 0) return fail("chmod", errno);
  if (::close(fd) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return helpers::NewSysError("close", tmp, e);
  }
  if (::rename(tmp.c_str(), path.c_str()) != 0) {
    const int e = errno;
    ::unlink(tmp.c_str());
    return helpers::NewSysError("rename", path, e);
  }
  return nullptr;
}

}  // namespace omnix::information
