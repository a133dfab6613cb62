// Strict UTF-8 decoding and encoding, shared by every helper that walks a text
// character by character.
//
// Decoding follows the rules the rest of the system relies on: overlong forms,
// UTF-16 surrogates (U+D800..U+DFFF) and values above U+10FFFF are invalid, and
// every byte that does not start a valid sequence decodes as one U+FFFD of
// width 1. Walking a text with DecodeRune therefore yields exactly one
// replacement character per bad byte, never a larger swallowed run.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace omnix::helpers::utf8 {

// The replacement character that stands for an undecodable byte.
inline constexpr char32_t kRuneError = 0xFFFD;
// The largest Unicode code point.
inline constexpr char32_t kMaxRune = 0x10FFFF;
// Bytes below this value are ASCII characters on their own.
inline constexpr unsigned char kRuneSelf = 0x80;
// The longest encoding of one code point, in bytes.
inline constexpr std::size_t kUTFMax = 4;

// One decoded character.
struct Rune {
  char32_t rune;     // the code point, or kRuneError for an invalid byte
  std::size_t size;  // bytes consumed: 1..4, or 0 at the end of the text
};

// Decodes the character that starts at byte `pos` of `s`. At or past the end
// it gives {kRuneError, 0}; for an invalid byte {kRuneError, 1}. A valid
// U+FFFD in the text gives {kRuneError, 3}, which is how callers that must
// tell the two apart do so.
inline Rune DecodeRune(std::string_view s, std::size_t pos = 0) noexcept {
  if (pos >= s.size()) return {kRuneError, 0};
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + pos;
  const std::size_t n = s.size() - pos;
  const unsigned char b0 = p[0];
  if (b0 < kRuneSelf) return {b0, 1};

  // The first byte fixes the length and the allowed range of the second byte;
  // the narrowed second-byte ranges are what rule out overlongs (E0, F0),
  // surrogates (ED) and values above U+10FFFF (F4).
  std::size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;
    if (b0 == 0xED) hi = 0x9F;
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;
    if (b0 == 0xF4) hi = 0x8F;
  } else {
    return {kRuneError, 1};  // continuation byte, C0/C1 overlong lead, or F5..FF
  }
  if (n < len) return {kRuneError, 1};
  if (p[1] < lo || p[1] > hi) return {kRuneError, 1};
  for (std::size_t i = 2; i < len; ++i) {
    if (p[i] < 0x80 || p[i] > 0xBF) return {kRuneError, 1};
  }
  switch (len) {
    case 2:
      return {static_cast<char32_t>((b0 & 0x1F) << 6 | (p[1] & 0x3F)), 2};
    case 3:
      return {static_cast<char32_t>((b0 & 0x0F) << 12 | (p[1] & 0x3F) << 6 | (p[2] & 0x3F)), 3};
    default:
      return {static_cast<char32_t>((b0 & 0x07) << 18 | (p[1] & 0x3F) << 12 | (p[2] & 0x3F) << 6 |
                                    (p[3] & 0x3F)),
              4};
  }
}

// Whether `r` is a code point that has a UTF-8 encoding (not a surrogate, not
// above U+10FFFF).
inline constexpr bool ValidRune(char32_t r) noexcept {
  return r <= kMaxRune && !(r >= 0xD800 && r <= 0xDFFF);
}

// Appends the UTF-8 encoding of `r` to `out`; a value that is not a valid code
// point is written as U+FFFD so that the output always stays valid UTF-8.
inline void AppendRune(std::string& out, char32_t r) {
  if (r < 0x80) {
    out.push_back(static_cast<char>(r));
    return;
  }
  if (!ValidRune(r)) r = kRuneError;
  char buf[kUTFMax];
  std::size_t len;
  if (r < 0x800) {
    buf[0] = static_cast<char>(0xC0 | (r >> 6));
    buf[1] = static_cast<char>(0x80 | (r & 0x3F));
    len = 2;
  } else if (r < 0x10000) {
    buf[0] = static_cast<char>(0xE0 | (r >> 12));
    buf[1] = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    buf[2] = static_cast<char>(0x80 | (r & 0x3F));
    len = 3;
  } else {
    buf[0] = static_cast<char>(0xF0 | (r >> 18));
    buf[1] = static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    buf[2] = static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    buf[3] = static_cast<char>(0x80 | (r & 0x3F));
    len = 4;
  }
  out.append(buf, len);
}

}  // namespace omnix::helpers::utf8
