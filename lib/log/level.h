// Levels and output formats of log records and writers.
#pragma once

#include <cstdint>
#include <string_view>

namespace omnix::log {

// The level of a log call and the lowest level a writer admits.
enum Level : int8_t {
  TraceLevel = -1,  // admits every call; no call of this package makes trace records
  DebugLevel = 0,
  InfoLevel = 1,
  WarnLevel = 2,
  ErrorLevel = 3,
  FatalLevel = 4,
  PanicLevel = 5,  // the record ends the process
};

// The output form of a writer. Any value outside the four gives the plain console.
enum Format : int8_t {
  FormatPlain = 0,  // console text without colours
  FormatColor = 1,  // console text with ANSI colours
  FormatJSON = 2,   // JSON lines: the record unchanged
  FormatGELF = 3,   // GELF 1.1 messages
};

// The level named by a text, compared without regard to case ("WARN" is
// WarnLevel). Every other text, the empty one too, gives TraceLevel, so a
// writer configured with a misspelt level admits everything.
Level LevelFromString(std::string_view text);

// The text of a level as records carry it in "log_level" ("trace" .. "panic");
// empty for a value outside the seven levels.
std::string_view LevelText(Level level);

}  // namespace omnix::log
