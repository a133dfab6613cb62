#include "lib/log/record_time.h"

#include <date/tz.h>

#include <cstdlib>
#include <cstring>
#include <exception>
#include <limits>
#include <string_view>

namespace omnix::log::detail {

namespace {

void AppendDigits(Buffer& dst, uint64_t v, int width) {
  char buf[24];
  int n = 0;
  do {
    buf[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  for (int i = n; i < width; ++i) dst.push_back('0');
  while (n > 0) dst.push_back(buf[--n]);
}

int64_t FloorDiv(int64_t a, int64_t b) {
  int64_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// "+hh:mm" of an offset in seconds; seconds of historic offsets are cut off.
void AppendOffset(Buffer& dst, int64_t offset_seconds) {
  int64_t minutes = offset_seconds / 60;
  dst.push_back(minutes < 0 ? '-' : '+');
  if (minutes < 0) minutes = -minutes;
  AppendDigits(dst, static_cast<uint64_t>(minutes / 60), 2);
  dst.push_back(':');
  AppendDigits(dst, static_cast<uint64_t>(minutes % 60), 2);
}

const ::date::time_zone* FindLocalZone() {
  try {
    if (const char* tz = std::getenv("TZ"); tz != nullptr) {
      std::string_view name(tz);
      if (!name.empty() && name.front() == ':') name.remove_prefix(1);
      constexpr std::string_view kZoneDir = "/usr/share/zoneinfo/";
      if (name.starts_with(kZoneDir)) name.remove_prefix(kZoneDir.size());
      if (name.empty()) return ::date::locate_zone("UTC");
      try {
        return ::date::locate_zone(name);
      } catch (const std::exception&) {
        return ::date::locate_zone("UTC");
      }
    }
    return ::date::current_zone();
  } catch (const std::exception&) {
    return nullptr;  // no zone database: UTC
  }
}

// Longest texts of a date and time (a year of the whole int64 range of
// seconds has at most 12 digits and a sign) and of an offset.
constexpr size_t kCivilMax = 32;
constexpr size_t kOffsetMax = 8;

struct ZoneOffset {
  int64_t offset = 0;                                   // seconds east of UTC
  int64_t begin = std::numeric_limits<int64_t>::min();  // the offset holds from here
  int64_t end = std::numeric_limits<int64_t>::max();    // up to (excluding) here
};

ZoneOffset OffsetAt(const ::date::time_zone* zone, int64_t sec) {
  ZoneOffset z;
  if (zone == nullptr) return z;
  const auto info = zone->get_info(::date::sys_seconds(std::chrono::seconds(sec)));
  z.offset = info.offset.count();
  z.begin = info.begin.time_since_epoch().count();
  z.end = info.end.time_since_epoch().count();
  return z;
}

// "00" to "99", so that six digits take three divisions.
constexpr char kTwoDigits[] =
    "0001020304050607080910111213141516171819202122232425262728293031323334353637383940414243444546"
    "4748495051525354555657585960616263646566676869707172737475767778798081828384858687888990919293"
    "949596979899";

void AppendMicros(Buffer& dst, int64_t micros) {
  char buf[7] = {'.'};
  auto u = static_cast<uint32_t>(micros);
  for (int i = 5; i > 0; i -= 2) {
    std::memcpy(buf + i, kTwoDigits + 2 * (u % 100), 2);
    u /= 100;
  }
  dst.append(buf, sizeof buf);
}

// Seconds and microseconds of t, the microseconds never negative.
void Split(std::chrono::system_clock::time_point t, int64_t& sec, int64_t& micros) {
  const int64_t us =
      std::chrono::duration_cast<std::chrono::microseconds>(t.time_since_epoch()).count();
  sec = FloorDiv(us, 1'000'000);
  micros = us - sec * 1'000'000;
}

}  // namespace

CivilDate CivilFromDays(int64_t z) {
  // Howard Hinnant's days-to-civil algorithm, on 64-bit integers.
  z += 719468;
  const int64_t era = FloorDiv(z, 146097);
  const int64_t doe = z - era * 146097;
  const int64_t yoe = (doe - doe / 1460 + doe / 36524 - doe / 146096) / 365;
  const int64_t doy = doe - (365 * yoe + yoe / 4 - yoe / 100);
  const int64_t mp = (5 * doy + 2) / 153;
  const unsigned d = static_cast<unsigned>(doy - (153 * mp + 2) / 5 + 1);
  const unsigned m = static_cast<unsigned>(mp < 10 ? mp + 3 : mp - 9);
  const int64_t y = yoe + era * 400 + (m <= 2 ? 1 : 0);
  return {y, m, d};
}

int64_t DaysFromCivil(int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const int64_t era = FloorDiv(y, 400);
  const int64_t yoe = y - era * 400;
  const int64_t mp = m > 2 ? m - 3 : m + 9;
  const int64_t doy = (153 * mp + 2) / 5 + d - 1;
  const int64_t doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + doe - 719468;
}

void AppendCivil(Buffer& dst, int64_t local_seconds, char sep) {
  const int64_t days = FloorDiv(local_seconds, 86400);
  const int64_t rest = local_seconds - days * 86400;
  const CivilDate c = CivilFromDays(days);
  if (c.year < 0) {
    dst.push_back('-');
    AppendDigits(dst, static_cast<uint64_t>(-c.year), 4);
  } else {
    AppendDigits(dst, static_cast<uint64_t>(c.year), 4);
  }
  dst.push_back('-');
  AppendDigits(dst, c.month, 2);
  dst.push_back('-');
  AppendDigits(dst, c.day, 2);
  dst.push_back(sep);
  AppendDigits(dst, static_cast<uint64_t>(rest / 3600), 2);
  dst.push_back(':');
  AppendDigits(dst, static_cast<uint64_t>(rest / 60 % 60), 2);
  dst.push_back(':');
  AppendDigits(dst, static_cast<uint64_t>(rest % 60), 2);
}

const ::date::time_zone* LocalZone() {
  static const ::date::time_zone* const zone = FindLocalZone();
  return zone;
}

void AppendTimeIn(Buffer& dst, std::chrono::system_clock::time_point t,
                  const ::date::time_zone* zone) {
  int64_t sec, micros;
  Split(t, sec, micros);
  const ZoneOffset z = OffsetAt(zone, sec);
  AppendCivil(dst, sec + z.offset, 'T');
  AppendMicros(dst, micros);
  AppendOffset(dst, z.offset);
}

void AppendTime(Buffer& dst, std::chrono::system_clock::time_point t) {
  // Per thread: the zone period we are in and the text of the last second.
  // Plain arrays keep the thread-local trivially destructible, which makes
  // reaching it a plain load.
  struct Cache {
    ZoneOffset zone{0, 1, 0};  // empty period: the first call looks the zone up
    int64_t sec = std::numeric_limits<int64_t>::min();  // the second of second_text
    char second_text[kCivilMax];                        // "YYYY-MM-DDThh:mm:ss" of sec, local
    size_t second_len = 0;                              // bytes of second_text in use
    char offset_text[kOffsetMax];                       // "+hh:mm" of zone.offset
    size_t offset_len = 0;                              // bytes of offset_text in use
  };
  thread_local Cache cache;
  int64_t sec, micros;
  Split(t, sec, micros);
  if (sec != cache.sec) {
    Buffer b;
    if (sec < cache.zone.begin || sec >= cache.zone.end) {
      cache.zone = OffsetAt(LocalZone(), sec);
      AppendOffset(b, cache.zone.offset);
      cache.offset_len = b.size();
      std::memcpy(cache.offset_text, b.view().data(), b.size());
      b.clear();
    }
    AppendCivil(b, sec + cache.zone.offset, 'T');
    cache.second_len = b.size();
    std::memcpy(cache.second_text, b.view().data(), b.size());
    cache.sec = sec;
  }
  dst.append(cache.second_text, cache.second_len);
  AppendMicros(dst, micros);
  dst.append(cache.offset_text, cache.offset_len);
}

}  // namespace omnix::log::detail
