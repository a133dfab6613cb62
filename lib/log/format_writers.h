// The writers behind the four output formats. Internal to the log library:
// the logging core builds them from a writer's options.
#pragma once

#include <memory>
#include <optional>
#include <string>

#include "lib/log/level.h"
#include "lib/log/writer.h"

namespace omnix::log::detail {

// Frames of the stack text left out of a record's "stack" field: the first
// frame is the error package's own adopting function.
inline constexpr int kSkipStack = 1;

// The console format: each record becomes one line with its level mark,
// time, message and caller, then every field on a line of its own; in ANSI
// colours when `color` is set.
std::shared_ptr<Writer> NewConsoleWriter(std::shared_ptr<Writer> out, bool color);

// GELF 1.1 messages. The host name is read now, once.
std::shared_ptr<Writer> NewGelfWriter(std::shared_ptr<Writer> out);

// The writer of `format` on `out`: JSON lines is `out` itself.
std::shared_ptr<Writer> NewFormatWriter(Format format, std::shared_ptr<Writer> out);

// The text of a record's "stack" field: "Stack:\n" and the stack trace of an
// error that has one (a Tracer); none for any other error.
std::optional<std::string> MarshalStack(const errors::Error& err);

}  // namespace omnix::log::detail
