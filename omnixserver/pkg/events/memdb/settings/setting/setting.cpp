#include "omnixserver/pkg/events/memdb/settings/setting/setting.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <mutex>
#include <random>

#include "lib/helpers/format/format.h"
#include "lib/helpers/general/general.h"
#include "lib/helpers/syserr.h"
#include "lib/helpers/text.h"

namespace omnix::setting {

namespace {

// Permission bits of new folders and files (before the umask): the server's
// user writes, its group reads, nobody else.
constexpr mode_t kDirMode = 0750;
constexpr mode_t kFileMode = 0640;
// Attempts at finding an unused temporary name; a clash needs another writer
// drawing the same 64-bit number, so a second attempt all but never happens.
constexpr int kTempNameAttempts = 8;

std::mutex g_dirMux;                     // guards g_dir
std::string g_dir;                       // the settings directory; empty when none
std::atomic<uint64_t> g_tempCounter{0};  // makes temporary names of one process distinct

bool isHexDigit(char c) {
  return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
}

// Creates dir and every missing parent with kDirMode; existing folders are fine.
errors::Error mkdirAll(const std::string& dir) {
  for (size_t pos = 1; pos <= dir.size(); ++pos) {
    if (pos != dir.size() && dir[pos] != '/') continue;
    const std::string part = dir.substr(0, pos);
    if (::mkdir(part.c_str(), kDirMode) == 0) continue;
    const int e = errno;
    struct stat st {};
    if (e == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return helpers::NewSysError("mkdir", part, e == EEXIST ? ENOTDIR : e);
  }
  return nullptr;
}

errors::Error writeAll(int fd, std::string_view bytes, const std::string& path) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(fd, bytes.data(), bytes.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return helpers::NewSysError("write", path, errno);
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return nullptr;
}

// Writes bytes to path through a temporary file beside it, so that a reader
// sees either the old file or the whole new one.
errors::Error writeFileAtomically(const std::string& folder, const std::string& path,
                                  std::string_view bytes) {
  static thread_local std::mt19937_64 rng{std::random_device{}()};
  std::string tmp;
  int fd = -1;
  for (int attempt = 0; attempt < kTempNameAttempts && fd < 0; ++attempt) {
    tmp = helpers::Sprintf("%s/.tmp-%d-%d-%x", folder, static_cast<int64_t>(::getpid()),
                           g_tempCounter.fetch_add(1), rng());
    fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kFileMode);
    if (fd < 0 && errno != EEXIST) return helpers::NewSysError("open", tmp, errno);
  }
  if (fd < 0) return helpers::NewSysError("open", tmp, EEXIST);
  if (errors::Error err = writeAll(fd, bytes, tmp)) {
    ::close(fd);
    ::unlink(tmp.c_str());
    return err;
  }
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

errors::Result<std::string> readAll(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {"", helpers::NewSysError("open", path, errno)};
  std::string out;
  char buf[64 * 1024];
  for (;;) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0) {
      if (errno == EINTR) continue;
      const int e = errno;
      ::close(fd);
      return {"", helpers::NewSysError("read", path, e)};
    }
    if (n == 0) break;
    out.append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return {std::move(out), nullptr};
}

std::string withSlash(std::string_view dir) {
  std::string d(dir);
  if (d.empty() || d.back() != '/') d.push_back('/');
  return d;
}

}  // namespace

void SetSettingsDir(std::string_view dir) {
  std::lock_guard lock(g_dirMux);
  g_dir = dir;
}

std::string SettingsDir() {
  std::lock_guard lock(g_dirMux);
  return g_dir;
}

bool ValidHash(std::string_view hash) {
  if (hash.size() != kHashLen) return false;
  for (const char c : hash) {
    if (!isHexDigit(c)) return false;
  }
  return true;
}

std::string ExternalPath(std::string_view dir, std::string_view hash) {
  return withSlash(dir) + std::string(hash.substr(0, 2)) + "/" + std::string(hash) + ".dat";
}

errors::Result<std::string> SaveExternal(std::string_view value) {
  const std::string dir = SettingsDir();
  if (dir.empty()) return {"", errors::New("settings directory not configured")};
  std::string h = helpers::GetMD5Hash(value);
  const std::string folder = withSlash(dir) + h.substr(0, 2);
  if (errors::Error err = mkdirAll(folder)) return {"", err};
  if (errors::Error err =
          writeFileAtomically(folder, ExternalPath(dir, h), helpers::StringToWindows1252(value))) {
    return {"", err};
  }
  return {std::move(h), nullptr};
}

errors::Result<std::string> GetExternal(std::string_view hash) {
  if (!ValidHash(hash)) return {"", errors::New("md5 hash value invalid")};
  const std::string dir = SettingsDir();
  if (dir.empty()) return {"", errors::New("settings directory not configured")};
  auto [bytes, err] = readAll(ExternalPath(dir, hash));
  if (err) return {"", err};
  return {helpers::Windows1252ToString(bytes), nullptr};
}

}  // namespace omnix::setting
