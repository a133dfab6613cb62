// The console formats (plain and coloured).
//
// The writer reads the serialized record back and lays it out for people: a
// head of level mark, time, message and caller, then the fields in key order
// with the error first, each on a line of its own below the head.

#include <charconv>
#include <string_view>

#include "lib/helpers/format/format.h"
#include "lib/log/format_writers.h"
#include "lib/log/json_append.h"
#include "lib/log/json_value.h"
#include "lib/log/record_time.h"

namespace omnix::log::detail {

namespace {

using json::Value;
using Kind = json::Value::Kind;

// Width of a field name and its blanks on the field's line.
constexpr size_t kKeyWidth = 27;
// Capacity of a fresh line buffer; lines reuse their buffer afterwards.
constexpr size_t kLineCapacity = 100;
// Line buffers of more than this are dropped after use rather than kept, so
// that one huge record does not pin its memory in every thread.
constexpr size_t kMaxKeptLineCapacity = 64 * 1024;

constexpr std::string_view kTrace = "35";
constexpr std::string_view kDebug = "33";
constexpr std::string_view kInfo = "32";
constexpr std::string_view kWarn = "31";
constexpr std::string_view kSevere = "1;31";  // bold red: error, fatal, panic
constexpr std::string_view kUnknown = "37";
constexpr std::string_view kDim = "90";  // timestamp, caller, stack
constexpr std::string_view kFieldName = "36";
constexpr std::string_view kErrorName = "35";  // the names "error" and "stack"

void Colored(std::string& dst, std::string_view codes, std::string_view text, bool color) {
  if (!color) {
    dst += text;
    return;
  }
  dst += "\x1b[";
  dst += codes;
  dst.push_back('m');
  dst += text;
  dst += "\x1b[0m";
}

// A value's own text: texts as they are, numbers as their literal, other
// values as compact JSON.
std::string TextForm(const Value& v) {
  if (v.kind == Kind::kString || v.kind == Kind::kNumber) return v.text;
  std::string s;
  json::Encode(s, v);
  return s;
}

bool IsNull(const Value* v) { return v == nullptr || v->kind == Kind::kNull; }

void LevelPart(std::string& dst, const Value* v, bool color) {
  if (IsNull(v)) return Colored(dst, kUnknown, "???", color);
  if (v->kind != Kind::kString) {
    std::string s = TextForm(*v);
    for (char& c : s) {
      if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    }
    dst += std::string_view(s).substr(0, 3);
    return;
  }
  struct Mark {
    std::string_view level;  // the record's level text
    std::string_view mark;   // what the line shows
    std::string_view codes;  // its colour
  };
  static constexpr Mark kMarks[] = {
      {"trace", "TRC", kTrace},  {"debug", "DBG", kDebug},  {"info", "INF", kInfo},
      {"warn", "WRN", kWarn},    {"error", "ERR", kSevere}, {"fatal", "FTL", kSevere},
      {"panic", "PNC", kSevere},
  };
  for (const Mark& m : kMarks) {
    if (v->text == m.level) return Colored(dst, m.codes, m.mark, color);
  }
  Colored(dst, kUnknown, "???", color);
}

bool TwoDigits(std::string_view s, size_t at, unsigned& out) {
  if (s[at] < '0' || s[at] > '9' || s[at + 1] < '0' || s[at + 1] > '9') return false;
  out = static_cast<unsigned>((s[at] - '0') * 10 + (s[at + 1] - '0'));
  return true;
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

unsigned DaysIn(int64_t y, unsigned m) {
  static constexpr unsigned kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  return m == 2 && IsLeap(y) ? 29 : kDays[m - 1];
}

// Whether s is a time in the record layout (2024-05-01T10:00:00.250000+02:00,
// or Z for the offset), with every part in range.
bool IsRecordTime(std::string_view s) {
  constexpr size_t kHead = 26;  // up to and with the microseconds
  if (s.size() != kHead + 1 && s.size() != kHead + 6) return false;
  for (size_t i : {0, 1, 2, 3, 20, 21, 22, 23, 24, 25}) {
    if (s[i] < '0' || s[i] > '9') return false;
  }
  if (s[4] != '-' || s[7] != '-' || s[10] != 'T' || s[13] != ':' || s[16] != ':' || s[19] != '.') {
    return false;
  }
  unsigned mo, d, h, mi, se;
  if (!TwoDigits(s, 5, mo) || !TwoDigits(s, 8, d) || !TwoDigits(s, 11, h) ||
      !TwoDigits(s, 14, mi) || !TwoDigits(s, 17, se)) {
    return false;
  }
  const int64_t y = (s[0] - '0') * 1000 + (s[1] - '0') * 100 + (s[2] - '0') * 10 + (s[3] - '0');
  if (mo < 1 || mo > 12 || d < 1 || d > DaysIn(y, mo) || h > 23 || mi > 59 || se > 59) {
    return false;
  }
  std::string_view zone = s.substr(kHead);
  if (zone == "Z") return true;
  unsigned zh, zm;
  return zone.size() == 6 && (zone[0] == '+' || zone[0] == '-') && zone[3] == ':' &&
         TwoDigits(zone, 1, zh) && TwoDigits(zone, 4, zm) && zh <= 24 && zm <= 60;
}

void TimestampPart(std::string& dst, const Value* v, bool color) {
  std::string t;
  if (v != nullptr && v->kind == Kind::kString) {
    if (IsRecordTime(v->text)) {
      t = v->text.substr(0, 26);
      t[10] = ' ';
    } else {
      t = v->text;
    }
  } else if (v != nullptr && v->kind == Kind::kNumber) {
    int64_t seconds = 0;
    const char* end = v->text.data() + v->text.size();
    auto r = std::from_chars(v->text.data(), end, seconds);
    if (r.ec == std::errc() && r.ptr == end) {
      Buffer b;
      AppendCivil(b, seconds, ' ');
      t = std::string(b.view()) + ".000000";
    } else {
      t = v->text;
    }
  } else {
    t = "<nil>";
  }
  Colored(dst, kDim, t, color);
}

void MessagePart(std::string& dst, const Value* v) {
  if (!IsNull(v)) dst += TextForm(*v);
}

void CallerPart(std::string& dst, const Value* v, bool color) {
  if (IsNull(v)) return;
  dst += "\n    ";
  Colored(dst, kDim, TextForm(*v), color);
}

// Whether a field's text must be quoted to show it on one line unambiguously.
bool NeedsQuote(std::string_view s) {
  for (unsigned char c : s) {
    if (c < 0x21 || c > 0x7e || c == '\\' || c == '"') return true;
  }
  return false;
}

void AppendRune(std::string& dst, uint32_t r) {
  if (r < 0x80) {
    dst.push_back(static_cast<char>(r));
  } else if (r < 0x800) {
    dst.push_back(static_cast<char>(0xC0 | (r >> 6)));
    dst.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else if (r < 0x10000) {
    dst.push_back(static_cast<char>(0xE0 | (r >> 12)));
    dst.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    dst.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  } else {
    dst.push_back(static_cast<char>(0xF0 | (r >> 18)));
    dst.push_back(static_cast<char>(0x80 | ((r >> 12) & 0x3F)));
    dst.push_back(static_cast<char>(0x80 | ((r >> 6) & 0x3F)));
    dst.push_back(static_cast<char>(0x80 | (r & 0x3F)));
  }
}

bool Hex4(std::string_view s, size_t at, uint32_t& out) {
  if (at + 4 > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + 4; ++i) {
    const char c = s[i];
    int d;
    if (c >= '0' && c <= '9') {
      d = c - '0';
    } else if (c >= 'a' && c <= 'f') {
      d = c - 'a' + 10;
    } else if (c >= 'A' && c <= 'F') {
      d = c - 'A' + 10;
    } else {
      return false;
    }
    out = out << 4 | static_cast<uint32_t>(d);
  }
  return true;
}

// Reads q as one JSON string literal; false when it is not one.
bool JsonUnquote(std::string_view q, std::string& out) {
  if (q.size() < 2 || q.front() != '"' || q.back() != '"') return false;
  out.clear();
  const std::string_view s = q.substr(1, q.size() - 2);
  for (size_t i = 0; i < s.size();) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c < 0x20) return false;
    if (c != '\\') {
      out.push_back(static_cast<char>(c));
      ++i;
      continue;
    }
    if (i + 1 >= s.size()) return false;
    const char e = s[i + 1];
    i += 2;
    switch (e) {
      case '"':
      case '\\':
      case '/':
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
      case 'u': {
        uint32_t r;
        if (!Hex4(s, i, r)) return false;
        i += 4;
        if (r >= 0xD800 && r < 0xDC00) {
          uint32_t lo;
          if (i + 1 < s.size() && s[i] == '\\' && s[i + 1] == 'u' && Hex4(s, i + 2, lo) &&
              lo >= 0xDC00 && lo < 0xE000) {
            r = 0x10000 + ((r - 0xD800) << 10) + (lo - 0xDC00);
            i += 6;
          } else {
            r = 0xFFFD;
          }
        } else if (r >= 0xDC00 && r < 0xE000) {
          r = 0xFFFD;
        }
        AppendRune(out, r);
        break;
      }
      default:
        return false;
    }
  }
  return true;
}

size_t RuneCount(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size();) {
    const size_t len = json::Utf8SequenceLength(s, i);
    i += len == 0 ? 1 : len;
    ++n;
  }
  return n;
}

void Field(std::string& dst, const std::string& key, const Value& v, bool color) {
  if (key == "level") return;  // the numeric level repeats the level mark
  const bool is_error = key == "error";
  std::string name = "\n    " + key;
  const size_t runes = RuneCount(key);
  name.append(runes + 1 < kKeyWidth ? kKeyWidth - runes : 1, ' ');
  Colored(dst, is_error || key == "stack" ? kErrorName : kFieldName, name, color);

  // The value as a text (quoted where needed), a number or another value's JSON.
  std::string text;
  const bool is_text = v.kind == Kind::kString;
  if (is_text) {
    text = NeedsQuote(v.text) ? helpers::Quote(v.text) : v.text;
  } else {
    text = TextForm(v);
  }

  if (is_error) {
    // The error is shown with its escapes but without the quotes around it.
    if (!is_text) return;
    const size_t b = text.find_first_not_of('"');
    if (b == std::string::npos) return;
    const size_t e = text.find_last_not_of('"');
    dst.append(text, b, e - b + 1);
    return;
  }
  if (v.kind == Kind::kNumber) {
    dst += text;
    return;
  }
  if (!text.empty() && text.front() == '"') {
    std::string plain;
    if (JsonUnquote(text, plain)) text = std::move(plain);
  }
  constexpr std::string_view kStack = "Stack:\n";
  if (text.size() > 6 && text.starts_with(kStack)) {
    Colored(dst, kDim, std::string_view(text).substr(kStack.size() - 1), color);
  } else {
    dst += text;
  }
}

class ConsoleWriter final : public Writer {
 public:
  ConsoleWriter(std::shared_ptr<Writer> out, bool color) : out_(std::move(out)), color_(color) {}

  errors::Result<size_t> Write(std::string_view bytes) override {
    Value rec;
    std::string error;
    if (!json::Decode(bytes, rec, error)) {
      return {0, errors::Errorf("cannot decode event: %s", error)};
    }
    if (rec.kind == Kind::kNull) rec.kind = Kind::kObject;  // no members at all
    if (rec.kind != Kind::kObject) {
      return {0, errors::Errorf("cannot decode event: %s", "not a JSON object")};
    }

    thread_local std::string line;
    line.clear();
    if (line.capacity() < kLineCapacity) line.reserve(kLineCapacity);

    struct Part {
      std::string_view key;                                         // the record key
      void (*write)(std::string& dst, const Value* v, bool color);  // its formatter
    };
    static constexpr Part kParts[] = {
        {"log_level", &LevelPart},
        {"log_timestamp", &TimestampPart},
        {"msg", [](std::string& dst, const Value* v, bool) { MessagePart(dst, v); }},
        {"caller", &CallerPart},
    };
    for (const Part& p : kParts) {
      const size_t before = line.size();
      p.write(line, rec.Find(p.key), color_);
      if (line.size() != before && p.key != "caller") line.push_back(' ');
    }

    std::vector<const Value::Member*> fields;
    fields.reserve(rec.object.size());
    for (const auto& m : rec.object) {
      if (m.first == "msg" || m.first == "caller" || m.first == "log_level" ||
          m.first == "log_timestamp") {
        continue;
      }
      if (m.first == "error") {
        fields.insert(fields.begin(), &m);
      } else {
        fields.push_back(&m);
      }
    }
    if (!fields.empty()) line.push_back(' ');
    for (size_t i = 0; i < fields.size(); ++i) {
      Field(line, fields[i]->first, fields[i]->second, color_);
      if (i + 1 < fields.size()) line.push_back(' ');
    }
    line.push_back('\n');

    auto [n, err] = out_->Write(line);
    (void)n;
    if (line.capacity() > kMaxKeptLineCapacity) std::string().swap(line);
    return {bytes.size(), err};
  }

 private:
  std::shared_ptr<Writer> out_;  // where the lines go
  bool color_;                   // ANSI colours on
};

}  // namespace

std::shared_ptr<Writer> NewConsoleWriter(std::shared_ptr<Writer> out, bool color) {
  return std::make_shared<ConsoleWriter>(std::move(out), color);
}

std::shared_ptr<Writer> NewFormatWriter(Format format, std::shared_ptr<Writer> out) {
  switch (format) {
    case FormatColor:
      return NewConsoleWriter(std::move(out), true);
    case FormatJSON:
      return out;
    case FormatGELF:
      return NewGelfWriter(std::move(out));
    default:
      return NewConsoleWriter(std::move(out), false);
  }
}

std::optional<std::string> MarshalStack(const errors::Error& err) {
  const auto* tracer = dynamic_cast<const errors::Tracer*>(err.get());
  if (tracer == nullptr) return std::nullopt;
  return "Stack:\n" + tracer->Stack(kSkipStack);
}

}  // namespace omnix::log::detail
