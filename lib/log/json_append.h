// Appending JSON members to a record buffer: the small, fast serializer under
// the log entries. Internal to the log library.
//
// Strings are escaped the way log records have always been: quotation mark and
// backslash with a backslash, \b \f \n \r \t, other control bytes as \u00xx,
// and each byte that is not part of valid UTF-8 as \ufffd. Everything else,
// including <, > and &, is written as it is.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <string_view>

#include "lib/log/buffer.h"
#include "lib/log/errors/errors.h"

namespace omnix::log::json {

// Appends `,"key":` (a record always starts with its level member, so every
// later member follows a comma).
void AppendKey(detail::Buffer& dst, std::string_view key);
// Appends s as a JSON string.
void AppendString(detail::Buffer& dst, std::string_view s);
void AppendBool(detail::Buffer& dst, bool b);
void AppendInt(detail::Buffer& dst, int64_t v);
void AppendUint(detail::Buffer& dst, uint64_t v);
// Plain decimal notation in the fewest digits that read back as the same
// number, never an exponent; NaN, +Inf and -Inf as the strings "NaN", "+Inf"
// and "-Inf" since JSON has no such numbers.
void AppendFloat64(detail::Buffer& dst, double v);
void AppendFloat32(detail::Buffer& dst, float v);
// A span of time in milliseconds, with as many fraction digits as needed.
void AppendDuration(detail::Buffer& dst, std::chrono::nanoseconds d);
// A field value of an error or a field map: texts as strings, numbers, flags,
// instants in the record time layout (local zone), lists as arrays, maps as
// objects in key order, others as their own JSON text; none as null.
void AppendFieldValue(detail::Buffer& dst, const errors::FieldValue& v);

// The length of the valid UTF-8 sequence at s[i], 0 when the byte there does
// not start one (overlong forms, surrogates and values above U+10FFFF are
// invalid).
size_t Utf8SequenceLength(std::string_view s, size_t i);

}  // namespace omnix::log::json
