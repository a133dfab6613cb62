// Reading and writing the reference files of the file back end.
//
// Files are read whole, as UTF-8 bytes without conversion; ReadLines drops
// every carriage return and splits at line feeds, so that CRLF and LF files
// read alike. WriteFileAtomic writes a file whole through a temporary file
// that replaces the old one only once it is complete, so that a save that
// fails halfway (a full disk, a crash) leaves the previous file as it was.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::information {

// The bytes of the file; a failure is a helpers::SysError (errors::Is with
// helpers::ErrNotExist tells a missing file).
errors::Result<std::string> ReadFileText(const std::string& path);

// The text without carriage returns, split at line feeds. A final line feed
// leaves an empty last line, as splitting does.
std::vector<std::string> SplitLines(std::string_view text);

// s split at every sep; "" gives one empty field.
std::vector<std::string_view> SplitFields(std::string_view s, char sep);

// Replaces path with data: a temporary file beside it, created exclusively
// and readable by the owner only while it is written, is flushed to disk,
// given the permission bits perm (reduced by the process's umask and never
// writable for everyone) and renamed over path. On failure the temporary
// file is removed and path is unchanged.
errors::Error WriteFileAtomic(const std::string& path, std::string_view data, unsigned perm);

}  // namespace omnix::information
