// The lock file beside an event file.
//
// Its name is the event file's name with the last three bytes replaced by
// "ldb" (event.ses -> event.ldb). While a store has the event open it holds
// the lock file open with an exclusive advisory lock (flock). On Linux an open
// file can be deleted and replaced under its holder, so the lock, not the
// file's presence, is what keeps a second server out: a second Acquire fails
// for as long as the first holder lives, and a lock file left behind by a
// process that died blocks nobody, because the lock died with the process.
//
// The file holds no content; it is created with permission bits 0644 when
// missing and emptied once the lock is held.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"

namespace omnix::sqlite {

// The bytes of an event file name that the lock file name replaces.
inline constexpr size_t kLockSuffixLen = 3;

// The lock file's name for an event file, or "" when the name is shorter
// than three bytes.
std::string LockFileName(std::string_view eventFile);

// Matches (errors::Is) the failure of Acquire on a lock file that another
// process holds.
const errors::Error& ErrLockHeld();

// A held lock file.
class LockFile {
 public:
  // Creates or opens the file and takes its lock without waiting. Fails with
  // ErrLockHeld while another holder has it, with "lock file ... is not a
  // regular file" for a symbolic link (never followed), a folder or any
  // other kind of file, and with the system call's error otherwise.
  static errors::Result<std::unique_ptr<LockFile>> Acquire(const std::string& path);

  LockFile(const LockFile&) = delete;
  LockFile& operator=(const LockFile&) = delete;
  // Releases the lock without deleting the file.
  ~LockFile();

  const std::string& Name() const { return path_; }
  // Deletes the file and then releases the lock: deleting while the lock is
  // still held means no later holder's file can be the one deleted.
  // Failures are ignored; a second call does nothing.
  void Remove();

 private:
  LockFile(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}

  std::string path_;  // the lock file's path
  int fd_ = -1;       // the open, locked file; -1 once released
};

}  // namespace omnix::sqlite
