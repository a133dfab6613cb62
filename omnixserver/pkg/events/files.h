// Where file jobs may act.
//
// Clients name event files by path in open, new-file and copy jobs. On this
// server those paths are confined to one event folder: a name is taken
// relative to it (or, when absolute, must lie inside it), may not climb out
// of it through ".." or a symbolic link, and must end in ".omnix". Anything
// else is refused before anything on disk is touched. Uploaded files and
// their inflated content are bounded as well.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"

namespace omnix::events {

// The extension of event files.
inline constexpr std::string_view kEventFileExt = ".omnix";
// The largest event file an upload may carry (after decoding or inflating)
// by default; a flag can raise it. Larger events than this are rare and
// would be held whole in memory twice during a replacement.
inline constexpr int64_t kDefaultMaxUploadBytes = int64_t{256} << 20;

struct FileConfig {
  std::string eventDir;                             // canonical absolute event folder
  int64_t maxUploadBytes = kDefaultMaxUploadBytes;  // bound of an uploaded file
};

// Sets the process's file configuration: creates the event folder when
// missing and stores its canonical path. Called once at start-up.
errors::Error SetFileConfig(const std::string& eventDir, int64_t maxUploadBytes);
// The process's file configuration.
FileConfig GetFileConfig();

// The canonical absolute path of an event file named by a client, or -400
// "file must be an .omnix file inside the event folder" when the name
// leaves the folder, is empty or does not end in ".omnix". Backslashes are
// taken as folder separators. The file itself need not exist.
errors::Result<std::string> ResolveEventPath(std::string_view given);

}  // namespace omnix::events
