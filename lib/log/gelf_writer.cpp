// The GELF 1.1 format: one message per record, the record's fields under
// underscored keys, with no line feed, null byte or compression added.

#include <unistd.h>

#include <charconv>
#include <climits>
#include <cmath>
#include <string_view>

#include "lib/log/format_writers.h"
#include "lib/log/json_value.h"
#include "lib/log/record_time.h"

namespace omnix::log::detail {

namespace {

using json::Value;
using Kind = json::Value::Kind;

// Room for a host name and its terminating null byte.
constexpr size_t kHostNameSize = HOST_NAME_MAX + 1;

std::string HostName() {
  char buf[kHostNameSize] = {};
  if (gethostname(buf, sizeof buf - 1) != 0) return {};
  return buf;
}

bool Digits(std::string_view s, size_t at, size_t n, int64_t& out) {
  if (at + n > s.size()) return false;
  out = 0;
  for (size_t i = at; i < at + n; ++i) {
    if (s[i] < '0' || s[i] > '9') return false;
    out = out * 10 + (s[i] - '0');
  }
  return true;
}

bool IsLeap(int64_t y) { return (y % 4 == 0 && y % 100 != 0) || y % 400 == 0; }

// An RFC 3339 time (fraction optional, offset or Z) as seconds and
// nanoseconds since the epoch.
bool ParseRFC3339(std::string_view s, int64_t& sec, int64_t& nanos) {
  int64_t y, mo, d, h, mi, se;
  if (s.size() < 20 || !Digits(s, 0, 4, y) || s[4] != '-' || !Digits(s, 5, 2, mo) || s[7] != '-' ||
      !Digits(s, 8, 2, d) || s[10] != 'T' || !Digits(s, 11, 2, h) || s[13] != ':' ||
      !Digits(s, 14, 2, mi) || s[16] != ':' || !Digits(s, 17, 2, se)) {
    return false;
  }
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  if (mo < 1 || mo > 12 || d < 1 || d > kDays[mo - 1] + (mo == 2 && IsLeap(y) ? 1 : 0) || h > 23 ||
      mi > 59 || se > 59) {
    return false;
  }
  size_t i = 19;
  nanos = 0;
  if (i < s.size() && (s[i] == '.' || s[i] == ',') && i + 1 < s.size() && s[i + 1] >= '0' &&
      s[i + 1] <= '9') {
    ++i;
    int64_t scale = 100'000'000;
    while (i < s.size() && s[i] >= '0' && s[i] <= '9') {
      nanos += (s[i] - '0') * scale;  // digits beyond nanoseconds are cut off
      scale /= 10;
      ++i;
    }
  }
  int64_t offset = 0;
  std::string_view zone = s.substr(i);
  if (zone != "Z") {
    int64_t zh, zm;
    if (zone.size() != 6 || (zone[0] != '+' && zone[0] != '-') || !Digits(zone, 1, 2, zh) ||
        zone[3] != ':' || !Digits(zone, 4, 2, zm) || zh > 24 || zm > 60) {
      return false;
    }
    offset = (zh * 3600 + zm * 60) * (zone[0] == '-' ? -1 : 1);
  }
  sec = DaysFromCivil(y, static_cast<unsigned>(mo), static_cast<unsigned>(d)) * 86400 + h * 3600 +
        mi * 60 + se - offset;
  return true;
}

// The shortest text that reads back as v: plain notation, or an exponent for
// very small and very large magnitudes, as JSON encoders commonly write it.
std::string ShortestDouble(double v) {
  char buf[64];
  const double a = std::fabs(v);
  const bool exp = a != 0 && (a < 1e-6 || a >= 1e21);
  auto r = std::to_chars(buf, buf + sizeof buf, v,
                         exp ? std::chars_format::scientific : std::chars_format::fixed);
  std::string s(buf, r.ptr);
  const size_t n = s.size();
  if (exp && n >= 4 && s[n - 4] == 'e' && s[n - 3] == '-' && s[n - 2] == '0') {
    s.erase(n - 2, 1);  // e-07 -> e-7
  }
  return s;
}

class GelfWriter final : public Writer {
 public:
  explicit GelfWriter(std::shared_ptr<Writer> out) : host_(HostName()), out_(std::move(out)) {}

  errors::Result<size_t> Write(std::string_view bytes) override {
    Value rec;
    std::string error;
    if (!json::Decode(bytes, rec, error)) {
      return {0, errors::Errorf("cannot decode event: %s", error)};
    }
    if (rec.kind == Kind::kNull) rec.kind = Kind::kObject;
    if (rec.kind != Kind::kObject) {
      return {0, errors::Errorf("cannot decode event: %s", "not a JSON object")};
    }
    if (const Value* h = rec.Find("host"); h == nullptr || h->kind == Kind::kNull) {
      rec.Set("host", Value::String(host_));
    }

    Value msg;
    msg.kind = Kind::kObject;
    msg.Set("version", Value::String("1.1"));
    msg.Set("host", *rec.Find("host"));
    const Value* m = rec.Find("msg");
    msg.Set("short_message", m != nullptr ? *m : Value());
    const Value* level = rec.Find("level");
    msg.Set("level", level != nullptr ? *level : Value());
    if (const Value* ts = rec.Find("log_timestamp"); ts != nullptr && ts->kind == Kind::kString) {
      int64_t sec, nanos;
      if (ParseRFC3339(ts->text, sec, nanos)) {
        msg.Set("timestamp", Value::Number(ShortestDouble(static_cast<double>(sec) +
                                                          static_cast<double>(nanos) / 1e9)));
      }
    }
    for (auto& [key, value] : rec.object) {
      if (key == "msg" || key == "host" || key == "level" || key == "log_timestamp") continue;
      msg.Set("_" + key, std::move(value));
    }

    std::string out;
    json::Encode(out, msg);
    return out_->Write(out);
  }

 private:
  std::string host_;             // the machine's host name, empty when unreadable
  std::shared_ptr<Writer> out_;  // where the messages go
};

}  // namespace

std::shared_ptr<Writer> NewGelfWriter(std::shared_ptr<Writer> out) {
  return std::make_shared<GelfWriter>(std::move(out));
}

}  // namespace omnix::log::detail
