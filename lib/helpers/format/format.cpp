#include "lib/helpers/format/format.h"

#include <cxxabi.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace omnix::helpers {
namespace {

// Widths, precisions and argument indexes beyond this are refused (as Go's fmt
// does) so that a format text cannot ask for gigabytes of padding.
constexpr int kMaxNumber = 1000000;

constexpr char kLowerHex[] = "0123456789abcdefx";
constexpr char kUpperHex[] = "0123456789ABCDEFX";

constexpr char32_t kRuneError = 0xFFFD;
constexpr char32_t kMaxRune = 0x10FFFF;

// ---- UTF-8 ----------------------------------------------------------------

// Decodes the character at s[0]; a byte that does not start a valid sequence
// (overlong forms and surrogates included) gives kRuneError with width 1.
char32_t DecodeRune(std::string_view s, size_t& width) {
  const auto b = [&](size_t i) { return static_cast<unsigned char>(s[i]); };
  width = 1;
  const unsigned char c = b(0);
  if (c < 0x80) return c;
  const auto cont = [&](size_t i) { return i < s.size() && (b(i) & 0xC0) == 0x80; };
  if (c >= 0xC2 && c <= 0xDF && cont(1)) {
    width = 2;
    return (char32_t(c & 0x1F) << 6) | (b(1) & 0x3F);
  }
  if (c >= 0xE0 && c <= 0xEF && cont(1) && cont(2)) {
    if ((c == 0xE0 && b(1) < 0xA0) || (c == 0xED && b(1) > 0x9F)) return kRuneError;
    width = 3;
    return (char32_t(c & 0x0F) << 12) | (char32_t(b(1) & 0x3F) << 6) | (b(2) & 0x3F);
  }
  if (c >= 0xF0 && c <= 0xF4 && cont(1) && cont(2) && cont(3)) {
    if ((c == 0xF0 && b(1) < 0x90) || (c == 0xF4 && b(1) > 0x8F)) return kRuneError;
    width = 4;
    return (char32_t(c & 0x07) << 18) | (char32_t(b(1) & 0x3F) << 12) |
           (char32_t(b(2) & 0x3F) << 6) | (b(3) & 0x3F);
  }
  return kRuneError;
}

bool ValidRune(char32_t r) { return r <= kMaxRune && (r < 0xD800 || r > 0xDFFF); }

void AppendRune(std::string& out, char32_t r) {
  if (!ValidRune(r)) r = kRuneError;
  if (r < 0x80) {
    out += static_cast<char>(r);
  } else if (r < 0x800) {
    out += static_cast<char>(0xC0 | (r >> 6));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else if (r < 0x10000) {
    out += static_cast<char>(0xE0 | (r >> 12));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (r >> 18));
    out += static_cast<char>(0x80 | ((r >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((r >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (r & 0x3F));
  }
}

// Characters, not bytes: widths and precisions of texts count these. A byte
// that is not valid UTF-8 counts as one character.
size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0, w = 0; i < s.size(); i += w, ++n) DecodeRune(s.substr(i), w);
  return n;
}

// Whether a character is printed as it is inside a quoted text. Without full
// Unicode tables this counts as printable every character except the controls
// (C0, DEL, C1), the invisible format characters (soft hyphen, zero-width and
// direction marks, word joiners, the byte order mark, Arabic number signs,
// interlinear annotation, tag characters and the like), the separators other
// than the ASCII blank (no-break spaces, the typographic spaces, line and
// paragraph separators), private-use characters, the noncharacters and the
// wholly unassigned planes 3 (from U+323B0) to 14. Unassigned code points
// inside the assigned planes count as printable.
bool IsPrint(char32_t r) {
  if (r < 0x80) return r >= 0x20 && r < 0x7F;
  struct Range {
    char32_t lo, hi;
  };
  static constexpr Range kNotPrintable[] = {
      {0x80, 0xA0},       {0xAD, 0xAD},       {0x600, 0x605},      {0x61C, 0x61C},
      {0x6DD, 0x6DD},     {0x70F, 0x70F},     {0x890, 0x891},      {0x8E2, 0x8E2},
      {0x1680, 0x1680},   {0x180E, 0x180E},   {0x2000, 0x200F},    {0x2028, 0x202F},
      {0x205F, 0x2064},   {0x2066, 0x206F},   {0x3000, 0x3000},    {0xD800, 0xF8FF},
      {0xFDD0, 0xFDEF},   {0xFEFF, 0xFEFF},   {0xFFF9, 0xFFFB},    {0x110BD, 0x110BD},
      {0x110CD, 0x110CD}, {0x13430, 0x1343F}, {0x1BCA0, 0x1BCA3},  {0x1D173, 0x1D17A},
      {0x2FA20, 0x2FFFF}, {0x323B0, 0xE00FF}, {0xE01F0, 0x10FFFF},
  };
  if ((r & 0xFFFE) == 0xFFFE) return false;  // U+FFFE, U+FFFF of every plane
  for (const Range& g : kNotPrintable) {
    if (r < g.lo) return true;
    if (r <= g.hi) return false;
  }
  return r <= kMaxRune;
}

void AppendEscapedRune(std::string& out, char32_t r, char quote, bool ascii_only) {
  if (r == static_cast<char32_t>(quote) || r == '\\') {
    out += '\\';
    out += static_cast<char>(r);
    return;
  }
  if (ascii_only ? (r < 0x80 && IsPrint(r)) : IsPrint(r)) {
    AppendRune(out, r);
    return;
  }
  switch (r) {
    case '\a':
      out += "\\a";
      return;
    case '\b':
      out += "\\b";
      return;
    case '\f':
      out += "\\f";
      return;
    case '\n':
      out += "\\n";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\v':
      out += "\\v";
      return;
    default:
      break;
  }
  const auto hex = [&](uint32_t v, int digits) {
    for (int shift = 4 * (digits - 1); shift >= 0; shift -= 4) out += kLowerHex[(v >> shift) & 0xF];
  };
  if (r < ' ' || r == 0x7F) {
    out += "\\x";
    hex(r, 2);
  } else if (!ValidRune(r) || r < 0x10000) {
    out += "\\u";
    hex(ValidRune(r) ? r : kRuneError, 4);
  } else {
    out += "\\U";
    hex(r, 8);
  }
}

std::string QuoteWith(std::string_view s, char quote, bool ascii_only) {
  std::string out;
  out.reserve(s.size() + 2);
  out += quote;
  for (size_t i = 0, w = 0; i < s.size(); i += w) {
    const char32_t r = DecodeRune(s.substr(i), w);
    if (w == 1 && r == kRuneError) {
      const auto c = static_cast<unsigned char>(s[i]);
      out += "\\x";
      out += kLowerHex[c >> 4];
      out += kLowerHex[c & 0xF];
      continue;
    }
    AppendEscapedRune(out, r, quote, ascii_only);
  }
  out += quote;
  return out;
}

std::string QuoteRune(char32_t r, bool ascii_only) {
  if (!ValidRune(r)) r = kRuneError;
  std::string out = "'";
  AppendEscapedRune(out, r, '\'', ascii_only);
  out += '\'';
  return out;
}

// Whether s can stand between backquotes unchanged: one line, no backquote, no
// control character other than tab, valid UTF-8 and no byte order mark.
bool CanBackquote(std::string_view s) {
  for (size_t i = 0, w = 0; i < s.size(); i += w) {
    const char32_t r = DecodeRune(s.substr(i), w);
    if (w == 1 && r == kRuneError) return false;
    if (r == 0xFEFF) return false;
    if ((r < ' ' && r != '\t') || r == '`' || r == 0x7F) return false;
  }
  return true;
}

// ---- floating point --------------------------------------------------------

// A decimal digit string: value = 0.d[0]d[1]... * 10^dp, no trailing zeros;
// zero has no digits.
struct Digits {
  std::string d;
  int dp = 0;
};

// Parses the mantissa and exponent of a std::to_chars scientific text.
Digits FromScientific(std::string_view sci) {
  Digits out;
  const size_t e = sci.find('e');
  if (e == std::string_view::npos || e + 1 >= sci.size()) return out;
  for (char c : sci.substr(0, e)) {
    if (c != '.') out.d += c;
  }
  int exp = 0;
  std::from_chars(sci.data() + e + 1 + (sci[e + 1] == '+'), sci.data() + sci.size(), exp);
  while (!out.d.empty() && out.d.back() == '0') out.d.pop_back();
  out.dp = out.d.empty() ? 0 : exp + 1;
  return out;
}

// std::to_chars of the value: the shortest form of its own float width when
// prec < 0, else with that precision. The buffer grows with the precision, as
// a fixed form has up to 309 integer digits before it.
std::string ToChars(double v, int bits, std::chars_format fmt, int prec) {
  constexpr int kRoom = 400;  // sign, integer digits, point, exponent
  std::string buf(static_cast<size_t>(std::max(prec, 0)) + kRoom, '\0');
  char* const first = buf.data();
  char* const last = first + buf.size();
  std::to_chars_result r;
  if (prec >= 0) {
    r = std::to_chars(first, last, v, fmt, prec);
  } else if (bits == 32) {
    r = std::to_chars(first, last, static_cast<float>(v), fmt);
  } else {
    r = std::to_chars(first, last, v, fmt);
  }
  buf.resize(r.ec == std::errc() ? static_cast<size_t>(r.ptr - first) : 0);
  return buf;
}

// The shortest digits that read back as the value (of its own float width),
// or the value rounded to `precision` significant digits.
Digits DigitsOf(double v, int bits, int precision) {
  return FromScientific(ToChars(v, bits, std::chars_format::scientific,
                                precision < 0 ? -1 : std::max(precision - 1, 0)));
}

void FormatE(std::string& out, const Digits& d, int prec, char e) {
  out += d.d.empty() ? '0' : d.d[0];
  if (prec > 0) {
    out += '.';
    int i = 1;
    const int m = std::min(static_cast<int>(d.d.size()), prec + 1);
    for (; i < m; ++i) out += d.d[i];
    for (; i <= prec; ++i) out += '0';
  }
  out += e;
  int exp = d.d.empty() ? 0 : d.dp - 1;
  out += exp < 0 ? '-' : '+';
  exp = std::abs(exp);
  if (exp < 10) out += '0';
  out += std::to_string(exp);
}

void FormatF(std::string& out, const Digits& d, int prec) {
  const int nd = static_cast<int>(d.d.size());
  if (d.dp > 0) {
    int m = std::min(nd, d.dp);
    out.append(d.d, 0, m);
    for (; m < d.dp; ++m) out += '0';
  } else {
    out += '0';
  }
  if (prec > 0) {
    out += '.';
    for (int i = 1; i <= prec; ++i) {
      const int j = d.dp + i - 1;
      out += (j >= 0 && j < nd) ? d.d[j] : '0';
    }
  }
}

// The magnitude of a finite value in form 'e', 'E', 'f', 'F', 'g', 'G', 'b',
// 'x' or 'X' with precision prec (-1: shortest), without sign.
std::string FloatText(double v, int bits, char verb, int prec) {
  std::string out;
  switch (verb) {
    case 'e':
    case 'E':
      if (prec < 0) {
        Digits d = DigitsOf(v, bits, -1);
        FormatE(out, d, std::max(static_cast<int>(d.d.size()) - 1, 0), verb);
      } else {
        Digits d = DigitsOf(v, bits, prec + 1);
        FormatE(out, d, prec, verb);
      }
      return out;
    case 'f':
    case 'F':
      if (prec < 0) {
        Digits d = DigitsOf(v, bits, -1);
        FormatF(out, d, std::max(static_cast<int>(d.d.size()) - d.dp, 0));
      } else {
        out = ToChars(v, bits, std::chars_format::fixed, prec);
      }
      return out;
    case 'g':
    case 'G': {
      const bool shortest = prec < 0;
      if (prec == 0) prec = 1;
      Digits d = DigitsOf(v, bits, shortest ? -1 : prec);
      const int nd = static_cast<int>(d.d.size());
      if (shortest) prec = nd;
      int eprec = prec;
      if (eprec > nd && nd >= d.dp) eprec = nd;
      // The shortest form switches to an exponent as %e would from 1e+06 on.
      if (shortest) eprec = 6;
      const int exp = d.dp - 1;
      if (exp < -4 || exp >= eprec) {
        if (prec > nd) prec = nd;
        FormatE(out, d, prec - 1, verb == 'g' ? 'e' : 'E');
        return out;
      }
      if (prec > d.dp) prec = nd;
      FormatF(out, d, std::max(prec - d.dp, 0));
      return out;
    }
    case 'x':
    case 'X': {
      const std::string hex = ToChars(v, bits, std::chars_format::hex, prec);
      const std::string_view h = hex;
      const size_t p = h.find('p');
      std::string mant(h.substr(0, p));
      if (v == 0) {
        mant.assign(1, '0');
        if (prec > 0) mant.append(1, '.').append(prec, '0');
      }
      int exp = 0;
      if (v != 0 && p != std::string_view::npos && p + 1 < h.size()) {
        std::from_chars(h.data() + p + 1 + (h[p + 1] == '+'), h.data() + h.size(), exp);
      }
      out.append("0x").append(mant).append(1, 'p');
      out += exp < 0 ? '-' : '+';
      if (std::abs(exp) < 10) out += '0';
      out += std::to_string(std::abs(exp));
      if (verb == 'X') {
        for (char& c : out) c = static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      return out;
    }
    case 'b': {
      int64_t mant;
      int exp;
      if (bits == 32) {
        const float f = static_cast<float>(v);
        uint32_t u;
        std::memcpy(&u, &f, sizeof u);
        exp = static_cast<int>((u >> 23) & 0xFF);
        mant = u & ((1u << 23) - 1);
        if (exp == 0) {
          exp++;
        } else {
          mant |= int64_t{1} << 23;
        }
        exp += -127 - 23;
      } else {
        uint64_t u;
        std::memcpy(&u, &v, sizeof u);
        exp = static_cast<int>((u >> 52) & 0x7FF);
        mant = static_cast<int64_t>(u & ((uint64_t{1} << 52) - 1));
        if (exp == 0) {
          exp++;
        } else {
          mant |= int64_t{1} << 52;
        }
        exp += -1023 - 52;
      }
      out = std::to_string(mant) + "p" + (exp >= 0 ? "+" : "") + std::to_string(exp);
      return out;
    }
    default:
      return out;
  }
}

// The flags and numbers of one verb.
struct Flags {
  bool plus = false;     // '+': always a sign; ASCII-only %q
  bool minus = false;    // '-': pad on the right
  bool sharp = false;    // '#': alternate form
  bool space = false;    // ' ': blank for a sign; blanks between hex bytes
  bool zero = false;     // '0': pad with leading zeros
  bool plus_v = false;   // %+v
  bool sharp_v = false;  // %#v
  bool wid_present = false;
  bool prec_present = false;
  int wid = 0;   // minimum width in characters
  int prec = 0;  // precision (digits, characters of a text)
};

}  // namespace

std::string Quote(std::string_view s) { return QuoteWith(s, '"', false); }

namespace format_internal {

class Printer {
 public:
  std::string buf;
  Flags f;

  void WritePadding(int n) {
    if (n <= 0) return;
    buf.append(static_cast<size_t>(n), f.zero && !f.minus ? '0' : ' ');
  }

  void Pad(std::string_view s) {
    if (!f.wid_present || f.wid == 0) {
      buf += s;
      return;
    }
    const int width = f.wid - static_cast<int>(RuneCount(s));
    if (!f.minus) {
      WritePadding(width);
      buf += s;
    } else {
      buf += s;
      WritePadding(width);
    }
  }

  std::string_view Truncate(std::string_view s) const {
    if (!f.prec_present) return s;
    size_t i = 0;
    for (int n = 0; i < s.size() && n < f.prec; ++n) {
      size_t w;
      DecodeRune(s.substr(i), w);
      i += w;
    }
    return s.substr(0, i);
  }

  // Pads without zeros: zeros belong in front of numbers only.
  void PadNoZero(std::string_view s) {
    const bool old = f.zero;
    f.zero = false;
    Pad(s);
    f.zero = old;
  }

  void BadVerb(char32_t verb, const Arg* a) {
    buf += "%!";
    AppendRune(buf, verb);
    buf += '(';
    if (a != nullptr && a->kind != ArgKind::kNil) {
      buf += a->type_name();
      buf += '=';
      PrintArg(*a, 'v');
    } else {
      buf += "<nil>";
    }
    buf += ')';
  }

  void FmtInteger(uint64_t u, int base, bool is_signed, char32_t verb, const char* digits) {
    const bool negative = is_signed && static_cast<int64_t>(u) < 0;
    if (negative) u = ~u + 1;
    int prec = 0;
    if (f.prec_present) {
      prec = f.prec;
      if (prec == 0 && u == 0) {
        const bool old = f.zero;
        f.zero = false;
        WritePadding(f.wid);
        f.zero = old;
        return;
      }
    } else if (f.zero && f.wid_present) {
      prec = f.wid;
      if (negative || f.plus || f.space) prec--;  // room for the sign
    }
    std::string num;
    do {
      num += digits[u % base];
      u /= base;
    } while (u != 0);
    while (static_cast<int>(num.size()) < prec) num += '0';
    if (f.sharp) {
      switch (base) {
        case 2:
          num += "b0";
          break;
        case 8:
          if (num.back() != '0') num += '0';
          break;
        case 16:
          num += digits[16];
          num += '0';
          break;
      }
    }
    if (verb == 'O') num += "o0";
    if (negative) {
      num += '-';
    } else if (f.plus) {
      num += '+';
    } else if (f.space) {
      num += ' ';
    }
    std::reverse(num.begin(), num.end());
    PadNoZero(num);
  }

  void Fmt0x64(uint64_t v, bool leading0x) {
    const bool old = f.sharp;
    f.sharp = leading0x;
    FmtInteger(v, 16, false, 'v', kLowerHex);
    f.sharp = old;
  }

  void FmtUnicode(uint64_t u) {
    int prec = 4;
    if (f.prec_present && f.prec > 4) prec = f.prec;
    std::string tail;
    if (f.sharp && u <= kMaxRune && IsPrint(static_cast<char32_t>(u))) {
      tail = " '";
      AppendRune(tail, static_cast<char32_t>(u));
      tail += '\'';
    }
    std::string num;
    do {
      num += kUpperHex[u & 0xF];
      u >>= 4;
      prec--;
    } while (u != 0);
    for (; prec > 0; prec--) num += '0';
    num += "+U";
    std::reverse(num.begin(), num.end());
    PadNoZero(num + tail);
  }

  void FmtRuneChar(uint64_t u) {
    std::string s;
    AppendRune(s, u > kMaxRune ? kRuneError : static_cast<char32_t>(u));
    PadNoZero(s);
  }

  void FmtQuotedRune(uint64_t u) {
    const char32_t r = u > kMaxRune ? kRuneError : static_cast<char32_t>(u);
    std::string s;
    AppendRune(s, r);
    if (f.sharp && CanBackquote(s)) {
      PadNoZero(std::string(1, '`').append(s).append(1, '`'));
    } else {
      PadNoZero(QuoteRune(r, f.plus));
    }
  }

  void PrintInteger(uint64_t v, bool is_signed, char32_t verb, const Arg& a) {
    switch (verb) {
      case 'v':
        if (f.sharp_v && !is_signed) {
          Fmt0x64(v, true);
        } else {
          FmtInteger(v, 10, is_signed, verb, kLowerHex);
        }
        break;
      case 'd':
        FmtInteger(v, 10, is_signed, verb, kLowerHex);
        break;
      case 'b':
        FmtInteger(v, 2, is_signed, verb, kLowerHex);
        break;
      case 'o':
      case 'O':
        FmtInteger(v, 8, is_signed, verb, kLowerHex);
        break;
      case 'x':
        FmtInteger(v, 16, is_signed, verb, kLowerHex);
        break;
      case 'X':
        FmtInteger(v, 16, is_signed, verb, kUpperHex);
        break;
      case 'c':
        FmtRuneChar(v);
        break;
      case 'q':
        FmtQuotedRune(v);
        break;
      case 'U':
        FmtUnicode(v);
        break;
      default:
        BadVerb(verb, &a);
        break;
    }
  }

  void FmtFloat(double v, int bits, char verb, int prec) {
    if (f.prec_present) prec = f.prec;
    std::string num(1, std::signbit(v) && !std::isnan(v) ? '-' : '+');
    if (std::isnan(v)) {
      num.append("NaN");
    } else if (std::isinf(v)) {
      num.append("Inf");
    } else {
      num.append(FloatText(std::fabs(v), bits, verb, prec));
    }
    if (f.space && num[0] == '+' && !f.plus) num[0] = ' ';
    if (num[1] == 'I' || num[1] == 'N') {
      std::string_view s = num;
      if (num[1] == 'N' && !f.space && !f.plus) s.remove_prefix(1);
      PadNoZero(s);
      return;
    }
    // '#' keeps the decimal point and, for %g, the trailing zeros.
    if (f.sharp && verb != 'b') {
      int digits = 0;
      if (verb == 'g' || verb == 'G' || verb == 'x' || verb == 'X') digits = prec < 0 ? 6 : prec;
      std::string tail;
      bool has_point = false;
      bool saw_nonzero = false;
      for (size_t i = 1; i < num.size(); ++i) {
        const char c = num[i];
        if (c == '.') {
          has_point = true;
        } else if (c == 'p' || c == 'P' || ((c == 'e' || c == 'E') && verb != 'x' && verb != 'X')) {
          tail = num.substr(i);
          num.resize(i);
          break;
        } else {
          if (c != '0') saw_nonzero = true;
          if (saw_nonzero) digits--;
        }
      }
      if (!has_point) {
        if (num.size() == 2 && num[1] == '0') digits--;
        num += '.';
      }
      for (; digits > 0; digits--) num += '0';
      num += tail;
    }
    if (f.plus || num[0] != '+') {
      // Zeros go between the sign and the digits.
      if (f.zero && !f.minus && f.wid_present && f.wid > static_cast<int>(num.size())) {
        buf += num[0];
        WritePadding(f.wid - static_cast<int>(num.size()));
        buf.append(num, 1);
        return;
      }
      Pad(num);
      return;
    }
    Pad(std::string_view(num).substr(1));
  }

  void PrintFloat(const Arg& a, char32_t verb) {
    switch (verb) {
      case 'v':
        FmtFloat(a.f, a.bits, 'g', -1);
        break;
      case 'b':
      case 'g':
      case 'G':
      case 'x':
      case 'X':
        FmtFloat(a.f, a.bits, static_cast<char>(verb), -1);
        break;
      case 'f':
      case 'e':
      case 'E':
      case 'F':
        FmtFloat(a.f, a.bits, static_cast<char>(verb), 6);
        break;
      default:
        BadVerb(verb, &a);
        break;
    }
  }

  void FmtHex(std::string_view s, const char* digits) {
    size_t length = s.size();
    if (f.prec_present && f.prec >= 0 && static_cast<size_t>(f.prec) < length) length = f.prec;
    int width = 2 * static_cast<int>(length);
    if (width > 0) {
      if (f.space) {
        if (f.sharp) width *= 2;
        width += static_cast<int>(length) - 1;
      } else if (f.sharp) {
        width += 2;
      }
    } else {
      if (f.wid_present) WritePadding(f.wid);
      return;
    }
    if (f.wid_present && f.wid > width && !f.minus) WritePadding(f.wid - width);
    if (f.sharp) {
      buf += '0';
      buf += digits[16];
    }
    for (size_t i = 0; i < length; ++i) {
      if (f.space && i > 0) {
        buf += ' ';
        if (f.sharp) {
          buf += '0';
          buf += digits[16];
        }
      }
      const auto c = static_cast<unsigned char>(s[i]);
      buf += digits[c >> 4];
      buf += digits[c & 0xF];
    }
    if (f.wid_present && f.wid > width && f.minus) WritePadding(f.wid - width);
  }

  void FmtQ(std::string_view s) {
    s = Truncate(s);
    if (f.sharp && CanBackquote(s)) {
      Pad(std::string(1, '`').append(s).append(1, '`'));
      return;
    }
    Pad(QuoteWith(s, '"', f.plus));
  }

  // Text verbs; false when the verb is not one of them.
  bool PrintText(std::string_view s, char32_t verb) {
    switch (verb) {
      case 'v':
        if (f.sharp_v) {
          FmtQ(s);
        } else {
          Pad(Truncate(s));
        }
        return true;
      case 's':
        Pad(Truncate(s));
        return true;
      case 'x':
        FmtHex(s, kLowerHex);
        return true;
      case 'X':
        FmtHex(s, kUpperHex);
        return true;
      case 'q':
        FmtQ(s);
        return true;
      default:
        return false;
    }
  }

  void PrintBytes(const Arg& a, char32_t verb) {
    if (verb == 's' || verb == 'q' || verb == 'x' || verb == 'X') {
      PrintText(a.s, verb);
      return;
    }
    buf += '[';
    for (size_t i = 0; i < a.s.size(); ++i) {
      if (i > 0) buf += ' ';
      Arg e;
      e.kind = ArgKind::kUint;
      e.type_name = [] { return std::string("uint8"); };
      e.u = static_cast<unsigned char>(a.s[i]);
      PrintArg(e, verb);
    }
    buf += ']';
  }

  void PrintPointer(const Arg& a, char32_t verb) {
    const auto u = reinterpret_cast<uintptr_t>(a.p);
    switch (verb) {
      case 'v':
        if (u == 0) {
          PadNoZero("<nil>");
        } else {
          Fmt0x64(u, !f.sharp);
        }
        break;
      case 'p':
        Fmt0x64(u, !f.sharp);
        break;
      case 'b':
      case 'o':
      case 'd':
      case 'x':
      case 'X':
        PrintInteger(u, false, verb, a);
        break;
      default:
        BadVerb(verb, &a);
        break;
    }
  }

  std::string FlagText() const {
    std::string s;
    if (f.plus || f.plus_v) s += '+';
    if (f.minus) s += '-';
    if (f.sharp || f.sharp_v) s += '#';
    if (f.space) s += ' ';
    if (f.zero) s += '0';
    return s;
  }

  void PrintArg(const Arg& a, char32_t verb) {
    if (a.kind == ArgKind::kNil) {
      if (verb == 'T' || verb == 'v') {
        Pad("<nil>");
      } else {
        BadVerb(verb, nullptr);
      }
      return;
    }
    if (verb == 'T') {
      Pad(a.type_name());
      return;
    }
    if (verb == 'p') {
      if (a.kind == ArgKind::kPointer) {
        PrintPointer(a, verb);
      } else {
        BadVerb(verb, &a);
      }
      return;
    }
    switch (a.kind) {
      case ArgKind::kNil:
        break;
      case ArgKind::kBool:
        if (verb == 't' || verb == 'v') {
          Pad(a.b ? "true" : "false");
        } else {
          BadVerb(verb, &a);
        }
        break;
      case ArgKind::kInt:
        PrintInteger(static_cast<uint64_t>(a.i), true, verb, a);
        break;
      case ArgKind::kUint:
        PrintInteger(a.u, false, verb, a);
        break;
      case ArgKind::kChar:
        if (verb == 'v' || verb == 's') {
          FmtRuneChar(static_cast<uint64_t>(a.i));
        } else {
          PrintInteger(static_cast<uint64_t>(a.i), false, verb, a);
        }
        break;
      case ArgKind::kFloat:
        PrintFloat(a, verb);
        break;
      case ArgKind::kString:
        if (!PrintText(a.s, verb)) BadVerb(verb, &a);
        break;
      case ArgKind::kBytes:
        PrintBytes(a, verb);
        break;
      case ArgKind::kPointer:
        PrintPointer(a, verb);
        break;
      case ArgKind::kText: {
        // A value that gives its own text shows that text also under %#v:
        // an error in particular prints nothing but its text in every form.
        const std::string s = a.text(a.obj);
        const bool sharp_v = f.sharp_v;
        f.sharp_v = false;
        if (!PrintText(s, verb)) BadVerb(verb, &a);
        f.sharp_v = sharp_v;
        break;
      }
      case ArgKind::kFormatter:
        buf += a.formatter(a.obj, static_cast<char>(verb), FlagText(), f.wid_present ? f.wid : -1);
        break;
      case ArgKind::kList:
        buf += '[';
        verb_ = verb;
        first_ = true;
        a.visit(*this, a.obj);
        buf += ']';
        break;
      case ArgKind::kMap:
        buf += "map[";
        verb_ = verb;
        first_ = true;
        a.visit(*this, a.obj);
        buf += ']';
        break;
    }
  }

  // The element callbacks of lists and maps: each element with the list's verb.
  void Element(const Arg& e) {
    const char32_t verb = verb_;
    if (!first_) buf += ' ';
    PrintArg(e, verb);
    verb_ = verb;
    first_ = false;
  }

  void Entry(const Arg& k, const Arg& v) {
    const char32_t verb = verb_;
    if (!first_) buf += ' ';
    PrintArg(k, verb);
    buf += ':';
    PrintArg(v, verb);
    verb_ = verb;
    first_ = false;
  }

  // Reads a decimal number at format[i]; none when there are no digits or it is too large.
  static bool ParseNum(std::string_view format, size_t& i, int& num) {
    num = 0;
    bool is_num = false;
    for (; i < format.size() && format[i] >= '0' && format[i] <= '9'; ++i) {
      if (num > kMaxNumber) {
        i = format.size();
        num = 0;
        return false;
      }
      num = num * 10 + (format[i] - '0');
      is_num = true;
    }
    return is_num;
  }

  // An explicit argument index [n] at format[i]: moves arg_num and i.
  bool ArgNumber(std::string_view format, size_t& i, size_t& arg_num, size_t n) {
    if (i >= format.size() || format[i] != '[') return false;
    reordered_ = true;
    const size_t close = format.find(']', i + 1);
    if (format.size() - i < 3 || close == std::string_view::npos) {
      ++i;
      good_arg_num_ = false;
      return false;
    }
    size_t j = i + 1;
    int index = 0;
    const bool ok = ParseNum(format, j, index) && j == close;
    i = close + 1;
    if (ok && index >= 1 && static_cast<size_t>(index) <= n) {
      arg_num = static_cast<size_t>(index - 1);
      return true;
    }
    good_arg_num_ = false;
    return ok;
  }

  // An int argument for '*'; false when there is none or it is no int or too large.
  static bool IntFromArg(const Arg* args, size_t n, size_t& arg_num, int& num) {
    num = 0;
    if (arg_num >= n) return false;
    const Arg& a = args[arg_num++];
    int64_t v;
    if (a.kind == ArgKind::kInt) {
      v = a.i;
    } else if (a.kind == ArgKind::kUint) {
      if (a.u > static_cast<uint64_t>(kMaxNumber)) return false;
      v = static_cast<int64_t>(a.u);
    } else {
      return false;
    }
    if (v > kMaxNumber || v < -kMaxNumber) return false;
    num = static_cast<int>(v);
    return true;
  }

  void DoPrintf(std::string_view format, const Arg* args, size_t n) {
    const size_t end = format.size();
    size_t arg_num = 0;
    bool after_index = false;
    reordered_ = false;
    size_t i = 0;
    while (i < end) {
      good_arg_num_ = true;
      const size_t last = i;
      while (i < end && format[i] != '%') ++i;
      buf.append(format, last, i - last);
      if (i >= end) break;
      ++i;  // the '%'
      f = Flags{};
      for (; i < end; ++i) {
        const char c = format[i];
        if (c == '#') {
          f.sharp = true;
        } else if (c == '0') {
          f.zero = !f.minus;  // zeros pad on the left only
        } else if (c == '+') {
          f.plus = true;
        } else if (c == '-') {
          f.minus = true;
          f.zero = false;
        } else if (c == ' ') {
          f.space = true;
        } else {
          break;
        }
      }
      after_index = ArgNumber(format, i, arg_num, n);
      if (i < end && format[i] == '*') {
        ++i;
        f.wid_present = IntFromArg(args, n, arg_num, f.wid);
        if (!f.wid_present) buf += "%!(BADWIDTH)";
        if (f.wid < 0) {
          f.wid = -f.wid;
          f.minus = true;
          f.zero = false;
        }
        after_index = false;
      } else {
        f.wid_present = ParseNum(format, i, f.wid);
        if (after_index && f.wid_present) good_arg_num_ = false;
      }
      if (i + 1 < end && format[i] == '.') {
        ++i;
        if (after_index) good_arg_num_ = false;
        after_index = ArgNumber(format, i, arg_num, n);
        if (i < end && format[i] == '*') {
          ++i;
          f.prec_present = IntFromArg(args, n, arg_num, f.prec);
          if (f.prec < 0) {
            f.prec = 0;
            f.prec_present = false;
          }
          if (!f.prec_present) buf += "%!(BADPREC)";
          after_index = false;
        } else {
          f.prec_present = ParseNum(format, i, f.prec);
          if (!f.prec_present) {
            f.prec = 0;
            f.prec_present = true;
          }
        }
      }
      if (!after_index) after_index = ArgNumber(format, i, arg_num, n);
      if (i >= end) {
        buf += "%!(NOVERB)";
        break;
      }
      size_t w;
      const char32_t verb = DecodeRune(format.substr(i), w);
      i += w;
      if (verb == '%') {
        buf += '%';  // takes no argument and ignores width and precision
      } else if (!good_arg_num_) {
        buf += "%!";
        AppendRune(buf, verb);
        buf += "(BADINDEX)";
      } else if (arg_num >= n) {
        buf += "%!";
        AppendRune(buf, verb);
        buf += "(MISSING)";
      } else {
        if (verb == 'v') {
          f.sharp_v = f.sharp;
          f.sharp = false;
          f.plus_v = f.plus;
          f.plus = false;
        }
        PrintArg(args[arg_num++], verb);
      }
    }
    if (!reordered_ && arg_num < n) {
      f = Flags{};
      buf += "%!(EXTRA ";
      for (size_t k = arg_num; k < n; ++k) {
        if (k > arg_num) buf += ", ";
        if (args[k].kind == ArgKind::kNil) {
          buf += "<nil>";
        } else {
          buf += args[k].type_name();
          buf += '=';
          PrintArg(args[k], 'v');
        }
      }
      buf += ')';
    }
  }

 private:
  char32_t verb_ = 'v';       // the verb of the list or map being printed
  bool first_ = true;         // no element of that list or map printed yet
  bool reordered_ = false;    // an explicit argument index was used
  bool good_arg_num_ = true;  // the current verb's argument index is valid
};

void PrintElement(Printer& p, const Arg& elem) { p.Element(elem); }

void PrintEntry(Printer& p, const Arg& key, const Arg& value) { p.Entry(key, value); }

std::string DemangledName(const std::type_info& t) {
  int status = 0;
  char* raw = abi::__cxa_demangle(t.name(), nullptr, nullptr, &status);
  std::string name = status == 0 && raw != nullptr ? raw : t.name();
  std::free(raw);
  std::string out;
  out.reserve(name.size());
  for (size_t i = 0; i < name.size();) {
    if (name.compare(i, 23, "(anonymous namespace)::") == 0) {
      i += 23;
    } else if (name.compare(i, 7, "omnix::") == 0 &&
               (i == 0 || !std::isalnum(static_cast<unsigned char>(name[i - 1])))) {
      i += 7;
    } else if (name.compare(i, 2, "::") == 0) {
      out += '.';
      i += 2;
    } else {
      out += name[i++];
    }
  }
  return out;
}

void SortEntries(const void** entries, size_t n, bool (*less)(const void* a, const void* b)) {
  std::sort(entries, entries + n, less);
}

std::string Joined(std::initializer_list<std::string_view> parts) {
  std::string out;
  for (std::string_view p : parts) out += p;
  return out;
}

std::string Format(std::string_view format, const Arg* args, size_t n) {
  Printer p;
  p.buf.reserve(format.size() + 16 * n);
  p.DoPrintf(format, args, n);
  return std::move(p.buf);
}

}  // namespace format_internal
}  // namespace omnix::helpers
