#include "lib/helpers/resources/resources.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>

#include "lib/helpers/filepath.h"
#include "lib/helpers/resources/testing.h"
#include "lib/helpers/syserr.h"
#include "lib/helpers/utf8.h"

namespace omnix::resources {
namespace {

// Written by Init before other threads use the package, read-only afterwards.
std::string sourceDir;   // where the files that ship with the program lie
std::string dynamicDir;  // where files written at run time lie

// The permission bit that would let every user write.
constexpr mode_t kWorldWrite = S_IWOTH;
// Read and write bytes at a time when a file's size is not known.
constexpr size_t kReadChunk = 64 * 1024;

// Refuses a name that would leave the folder it is joined to. The empty name
// and "." stand for the folder itself.
errors::Error CheckName(std::string_view name) {
  if (!name.empty() && (name.front() == '/' || !helpers::IsLocalPath(name))) {
    return errors::Errorf("resource path %q leaves its folder", name);
  }
  return nullptr;
}

errors::Error SysErr(const char* op, const std::string& path, int errnum) {
  return helpers::NewSysError(op, path, errnum);
}

FileInfo InfoOf(const std::string& path, const struct stat& st) {
  FileInfo fi;
  const size_t slash = path.rfind('/');
  fi.name = slash == std::string::npos ? path : path.substr(slash + 1);
  fi.size = st.st_size;
  fi.mode = st.st_mode;
  fi.modTime = std::chrono::system_clock::time_point(
      std::chrono::duration_cast<std::chrono::system_clock::duration>(
          std::chrono::seconds(st.st_mtim.tv_sec) + std::chrono::nanoseconds(st.st_mtim.tv_nsec)));
  fi.isDir = S_ISDIR(st.st_mode);
  return fi;
}

errors::Result<File> Open(const std::string& path, int flags, mode_t perm) {
  int fd;
  do {
    fd = ::open(path.c_str(), flags | O_CLOEXEC, perm & ~kWorldWrite);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) return {File(), SysErr("open", path, errno)};
  return {File(fd, path), nullptr};
}

errors::Result<std::string> ReadPath(const std::string& path) {
  auto [f, err] = Open(path, O_RDONLY, 0);
  if (err) return {"", err};
  std::string out;
  struct stat st;
  if (::fstat(f.Fd(), &st) == 0 && st.st_size > 0) out.reserve(st.st_size);
  char buf[kReadChunk];
  while (true) {
    auto [n, rerr] = f.Read(buf);
    if (rerr) return {"", rerr};
    if (n == 0) break;
    out.append(buf, n);
  }
  return {std::move(out), nullptr};
}

errors::Result<FileInfo> StatPath(const std::string& path) {
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return {{}, SysErr("stat", path, errno)};
  return {InfoOf(path, st), nullptr};
}

// Creates the folder and every missing one above it with the bits.
errors::Error MkdirAll(const std::string& path, mode_t perm) {
  struct stat st;
  if (::stat(path.c_str(), &st) == 0) {
    return S_ISDIR(st.st_mode) ? nullptr : SysErr("mkdir", path, ENOTDIR);
  }
  for (size_t i = 1; i <= path.size(); ++i) {
    if (i < path.size() && path[i] != '/') continue;
    const std::string part = path.substr(0, i);
    if (::mkdir(part.c_str(), perm) == 0) continue;
    const int e = errno;
    if (e == EEXIST && ::stat(part.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) continue;
    return SysErr("mkdir", part, e);
  }
  return nullptr;
}

// Whether a failed open below the dynamic folder should be tried below the
// source folder: the file is not there (or a path element is no folder, which
// also means the file is not there).
bool Missing(const errors::Error& err) {
  if (errors::Is(err, helpers::ErrNotExist())) return true;
  const auto* se = dynamic_cast<const helpers::SysError*>(err.get());
  return se != nullptr && se->Errno() == ENOTDIR;
}

// Whether a web request's path can be taken as a relative path at all.
errors::Error CheckWebPath(std::string_view p) {
  for (size_t i = 0; i < p.size();) {
    const helpers::utf8::Rune r = helpers::utf8::DecodeRune(p, i);
    if ((r.rune == helpers::utf8::kRuneError && r.size == 1) || r.rune == '\\' || r.rune == ':' ||
        r.rune == 0) {
      return errors::New("invalid or unsafe file path");
    }
    i += r.size;
  }
  return nullptr;
}

}  // namespace

// ---- File -------------------------------------------------------------------

File::File(File&& o) noexcept : fd_(o.fd_), name_(std::move(o.name_)) { o.fd_ = -1; }

File& File::operator=(File&& o) noexcept {
  if (this != &o) {
    Close();
    fd_ = o.fd_;
    name_ = std::move(o.name_);
    o.fd_ = -1;
  }
  return *this;
}

File::~File() { Close(); }

errors::Result<size_t> File::Read(std::span<char> buf) {
  while (true) {
    const ssize_t n = ::read(fd_, buf.data(), buf.size());
    if (n >= 0) return {static_cast<size_t>(n), nullptr};
    if (errno != EINTR) return {0, SysErr("read", name_, errno)};
  }
}

errors::Result<size_t> File::Write(std::string_view data) {
  size_t done = 0;
  while (done < data.size()) {
    const ssize_t n = ::write(fd_, data.data() + done, data.size() - done);
    if (n < 0) {
      if (errno == EINTR) continue;
      return {done, SysErr("write", name_, errno)};
    }
    done += static_cast<size_t>(n);
  }
  return {done, nullptr};
}

errors::Result<FileInfo> File::Stat() const {
  struct stat st;
  if (::fstat(fd_, &st) != 0) return {{}, SysErr("stat", name_, errno)};
  return {InfoOf(name_, st), nullptr};
}

errors::Error File::Close() {
  if (fd_ < 0) return nullptr;
  const int fd = fd_;
  fd_ = -1;
  // On Linux the descriptor is gone even when close reports EINTR: no retry.
  if (::close(fd) != 0 && errno != EINTR) return SysErr("close", name_, errno);
  return nullptr;
}

// ---- Package functions -----------------------------------------------------------

errors::Error Init(std::string_view pSourceDir, std::string_view /*programName*/) {
  std::string dir(pSourceDir);
  if (dir.empty()) {
    std::error_code ec;
    const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return SysErr("readlink", "/proc/self/exe", ec.value());
    dir = exe.parent_path().string();
  }
  sourceDir = dir;
  dynamicDir = std::move(dir);
  return nullptr;
}

errors::Result<File> OpenFile(std::string_view name, int flags, mode_t perm) {
  if (auto err = CheckName(name)) return {File(), err};
  return Open(helpers::JoinPath(dynamicDir, name), flags, perm);
}

errors::Error Write(std::string_view name, std::string_view data, mode_t perm) {
  if (auto err = CheckName(name)) return err;
  const std::string path = helpers::JoinPath(dynamicDir, name);
  const size_t slash = path.rfind('/');
  if (slash != std::string::npos && slash > 0) {
    // A folder without search permission could not be entered, so whoever
    // may read gets search too.
    const mode_t dirPerm = (perm | (perm & 0444) >> 2) & ~kWorldWrite;
    if (auto err = MkdirAll(path.substr(0, slash), dirPerm)) return err;
  }
  auto [f, err] = Open(path, O_WRONLY | O_CREAT | O_TRUNC, perm);
  if (err) return err;
  if (auto [n, werr] = f.Write(data); werr) return werr;
  return f.Close();
}

errors::Result<std::string> Read(std::string_view name) {
  if (auto err = CheckName(name)) return {"", err};
  auto res = ReadPath(helpers::JoinPath(dynamicDir, name));
  if (res.err && errors::Is(res.err, helpers::ErrNotExist())) {
    return ReadPath(helpers::JoinPath(sourceDir, name));
  }
  return res;
}

errors::Result<FileInfo> Stat(std::string_view name) {
  if (auto err = CheckName(name)) return {{}, err};
  auto res = StatPath(helpers::JoinPath(dynamicDir, name));
  if (res.err && errors::Is(res.err, helpers::ErrNotExist())) {
    return StatPath(helpers::JoinPath(sourceDir, name));
  }
  return res;
}

errors::Result<File> HttpDirOpen(std::string_view dir, std::string_view filePath) {
  if (auto err = CheckName(dir)) return {File(), err};
  if (auto err = CheckWebPath(filePath)) return {File(), err};
  // Rooted, ".." cannot climb above the root; without the root it is relative to dir.
  std::string rooted = "/";
  rooted += filePath;
  const std::string rel = helpers::CleanPath(rooted).substr(1);
  auto res = Open(helpers::JoinPath(helpers::JoinPath(dynamicDir, dir), rel), O_RDONLY, 0);
  if (res.err && Missing(res.err)) {
    return Open(helpers::JoinPath(helpers::JoinPath(sourceDir, dir), rel), O_RDONLY, 0);
  }
  return res;
}

errors::Error Remove(std::string_view name) {
  if (auto err = CheckName(name)) return err;
  const std::string path = helpers::JoinPath(dynamicDir, name);
  if (::unlink(path.c_str()) == 0) return nullptr;
  int e = errno;
  if (::rmdir(path.c_str()) == 0) return nullptr;
  // unlink's reason is the telling one for a file; rmdir's for a folder.
  if (errno != ENOTDIR) e = errno;
  return SysErr("remove", path, e);
}

errors::Error RemoveAll(std::string_view name) {
  if (auto err = CheckName(name)) return err;
  if (helpers::CleanPath(name) == ".") {
    return errors::Errorf("resource path %q names the resource folder itself", name);
  }
  const std::string path = helpers::JoinPath(dynamicDir, name);
  std::error_code ec;
  std::filesystem::remove_all(path, ec);
  if (ec) return SysErr("remove", path, ec.value());
  return nullptr;
}

namespace testhook {

void SetDirs(std::string source, std::string dynamic) {
  sourceDir = std::move(source);
  dynamicDir = std::move(dynamic);
}

}  // namespace testhook
}  // namespace omnix::resources
