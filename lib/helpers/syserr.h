// Errors of system calls on files, as values of errors.h.
//
// A SysError keeps the operation, the path and the errno, and reads
// "open /srv/data/x.txt: No such file or directory". Callers test its kind
// with errors::Is against the sentinels below, also through wrappers:
//
//   auto [data, err] = resources::Read("Countries.csv");
//   if (errors::Is(err, helpers::ErrNotExist())) ...
#pragma once

#include <string>

#include "lib/log/errors/errors.h"

namespace omnix::helpers {

// The failure of one system call on one path.
class SysError final : public errors::ErrorObject {
 public:
  SysError(std::string op, std::string path, int errnum)
      : op_(std::move(op)), path_(std::move(path)), errno_(errnum) {}

  // "op path: system message".
  std::string Error() const override;
  // True for the sentinel that matches errno (see ErrNotExist and its kin).
  bool Is(const errors::Error& target) const override;

  const std::string& Op() const { return op_; }
  const std::string& Path() const { return path_; }
  int Errno() const { return errno_; }

 private:
  std::string op_;    // the operation that failed ("open", "read", "remove", ...)
  std::string path_;  // the path it was given
  int errno_;         // the system's error number
};

// A SysError for the operation on the path, with the errno.
errors::Error NewSysError(std::string op, std::string path, int errnum);

// Sentinels for errors::Is. A SysError matches
//   ErrNotExist:   ENOENT
//   ErrExist:      EEXIST, ENOTEMPTY
//   ErrPermission: EACCES, EPERM
const errors::Error& ErrNotExist();
const errors::Error& ErrExist();
const errors::Error& ErrPermission();

}  // namespace omnix::helpers
