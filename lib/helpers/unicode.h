// Unicode character properties and case mapping, taken from ICU so that every
// part of the system agrees on them.
//
// Case mapping here is the simple one-to-one mapping per code point: "ß"
// stays "ß" when upper-cased, and a text keeps its number of characters. Bytes
// that are not valid UTF-8 are treated as U+FFFD (see utf8.h).
#pragma once

#include <string>
#include <string_view>

namespace omnix::helpers {

// The upper-case form of c (itself when it has none).
char32_t ToUpperRune(char32_t c);
// The lower-case form of c (itself when it has none).
char32_t ToLowerRune(char32_t c);
// Unicode white space (the White_Space property).
bool IsSpace(char32_t c);
// A Unicode letter (general category L: Lu, Ll, Lt, Lm, Lo).
bool IsLetter(char32_t c);
// A decimal digit (general category Nd), in any script.
bool IsDigit(char32_t c);

// s without leading and trailing Unicode white space; an invalid byte is not
// white space. The result points into s.
std::string_view TrimSpace(std::string_view s);

// Every character replaced by its simple upper-case form; each invalid byte
// becomes U+FFFD.
std::string ToUpper(std::string_view s);
// Every character replaced by its simple lower-case form; each invalid byte
// becomes U+FFFD.
std::string ToLower(std::string_view s);

// Whether a and b are equal under Unicode simple case folding ("Straße" and
// "STRASSE" are not; "Ǆ", "ǅ" and "ǆ" are). Invalid bytes match only the same
// invalid byte.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace omnix::helpers
