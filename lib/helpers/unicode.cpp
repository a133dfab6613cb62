#include "lib/helpers/unicode.h"

#include <unicode/uchar.h>

#include "lib/helpers/utf8.h"

namespace omnix::helpers {

char32_t ToUpperRune(char32_t c) {
  if (c < utf8::kRuneSelf) return (c >= 'a' && c <= 'z') ? c - ('a' - 'A') : c;
  return static_cast<char32_t>(u_toupper(static_cast<UChar32>(c)));
}

char32_t ToLowerRune(char32_t c) {
  if (c < utf8::kRuneSelf) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  return static_cast<char32_t>(u_tolower(static_cast<UChar32>(c)));
}

bool IsSpace(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }

bool IsLetter(char32_t c) {
  if (c < utf8::kRuneSelf) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  return (U_GET_GC_MASK(static_cast<UChar32>(c)) & U_GC_L_MASK) != 0;
}

bool IsDigit(char32_t c) {
  if (c < utf8::kRuneSelf) return c >= '0' && c <= '9';
  return u_charType(static_cast<UChar32>(c)) == U_DECIMAL_DIGIT_NUMBER;
}

namespace {

template <class Map>
std::string MapRunes(std::string_view s, Map map) {
  std::string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const auto [r, size] = utf8::DecodeRune(s, i);
    utf8::AppendRune(out, map(r));
    i += size;
  }
  return out;
}

// The simple case folding of c; ASCII without a table lookup.
char32_t Fold(char32_t c) {
  if (c < utf8::kRuneSelf) return (c >= 'A' && c <= 'Z') ? c + ('a' - 'A') : c;
  return static_cast<char32_t>(u_foldCase(static_cast<UChar32>(c), U_FOLD_CASE_DEFAULT));
}

}  // namespace

std::string ToUpper(std::string_view s) { return MapRunes(s, ToUpperRune); }

std::string ToLower(std::string_view s) { return MapRunes(s, ToLowerRune); }

bool EqualFold(std::string_view a, std::string_view b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const auto ca = static_cast<unsigned char>(a[i]);
    const auto cb = static_cast<unsigned char>(b[j]);
    if (ca < utf8::kRuneSelf && cb < utf8::kRuneSelf) {
      if (ca != cb && Fold(ca) != Fold(cb)) return false;
      ++i, ++j;
      continue;
    }
    const utf8::Rune ra = utf8::DecodeRune(a, i);
    const utf8::Rune rb = utf8::DecodeRune(b, j);
    // An invalid byte decodes as U+FFFD of width 1; two different invalid
    // bytes must not count as the same character.
    const bool badA = ra.rune == utf8::kRuneError && ra.size == 1;
    const bool badB = rb.rune == utf8::kRuneError && rb.size == 1;
    if (badA || badB) {
      if (!(badA && badB && ca == cb)) return false;
    } else if (ra.rune != rb.rune && Fold(ra.rune) != Fold(rb.rune)) {
      return false;
    }
    i += ra.size, j += rb.size;
  }
  return i == a.size() && j == b.size();
}

namespace {
// The ASCII white space characters: tab, line feed, vertical tab, form feed,
// carriage return and blank.
inline bool IsAsciiSpace(unsigned char c) { return c == ' ' || (c >= '\t' && c <= '\r'); }
}  // namespace

std::string_view TrimSpace(std::string_view s) {
  size_t begin = 0;
  while (begin < s.size()) {
    const auto c = static_cast<unsigned char>(s[begin]);
    if (c < 0x80) {
      if (!IsAsciiSpace(c)) break;
      ++begin;
      continue;
    }
    const utf8::Rune r = utf8::DecodeRune(s, begin);
    if (!IsSpace(r.rune)) break;
    begin += r.size;
  }
  size_t end = begin;  // one past the last character that is not white space
  for (size_t i = begin; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < 0x80) {
      ++i;
      if (!IsAsciiSpace(c)) end = i;
      continue;
    }
    const utf8::Rune r = utf8::DecodeRune(s, i);
    i += r.size;
    if (!IsSpace(r.rune)) end = i;
  }
  return s.substr(begin, end - begin);
}

}  // namespace omnix::helpers
