#include "pdfcraft/parser/syntax.h"

#include <charconv>
#include <chrono>
#include <memory>

namespace omnix::pdfcraft::parser {

using types::ObjectPtr;

namespace {

errors::Error Plain(const char* text) { return errors::Foreign(text); }

bool startsWith(std::string_view in, std::string_view prefix) {
  return in.substr(0, prefix.size()) == prefix;
}

int hexValue(unsigned char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// An optional sign followed by decimal digits only.
bool isDecimalInteger(std::string_view w) {
  size_t i = (!w.empty() && (w[0] == '+' || w[0] == '-')) ? 1 : 0;
  if (i == w.size()) return false;
  for (; i < w.size(); ++i) {
    if (w[i] < '0' || w[i] > '9') return false;
  }
  return true;
}

// The integer of a decimal word; false when it is none or does not fit in
// 64 bits.
bool parseInt(std::string_view w, int64_t& out) {
  if (!isDecimalInteger(w)) return false;
  if (w[0] == '+') w.remove_prefix(1);
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
  return ec == std::errc() && end == w.data() + w.size();
}

// A real in the syntax of PDF files and of common writers: digits with an
// optional point, an optional sign in front and an optional exponent.
bool parseReal(std::string_view w, double& out) {
  if (w.empty()) return false;
  bool negative = false;
  if (w[0] == '+' || w[0] == '-') {
    negative = w[0] == '-';
    w.remove_prefix(1);
  }
  if (w.empty() || w[0] == '+' || w[0] == '-') return false;
  // from_chars would also take "inf" and "nan"; a PDF real is never one.
  for (char c : w) {
    if (!((c >= '0' && c <= '9') || c == '.' || c == 'e' || c == 'E' || c == '+' || c == '-')) {
      return false;
    }
  }
  auto [end, ec] = std::from_chars(w.data(), w.data() + w.size(), out);
  if (end != w.data() + w.size()) return false;
  if (ec == std::errc::result_out_of_range) return false;
  if (ec != std::errc()) return false;
  if (negative) out = -out;
  return true;
}

// Digits of a fixed count as a number; false when one is not a digit.
bool digits(std::string_view text, size_t pos, size_t count, int& out) {
  out = 0;
  for (size_t i = pos; i < pos + count; ++i) {
    if (i >= text.size() || text[i] < '0' || text[i] > '9') return false;
    out = out * 10 + (text[i] - '0');
  }
  return true;
}

}  // namespace

bool isWhite(unsigned char c) {
  return c == 0 || c == 9 || c == 10 || c == 12 || c == 13 || c == 32;
}

bool isDelimiter(unsigned char c) {
  switch (c) {
    case '%':
    case '(':
    case ')':
    case '/':
    case '<':
    case '>':
    case '[':
    case ']':
    case '{':
    case '}':
      return true;
    default:
      return false;
  }
}

std::string_view trimLeftWhiteChars(std::string_view in) {
  size_t i = 0;
  while (i < in.size() && isWhite(static_cast<unsigned char>(in[i]))) ++i;
  return in.substr(i);
}

Read<std::string_view> readWord(std::string_view in) {
  in = trimLeftWhiteChars(in);
  size_t i = 0;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (isWhite(c) || isDelimiter(c)) break;
    ++i;
  }
  return {in.substr(0, i), in.substr(i), nullptr};
}

// Only white space may stand between the two words: with delimiters skipped
// too, "[5 0] /R 1" would read as the reference 5 0 R.
Read<std::pair<std::string_view, std::string_view>> nextTwoWords(std::string_view in) {
  auto first = readWord(in);
  auto second = readWord(first.rest);
  return {{first.value, second.value}, second.rest, nullptr};
}

Read<std::string_view> readComment(std::string_view in) {
  in = trimLeftWhiteChars(in);
  if (in.empty() || in[0] != '%') return {{}, in, Plain("value is not a comment")};
  size_t i = 1;
  while (i < in.size() && in[i] != '\r' && in[i] != '\n') ++i;
  std::string_view text = in.substr(1, i - 1);
  if (i < in.size()) {
    if (in[i] == '\r' && i + 1 < in.size() && in[i + 1] == '\n') ++i;
    ++i;
  }
  return {text, in.substr(i), nullptr};
}

Read<std::string> readName(std::string_view in) {
  in = trimLeftWhiteChars(in);
  if (in.empty() || in[0] != '/') return {{}, in, Plain("value is not a Name")};
  std::string name;
  size_t i = 1;
  while (i < in.size()) {
    const auto c = static_cast<unsigned char>(in[i]);
    if (isWhite(c) || isDelimiter(c)) break;
    if (c == '#' && i + 2 < in.size()) {
      const int hi = hexValue(static_cast<unsigned char>(in[i + 1]));
      const int lo = hexValue(static_cast<unsigned char>(in[i + 2]));
      if (hi < 0 || lo < 0) return {{}, in.substr(i), Plain("name is invalid hex code")};
      name.push_back(static_cast<char>(hi << 4 | lo));
      i += 3;
      continue;
    }
    name.push_back(static_cast<char>(c));
    ++i;
  }
  if (i == 1) return {{}, in.substr(i), Plain("invalid name")};
  return {std::move(name), in.substr(i), nullptr};
}

Read<std::string> readString(std::string_view in) {
  in = trimLeftWhiteChars(in);
  if (in.empty() || in[0] != '(') return {{}, in, Plain("value is not a String")};
  std::string out;
  int64_t open = 0;
  size_t i = 1;
  while (i < in.size()) {
    const char c = in[i];
    if (c == '(') {
      ++open;
      out.push_back(c);
      ++i;
      continue;
    }
    if (c == ')') {
      if (open == 0) return {std::move(out), in.substr(i + 1), nullptr};
      --open;
      out.push_back(c);
      ++i;
      continue;
    }
    if (c != '\\') {
      out.push_back(c);
      ++i;
      continue;
    }
    if (i + 1 >= in.size()) return {{}, in.substr(i), Plain("invalid String escaping")};
    const char e = in[i + 1];
    i += 2;
    switch (e) {
      case '\n':
        out.push_back('\n');
        break;
      case '\r':
        out.push_back('\n');
        if (i < in.size() && in[i] == '\n') ++i;
        break;
      case '(':
      case ')':
      case '\\':
        out.push_back(e);
        break;
      case 'b':
        out.push_back('\b');
        break;
      case 'f':
        out.push_back('\f');
        break;
      case 'n':
        out.push_back('\n');
        break;
      case 'r':
        out.push_back('\r');
        break;
      case 't':
        out.push_back('\t');
        break;
      default: {
        // Exactly three octal digits, starting at the byte after the
        // backslash.
        const size_t start = i - 1;
        if (start + 3 > in.size()) return {{}, in.substr(start), Plain("invalid String escaping")};
        int v = 0;
        for (size_t k = start; k < start + 3; ++k) {
          if (in[k] < '0' || in[k] > '7') {
            return {{}, in.substr(start), Plain("invalid String escaping")};
          }
          v = v * 8 + (in[k] - '0');
        }
        out.push_back(static_cast<char>(v & 0xFF));
        i = start + 3;
      }
    }
  }
  return {{}, in.substr(in.size()), Plain("unterminated String")};
}

Read<std::string> readHexString(std::string_view in) {
  in = trimLeftWhiteChars(in);
  if (in.empty() || in[0] != '<') return {{}, in, Plain("value is not a Hex String")};
  std::string out;
  size_t i = 1;
  while (i < in.size()) {
    while (i + 2 < in.size() && isWhite(static_cast<unsigned char>(in[i]))) ++i;
    if (in[i] == '>') return {std::move(out), in.substr(i + 1), nullptr};
    if (i + 1 >= in.size()) break;
    const int hi = hexValue(static_cast<unsigned char>(in[i]));
    const int lo = hexValue(static_cast<unsigned char>(in[i + 1]));
    if (hi < 0 || lo < 0) return {{}, in.substr(i), Plain("invalid Hex String")};
    out.push_back(static_cast<char>(hi << 4 | lo));
    i += 2;
  }
  return {{}, in.substr(in.size()), Plain("unterminated Hex String")};
}

Read<ObjectPtr> readValue(std::string_view in) {
  auto [word, rest, err] = readWord(in);
  if (word == "true") return {std::make_shared<types::Boolean>(true), rest, nullptr};
  if (word == "false") return {std::make_shared<types::Boolean>(false), rest, nullptr};
  if (word == "null") return {std::make_shared<types::Null>(), rest, nullptr};
  int64_t number = 0;
  if (parseInt(word, number)) {
    auto two = nextTwoWords(rest);
    int64_t generation = 0;
    if (number >= 0 && two.value.second == "R" && parseInt(two.value.first, generation)) {
      return {types::MakeRef(types::Reference(number, generation)), two.rest, nullptr};
    }
    return {types::MakeInt(number), rest, nullptr};
  }
  double real = 0;
  if (parseReal(word, real)) return {types::MakeNumber(real), rest, nullptr};
  return {nullptr, rest, Plain("unknown value type")};
}

Read<ObjectPtr> readArray(std::string_view in, int depth) {
  in = trimLeftWhiteChars(in);
  if (in.empty() || in[0] != '[') return {nullptr, in, Plain("value is not an Array")};
  if (depth >= kMaxNesting) return {nullptr, in, Plain("nesting too deep")};
  auto array = std::make_shared<types::Array>();
  std::string_view rest = in.substr(1);
  for (;;) {
    rest = trimLeftWhiteChars(rest);
    if (rest.empty()) return {nullptr, rest, Plain("unterminated Array")};
    if (rest[0] == ']') return {array, rest.substr(1), nullptr};
    auto elem = readAny(rest, depth + 1);
    if (elem.err) return {nullptr, elem.rest, elem.err};
    array->Value.push_back(std::move(elem.value));
    rest = elem.rest;
  }
}

Read<ObjectPtr> readDictionary(std::string_view in, int depth) {
  in = trimLeftWhiteChars(in);
  if (!startsWith(in, "<<")) return {nullptr, in, Plain("value is not a Dictionary")};
  if (depth >= kMaxNesting) return {nullptr, in, Plain("nesting too deep")};
  auto dict = std::make_shared<types::Dictionary>();
  std::string_view rest = in.substr(2);
  for (;;) {
    rest = trimLeftWhiteChars(rest);
    if (startsWith(rest, ">>")) return {dict, rest.substr(2), nullptr};
    if (!rest.empty() && rest[0] == '%') {
      rest = readComment(rest).rest;
      continue;
    }
    if (rest.empty()) return {nullptr, rest, Plain("dictionary end not found")};
    auto key = readName(rest);
    if (key.err) return {nullptr, key.rest, key.err};
    auto value = readAny(key.rest, depth + 1);
    if (value.err) return {nullptr, value.rest, value.err};
    dict->Value[std::move(key.value)] = std::move(value.value);
    rest = value.rest;
  }
}

Read<ObjectPtr> readAny(std::string_view in, int depth) {
  for (;;) {
    if (in.empty()) return {nullptr, in, Plain("eof")};
    const auto c = static_cast<unsigned char>(in[0]);
    if (startsWith(in, "<<")) return readDictionary(in, depth);
    if (c == '/') {
      auto name = readName(in);
      if (name.err) return {nullptr, name.rest, name.err};
      return {types::MakeName(std::move(name.value)), name.rest, nullptr};
    }
    if (c == '(') {
      auto str = readString(in);
      if (str.err) return {nullptr, str.rest, str.err};
      types::Date date;
      if (parseDate(str.value, date)) {
        return {std::make_shared<types::Date>(date), str.rest, nullptr};
      }
      return {types::MakeString(std::move(str.value)), str.rest, nullptr};
    }
    if (c == '<') {
      auto str = readHexString(in);
      if (str.err) return {nullptr, str.rest, str.err};
      return {types::MakeString(std::move(str.value)), str.rest, nullptr};
    }
    if (c == '%') {
      in = readComment(in).rest;
      continue;
    }
    if (c == '[') return readArray(in, depth);
    if (!isWhite(c)) return readValue(in);
    in.remove_prefix(1);
  }
}

bool parseInteger(std::string_view word, int64_t& out) { return parseInt(word, out); }

bool parseDate(std::string_view text, types::Date& out) {
  using namespace std::chrono;
  if (!startsWith(text, "D:")) return false;
  int y, mo, d, h, mi, s;
  if (!digits(text, 2, 4, y) || !digits(text, 6, 2, mo) || !digits(text, 8, 2, d) ||
      !digits(text, 10, 2, h) || !digits(text, 12, 2, mi) || !digits(text, 14, 2, s)) {
    return false;
  }
  const year_month_day ymd{year(y), month(static_cast<unsigned>(mo)),
                           day(static_cast<unsigned>(d))};
  if (!ymd.ok() || h > 23 || mi > 59 || s > 59) return false;
  std::string_view zone = text.substr(16);
  seconds offset{0};
  if (zone != "Z") {
    int oh, om;
    if (zone.size() != 7 || (zone[0] != '+' && zone[0] != '-') || !digits(zone, 1, 2, oh) ||
        zone[3] != '\'' || !digits(zone, 4, 2, om) || zone[6] != '\'' || oh > 23 || om > 59) {
      return false;
    }
    offset = hours(oh) + minutes(om);
    if (zone[0] == '-') offset = -offset;
  }
  const auto local = sys_days(ymd) + hours(h) + minutes(mi) + seconds(s);
  out = types::Date(local - offset, offset);
  return true;
}

}  // namespace omnix::pdfcraft::parser
