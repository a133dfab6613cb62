// ASCII case folding for protocol names (header names, method names): the
// protocol's names are ASCII, so no locale or Unicode folding takes part.
#pragma once

#include <string_view>

namespace omnix::job {

constexpr char LowerASCII(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

// Whether a and b are equal when ASCII letters are compared without case.
constexpr bool EqualFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (LowerASCII(a[i]) != LowerASCII(b[i])) return false;
  }
  return true;
}

// EqualFold for a name made of token characters (which a request head's
// names are) against a constant in lower case: a token character ORed with
// 0x20 equals a lower-case letter or '-' only if it is that letter in either
// case or '-'. Branch-free, as every header name passes here several times.
constexpr bool EqualFoldToken(std::string_view name, std::string_view lower) {
  if (name.size() != lower.size()) return false;
  unsigned diff = 0;
  for (size_t i = 0; i < name.size(); ++i) {
    diff |= static_cast<unsigned char>(name[i] | 0x20) ^ static_cast<unsigned char>(lower[i]);
  }
  return diff == 0;
}

}  // namespace omnix::job
