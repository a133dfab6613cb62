#include "lib/json/json.h"

#include <charconv>
#include <cmath>

#include "lib/helpers/utf8.h"

namespace omnix::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes below 0x80 that are written unchanged: printable ASCII apart from the
// quotation mark, the backslash and the three HTML characters.
constexpr bool IsSafe(unsigned char c) {
  return c >= 0x20 && c < 0x80 && c != '"' && c != '\\' && c != '<' && c != '>' && c != '&';
}

void AppendUnicodeEscape(std::string& out, unsigned v) {
  const char esc[6] = {
      '\\', 'u', kHex[(v >> 12) & 0xF], kHex[(v >> 8) & 0xF], kHex[(v >> 4) & 0xF], kHex[v & 0xF]};
  out.append(esc, sizeof esc);
}

// 2^53: from here on every double is a whole number, and plain notation of
// its exact value can show more digits than the shortest form needs
// (123456789012345683968 for 1.2345678901234568e20). Below it the exact
// whole part is also the shortest one.
constexpr double kExactIntegers = 9007199254740992.0;

// 2^24, the same bound for 32-bit floats.
constexpr float kExactIntegers32 = 16777216.0f;

// A whole number of at most 21 digits, written with its shortest digits
// followed by zeros.
template <class F>
void AppendLargePlain(std::string& out, F f) {
  char sci[32];
  const auto [end, ec] = std::to_chars(sci, sci + sizeof sci, f, std::chars_format::scientific);
  (void)ec;  // 32 bytes hold every scientific form
  const std::string_view s(sci, static_cast<size_t>(end - sci));
  const size_t e = s.find('e');
  int exp = 0;
  std::from_chars(s.data() + e + (s[e + 1] == '+' ? 2 : 1), s.data() + s.size(), exp);
  std::string_view mantissa = s.substr(0, e);
  if (mantissa.front() == '-') {
    out.push_back('-');
    mantissa.remove_prefix(1);
  }
  size_t digits = 0;
  for (char c : mantissa) {
    if (c == '.') continue;
    out.push_back(c);
    ++digits;
  }
  // The value is whole and its shortest digits never outnumber its whole
  // digits, so only zeros follow and no point is needed.
  out.append(static_cast<size_t>(exp) + 1 - digits, '0');
}

}  // namespace

void AppendString(std::string& out, std::string_view s) {
  out.reserve(out.size() + s.size() + 2);
  out.push_back('"');
  size_t start = 0;  // first byte not yet copied
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < helpers::utf8::kRuneSelf) {
      if (IsSafe(c)) {
        ++i;
        continue;
      }
      out.append(s.data() + start, i - start);
      switch (c) {
        case '"':
        case '\\':
          out.push_back('\\');
          out.push_back(static_cast<char>(c));
          break;
        case '\n':
          out.append("\\n");
          break;
        case '\r':
          out.append("\\r");
          break;
        case '\t':
          out.append("\\t");
          break;
        default:
          AppendUnicodeEscape(out, c);
      }
      start = ++i;
      continue;
    }
    const helpers::utf8::Rune r = helpers::utf8::DecodeRune(s, i);
    if (r.rune == helpers::utf8::kRuneError && r.size == 1) {
      out.append(s.data() + start, i - start);
      out.append("\\ufffd");
      start = ++i;
      continue;
    }
    if (r.rune == 0x2028 || r.rune == 0x2029) {
      out.append(s.data() + start, i - start);
      AppendUnicodeEscape(out, r.rune);
      start = i + r.size;
    }
    i += r.size;
  }
  out.append(s.data() + start, s.size() - start);
  out.push_back('"');
}

namespace {

// Plain notation from 1e-6 up to 1e21, exponent form outside, for either width.
template <class F>
errors::Error AppendFloatOf(std::string& out, F f, F exactIntegers) {
  if (!std::isfinite(f)) {
    return errors::New(std::string("json: unsupported value: ") +
                       (std::isnan(f) ? "NaN" : (f > 0 ? "+Inf" : "-Inf")));
  }
  // Plain notation of the largest plain value (below 1e21) or of the
  // smallest (1e-6 with up to 17 significant digits) fits easily.
  char buf[64];
  const F a = std::fabs(f);
  const bool expForm = a != 0 && (a < F(1e-6) || a >= F(1e21));
  if (!expForm && a >= exactIntegers) {
    AppendLargePlain(out, f);
    return nullptr;
  }
  const auto [end, ec] = std::to_chars(
      buf, buf + sizeof buf, f, expForm ? std::chars_format::scientific : std::chars_format::fixed);
  (void)ec;  // cannot fail: the buffer holds every form chosen above
  size_t n = static_cast<size_t>(end - buf);
  if (expForm && n >= 4 && buf[n - 4] == 'e' && buf[n - 3] == '-' && buf[n - 2] == '0') {
    // "1e-07" becomes "1e-7"; two-digit positive exponents stay as they are.
    buf[n - 2] = buf[n - 1];
    --n;
  }
  out.append(buf, n);
  return nullptr;
}

}  // namespace

errors::Error AppendFloat(std::string& out, double f) {
  return AppendFloatOf(out, f, kExactIntegers);
}

errors::Error AppendFloat32(std::string& out, float f) {
  return AppendFloatOf(out, f, kExactIntegers32);
}

}  // namespace omnix::json

namespace omnix::json {

namespace {

constexpr char kBase64[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Value of each Base64 character, 0xFF for bytes outside the alphabet.
struct Base64Table {
  uint8_t value[256];
  constexpr Base64Table() : value() {
    for (auto& v : value) v = 0xFF;
    for (int i = 0; i < 64; ++i)
      value[static_cast<unsigned char>(kBase64[i])] = static_cast<uint8_t>(i);
  }
};
constexpr Base64Table kBase64Values;

errors::Error CorruptBase64(size_t at) {
  return errors::New("illegal base64 data at input byte " + std::to_string(at));
}

}  // namespace

void AppendBase64(std::string& out, std::string_view bytes) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const size_t n = bytes.size();
  out.reserve(out.size() + (n + 2) / 3 * 4);
  size_t i = 0;
  for (; i + 3 <= n; i += 3) {
    const uint32_t v = uint32_t{p[i]} << 16 | uint32_t{p[i + 1]} << 8 | p[i + 2];
    const char quad[4] = {kBase64[v >> 18], kBase64[(v >> 12) & 0x3F], kBase64[(v >> 6) & 0x3F],
                          kBase64[v & 0x3F]};
    out.append(quad, 4);
  }
  if (i < n) {
    uint32_t v = uint32_t{p[i]} << 16;
    if (i + 1 < n) v |= uint32_t{p[i + 1]} << 8;
    const char quad[4] = {kBase64[v >> 18], kBase64[(v >> 12) & 0x3F],
                          i + 1 < n ? kBase64[(v >> 6) & 0x3F] : '=', '='};
    out.append(quad, 4);
  }
}

// The rules on padding, line breaks and the reported fault position are those
// of the clients' Base64 decoder (standard encoding, not strict): a group of
// two or three characters needs its padding, padding may only follow the
// second or third character of a group, and nothing but line breaks may
// follow the padding.
errors::Error DecodeBase64(std::string_view text, std::vector<uint8_t>& out) {
  const size_t n = text.size();
  auto isBreak = [&](size_t at) { return text[at] == '\n' || text[at] == '\r'; };
  size_t si = 0;
  while (true) {
    uint8_t quantum[4] = {0, 0, 0, 0};
    size_t got = 4;  // characters of this group that carry data
    for (size_t j = 0; j < 4; ++j) {
      while (si < n && isBreak(si)) ++si;
      if (si == n) {
        if (j == 0) return nullptr;
        return CorruptBase64(si - j);
      }
      const unsigned char c = static_cast<unsigned char>(text[si++]);
      const uint8_t v = kBase64Values.value[c];
      if (v != 0xFF) {
        quantum[j] = v;
        continue;
      }
      if (c != '=' || j < 2) return CorruptBase64(si - 1);
      if (j == 2) {
        // The first "=" of "==" is read; the second must follow.
        while (si < n && isBreak(si)) ++si;
        if (si == n) return CorruptBase64(n);
        if (text[si] != '=') return CorruptBase64(si - 1);
        ++si;
      }
      while (si < n && isBreak(si)) ++si;
      if (si < n) return CorruptBase64(si);  // data after the padding
      got = j;
      break;
    }
    const uint32_t bits = uint32_t{quantum[0]} << 18 | uint32_t{quantum[1]} << 12 |
                          uint32_t{quantum[2]} << 6 | quantum[3];
    out.push_back(static_cast<uint8_t>(bits >> 16));
    if (got >= 3) out.push_back(static_cast<uint8_t>(bits >> 8));
    if (got == 4) out.push_back(static_cast<uint8_t>(bits));
    if (got < 4) return nullptr;
  }
}

}  // namespace omnix::json
