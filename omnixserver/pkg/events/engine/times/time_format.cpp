// The time-format language is stored in event files and typed by users; no
// library prints it, so parsing and printing are written out here, rule by
// rule (see time_format.h).
#include "omnixserver/pkg/events/engine/times/time_format.h"

#include <fmt/format.h>

#include <functional>
#include <mutex>
#include <unordered_map>

#include "lib/helpers/unicode.h"
#include "lib/helpers/utf8.h"

namespace omnix::times {
namespace {

constexpr uint64_t kSecond = 10000;
constexpr uint64_t kMinute = 60 * kSecond;
constexpr uint64_t kHour = 60 * kMinute;
constexpr uint64_t kDay = 24 * kHour;

// The format of an empty format text.
constexpr std::string_view kDefaultFormat = "h:mm:ss,kk";
// Runs of a letter longer than this print like runs of this length.
constexpr int kMaxDigits = 4;
// The fraction of a second has four decimal places.
constexpr int kFractionDigits = 4;

// Layouts of the UTC formats in the layout language of the date module.
constexpr std::string_view kUTCLayout = "2006-01-02T15:04:05.999Z";
constexpr std::string_view kUTCCompactLayout = "060102T150405.999Z";

// Formatting writes into a buffer on the stack and makes one string at the
// end; a typical time prints without any allocation but the result's.
using Buffer = fmt::basic_memory_buffer<char, 64>;

// Appends v in decimal with at least minDigits digits (zero-padded).
void AppendNumber(Buffer& out, uint64_t v, int minDigits) {
  char buf[24];
  char* const end = buf + sizeof buf;
  char* p = end;
  do {
    *--p = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  while (end - p < minDigits) *--p = '0';
  out.append(p, end);
}

// Prints a unit by the number rules; answers whether the part was suppressed
// (printed nothing), which makes the next literal part vanish too.
bool createElement(Buffer& out, uint64_t v, int digits, int flex, bool first) {
  switch (digits) {
    case 1:
      if (flex >= 1 && first && v == 0) return true;
      AppendNumber(out, v, 1);
      return false;
    case 2:
      if (flex == 0 || !first) {
        AppendNumber(out, v, 2);
      } else {
        if (flex == 2 && v == 0) return true;
        AppendNumber(out, v, 1);
      }
      return false;
    case 3: {
      if (!first) {
        AppendNumber(out, v, 3);
        return false;
      }
      Buffer padded;
      AppendNumber(padded, v, 3);
      size_t from = 0;
      for (int i = 0; i < flex && from < padded.size() && padded[from] == '0'; ++i) ++from;
      if (from == padded.size()) return true;
      out.append(padded.data() + from, padded.data() + padded.size());
      return false;
    }
    default:
      AppendNumber(out, v, 1);
      return false;
  }
}

// Drops the last character of out[start:], a whole UTF-8 sequence when it
// ends in one, so that a separator such as "″" goes without leaving half a
// character behind.
void DropLastChar(Buffer& out, size_t start) {
  if (out.size() <= start) return;
  size_t from = out.size() - 1;
  for (int i = 0; i < 3 && from > start && (static_cast<unsigned char>(out[from]) & 0xC0) == 0x80;
       ++i) {
    --from;
  }
  const std::string_view tail(out.data() + from, out.size() - from);
  if (helpers::utf8::DecodeRune(tail).size != tail.size()) from = out.size() - 1;
  out.resize(from);
}

struct StringHash {
  using is_transparent = void;
  size_t operator()(std::string_view s) const { return std::hash<std::string_view>{}(s); }
};

// The cache is bounded by emptying it, not by tracking use: a server sees a
// few dozen formats, and a flood of distinct texts (formulas that build
// format texts) must not grow it without end.
constexpr size_t kMaxCachedFormats = 1000;

struct FormatCache {
  std::mutex mux;  // guards items and lastUsedItem; parsing runs outside it
  std::unordered_map<std::string, std::shared_ptr<const TimeFormat>, StringHash, std::equal_to<>>
      items;  // format text -> parsed format
  // The format found last: a column formats all its rows with one format.
  std::shared_ptr<const TimeFormat> lastUsedItem;
};

FormatCache& Cache() {
  // Never destroyed: formatting may still run in threads while the process ends.
  static FormatCache* const cache = new FormatCache();
  return *cache;
}

}  // namespace

TimeFormat::TimeFormat(std::string format) : format_(std::move(format)) { parseFormat(); }

void TimeFormat::parseFormat() {
  const std::string_view f = format_.empty() ? kDefaultFormat : std::string_view(format_);
  if (f.size() <= 8) {  // longer texts cannot spell UTC in any case
    const std::string upper = helpers::ToUpper(f);
    if (upper == "UTC" || upper == "UTC2") {
      parts_.push_back({upper == "UTC" ? tfUTC : tfUTCCompact, 0, 0, {}});
      return;
    }
  }

  auto addText = [this](std::string_view text) {
    if (!parts_.empty() && parts_.back().partType == tfText) {
      parts_.back().text.append(text);
    } else {
      parts_.push_back({tfText, 0, 0, std::string(text)});
    }
  };

  size_t pos = 0;
  while (pos < f.size()) {
    const helpers::utf8::Rune r = helpers::utf8::DecodeRune(f, pos);
    if (parts_.empty()) {
      if (r.rune == '-') {
        plusMinus_ = tfPlusMinusMinus;
        ++pos;
        continue;
      }
      if (r.rune == '+') {
        plusMinus_ = tfPlusMinusPlus;
        ++pos;
        continue;
      }
      if (r.rune == '%') {
        modulo_ = true;
        ++pos;
        continue;
      }
    }
    if (r.rune == '\\') {
      // The escaped character is a literal part of its own. A backslash at
      // the very end has nothing to escape and prints nothing.
      const helpers::utf8::Rune next = helpers::utf8::DecodeRune(f, pos + 1);
      parts_.push_back({tfText, 0, 0, std::string(f.substr(pos + 1, next.size))});
      if (next.size == 0) parts_.pop_back();
      pos += 1 + next.size;
      continue;
    }
    if (r.rune == 'a' || r.rune == 'A') {
      parts_.push_back({r.rune == 'a' ? tfAmPmLower : tfAmPmUpper, 0, 0, {}});
      ++pos;
      continue;
    }

    // A run of one letter in either case ("hH" is one run, "hm" two).
    const char32_t letter = helpers::ToUpperRune(r.rune);
    size_t end = pos + r.size;
    int upper = r.rune == letter ? 1 : 0;
    int trailingUpper = upper;
    while (end < f.size()) {
      const helpers::utf8::Rune n = helpers::utf8::DecodeRune(f, end);
      if (helpers::ToUpperRune(n.rune) != letter) break;
      if (n.rune == letter) {
        ++upper;
        ++trailingUpper;
      } else {
        trailingUpper = 0;
      }
      end += n.size;
    }
    const std::string_view run = f.substr(pos, end - pos);
    const int digits = static_cast<int>(std::min<size_t>(run.size(), kMaxDigits));
    pos = end;

    switch (letter) {
      case 'D':
        parts_.push_back({tfDays, digits, upper, {}});
        usesDays_ = true;
        break;
      case 'H':
        parts_.push_back({tfHours, digits, upper, {}});
        usesHours_ = true;
        break;
      case 'G':
        parts_.push_back({tfHours12, digits, upper, {}});
        usesHours_ = true;
        break;
      case 'M':
        parts_.push_back({tfMinutes, digits, upper, {}});
        usesMinutes_ = true;
        break;
      case 'S':
        parts_.push_back({tfSeconds, digits, upper, {}});
        usesSeconds_ = true;
        break;
      case 'K':
        parts_.push_back({tfFraction, digits, trailingUpper, {}});
        break;
      default:
        addText(run);
    }
  }
}

bool TimeFormat::HasUTC() const {
  for (const auto& p : parts_) {
    if (p.partType == tfUTC || p.partType == tfUTCCompact) return true;
  }
  return false;
}

std::string TimeFormat::FormatTime(decimal::Decimal t, const datetime::DateTime* utcDate) const {
  const bool negative = t.raw < 0;
  if (negative && plusMinus_ == tfPlusMinusNone) return {};
  uint64_t v = negative ? 0 - static_cast<uint64_t>(t.raw) : static_cast<uint64_t>(t.raw);

  if (modulo_) {
    v %= usesHours_ ? kDay : (usesMinutes_ ? kHour : kMinute);
  }
  // The largest unit shown takes the overflow.
  uint64_t days = 0, hours = 0, minutes = 0;
  if (usesDays_) {
    days = v / kDay;
    v %= kDay;
  }
  if (usesHours_) {
    hours = v / kHour;
    v %= kHour;
  }
  if (usesMinutes_) {
    minutes = v / kMinute;
    v %= kMinute;
  }
  const uint64_t seconds = v / kSecond;
  const uint64_t fraction = v % kSecond;

  Buffer out;
  if (negative) {
    out.push_back('-');
  } else if (plusMinus_ == tfPlusMinusPlus) {
    out.push_back('+');
  }
  const size_t start = out.size();  // the sign does not count as output of the parts

  bool suppressed = false;  // the last unit printed nothing: so does the next literal
  for (size_t i = 0; i < parts_.size(); ++i) {
    const timeFormatPart& p = parts_[i];
    const bool first = out.size() == start;
    switch (p.partType) {
      case tfText:
        if (suppressed) {
          suppressed = false;
        } else {
          out.append(p.text.data(), p.text.data() + p.text.size());
        }
        break;
      case tfDays:
        suppressed = createElement(out, days, p.digits, p.flex, first);
        break;
      case tfHours:
        suppressed = createElement(out, hours, p.digits, p.flex, first);
        break;
      case tfHours12:
        // 13 gives 1, 24 gives 12, 0 stays 0.
        suppressed =
            createElement(out, hours > 12 ? (hours - 1) % 12 + 1 : hours, p.digits, p.flex, first);
        break;
      case tfMinutes:
        suppressed = createElement(out, minutes, p.digits, p.flex, first);
        break;
      case tfSeconds:
        suppressed = createElement(out, seconds, p.digits, p.flex, first);
        break;
      case tfFraction: {
        char frac[kFractionDigits];
        uint64_t rest = fraction;
        for (int d = kFractionDigits - 1; d >= 0; --d) {
          frac[d] = static_cast<char>('0' + rest % 10);
          rest /= 10;
        }
        int n = std::min(p.digits, kFractionDigits);  // cut, never rounded
        for (int k = 0; k < p.flex && n > 0 && frac[n - 1] == '0'; ++k) --n;
        if (n > 0) {
          out.append(frac, frac + n);
        } else if (i > 0 && parts_[i - 1].partType == tfText && out.size() > start) {
          DropLastChar(out, start);  // the separator before the fraction
        }
        break;
      }
      case tfAmPmLower:
      case tfAmPmUpper: {
        const bool am = hours % 24 < 12;
        const char* text = p.partType == tfAmPmLower ? (am ? "am" : "pm") : (am ? "AM" : "PM");
        out.append(text, text + 2);
        break;
      }
      case tfUTC:
      case tfUTCCompact: {
        if (utcDate == nullptr) return {};
        const datetime::DateTime instant = utcDate->Add(t.ToDuration());
        const date::Time shown = instant.IsZero() ? date::Time() : instant.ToTime();
        return shown.Format(p.partType == tfUTC ? kUTCLayout : kUTCCompactLayout);
      }
    }
  }
  return std::string(out.data(), out.size());
}

std::shared_ptr<const TimeFormat> GetTimeFormat(std::string_view format) {
  FormatCache& c = Cache();
  {
    std::lock_guard lock(c.mux);
    if (c.lastUsedItem != nullptr && c.lastUsedItem->Format() == format) return c.lastUsedItem;
    if (const auto it = c.items.find(format); it != c.items.end()) {
      c.lastUsedItem = it->second;
      return it->second;
    }
  }
  auto parsed = std::make_shared<const TimeFormat>(std::string(format));
  decltype(c.items) dropped;  // an emptied map is freed after the lock is released
  {
    std::lock_guard lock(c.mux);
    if (c.items.size() > kMaxCachedFormats) c.items.swap(dropped);
    c.items.insert_or_assign(std::string(format), parsed);
  }
  return parsed;
}

std::string FormatTime(decimal::Decimal t, std::string_view format,
                       const datetime::DateTime* utcDate) {
  return GetTimeFormat(format)->FormatTime(t, utcDate);
}

namespace testhook {

size_t FormatCacheSize() {
  FormatCache& c = Cache();
  std::lock_guard lock(c.mux);
  return c.items.size();
}

void ResetFormatCache() {
  FormatCache& c = Cache();
  std::lock_guard lock(c.mux);
  c.items.clear();
  c.lastUsedItem = nullptr;
}

}  // namespace testhook
}  // namespace omnix::times
