#include "omnixserver/pkg/database/sqlite/lock_file.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "lib/helpers/format/format.h"
#include "lib/helpers/syserr.h"

namespace omnix::sqlite {

namespace {

// Times Acquire starts over when the file it locked was deleted and
// replaced by its previous holder meanwhile. Each round needs a holder to
// close in between, so a few rounds are plenty.
constexpr int kAcquireRounds = 5;

// Permission bits of a new lock file: readable by all, writable by the owner
// only, so that no umask can make it world-writable.
constexpr mode_t kLockFileMode = 0644;

// The lock of a file held by another process.
class LockHeldError final : public errors::ErrorObject {
 public:
  explicit LockHeldError(std::string path) : path_(std::move(path)) {}
  std::string Error() const override {
    return helpers::Sprintf("lock file %s is held by another process", path_);
  }
  bool Is(const errors::Error& target) const override { return target == ErrLockHeld(); }

 private:
  std::string path_;  // the lock file
};

// A lock file name that leads to something else than a regular file.
errors::Error NotRegularError(const std::string& path) {
  return errors::New(helpers::Sprintf("lock file %s is not a regular file", path));
}

}  // namespace

std::string LockFileName(std::string_view eventFile) {
  if (eventFile.size() < kLockSuffixLen) return "";
  return std::string(eventFile.substr(0, eventFile.size() - kLockSuffixLen)) + "ldb";
}

const errors::Error& ErrLockHeld() {
  static const errors::Error e = errors::Foreign("lock file is held by another process");
  return e;
}

errors::Result<std::unique_ptr<LockFile>> LockFile::Acquire(const std::string& path) {
  for (int round = 0; round < kAcquireRounds; ++round) {
    // Taking the lock empties the file, so a symbolic link named like the
    // lock file must not lead there: it is not followed. O_NONBLOCK keeps
    // the open of a FIFO or a device from waiting; what is opened is looked
    // at before it is touched.
    const int fd =
        ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, kLockFileMode);
    if (fd < 0) {
      const int e = errno;
      struct stat st {};
      if ((e == ELOOP || e == EISDIR) && ::lstat(path.c_str(), &st) == 0 && !S_ISREG(st.st_mode)) {
        return {nullptr, NotRegularError(path)};
      }
      return {nullptr, helpers::NewSysError("open", path, e)};
    }
    struct stat opened {};
    if (::fstat(fd, &opened) != 0 || !S_ISREG(opened.st_mode)) {
      ::close(fd);
      return {nullptr, NotRegularError(path)};
    }
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) {
      const int e = errno;
      ::close(fd);
      if (e == EWOULDBLOCK) return {nullptr, errors::Wrap(std::make_shared<LockHeldError>(path))};
      return {nullptr, helpers::NewSysError("flock", path, e)};
    }
    // The previous holder may have deleted the file between our open and our
    // lock; then the lock is on a file nobody else will find, and a newcomer
    // would create a fresh one beside us. Only a lock on the file the name
    // leads to now counts.
    struct stat held {};
    struct stat named {};
    if (::fstat(fd, &held) != 0 || ::lstat(path.c_str(), &named) != 0 ||
        held.st_dev != named.st_dev || held.st_ino != named.st_ino) {
      ::close(fd);
      continue;
    }
    if (::ftruncate(fd, 0) != 0) {
      const int e = errno;
      ::close(fd);
      return {nullptr, helpers::NewSysError("truncate", path, e)};
    }
    return {std::unique_ptr<LockFile>(new LockFile(path, fd)), nullptr};
  }
  return {nullptr, errors::New(helpers::Sprintf(
                       "lock file %s keeps being replaced while it is locked", path))};
}

LockFile::~LockFile() {
  if (fd_ >= 0) ::close(fd_);
}

void LockFile::Remove() {
  if (fd_ < 0) return;
  ::unlink(path_.c_str());
  ::close(fd_);
  fd_ = -1;
}

}  // namespace omnix::sqlite
