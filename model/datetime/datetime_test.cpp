#include "model/datetime/datetime.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

namespace omnix::datetime {
namespace {

using date::Location;
using date::MakeTime;
using std::chrono::hours;
using std::chrono::milliseconds;
using std::chrono::seconds;

Location Plus2() { return date::FixedZone("", 2 * 3600); }

DateTime WithZone(int y, int mo, int d, int h, int mi, int s, Location loc, int64_t ns = 0) {
  return FromTime(MakeTime(y, mo, d, h, mi, s, ns, loc), true);
}

std::string Utc(const date::Time& t) { return t.UTC().Format(date::RFC3339Nano); }

TEST(DateTimeText, ToString) {
  struct Case {
    DateTime v;
    const char* want;
  } cases[] = {
      {New(2024, 5, 1, 10, 0, 0), "2024-05-01 10:00:00"},
      {New(2024, 5, 1, 0, 0, 0), "2024-05-01"},
      {FromTime(MakeTime(2024, 5, 1, 0, 0, 0, 500'000'000, Location::UTC()), false), "2024-05-01"},
      {New(2024, 5, 1, 0, 0, 1), "2024-05-01 00:00:01"},
      {WithZone(2024, 5, 1, 10, 0, 0, Location::UTC()), "2024-05-01T10:00:00Z"},
      {WithZone(2024, 5, 1, 10, 0, 0, Plus2()), "2024-05-01T10:00:00+02:00"},
      {WithZone(2024, 5, 1, 10, 0, 0, Location::UTC(), 999), "2024-05-01T10:00:00Z"},
      {ZeroDate(), ""},
      {DateTime(), ""},
      {FromTime(date::Time(), true), ""},
      {WithZone(1899, 12, 30, 1, 0, 0, date::FixedZone("", 3600)), ""},
      {New(1899, 12, 30, 0, 0, 1), "1899-12-30 00:00:01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.v.ToString(), c.want) << c.v.String();
    EXPECT_EQ(c.v.MarshalJSON(), std::string("\"") + c.want + "\"");
  }
}

TEST(DateTimeText, ZeroValues) {
  EXPECT_TRUE(ZeroDate().IsZero());
  EXPECT_FALSE(ZeroDate().HasZone());
  EXPECT_EQ(Utc(ZeroDate()), "1899-12-30T00:00:00Z");
  EXPECT_TRUE(DateTime().IsZero());
  EXPECT_TRUE(WithZone(1899, 12, 30, 1, 0, 0, date::FixedZone("", 3600)).IsZero());
  EXPECT_FALSE(New(1899, 12, 30, 0, 0, 1).IsZero());
  EXPECT_FALSE(FromTime(MakeTime(1, 1, 1, 0, 0, 0, 1, Location::UTC()), false).IsZero());
  EXPECT_TRUE(ZeroDate().ToTime().IsZero());
  EXPECT_TRUE(DateTime().ToTime().IsZero());
  DateTime v = New(2024, 5, 1, 10, 0, 0);
  EXPECT_TRUE(v.ToTime().Equal(v));
}

TEST(DateTimeJson, RoundTrips) {
  DateTime values[] = {
      New(2024, 5, 1, 10, 20, 30),
      New(2024, 5, 1, 0, 0, 0),
      FromTime(MakeTime(2024, 5, 1, 10, 0, 0, 750'000'000, Location::UTC()), false),
      WithZone(2024, 5, 1, 10, 0, 0, Location::UTC()),
      WithZone(2024, 5, 1, 10, 0, 0, Plus2()),
      WithZone(2024, 12, 24, 18, 30, 5, date::FixedZone("", -(9 * 3600 + 30 * 60))),
  };
  for (const DateTime& v : values) {
    std::string json = v.MarshalJSON();
    DateTime back = New(2000, 1, 1, 0, 0, 0);
    ASSERT_EQ(back.UnmarshalJSON(json), nullptr) << json;
    EXPECT_TRUE(back.date::Time::Equal(v.Truncate(seconds(1)))) << json;
    EXPECT_EQ(back.HasZone(), v.HasZone()) << json;
    EXPECT_EQ(back.Zone().offset, v.Zone().offset) << json;
    EXPECT_EQ(back.MarshalJSON(), json);
  }
  // Zero values come back as ZeroDate.
  DateTime zeros[] = {ZeroDate(), DateTime(),
                      WithZone(1899, 12, 30, 1, 0, 0, date::FixedZone("", 3600))};
  for (const DateTime& z : zeros) {
    DateTime back = New(2000, 1, 1, 0, 0, 0);
    ASSERT_EQ(back.UnmarshalJSON(z.MarshalJSON()), nullptr);
    EXPECT_TRUE(back.date::Time::Equal(ZeroDate()));
    EXPECT_FALSE(back.HasZone());
  }
}

TEST(DateTimeJson, UnmarshalByLength) {
  struct Case {
    const char* json;
    const char* wantUtc;  // RFC 3339 of the result in UTC, or nullptr when it fails
    bool zone;
    const char* err;
  } cases[] = {
      {"", "1899-12-30T00:00:00Z", false, ""},
      {"\"\"", "1899-12-30T00:00:00Z", false, ""},
      {"\"2024-05-01\"", "2024-05-01T00:00:00Z", false, ""},
      {"x2024-05-01x", "2024-05-01T00:00:00Z", false, ""},  // the frame is not checked
      {"\"2024-05-01 10:00:00\"", "2024-05-01T10:00:00Z", false, ""},
      {"\"2024-05-01T10:00:00Z\"", "2024-05-01T10:00:00Z", true, ""},
      {"\"2024-05-01T10:00:00+02:00\"", "2024-05-01T08:00:00Z", true, ""},
      {"\"2024-05-01T10:00:00.5Z\"", nullptr, false, "date time format not supported"},
      {"null", nullptr, false, "date time format not supported"},
      {"\"2024-05\"", nullptr, false, "date time format not supported"},
      {"\"01.05.2024\"", nullptr, false,
       R"(parsing time "01.05.2024" as "2006-01-02": cannot parse "01.05.2024" as "2006")"},
      {"\"2024-02-30\"", nullptr, false, R"(parsing time "2024-02-30": day out of range)"},
      {"\"2024-05-01 25:00:00\"", nullptr, false,
       R"(parsing time "2024-05-01 25:00:00": hour out of range)"},
  };
  for (const auto& c : cases) {
    DateTime v = WithZone(2000, 1, 1, 0, 0, 0, Plus2());
    errors::Error err = v.UnmarshalJSON(c.json);
    EXPECT_EQ(errors::Text(err), c.err) << c.json;
    if (c.wantUtc) {
      EXPECT_EQ(Utc(v), c.wantUtc) << c.json;
      EXPECT_EQ(v.HasZone(), c.zone) << c.json;
    } else {
      EXPECT_EQ(Utc(v), "1999-12-31T22:00:00Z") << c.json;  // unchanged
      EXPECT_TRUE(v.HasZone()) << c.json;
    }
  }
  DateTime v;
  ASSERT_EQ(v.UnmarshalJSON("\"2024-05-01T10:00:00+02:00\""), nullptr);
  EXPECT_EQ(v.Zone().offset, 7200);
  EXPECT_EQ(v.ToString(), "2024-05-01T10:00:00+02:00");
}

TEST(DateTimeParse, Forms) {
  struct Case {
    const char* text;
    bool ok;
    const char* wantUtc;
    bool zone;
  } cases[] = {
      {"01.05.2024", true, "2024-05-01T00:00:00Z", false},
      {"01.05.2024 10:20:30", true, "2024-05-01T10:20:30Z", false},
      {"01/05/2024", true, "2024-05-01T00:00:00Z", false},
      {"01/05/2024 10:00:00", true, "2024-05-01T10:00:00Z", false},
      {"2024-05-01", true, "2024-05-01T00:00:00Z", false},
      {"2024-05-01 10:00:00", true, "2024-05-01T10:00:00Z", false},
      {"2024-05-01T10:00:00.123+02:00", true, "2024-05-01T08:00:00.123Z", true},
      {"2024-05-01T10:00:00Z", true, "2024-05-01T10:00:00Z", true},
      {"2024-05-01T10:00", false, nullptr, false},
      {"1.5.2024", false, nullptr, false},
      {"31.02.2024", false, nullptr, false},
      {"01.05.2024 24:00:00", false, nullptr, false},
      {"01.05.2024  10:00:00", false, nullptr, false},  // two dots, but length 20
      {"01-05-2024", false, nullptr, false},
      {"2024-05-01T10:00:00", false, nullptr, false},  // length 19: read as "2006-01-02 15:04:05"
      {"2024.05.01", false, nullptr, false},
      {"", false, nullptr, false},
  };
  for (const auto& c : cases) {
    auto [v, ok] = Parse(c.text);
    EXPECT_EQ(ok, c.ok) << c.text;
    if (c.ok) {
      EXPECT_EQ(Utc(v), c.wantUtc) << c.text;
      EXPECT_EQ(v.HasZone(), c.zone) << c.text;
    } else {
      EXPECT_TRUE(v.date::Time::Equal(ZeroDate())) << c.text;
      EXPECT_FALSE(v.HasZone()) << c.text;
    }
  }
  EXPECT_EQ(Parse("2024-05-01T10:00:00.123+02:00").value.Zone().offset, 7200);
}

TEST(DateTimeCompare, ReconcilesFlags) {
  DateTime zoned = Parse("2024-05-01T10:00:00+02:00").value;
  DateTime wall = New(2024, 5, 1, 9, 0, 0);
  // The zone-less value is read as 09:00 at +02:00, so it comes first.
  EXPECT_TRUE(wall.Before(zoned));
  EXPECT_FALSE(zoned.Before(wall));
  EXPECT_TRUE(zoned.After(wall));
  EXPECT_FALSE(wall.After(zoned));
  EXPECT_EQ(zoned.Sub(wall), hours(1));
  EXPECT_EQ(wall.Sub(zoned), -hours(1));
  // Compared as instants the wall clock (09:00 UTC) would be after 08:00 UTC.
  EXPECT_TRUE(wall.date::Time::After(zoned));

  // Both zone-less or both with zone: directly.
  EXPECT_EQ(New(2024, 5, 1, 10, 0, 0).Sub(New(2024, 5, 1, 9, 30, 0)), std::chrono::minutes(30));
  EXPECT_TRUE(WithZone(2024, 5, 1, 10, 0, 0, Plus2())
                  .Before(WithZone(2024, 5, 1, 9, 0, 0, Location::UTC())));

  // A zero value takes part unchanged; beyond 292 years the difference saturates.
  EXPECT_TRUE(ZeroDate().Before(zoned));
  EXPECT_EQ(zoned.Sub(DateTime()), std::chrono::nanoseconds::max());
  EXPECT_EQ(DateTime().Sub(zoned), std::chrono::nanoseconds::min());
}

TEST(DateTimeZone, WithTimezone) {
  DateTime wall = New(2024, 5, 1, 10, 0, 0);
  DateTime z = wall.WithTimezone(Plus2());
  EXPECT_TRUE(z.HasZone());
  EXPECT_EQ(z.ToString(), "2024-05-01T10:00:00+02:00");
  EXPECT_EQ(Utc(z), "2024-05-01T08:00:00Z");

  DateTime zoned = WithZone(2024, 5, 1, 10, 0, 0, Location::UTC());
  DateTime moved = zoned.WithTimezone(Plus2());
  EXPECT_TRUE(moved.date::Time::Equal(zoned));
  EXPECT_TRUE(moved.HasZone());
  EXPECT_EQ(moved.ToString(), "2024-05-01T12:00:00+02:00");

  DateTime zero = ZeroDate().WithTimezone(Plus2());
  EXPECT_FALSE(zero.HasZone());
  EXPECT_EQ(zero.Location(), Location::UTC());

  // A named zone: the wall clock is read in it, across its change of offset.
  auto [berlin, err] = date::LoadLocation("Europe/Berlin");
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(New(2024, 1, 10, 10, 0, 0).WithTimezone(berlin).ToString(),
            "2024-01-10T10:00:00+01:00");
  EXPECT_EQ(New(2024, 7, 10, 10, 0, 0).WithTimezone(berlin).ToString(),
            "2024-07-10T10:00:00+02:00");
  DateTime withNanos = FromTime(MakeTime(2024, 5, 1, 10, 0, 0, 42, Location::UTC()), false);
  EXPECT_EQ(withNanos.WithTimezone(berlin).Nanosecond(), 42);
}

TEST(DateTimeText, ToStringWithDateFormat) {
  const std::string_view df = "02.01.2006";
  struct Case {
    DateTime v;
    std::string_view df;
    const char* want;
  } cases[] = {
      {New(2024, 5, 1, 0, 0, 0), df, "01.05.2024"},
      {New(2024, 5, 1, 10, 0, 0), df, "01.05.2024 10:00:00"},
      {WithZone(2024, 5, 1, 0, 0, 0, Plus2()), df, "01.05.2024 00:00:00"},
      {WithZone(2024, 5, 1, 0, 0, 0, Location::UTC()), df, "01.05.2024"},
      {FromTime(MakeTime(2024, 5, 1, 0, 0, 0, 5, Location::UTC()), false), df, "01.05.2024"},
      {New(1960, 5, 1, 0, 0, 0), df, "01.05.1960"},
      {New(2024, 5, 1, 10, 0, 0), "", "2024-05-01 10:00:00"},
      {ZeroDate(), df, ""},
      {DateTime(), "", ""},
      {New(2024, 5, 1, 10, 0, 0), "Jan 2", "May 1 10:00:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.v.ToStringWithDateFormat(c.df), c.want) << c.want;
}

TEST(DateTimeArithmetic, KeepsTheFlag) {
  DateTime wall = New(2024, 1, 31, 10, 0, 0);
  EXPECT_EQ(wall.Add(hours(2)).ToString(), "2024-01-31 12:00:00");
  EXPECT_FALSE(wall.Add(hours(2)).HasZone());
  EXPECT_EQ(wall.AddDate(0, 1, 0).ToString(), "2024-03-02 10:00:00");
  DateTime zoned = WithZone(2024, 1, 31, 10, 0, 0, Plus2(), 600'000'000);
  EXPECT_TRUE(zoned.AddDate(0, 1, 0).HasZone());
  EXPECT_EQ(zoned.AddDate(0, 1, 0).ToString(), "2024-03-02T10:00:00+02:00");
  DateTime rounded = zoned.Round(seconds(1));
  EXPECT_TRUE(rounded.HasZone());
  EXPECT_EQ(rounded.ToString(), "2024-01-31T10:00:01+02:00");
  EXPECT_EQ(wall.Add(milliseconds(1500)).Round(seconds(1)).ToString(), "2024-01-31 10:00:02");
}

TEST(DateTimeEmbedded, InstantOperationsIgnoreTheFlag) {
  DateTime v = WithZone(2024, 5, 1, 10, 20, 30, Plus2(), 400);
  EXPECT_EQ(v.Year(), 2024);
  EXPECT_EQ(v.Hour(), 10);
  EXPECT_EQ(v.Weekday(), date::Wednesday);
  EXPECT_EQ(v.Zone().offset, 7200);
  EXPECT_EQ(v.Unix(), 1714551630);
  date::Time truncated = v.Truncate(hours(1));
  EXPECT_EQ(truncated.Format(date::RFC3339), "2024-05-01T10:00:00+02:00");
  EXPECT_EQ(v.UTC().Format(date::TimeOnly), "08:20:30");
  EXPECT_TRUE(v.Equal(v.UTC()));
  EXPECT_EQ(v.Format("15h04"), "10h20");
  // The text encoding writes the offset, "Z" for a zone-less value.
  EXPECT_EQ(v.MarshalText().value, "2024-05-01T10:20:30.0000004+02:00");
  EXPECT_EQ(New(2024, 5, 1, 10, 0, 0).MarshalText().value, "2024-05-01T10:00:00Z");
  // Decoding replaces the instant and leaves the flag.
  DateTime w = New(2000, 1, 1, 0, 0, 0);
  ASSERT_EQ(w.UnmarshalText("2024-05-01T10:00:00+02:00"), nullptr);
  EXPECT_FALSE(w.HasZone());
  EXPECT_EQ(Utc(w), "2024-05-01T08:00:00Z");
  ASSERT_EQ(w.UnmarshalBinary(v.MarshalBinary()), nullptr);
  EXPECT_FALSE(w.HasZone());
  EXPECT_TRUE(w.Equal(v));
}

TEST(DateTimeXml, UnmarshalXML) {
  DateTime v = New(2000, 1, 1, 0, 0, 0);
  v.UnmarshalXML("2024-05-01T10:00:00+02:00");
  EXPECT_TRUE(v.HasZone());
  EXPECT_EQ(Utc(v), "2024-05-01T08:00:00Z");
  v.UnmarshalXML("not a date");
  EXPECT_EQ(Utc(v), "2024-05-01T08:00:00Z");
  v.UnmarshalXML("01.05.2024");
  EXPECT_FALSE(v.HasZone());
  EXPECT_EQ(v.ToString(), "2024-05-01");
}

TEST(DateTimeNow, LocalWallClock) {
  const char* old = std::getenv("TZ");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TZ", "Asia/Kolkata", 1);  // +05:30 all year
  DateTime wall = Now(false);
  DateTime zoned = Now(true);
  EXPECT_FALSE(wall.HasZone());
  EXPECT_EQ(wall.Location(), Location::UTC());
  EXPECT_TRUE(zoned.HasZone());
  EXPECT_EQ(zoned.Location(), Location::Local());
  EXPECT_EQ(zoned.Zone().offset, 5 * 3600 + 30 * 60);
  // The wall clock is the local one, stored as if it were UTC.
  auto gap = wall.date::Time::Sub(zoned) - std::chrono::minutes(5 * 60 + 30);
  EXPECT_LT(std::chrono::abs(gap), seconds(5));
  std::string text = wall.ToString();
  EXPECT_EQ(text.find('T'), std::string::npos);
  EXPECT_EQ(text.find('+'), std::string::npos);
  EXPECT_EQ(text.find('Z'), std::string::npos);
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

}  // namespace
}  // namespace omnix::datetime
