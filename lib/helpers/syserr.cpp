#include "lib/helpers/syserr.h"

#include <cerrno>
#include <system_error>

namespace omnix::helpers {

std::string SysError::Error() const {
  return op_ + " " + path_ + ": " + std::generic_category().message(errno_);
}

bool SysError::Is(const errors::Error& target) const {
  if (target == ErrNotExist()) return errno_ == ENOENT;
  if (target == ErrExist()) return errno_ == EEXIST || errno_ == ENOTEMPTY;
  if (target == ErrPermission()) return errno_ == EACCES || errno_ == EPERM;
  return false;
}

errors::Error NewSysError(std::string op, std::string path, int errnum) {
  return std::make_shared<const SysError>(std::move(op), std::move(path), errnum);
}

const errors::Error& ErrNotExist() {
  static const errors::Error e = errors::Foreign("file does not exist");
  return e;
}

const errors::Error& ErrExist() {
  static const errors::Error e = errors::Foreign("file already exists");
  return e;
}

const errors::Error& ErrPermission() {
  static const errors::Error e = errors::Foreign("permission denied");
  return e;
}

}  // namespace omnix::helpers
