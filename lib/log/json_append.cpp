#include "lib/log/json_append.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstring>
#include <type_traits>
#include <variant>

#include "lib/log/record_time.h"

namespace omnix::log::json {

namespace {

constexpr char kHex[] = "0123456789abcdef";

// Bytes that a string can hold unchanged: printable ASCII except " and \.
constexpr std::array<bool, 256> MakePlainTable() {
  std::array<bool, 256> t{};
  for (int c = 0x20; c < 0x80; ++c) t[static_cast<size_t>(c)] = c != '"' && c != '\\';
  return t;
}
constexpr std::array<bool, 256> kPlain = MakePlainTable();

// Room for any double in fixed notation: 309 integer digits of the largest,
// 324 fraction digits of the smallest subnormal, sign and point.
constexpr size_t kFloatBufSize = 400;

}  // namespace

size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto* p = reinterpret_cast<const unsigned char*>(s.data()) + i;
  const size_t n = s.size() - i;
  const unsigned char b0 = p[0];
  if (b0 < 0x80) return 1;
  size_t len;
  unsigned char lo = 0x80, hi = 0xBF;
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    len = 2;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    len = 3;
    if (b0 == 0xE0) lo = 0xA0;  // overlong
    if (b0 == 0xED) hi = 0x9F;  // surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    len = 4;
    if (b0 == 0xF0) lo = 0x90;  // overlong
    if (b0 == 0xF4) hi = 0x8F;  // above U+10FFFF
  } else {
    return 0;
  }
  if (n < len || p[1] < lo || p[1] > hi) return 0;
  for (size_t k = 2; k < len; ++k) {
    if (p[k] < 0x80 || p[k] > 0xBF) return 0;
  }
  return len;
}

void AppendKey(detail::Buffer& dst, std::string_view key) {
  dst.push_back(',');
  AppendString(dst, key);
  dst.push_back(':');
}

// The length of the prefix of s that needs no escaping. Eight bytes at a time:
// a word passes when none of its bytes is below 0x20, a quotation mark, a
// backslash or above 0x7f.
static size_t PlainPrefix(std::string_view s) {
  constexpr uint64_t kOnes = 0x0101010101010101ULL;
  constexpr uint64_t kHigh = 0x8080808080808080ULL;
  const size_t n = s.size();
  size_t i = 0;
  for (; i + 8 <= n; i += 8) {
    uint64_t w;
    std::memcpy(&w, s.data() + i, 8);
    const uint64_t quote = w ^ (kOnes * '"');
    const uint64_t backslash = w ^ (kOnes * '\\');
    const uint64_t control = (w - kOnes * 0x20) & ~w;    // a byte below 0x20
    const uint64_t is_quote = (quote - kOnes) & ~quote;  // a zero byte in quote
    const uint64_t is_backslash = (backslash - kOnes) & ~backslash;
    if (((control | is_quote | is_backslash | w) & kHigh) != 0) break;
  }
  while (i < n && kPlain[static_cast<unsigned char>(s[i])]) ++i;
  return i;
}

void AppendString(detail::Buffer& dst, std::string_view s) {
  const size_t n = s.size();
  size_t i = PlainPrefix(s);
  dst.reserve(dst.size() + n + 2);
  dst.push_back('"');
  if (i == n) {  // the usual case: nothing to escape
    dst.append(s.data(), n);
    dst.push_back('"');
    return;
  }
  size_t start = 0;
  while (i < n) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (kPlain[c]) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (const size_t len = Utf8SequenceLength(s, i); len != 0) {
        i += len;
        continue;
      }
      dst.append(s.data() + start, i - start);
      dst += "\\ufffd";
      start = ++i;
      continue;
    }
    dst.append(s.data() + start, i - start);
    switch (c) {
      case '"':
      case '\\':
        dst.push_back('\\');
        dst.push_back(static_cast<char>(c));
        break;
      case '\b':
        dst += "\\b";
        break;
      case '\f':
        dst += "\\f";
        break;
      case '\n':
        dst += "\\n";
        break;
      case '\r':
        dst += "\\r";
        break;
      case '\t':
        dst += "\\t";
        break;
      default:
        dst += "\\u00";
        dst.push_back(kHex[c >> 4]);
        dst.push_back(kHex[c & 0xF]);
    }
    start = ++i;
  }
  dst.append(s.data() + start, n - start);
  dst.push_back('"');
}

void AppendBool(detail::Buffer& dst, bool b) {
  dst += b ? std::string_view("true") : std::string_view("false");
}

void AppendInt(detail::Buffer& dst, int64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  dst.append(buf, static_cast<size_t>(r.ptr - buf));
}

void AppendUint(detail::Buffer& dst, uint64_t v) {
  char buf[24];
  auto r = std::to_chars(buf, buf + sizeof buf, v);
  dst.append(buf, static_cast<size_t>(r.ptr - buf));
}

template <class F>
static void AppendFloat(detail::Buffer& dst, F v) {
  if (std::isnan(v)) {
    dst += "\"NaN\"";
  } else if (std::isinf(v)) {
    dst += v > 0 ? "\"+Inf\"" : "\"-Inf\"";
  } else {
    char buf[kFloatBufSize];
    auto r = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    dst.append(buf, static_cast<size_t>(r.ptr - buf));
  }
}

void AppendFloat64(detail::Buffer& dst, double v) { AppendFloat(dst, v); }
void AppendFloat32(detail::Buffer& dst, float v) { AppendFloat(dst, v); }

void AppendDuration(detail::Buffer& dst, std::chrono::nanoseconds d) {
  AppendFloat64(dst, static_cast<double>(d.count()) / 1e6);
}

void AppendFieldValue(detail::Buffer& dst, const errors::FieldValue& value) {
  std::visit(
      [&dst](const auto& v) {
        using T = std::decay_t<decltype(v)>;
        if constexpr (std::is_same_v<T, std::monostate>) {
          dst += "null";
        } else if constexpr (std::is_same_v<T, bool>) {
          AppendBool(dst, v);
        } else if constexpr (std::is_same_v<T, int64_t>) {
          AppendInt(dst, v);
        } else if constexpr (std::is_same_v<T, uint64_t>) {
          AppendUint(dst, v);
        } else if constexpr (std::is_same_v<T, double>) {
          AppendFloat64(dst, v);
        } else if constexpr (std::is_same_v<T, std::string>) {
          AppendString(dst, v);
        } else if constexpr (std::is_same_v<T, errors::FieldValue::Time>) {
          dst.push_back('"');
          detail::AppendTime(dst, v);
          dst.push_back('"');
        } else if constexpr (std::is_same_v<T, errors::FieldList>) {
          dst.push_back('[');
          for (size_t i = 0; i < v.size(); ++i) {
            if (i != 0) dst.push_back(',');
            AppendFieldValue(dst, v[i]);
          }
          dst.push_back(']');
        } else if constexpr (std::is_same_v<T, errors::FieldMap>) {
          dst.push_back('{');
          bool first = true;
          for (const auto& [k, e] : v) {
            if (!first) dst.push_back(',');
            first = false;
            AppendString(dst, k);
            dst.push_back(':');
            AppendFieldValue(dst, e);
          }
          dst.push_back('}');
        } else {
          // A value of a type the errors package does not know renders itself;
          // an empty rendering would break the record, so it becomes null.
          const std::string text = v ? v->MarshalJSON() : std::string();
          dst += text.empty() ? std::string_view("null") : std::string_view(text);
        }
      },
      value.v);
}

}  // namespace omnix::log::json
