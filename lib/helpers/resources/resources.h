// The program's resource folders: files that ship with the program are read
// from the source folder, files written at run time go to the dynamic folder.
// Both are set by Init (to the same folder) at program start, before any
// other thread uses this package; every other operation only reads them and
// may run on any thread.
//
//   if (auto err = resources::Init(workDir, "HXWS")) return err;
//   auto [bytes, err] = resources::Read("Countries.csv");
//
// Names are paths relative to a folder, with '/' as separator; they are
// joined to the folder and cleaned ("a//b/./c/../d" is "a/b/d"). A name that
// is absolute or climbs out of the folder with ".." is refused, so that a
// name made from outside input cannot reach other files. Files and folders
// are never created writable for everyone: the world-write bit of the
// caller's permission bits is dropped.
//
// Failures of the system are returned as helpers::SysError (syserr.h);
// errors::Is(err, helpers::ErrNotExist()) tells a missing file.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"

namespace omnix::resources {

// What the file system tells about a file.
struct FileInfo {
  std::string name;                               // the base name of the path
  int64_t size = 0;                               // bytes
  mode_t mode = 0;                                // type and permission bits (st_mode)
  std::chrono::system_clock::time_point modTime;  // last modification
  bool isDir = false;                             // a folder
};

// An open file or folder, closed when the File goes out of scope.
class File {
 public:
  File() = default;
  File(int fd, std::string name) : fd_(fd), name_(std::move(name)) {}
  File(File&& o) noexcept;
  File& operator=(File&& o) noexcept;
  File(const File&) = delete;
  File& operator=(const File&) = delete;
  ~File();

  // False for a File that holds nothing (default-made, moved from, closed).
  explicit operator bool() const { return fd_ >= 0; }
  int Fd() const { return fd_; }
  // The path it was opened with.
  const std::string& Name() const { return name_; }

  // Reads up to buf.size() bytes; 0 at the end of the file.
  errors::Result<size_t> Read(std::span<char> buf);
  // Writes all of data.
  errors::Result<size_t> Write(std::string_view data);
  errors::Result<FileInfo> Stat() const;
  // Closes the file; the error of the system's close, if any.
  errors::Error Close();

 private:
  int fd_ = -1;       // the open descriptor, -1 when none
  std::string name_;  // the path it was opened with
};

// Sets both folders to pSourceDir, or, when it is empty, to the folder of the
// running program's executable file (its error is returned when that cannot
// be found, and nothing changes). The program's short name ("HXWS", "Omnix")
// does not influence the folders.
errors::Error Init(std::string_view pSourceDir, std::string_view programName);

// Opens name below the dynamic folder with the open flags (O_RDONLY, O_CREAT,
// ...) and, for a new file, the permission bits.
errors::Result<File> OpenFile(std::string_view name, int flags, mode_t perm);

// Writes the bytes to name below the dynamic folder, creating or truncating
// the file with the permission bits and creating missing folders above it.
// The folders get the same bits plus search (x) wherever they grant read, so
// that they can be entered.
errors::Error Write(std::string_view name, std::string_view data, mode_t perm);

// The bytes of name below the dynamic folder; when it does not exist there,
// those of name below the source folder. Any other failure below the dynamic
// folder is returned as it is.
errors::Result<std::string> Read(std::string_view name);

// Stat of name, with the same fallback as Read.
errors::Result<FileInfo> Stat(std::string_view name);

// Opens, for serving, filePath (as a web request names it) below the folder
// dir of the dynamic folder, else below dir of the source folder. filePath is
// cleaned as if rooted at dir, so it cannot leave it; a path with a
// backslash, a colon, a NUL byte or invalid UTF-8 is refused.
errors::Result<File> HttpDirOpen(std::string_view dir, std::string_view filePath);

// Deletes one file or empty folder below the dynamic folder.
errors::Error Remove(std::string_view name);

// Deletes a folder below the dynamic folder with everything in it; succeeds
// when it does not exist. The dynamic folder itself cannot be removed.
errors::Error RemoveAll(std::string_view name);

}  // namespace omnix::resources
