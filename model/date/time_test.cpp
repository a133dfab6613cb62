#include "model/date/time.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace omnix::date {
namespace {

using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::minutes;
using std::chrono::nanoseconds;
using std::chrono::seconds;

// Sets TZ for one test and restores the previous value (or its absence).
class ScopedTz {
 public:
  explicit ScopedTz(const char* value) {
    if (const char* old = std::getenv("TZ")) old_ = old;
    if (value) {
      setenv("TZ", value, 1);
    } else {
      unsetenv("TZ");
    }
  }
  ~ScopedTz() {
    if (old_) {
      setenv("TZ", old_->c_str(), 1);
    } else {
      unsetenv("TZ");
    }
  }

 private:
  std::optional<std::string> old_;
};

Location Berlin() {
  auto [loc, err] = LoadLocation("Europe/Berlin");
  EXPECT_EQ(err, nullptr);
  return loc;
}

Time Utc(int64_t y, int64_t mo, int64_t d, int64_t h = 0, int64_t mi = 0, int64_t s = 0,
         int64_t ns = 0) {
  return MakeTime(y, mo, d, h, mi, s, ns, Location::UTC());
}

std::string Rfc(const Time& t) { return t.Format(RFC3339Nano); }

TEST(TimeMake, RollsOverEveryField) {
  struct Case {
    int64_t y, mo, d, h, mi, s, ns;
    const char* want;
  } cases[] = {
      {2024, 13, 1, 0, 0, 0, 0, "2025-01-01T00:00:00Z"},
      {2024, 0, 1, 0, 0, 0, 0, "2023-12-01T00:00:00Z"},
      {2024, -11, 1, 0, 0, 0, 0, "2023-01-01T00:00:00Z"},
      {2024, 3, 0, 0, 0, 0, 0, "2024-02-29T00:00:00Z"},
      {2023, 3, 0, 0, 0, 0, 0, "2023-02-28T00:00:00Z"},
      {2024, 2, 30, 0, 0, 0, 0, "2024-03-01T00:00:00Z"},
      {2024, 1, 1, -1, 0, 0, 0, "2023-12-31T23:00:00Z"},
      {2024, 1, 1, 0, 0, -1, 0, "2023-12-31T23:59:59Z"},
      {2024, 1, 1, 0, 0, 0, -1, "2023-12-31T23:59:59.999999999Z"},
      {2024, 1, 1, 0, 0, 59, 1'000'000'000, "2024-01-01T00:01:00Z"},
      {2024, 1, 1, 24, 60, 60, 0, "2024-01-02T01:01:00Z"},
      {1, 1, 1, 0, 0, 0, 0, "0001-01-01T00:00:00Z"},
      {9999, 12, 31, 23, 59, 59, 999'999'999, "9999-12-31T23:59:59.999999999Z"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Rfc(Utc(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ns)), c.want) << c.want;
  }
}

TEST(TimeMake, HugeFieldsRollOverToo) {
  struct Case {
    int64_t y, mo, d, h, mi, s, ns;
    int64_t wantUnix;
    int wantNanos;
  } cases[] = {
      {1970, 1, 1, 0, 0, 2'000'000'000'000, 0, 2'000'000'000'000, 0},
      {1970, 1, 1, 0, 0, 0, 3'000'000'000'000'000'001, 3'000'000'000, 1},
      {1970, 1, 1, 0, 0, 0, -3'000'000'000'000'000'001, -3'000'000'001, 999'999'999},
      {1970, 1, 1, -2'000'000'000'000, 0, 0, 0, -7'200'000'000'000'000, 0},
      {1970, 1'000'000'000'001, 1, 0, 0, 0, 0, 2'629'745'999'999'827'200, 0},
      {1970, 1, 1'000'000'000'001, 0, 0, 0, 0, 86'400'000'000'000'000, 0},
  };
  for (const auto& c : cases) {
    Time t = Utc(c.y, c.mo, c.d, c.h, c.mi, c.s, c.ns);
    EXPECT_EQ(t.Unix(), c.wantUnix) << c.wantUnix;
    EXPECT_EQ(t.Nanosecond(), c.wantNanos) << c.wantUnix;
  }
}

TEST(TimeMake, ZeroInstantIsYearOne) {
  Time zero;
  EXPECT_TRUE(zero.IsZero());
  EXPECT_EQ(zero.Unix(), -62135596800);
  EXPECT_TRUE(zero.Equal(Utc(1, 1, 1)));
  EXPECT_EQ(zero.Weekday(), Monday);
  EXPECT_EQ(zero.Location(), Location::UTC());
  EXPECT_FALSE(Utc(1, 1, 1, 0, 0, 0, 1).IsZero());
  EXPECT_TRUE(zero.In(FixedZone("", 3600)).IsZero());
}

TEST(TimeMake, FarYearsStayExact) {
  Time t = Utc(-1, 3, 4);
  EXPECT_EQ(t.Year(), -1);
  EXPECT_EQ(t.Format("2006-01-02"), "-0001-03-04");
  EXPECT_EQ(Utc(10000, 1, 1).Format("2006-01-02"), "10000-01-01");
  Time far = Utc(1'000'000, 6, 15, 12);
  EXPECT_EQ(far.Year(), 1'000'000);
  EXPECT_EQ(far.Month(), 6);
  EXPECT_EQ(far.Day(), 15);
}

TEST(Time, CalendarFields) {
  Time t = Utc(2024, 5, 1, 13, 14, 15, 16);
  CivilDate d = t.Date();
  EXPECT_EQ(d.year, 2024);
  EXPECT_EQ(d.month, 5);
  EXPECT_EQ(d.day, 1);
  EXPECT_EQ(t.Weekday(), Wednesday);
  EXPECT_EQ(t.YearDay(), 122);
  ClockTime c = t.Clock();
  EXPECT_EQ(c.hour, 13);
  EXPECT_EQ(c.minute, 14);
  EXPECT_EQ(c.second, 15);
  EXPECT_EQ(t.Nanosecond(), 16);
  EXPECT_EQ(Utc(2024, 12, 31).YearDay(), 366);
  EXPECT_EQ(Utc(1969, 12, 31, 23, 59, 59).Weekday(), Wednesday);

  struct IsoCase {
    int64_t y, m, d;
    int wy, ww;
  } iso[] = {{2021, 1, 1, 2020, 53}, {2024, 12, 30, 2025, 1}, {2024, 5, 1, 2024, 18},
             {2026, 1, 4, 2026, 1},  {2027, 1, 3, 2026, 53},  {2024, 1, 1, 2024, 1}};
  for (const auto& c : iso) {
    IsoWeek w = Utc(c.y, c.m, c.d).ISOWeek();
    EXPECT_EQ(w.year, c.wy) << c.y << "-" << c.m << "-" << c.d;
    EXPECT_EQ(w.week, c.ww) << c.y << "-" << c.m << "-" << c.d;
  }
}

TEST(Time, UnixForms) {
  Time t = Utc(2024, 5, 1, 0, 0, 0, 123'456'789);
  EXPECT_EQ(t.Unix(), 1714521600);
  EXPECT_EQ(t.UnixMilli(), 1714521600123);
  EXPECT_EQ(t.UnixMicro(), 1714521600123456);
  EXPECT_EQ(t.UnixNano(), 1714521600123456789);
  EXPECT_EQ(Rfc(FromUnixMilli(-1, Location::UTC())), "1969-12-31T23:59:59.999Z");
  EXPECT_EQ(Rfc(FromUnix(0, -1, Location::UTC())), "1969-12-31T23:59:59.999999999Z");
  EXPECT_EQ(Rfc(FromUnixMicro(1, Location::UTC())), "1970-01-01T00:00:00.000001Z");
  auto tp = t.ToSysTime();
  EXPECT_TRUE(FromSysTime(tp).Equal(t));
  EXPECT_EQ(FromSysTime(tp).Location(), Location::UTC());
}

TEST(Time, AddSubAndCompare) {
  Time a = Utc(2024, 5, 1, 10);
  Time b = a.Add(hours(1) + milliseconds(500));
  EXPECT_EQ(b.Sub(a), hours(1) + milliseconds(500));
  EXPECT_EQ(a.Sub(b), -(hours(1) + milliseconds(500)));
  EXPECT_TRUE(a.Before(b));
  EXPECT_TRUE(b.After(a));
  EXPECT_EQ(a.Compare(b), -1);
  EXPECT_EQ(b.Compare(a), 1);
  EXPECT_EQ(a.Compare(a.In(FixedZone("X", 3600))), 0);
  EXPECT_TRUE(a.Equal(a.In(Berlin())));
  EXPECT_EQ(Rfc(a.Add(nanoseconds(-1))), "2024-05-01T09:59:59.999999999Z");
  // Beyond the range of a duration the difference saturates.
  EXPECT_EQ(Time().Sub(a), nanoseconds::min());
  EXPECT_EQ(a.Sub(Time()), nanoseconds::max());
}

TEST(Time, AddDateRollsOver) {
  struct Case {
    Time from;
    int y, m, d;
    const char* want;
  } cases[] = {
      {Utc(2024, 1, 31), 0, 1, 0, "2024-03-02T00:00:00Z"},
      {Utc(2023, 1, 31), 0, 1, 0, "2023-03-03T00:00:00Z"},
      {Utc(2024, 2, 29), 1, 0, 0, "2025-03-01T00:00:00Z"},
      {Utc(2024, 5, 1, 10, 30), 0, 0, -1, "2024-04-30T10:30:00Z"},
      {Utc(2024, 5, 1), -1, -5, 0, "2022-12-01T00:00:00Z"},
  };
  for (const auto& c : cases) EXPECT_EQ(Rfc(c.from.AddDate(c.y, c.m, c.d)), c.want) << c.want;
  // In a zone the wall clock moves, across a change of offset.
  Time berlin = MakeTime(2024, 3, 30, 12, 0, 0, 0, Berlin());
  EXPECT_EQ(berlin.AddDate(0, 0, 1).Format(RFC3339), "2024-03-31T12:00:00+02:00");
}

TEST(Time, RoundAndTruncate) {
  Time t = Utc(2024, 5, 1, 10, 29, 59, 500'000'000);
  EXPECT_EQ(Rfc(t.Round(seconds(1))), "2024-05-01T10:30:00Z");
  EXPECT_EQ(Rfc(t.Add(nanoseconds(-1)).Round(seconds(1))), "2024-05-01T10:29:59Z");
  EXPECT_EQ(Rfc(t.Truncate(hours(1))), "2024-05-01T10:00:00Z");
  EXPECT_EQ(Rfc(t.Round(hours(1))), "2024-05-01T10:00:00Z");
  EXPECT_EQ(Rfc(t.Add(milliseconds(500)).Round(hours(1))), "2024-05-01T11:00:00Z");  // half: up
  EXPECT_EQ(Rfc(t.Round(milliseconds(300))), "2024-05-01T10:29:59.4Z");
  EXPECT_TRUE(t.Round(nanoseconds(0)).Equal(t));
  EXPECT_TRUE(t.Truncate(nanoseconds(-5)).Equal(t));
  // Multiples count from the zero instant, a Monday.
  EXPECT_EQ(Rfc(t.Truncate(hours(24 * 7))), "2024-04-29T00:00:00Z");
  EXPECT_EQ(Rfc(Utc(1969, 12, 31, 23, 59, 59, 600'000'000).Round(seconds(1))),
            "1970-01-01T00:00:00Z");
  EXPECT_EQ(Rfc(Utc(1969, 12, 31, 23, 59, 59, 600'000'000).Truncate(seconds(1))),
            "1969-12-31T23:59:59Z");
  EXPECT_EQ(t.In(Berlin()).Round(hours(1)).Location(), Berlin());
}

TEST(TimeFormat, EveryElement) {
  Location mst = FixedZone("MST", -7 * 3600);
  Time t = MakeTime(2006, 1, 2, 15, 4, 5, 123'456'789, mst);
  struct Case {
    const char* layout;
    const char* want;
  } cases[] = {
      {"2006-01-02T15:04:05Z07:00", "2006-01-02T15:04:05-07:00"},
      {"Mon Jan _2 15:04:05 MST 2006", "Mon Jan  2 15:04:05 MST 2006"},
      {"Monday, 02-January-06 3:4:5 PM pm", "Monday, 02-January-06 3:4:5 PM pm"},
      {"03:04 1/2 002 __2", "03:04 1/2 002   2"},
      {"05.000 05,000 .9 .999999999 .000000000000", "05.123 05,123 .1 .123456789 .123456789"},
      {"-0700|-07|-07:00|-070000|-07:00:00", "-0700|-07|-07:00|-070000|-07:00:00"},
      {"Z0700|Z07|Z07:00|Z070000|Z07:00:00", "-0700|-07|-07:00|-070000|-07:00:00"},
      {"_2006 Janx Monx", "_2006 Janx Monx"},  // "Jan"/"Mon" before a lower-case letter are text
      {"Jan, January!", "Jan, January!"},
      {"no elements here", "no elements here"},
      {"", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(t.Format(c.layout), c.want) << c.layout;

  Time utc = Utc(2024, 12, 9, 0, 5, 0);
  EXPECT_EQ(utc.Format("Z07:00 Z0700 -07:00 MST 3PM .999 .000"), "Z Z +00:00 UTC 12AM  .000");
  EXPECT_EQ(utc.Format("_2 __2 2 002"), " 9 344 9 344");
  EXPECT_EQ(utc.In(FixedZone("", 5400)).Format("MST -07:00:00"), "+0130 +01:30:00");
  EXPECT_EQ(Utc(2024, 1, 1, 12).Format("3 03 PM"), "12 12 PM");
  EXPECT_EQ(Utc(-45, 1, 1).Format("06"), "45");

  std::string b = "at ";
  t.AppendFormat(b, TimeOnly);
  EXPECT_EQ(b, "at 15:04:05");
}

TEST(TimeFormat, DebugTextAndText) {
  Time t = Utc(2024, 5, 1, 10, 0, 0, 500'000'000);
  EXPECT_EQ(t.String(), "2024-05-01 10:00:00.5 +0000 UTC");
  EXPECT_EQ(t.In(Berlin()).String(), "2024-05-01 12:00:00.5 +0200 CEST");

  auto [text, err] = t.MarshalText();
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(text, "2024-05-01T10:00:00.5Z");
  EXPECT_EQ(t.In(FixedZone("", 7200)).MarshalText().value, "2024-05-01T12:00:00.5+02:00");
  EXPECT_EQ(errors::Text(Utc(10000, 1, 1).MarshalText().err),
            "Time.MarshalText: year outside of range [0,9999]");
  EXPECT_EQ(errors::Text(Utc(2024, 1, 1).In(FixedZone("", 25 * 3600)).MarshalText().err),
            "Time.MarshalText: timezone hour outside of range [0,23]");

  Time back;
  EXPECT_EQ(back.UnmarshalText("2024-05-01T12:00:00.5+02:00"), nullptr);
  EXPECT_TRUE(back.Equal(t));
  EXPECT_EQ(back.Zone().offset, 7200);
  Time kept = t;
  EXPECT_EQ(errors::Text(kept.UnmarshalText("2024-05-01T1:00:00Z")),
            "parsing time \"2024-05-01T1:00:00Z\": hour must have two digits");
  EXPECT_EQ(errors::Text(kept.UnmarshalText("2024-05-01T10:00:00,5Z")),
            "parsing time \"2024-05-01T10:00:00,5Z\": sub-second separator must be a period");
  EXPECT_NE(kept.UnmarshalText("2024-05-01"), nullptr);
  EXPECT_TRUE(kept.Equal(t));
}

TEST(TimeFormat, BinaryRoundTrip) {
  Time times[] = {Time(), Utc(2024, 5, 1, 10, 0, 0, 7), Utc(2024, 5, 1).In(FixedZone("X", -5400)),
                  Utc(-500, 1, 1)};
  for (const Time& t : times) {
    std::string b = t.MarshalBinary();
    Time back = Utc(1999, 1, 1);
    ASSERT_EQ(back.UnmarshalBinary(b), nullptr);
    EXPECT_TRUE(back.Equal(t)) << t.String();
    EXPECT_EQ(back.Zone().offset, t.Zone().offset);
  }
  EXPECT_EQ(Time().MarshalBinary().size(), 18u);
  Time t;
  EXPECT_EQ(errors::Text(t.UnmarshalBinary("")), "Time.UnmarshalBinary: no data");
  EXPECT_EQ(errors::Text(t.UnmarshalBinary(std::string("\x02", 1))),
            "Time.UnmarshalBinary: unsupported version");
  EXPECT_EQ(errors::Text(t.UnmarshalBinary(std::string("\x01\x00", 2))),
            "Time.UnmarshalBinary: invalid length");
}

TEST(TimeParse, RoundTripsThroughLayouts) {
  Location mst = FixedZone("MST", -7 * 3600);
  Time t = MakeTime(2006, 1, 2, 15, 4, 5, 0, mst);
  const char* layouts[] = {
      "2006-01-02T15:04:05Z07:00", "Mon Jan _2 15:04:05 -0700 2006",
      "02.01.2006 15:04:05 -07",   "Monday, 02-Jan-06 03:04:05PM -07:00:00",
      "2006 002 15:04:05 Z0700",   "1/2/2006 3:4:5pm -0700",
  };
  for (const char* layout : layouts) {
    std::string text = t.Format(layout);
    auto [back, err] = ParseTime(layout, text);
    ASSERT_EQ(err, nullptr) << layout << ": " << errors::Text(err);
    EXPECT_TRUE(back.Equal(t)) << layout << " " << text << " -> " << back.String();
    EXPECT_EQ(back.Zone().offset, -7 * 3600) << layout;
  }
}

TEST(TimeParse, ValuesAndZones) {
  struct Case {
    std::string_view layout;
    const char* value;
    const char* want;  // RFC3339Nano of the result
    int offset;        // of the result's zone
  } cases[] = {
      {DateOnly, "2024-05-01", "2024-05-01T00:00:00Z", 0},
      {DateTime, "2024-05-01 10:00:00", "2024-05-01T10:00:00Z", 0},
      {DateTime, "2024-05-01 10:00:00.25", "2024-05-01T10:00:00.25Z", 0},  // fraction not in layout
      {RFC3339, "2024-05-01T10:00:00Z", "2024-05-01T10:00:00Z", 0},
      {RFC3339, "2024-05-01T10:00:00.123+02:00", "2024-05-01T10:00:00.123+02:00", 7200},
      {RFC3339, "2024-05-01T10:00:00-01:30", "2024-05-01T10:00:00-01:30", -5400},
      {RFC3339Nano, "2024-05-01T10:00:00.000000001Z", "2024-05-01T10:00:00.000000001Z", 0},
      {"2006-01-02 15:04:05.000", "2024-05-01 10:00:00,500", "2024-05-01T10:00:00.5Z", 0},
      {"3:04PM", "11:30PM", "0000-01-01T23:30:00Z", 0},
      {"3:04PM", "12:00AM", "0000-01-01T00:00:00Z", 0},
      {"Jan 2 2006", "may 1 2024", "2024-05-01T00:00:00Z", 0},
      {"January 2, 2006", "FEBRUARY 29, 2024", "2024-02-29T00:00:00Z", 0},
      {"2006 002", "2024 060", "2024-02-29T00:00:00Z", 0},
      {"2006 __2", "2023  60", "2023-03-01T00:00:00Z", 0},
      {"02/01/06", "01/05/68", "2068-05-01T00:00:00Z", 0},
      {"02/01/06", "01/05/69", "1969-05-01T00:00:00Z", 0},
      {"2006-01-02  15:04", "2024-05-01 10:00", "2024-05-01T10:00:00Z", 0},  // any run of spaces
      {"2006-01-02 15:04 MST", "2024-05-01 10:00 UTC", "2024-05-01T10:00:00Z", 0},
      {"2006-01-02 15:04 MST", "2024-05-01 10:00 XYZ", "2024-05-01T10:00:00Z", 0},
      {"2006-01-02 15:04 MST", "2024-05-01 10:00 GMT+3", "2024-05-01T10:00:00+03:00", 3 * 3600},
      {"2006-01-02 15:04:05.999", "2024-05-01 10:00:00", "2024-05-01T10:00:00Z", 0},
  };
  for (const auto& c : cases) {
    auto [t, err] = ParseTime(c.layout, c.value);
    ASSERT_EQ(err, nullptr) << c.value << ": " << errors::Text(err);
    EXPECT_EQ(Rfc(t), c.want) << c.value;
    EXPECT_EQ(t.Zone().offset, c.offset) << c.value;
  }
  auto [xyz, err] = ParseTime("15:04 MST", "10:00 XYZ");
  EXPECT_EQ(xyz.Zone().name, "XYZ");
  auto [gmt, err2] = ParseTime("15:04 MST", "10:00 GMT+3");
  EXPECT_EQ(gmt.Format("15:04 MST"), "10:00 GMT+3");
}

TEST(TimeParse, ErrorsReadAsTheRuntimeWrites) {
  struct Case {
    std::string_view layout;
    const char* value;
    const char* want;
  } cases[] = {
      {DateOnly, "x", R"(parsing time "x" as "2006-01-02": cannot parse "x" as "2006")"},
      {DateOnly, "2024/05/01",
       R"(parsing time "2024/05/01" as "2006-01-02": cannot parse "/05/01" as "-")"},
      {DateOnly, "2024-5-01",
       R"(parsing time "2024-5-01" as "2006-01-02": cannot parse "5-01" as "01")"},
      {DateOnly, "2024-02-30", R"(parsing time "2024-02-30": day out of range)"},
      {DateOnly, "2024-13-01", R"(parsing time "2024-13-01": month out of range)"},
      {DateOnly, "2024-05-01x", R"(parsing time "2024-05-01x": extra text: "x")"},
      {DateTime, "2024-05-01 24:00:00", R"(parsing time "2024-05-01 24:00:00": hour out of range)"},
      {DateTime, "2024-05-01 10:60:00",
       R"(parsing time "2024-05-01 10:60:00": minute out of range)"},
      {DateTime, "2024-05-01 10:00:60",
       R"(parsing time "2024-05-01 10:00:60": second out of range)"},
      {RFC3339, "2024-05-01T10:00:00",
       R"(parsing time "2024-05-01T10:00:00" as "2006-01-02T15:04:05Z07:00": cannot parse "" as "Z07:00")"},
      {RFC3339, "2024-05-01T10:00:00+25:00",
       R"(parsing time "2024-05-01T10:00:00+25:00": time zone offset hour out of range)"},
      {"2006 002", "2023 366", R"(parsing time "2023 366": day-of-year out of range)"},
      {"2006-01 002", "2024-02 001",
       R"(parsing time "2024-02 001": day-of-year does not match month)"},
      {"3PM", "3XM", R"(parsing time "3XM" as "3PM": cannot parse "XM" as "PM")"},
      {DateOnly, "2024-05-0\xc3\xa9",
       R"(parsing time "2024-05-0\xc3\xa9" as "2006-01-02": cannot parse "0\xc3\xa9" as "02")"},
      {"2006-01-02 15:04:05.000", "2024-05-01 10:00:00.5",
       R"(parsing time "2024-05-01 10:00:00.5" as "2006-01-02 15:04:05.000": cannot parse ".5" as ".000")"},
  };
  for (const auto& c : cases) {
    auto [t, err] = ParseTime(c.layout, c.value);
    EXPECT_EQ(errors::Text(err), c.want) << c.value;
    EXPECT_TRUE(t.IsZero());
    // The quiet form fails on the same texts and leaves its result alone.
    const Time before = MakeTime(2000, 1, 1, 0, 0, 0, 0, Location::UTC());
    Time quiet = before;
    EXPECT_FALSE(TryParseTime(c.layout, c.value, &quiet)) << c.value;
    EXPECT_FALSE(TryParseTimeInLocation(c.layout, c.value, Location::UTC(), &quiet)) << c.value;
    EXPECT_TRUE(quiet.Equal(before));
  }
}

TEST(TimeParse, QuietFormReadsAsTheFullOne) {
  const Location plus2 = FixedZone("", 2 * 3600);
  struct Case {
    std::string_view layout;
    const char* value;
  } cases[] = {
      {DateOnly, "2024-05-01"},
      {DateTime, "2024-05-01 10:00:00.25"},
      {RFC3339, "2024-05-01T10:00:00+02:00"},
      {RFC3339Nano, "2024-05-01T10:00:00.5Z"},
      {"2006-01-02 15:04:05.999999999-07:00", "2024-05-01 10:00:00+00:00"},
      {"2006-01-02 15:04:05.999999999-07:00", "2024-05-01 10:00:00.001-03:30"},
      {"2006-01-02 15:04 MST", "2024-07-01 10:00 XYZ"},
  };
  for (const auto& c : cases) {
    for (const Location& loc : {Location::UTC(), plus2}) {
      auto [want, err] = ParseTimeInLocation(c.layout, c.value, loc);
      ASSERT_EQ(err, nullptr) << c.value;
      Time got;
      ASSERT_TRUE(TryParseTimeInLocation(c.layout, c.value, loc, &got)) << c.value;
      EXPECT_TRUE(got.Equal(want)) << c.value;
      EXPECT_TRUE(got.Location() == want.Location()) << c.value;
    }
    auto [want, err] = ParseTime(c.layout, c.value);
    Time got;
    ASSERT_TRUE(TryParseTime(c.layout, c.value, &got)) << c.value;
    EXPECT_TRUE(got.Equal(want) && got.Location() == want.Location()) << c.value;
  }
}

TEST(TimeZones, BerlinAcrossDaylightSaving) {
  Location berlin = Berlin();
  EXPECT_EQ(berlin.String(), "Europe/Berlin");
  struct Case {
    Time at;
    int offset;
    const char* abbrev;
    bool dst;
  } cases[] = {
      {Utc(2024, 1, 15), 3600, "CET", false},
      {Utc(2024, 7, 15), 7200, "CEST", true},
      {Utc(2024, 3, 31, 0, 59, 59), 3600, "CET", false},
      {Utc(2024, 3, 31, 1), 7200, "CEST", true},
      {Utc(2024, 10, 27, 0, 59, 59), 7200, "CEST", true},
      {Utc(2024, 10, 27, 1), 3600, "CET", false},
      // Years after the zone file's listed changes follow its rule.
      {Utc(2040, 7, 1), 7200, "CEST", true},
      {Utc(2040, 12, 1), 3600, "CET", false},
      {Utc(2400, 3, 26, 0, 59, 59), 3600, "CET", false},
      {Utc(2400, 3, 26, 1), 7200, "CEST", true},
  };
  for (const auto& c : cases) {
    Time t = c.at.In(berlin);
    ZoneName z = t.Zone();
    EXPECT_EQ(z.offset, c.offset) << c.at.String();
    EXPECT_EQ(z.name, c.abbrev) << c.at.String();
    EXPECT_EQ(t.IsDST(), c.dst) << c.at.String();
  }
  ZoneBoundsResult b = Utc(2024, 7, 15).In(berlin).ZoneBounds();
  EXPECT_EQ(Rfc(b.start.UTC()), "2024-03-31T01:00:00Z");
  EXPECT_EQ(Rfc(b.end.UTC()), "2024-10-27T01:00:00Z");
  EXPECT_EQ(b.start.Location(), berlin);
  ZoneBoundsResult far = Utc(2050, 7, 15).In(berlin).ZoneBounds();
  EXPECT_EQ(Rfc(far.start.UTC()), "2050-03-27T01:00:00Z");
  EXPECT_EQ(Rfc(far.end.UTC()), "2050-10-30T01:00:00Z");
  ZoneBoundsResult none = Utc(2024, 1, 1).ZoneBounds();
  EXPECT_TRUE(none.start.IsZero());
  EXPECT_TRUE(none.end.IsZero());
}

TEST(TimeZones, WallClockInGapsAndOverlaps) {
  Location berlin = Berlin();
  struct Case {
    int64_t mo, d, h, mi;
    const char* wantUtc;
  } cases[] = {
      {3, 31, 1, 30, "2024-03-31T00:30:00Z"},   // before the gap
      {3, 31, 2, 30, "2024-03-31T01:30:00Z"},   // in the gap: read with +01:00, shows 03:30
      {3, 31, 3, 0, "2024-03-31T01:00:00Z"},    // after it
      {10, 27, 2, 30, "2024-10-27T00:30:00Z"},  // twice: the earlier instant
      {10, 27, 3, 0, "2024-10-27T02:00:00Z"},  {10, 27, 1, 59, "2024-10-26T23:59:00Z"},
  };
  for (const auto& c : cases) {
    Time t = MakeTime(2024, c.mo, c.d, c.h, c.mi, 0, 0, berlin);
    EXPECT_EQ(Rfc(t.UTC()), c.wantUtc) << c.mo << "-" << c.d << " " << c.h << ":" << c.mi;
  }
  EXPECT_EQ(MakeTime(2024, 3, 31, 2, 30, 0, 0, berlin).Format("15:04 MST"), "03:30 CEST");
}

TEST(TimeZones, SouthernRuleAfterListedChanges) {
  auto [sydney, err] = LoadLocation("Australia/Sydney");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(Utc(2045, 1, 15).In(sydney).Zone().offset, 11 * 3600);
  EXPECT_EQ(Utc(2045, 7, 15).In(sydney).Zone().offset, 10 * 3600);
  EXPECT_EQ(MakeTime(2045, 1, 15, 12, 0, 0, 0, sydney).Format(RFC3339),
            "2045-01-15T12:00:00+11:00");
}

TEST(TimeZones, LoadingAndFixedZones) {
  auto [utc, err] = LoadLocation("UTC");
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(utc, Location::UTC());
  EXPECT_EQ(LoadLocation("").value, Location::UTC());
  EXPECT_EQ(LoadLocation("Europe/Berlin").value, LoadLocation("Europe/Berlin").value);
  EXPECT_EQ(errors::Text(LoadLocation("Nowhere/City").err), "unknown time zone Nowhere/City");
  EXPECT_EQ(errors::Text(LoadLocation("../etc/passwd").err), "time: invalid location name");
  EXPECT_EQ(errors::Text(LoadLocation("/etc/localtime").err), "time: invalid location name");

  Location plus2 = FixedZone("", 7200);
  EXPECT_EQ(plus2, FixedZone("", 7200));
  EXPECT_NE(plus2, FixedZone("X", 7200));
  EXPECT_EQ(FixedZone("X", 7200), FixedZone("X", 7200));
  EXPECT_EQ(FixedZone("X", 7200).String(), "X");
  EXPECT_EQ(plus2.Lookup(0).offset, 7200);
  EXPECT_EQ(FixedZone("", 45).OffsetAt(0), 45);
  EXPECT_EQ(Location::UTC().String(), "UTC");
}

TEST(TimeZones, LocalFollowsTz) {
  {
    ScopedTz tz("Europe/Berlin");
    Location local = Location::Local();
    EXPECT_EQ(local.String(), "Local");
    EXPECT_EQ(Utc(2024, 7, 1).Local().Zone().offset, 7200);
    EXPECT_EQ(Utc(2024, 7, 1).Local().Location(), local);
    // An offset that Local has then gives Local.
    auto [t, err] = ParseTime(RFC3339, "2024-07-01T10:00:00+02:00");
    EXPECT_EQ(t.Location(), local);
    auto [w, err2] = ParseTime(RFC3339, "2024-01-01T10:00:00+02:00");
    EXPECT_NE(w.Location(), local);
    auto [a, err3] = ParseTime("2006-01-02 15:04 MST", "2024-07-01 10:00 CEST");
    EXPECT_EQ(a.Location(), local);
    EXPECT_EQ(Rfc(a.UTC()), "2024-07-01T08:00:00Z");
    auto [in, err4] = ParseTimeInLocation(DateTime, "2024-07-01 10:00:00", Berlin());
    EXPECT_EQ(Rfc(in.UTC()), "2024-07-01T08:00:00Z");
    EXPECT_EQ(in.Location(), Berlin());
  }
  {
    ScopedTz tz(":Asia/Tokyo");
    EXPECT_EQ(Utc(2024, 7, 1).Local().Zone().offset, 9 * 3600);
  }
  {
    ScopedTz tz("/usr/share/zoneinfo/America/New_York");
    EXPECT_EQ(Utc(2024, 1, 1).Local().Zone().offset, -5 * 3600);
  }
  {
    ScopedTz tz("");
    EXPECT_EQ(Location::Local(), Location::UTC());
  }
  {
    ScopedTz tz("No/Such_Zone");
    EXPECT_EQ(Location::Local(), Location::UTC());
  }
  {
    ScopedTz tz(nullptr);  // the machine's /etc/localtime
    EXPECT_FALSE(Location::Local().String().empty());
  }
  {
    ScopedTz tz("UTC");
    EXPECT_EQ(Now().Location(), Location::UTC());
  }
}

TEST(TimeNames, MonthsAndWeekdays) {
  EXPECT_EQ(MonthName(1), "January");
  EXPECT_EQ(MonthName(12), "December");
  EXPECT_EQ(MonthName(13), "");
  EXPECT_EQ(WeekdayName(Sunday), "Sunday");
  EXPECT_EQ(DaysInMonth(2024, 2), 29);
  EXPECT_EQ(DaysInMonth(1900, 2), 28);
  EXPECT_EQ(DaysInMonth(2000, 2), 29);
  EXPECT_TRUE(IsLeapYear(-4));
}

}  // namespace
}  // namespace omnix::date
