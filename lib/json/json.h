// The system's JSON writer: the one place that knows how texts and numbers
// are written into JSON, so that every record, answer and file reads alike.
//
// Texts: a quotation mark and a backslash are escaped with a backslash; line
// feed, carriage return and tab as \n \r \t; other control characters as
// \u00xx; "<", ">" and "&" as \u003c \u003e \u0026 and U+2028, U+2029 as
// \u2028 \u2029, so the output can be embedded in HTML and script; each byte
// that is not part of valid UTF-8 as \ufffd. Everything else is written as it
// is.
//
// Floats: the shortest digits that read back as the same number, in plain
// notation from 1e-6 up to (not including) 1e21 and in exponent form ("1e+21",
// "1e-7") outside; NaN and infinities have no JSON form and are refused.
//
// Byte lists: Base64 with the standard alphabet and "=" padding.
//
// Records are written and read with the codec of codec.h, which builds on
// these pieces; reader.h holds the token reader under it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::json {

// Appends s as a JSON string, quotes included.
void AppendString(std::string& out, std::string_view s);

// Appends f as a JSON number. NaN and infinities fail with
// "json: unsupported value: NaN" (or "+Inf", "-Inf") and append nothing.
errors::Error AppendFloat(std::string& out, double f);

// AppendFloat for a 32-bit float: the shortest digits that read back as the
// same 32-bit float (0.1f is written 0.1), in the same notations.
errors::Error AppendFloat32(std::string& out, float f);

// Appends the Base64 text of bytes (standard alphabet, "=" padding), without
// quotes.
void AppendBase64(std::string& out, std::string_view bytes);

// Decodes Base64 (standard alphabet, padding required); line feeds and
// carriage returns anywhere are skipped. On failure the error is "illegal
// base64 data at input byte N" (N counted from 0 in text) and out holds the
// bytes decoded before the fault.
errors::Error DecodeBase64(std::string_view text, std::vector<uint8_t>& out);

}  // namespace omnix::json
