// Structured logging for both server programs.
//
// One log call fans out to every registered writer whose output level admits
// the call's level; each writer makes its own record in its own format
// (console with or without colours, JSON lines, GELF) on its own output
// stream, with its own default fields:
//
//   log::SetWriter("file", log::FormatPlain, log::InfoLevel, log::WithOutput(file));
//   log::Info().EventID(id).Msgf("event %s opened", name);
//   log::Err(err, "cannot save result");
//
// A record is one JSON object with the members log_level, the writer's
// default fields, level, caller (writers at trace), the entry's fields, the
// error's fields, stack and error (writers at debug or trace),
// log_timestamp and msg, in this order.
//
// Writers: the registry starts with "default", a coloured console on
// standard output that admits every level. Start-up code replaces it and adds
// further writers before the program's other threads log. Registering is
// nevertheless safe at any time: the registry is an immutable snapshot
// replaced as a whole, so a call that runs while a writer is registered uses
// either the old or the new set of writers, never a half-built one.
//
// A panic-level message ends the process with exit status 1 right after its
// record is written (to the first admitting writer only).
#pragma once

#include <array>
#include <atomic>
#include <concepts>
#include <functional>
#include <memory>
#include <source_location>
#include <span>
#include <string>
#include <string_view>
#include <variant>

#include "lib/helpers/format/format.h"
#include "lib/log/entry.h"
#include "lib/log/errors/errors.h"
#include "lib/log/level.h"
#include "lib/log/writer.h"

namespace omnix::log {

// The builder of a writer's default fields, handed to the writer's defaults
// function. Each operation changes the Context and gives it back.
class Context {
 public:
  Context();
  // Adds "log_type" with the text.
  Context& LogType(std::string_view type);
  // Adds a text field.
  Context& LogInfo(std::string_view name, std::string_view value);

 private:
  friend struct ContextAccess;
  std::string fields_;  // the fields as JSON members, each preceded by a comma
};

// The settings a writer is built from.
struct writerOptions {
  Level outputLevel = TraceLevel;            // the lowest level admitted
  Format format = FormatColor;               // the output format
  std::shared_ptr<Writer> writer;            // the output stream; standard output by default
  std::function<Context(Context)> defaults;  // adds the default fields; identity by default
};

using WriterOptionFunc = std::function<void(writerOptions&)>;

// A writer option: a Level, a Format, or a WriterOptionFunc such as
// WithOutput and WithDefaults make.
class Option {
 public:
  Option(Level level) : v_(level) {}
  Option(Format format) : v_(format) {}
  Option(WriterOptionFunc f) : v_(std::move(f)) {}
  void apply(writerOptions& o) const;

 private:
  std::variant<Level, Format, WriterOptionFunc> v_;  // what the option sets
};

// Sets the output stream; none leaves it unchanged.
Option WithOutput(std::shared_ptr<Writer> out);
// Sets the defaults function; none leaves it unchanged.
Option WithDefaults(std::function<Context(Context)> defaults);

// Builds a writer from the options, applied in order (a later option wins),
// and registers it under the name, replacing a writer of that name.
void SetWriter(std::string_view name, std::span<const Option> options);
template <class... O>
requires(std::convertible_to<const O&, Option>&&...) void SetWriter(std::string_view name,
                                                                    const O&... options) {
  const std::array<Option, sizeof...(O)> opts = {Option(options)...};
  SetWriter(name, std::span<const Option>(opts));
}
// SetWriter with the name "default".
template <class... O>
requires(std::convertible_to<const O&, Option>&&...) void SetDefaultWriter(const O&... options) {
  SetWriter("default", options...);
}

namespace detail {

// The lowest output level among the registered writers: a call below it has
// nowhere to go and costs one comparison.
inline constinit std::atomic<int8_t> g_min_level{TraceLevel};

Entry BeginSlow(Level level, bool panic, const std::source_location& loc);

inline Entry Begin(Level level, bool panic, const std::source_location& loc) {
  if (level < g_min_level.load(std::memory_order_relaxed)) return Entry();
  return BeginSlow(level, panic, loc);
}

// Errf on an entry with a message that is already formatted.
void ErrLiteral(Entry& e, const errors::Error& err, std::string_view msg);

}  // namespace detail

// An entry at the level, with one member per admitting writer.
inline Entry Debug(std::source_location loc = std::source_location::current()) {
  return detail::Begin(DebugLevel, false, loc);
}
inline Entry Info(std::source_location loc = std::source_location::current()) {
  return detail::Begin(InfoLevel, false, loc);
}
inline Entry Warn(std::source_location loc = std::source_location::current()) {
  return detail::Begin(WarnLevel, false, loc);
}
inline Entry Error(std::source_location loc = std::source_location::current()) {
  return detail::Begin(ErrorLevel, false, loc);
}
// A fatal-level entry; it ends nothing.
inline Entry Fatal(std::source_location loc = std::source_location::current()) {
  return detail::Begin(FatalLevel, false, loc);
}
// A panic-level entry: its message is written by the first admitting writer
// and then ends the process with exit status 1. With no admitting writer
// nothing happens.
inline Entry Panic(std::source_location loc = std::source_location::current()) {
  return detail::Begin(PanicLevel, true, loc);
}

// A message text that remembers where it was given (for "caller").
struct Message {
  std::string_view text;     // the message or format
  std::source_location loc;  // the logging call site

  Message(const char* t, std::source_location l = std::source_location::current())
      : text(t), loc(l) {}
  Message(std::string_view t, std::source_location l = std::source_location::current())
      : text(t), loc(l) {}
  Message(const std::string& t, std::source_location l = std::source_location::current())
      : text(t), loc(l) {}
};

// Writes an info-level record with the message (unchanged) and the augmenters applied.
template <Augmenter... A>
void Msg(Message msg, const A&... augmenters) {
  detail::Begin(InfoLevel, false, msg.loc).Msg(msg.text, augmenters...);
}

// Writes an info-level record with a printf-style message.
template <class... Args>
void Msgf(Message format, const Args&... args) {
  detail::Begin(InfoLevel, false, format.loc).Msgf(format.text, args...);
}

// Writes an error-level record with the error, or an info-level one when the
// error is none.
template <Augmenter... A>
void Err(const errors::Error& err, Message msg, const A&... augmenters) {
  detail::Begin(err ? ErrorLevel : InfoLevel, false, msg.loc).Err(err, msg.text, augmenters...);
}

// As Err, with the message formatted once; a percent sign in the result is
// written as it is.
template <class... Args>
void Errf(const errors::Error& err, Message format, const Args&... args) {
  Entry e = detail::Begin(err ? ErrorLevel : InfoLevel, false, format.loc);
  if (e) detail::ErrLiteral(e, err, helpers::Sprintf(format.text, args...));
}

}  // namespace omnix::log
