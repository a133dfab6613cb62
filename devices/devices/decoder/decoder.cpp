#include "devices/devices/decoder/decoder.h"

#include <charconv>
#include <cstdint>

#include "lib/helpers/format/format.h"
#include "lib/helpers/strconv.h"
#include "lib/log/log.h"

namespace omnix::decoder {

namespace {

void AppendInt(std::string& out, int64_t v) {
  char buf[24];
  const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
  (void)ec;  // 24 bytes hold every 64-bit integer
  out.append(buf, end);
}

// A text field of the line: the separator and the line end inside it would
// move every later field, so they become blanks.
void AppendText(std::string& out, std::string_view s) {
  const size_t start = out.size();
  out.append(s);
  for (size_t i = start; i < out.size(); ++i) {
    if (out[i] == ';' || out[i] == '\r' || out[i] == '\n') out[i] = ' ';
  }
}

struct FlagText {
  uint32_t bit;           // the flag
  std::string_view text;  // what it means
};

constexpr FlagText kFlagTexts[] = {
    {ErrFlagUHFModule, "UHF module reports an error"},
    {ErrFlagActiveLoopError, "Active loop error"},
    {ErrFlagActiveLoopLimit, "Active loop limit"},
    {ErrFlagActiveConnLost, "Active connection lost"},
    {ErrFlagGPSTimeSync, "GPS time sync error"},
    {ErrFlagGPSCommunication, "GPS communication error warning"},
    {ErrFlagActiveTimeSync, "Active time sync error"},
};

std::vector<std::string_view> Split(std::string_view s, char sep) {
  std::vector<std::string_view> parts;
  size_t start = 0;
  for (;;) {
    const size_t i = s.find(sep, start);
    if (i == std::string_view::npos) {
      parts.push_back(s.substr(start));
      return parts;
    }
    parts.push_back(s.substr(start, i - start));
    start = i + 1;
  }
}

errors::Result<int64_t> Atoi(std::string_view s) {
  auto [v, err] = helpers::ParseInt(s, 10, 64);
  if (err) return {0, errors::Wrap(err)};
  return {v, nullptr};
}

// Decoders send nonsense now and then: sums wrap instead of overflowing, as
// the decoder's own arithmetic does.
int64_t WrapMulAdd(int64_t acc, int64_t a, int64_t b) {
  return static_cast<int64_t>(static_cast<uint64_t>(acc) +
                              static_cast<uint64_t>(a) * static_cast<uint64_t>(b));
}

errors::Result<int64_t> ParseFraction(std::string_view frac) {
  int64_t place = 1'000'000'000;
  int64_t ns = 0;
  for (char c : frac) {
    place /= 10;
    if (c < '0' || c > '9') {
      return {0, errors::New("invalid fraction of seconds: " + std::string(frac))};
    }
    ns += place * (c - '0');
  }
  return {ns, nullptr};
}

// "[-]h:m:s[.fraction]" as nanoseconds.
errors::Result<int64_t> ParseTimeOfDay(std::string_view text) {
  if (text.empty()) return {0, errors::New("invalid time: (empty)")};
  bool negative = false;
  if (text.front() == '-') {
    negative = true;
    text.remove_prefix(1);
  }
  const std::vector<std::string_view> parts = Split(text, ':');
  if (parts.size() < 3) return {0, errors::Errorf("invalid time: %s", text)};
  auto [hours, herr] = Atoi(parts[0]);
  if (herr) return {0, herr};
  auto [minutes, merr] = Atoi(parts[1]);
  if (merr) return {0, merr};
  std::string secText(parts[2]);
  for (char& c : secText) {
    if (c == ',') c = '.';
  }
  const std::vector<std::string_view> sec = Split(secText, '.');
  auto [seconds, serr] = Atoi(sec[0]);
  if (serr) return {0, serr};
  int64_t frac = 0;
  if (sec.size() > 1) {
    auto [f, ferr] = ParseFraction(sec[1]);
    if (ferr) return {0, ferr};
    frac = f;
  }
  int64_t ns = WrapMulAdd(0, hours, 3'600'000'000'000);
  ns = WrapMulAdd(ns, minutes, 60'000'000'000);
  ns = WrapMulAdd(ns, seconds, 1'000'000'000);
  ns = WrapMulAdd(ns, frac, 1);
  if (negative) ns = static_cast<int64_t>(0 - static_cast<uint64_t>(ns));
  return {ns, nullptr};
}

int64_t WrapInc(int64_t v) { return static_cast<int64_t>(static_cast<uint64_t>(v) + 1); }

// "y-m-d" as the start of that day in loc.
errors::Result<date::Time> ParseDate(std::string_view text, date::Location loc) {
  const std::vector<std::string_view> parts = Split(text, '-');
  if (parts.size() < 3) return {date::Time(), errors::Errorf("invalid date: %s", text)};
  auto [year, yerr] = Atoi(parts[0]);
  if (yerr) return {date::Time(), yerr};
  auto [month, merr] = Atoi(parts[1]);
  if (merr) return {date::Time(), merr};
  auto [day, derr] = Atoi(parts[2]);
  if (derr) return {date::Time(), derr};
  if (year == 0) {
    year = 1;
    month = WrapInc(month);
    day = WrapInc(day);
  }
  // Calendar days in the zone: a span of 24-hour days would land an hour off
  // after a change of daylight-saving time.
  return {date::MakeTime(year, month, day, 0, 0, 0, 0, loc), nullptr};
}

}  // namespace

std::string NetworkInterface::ToString() const {
  return Name + "," + (Active ? "1" : "0") + "," + std::to_string(Status);
}

void Passing::AppendBytes(std::string& out, float version) const {
  AppendInt(out, PassingNo);
  out.push_back(';');
  AppendText(out, TranspCode);
  out.push_back(';');
  AppendText(out, TimeUnparsed);
  out.push_back(';');
  AppendInt(out, OrderID);
  out.push_back(';');
  AppendInt(out, Hits);
  out.push_back(';');
  AppendInt(out, MaxRSSI);
  out.push_back(';');
  AppendText(out, InternalData);
  out.append(IsActive ? ";1;" : ";0;");
  AppendInt(out, Channel);
  out.push_back(';');
  AppendInt(out, LoopID);
  out.append(LoopOnly ? ";1;" : ";0;");
  AppendInt(out, WakeupCounter);
  out.push_back(';');
  out.append(helpers::Sprintf("%.1f", static_cast<float>(Battery) / 10));
  out.push_back(';');
  AppendInt(out, Temperature);
  out.push_back(';');
  AppendInt(out, InternalActiveData);
  out.push_back(';');
  AppendText(out, DeviceName);
  // The versions compare as 32-bit floats, so a version stored as the
  // 32-bit 2.6 counts as 2.6.
  if (version >= 2.5f) {
    out.push_back(';');
    AppendInt(out, FileNumber);
  }
  if (version >= 2.6f) {
    out.push_back(';');
    AppendInt(out, MaxRSSIAntenna);
    out.push_back(';');
    AppendText(out, DeviceID);
  }
  out.append("\r\n");
}

std::string Passing::ToBytes(float version) const {
  std::string out;
  AppendBytes(out, version);
  return out;
}

std::vector<std::string> ErrorMsgs(uint32_t flags) {
  std::vector<std::string> msgs;
  for (const FlagText& f : kFlagTexts) {
    if (flags & f.bit) msgs.emplace_back(f.text);
  }
  return msgs;
}

errors::Result<date::Time> ParseTime(std::string_view text, std::optional<date::Location> loc) {
  const date::Location zone = loc.value_or(date::Location::UTC());
  const std::vector<std::string_view> parts = Split(text, ';');
  if (parts.size() != 2) {
    return {date::Time(),
            errors::Errorf("invalid time format %s: should contain exactly one semicolon", text)};
  }
  auto [tod, terr] = ParseTimeOfDay(parts[1]);
  if (terr)
    return {date::Time(), errors::WithMsg(terr, "error parsing time: " + std::string(parts[1]))};
  auto [day, derr] = ParseDate(parts[0], zone);
  if (derr) {
    log::Err(derr, "error parsing decoder date",
             log::Fields{{"category", "timing.ParseTime.Error"},
                         {"timestr", std::string(parts[0])},
                         {"location", std::string(zone.String())}});
    day = date::Time();
  }
  return {day.Add(std::chrono::nanoseconds(tod)), nullptr};
}

}  // namespace omnix::decoder
