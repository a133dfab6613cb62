#include "model/date/date.h"

#include <gtest/gtest.h>
#include <unicode/uchar.h>

#include <cctype>
#include <cstdlib>
#include <optional>
#include <sstream>
#include <string>

namespace omnix::date {
namespace {

Location Plus2() { return FixedZone("", 2 * 3600); }

TEST(DateConstants, ZeroDates) {
  EXPECT_EQ(ZeroDate.DaysSinceEpoch(), -719162);
  EXPECT_TRUE(ZeroDate.Equal(New(1, 1, 1)));
  EXPECT_EQ(ZeroDateVB.DaysSinceEpoch(), -25569);
  EXPECT_TRUE(ZeroDateVB.Equal(New(1899, 12, 30)));
  EXPECT_EQ(ZeroDays, 0);
  EXPECT_TRUE(Date().IsZero());
  EXPECT_TRUE(ZeroDate.IsZero());
  EXPECT_TRUE(ZeroDateVB.IsZero());
  EXPECT_FALSE(New(1970, 1, 1).IsZero());
  EXPECT_FALSE(New(1899, 12, 31).IsZero());
}

TEST(DateParseISO, ReadsAndRejects) {
  struct Case {
    const char* value;
    const char* want;  // the date's String, or the error text
    bool ok;
  } cases[] = {
      {"2024-05-01", "2024-05-01", true},
      {"20240501", "2024-05-01", true},
      {"2024-05-01T12:00:00Z", "2024-05-01", true},
      {"20240501T1200", "2024-05-01", true},
      {"20240501T12", "2024-05-01", true},
      {"2024-05-01T12\xc3\xa9"
       "00\xc3\xa9"
       "00",
       "2024-05-01", true},  // "." is any character
      {"+2024-05-01", "2024-05-01", true},
      {"10001-05-01", "+10001-05-01", true},
      {"-2024-05-01", "-2024-05-01", true},
      {"2024-02-30", "2024-03-01", true},
      {"2024-13-01", "2025-01-01", true},
      {"2024-00-10", "2023-12-10", true},
      {"2024-+5-01", "2024-05-01", true},  // a field may carry a sign
      {"", "date.ParseISO: string empty", false},
      {"2024-05-01T1", R"(date.ParseISO: date-time "2024-05-01T1": not a time)", false},
      {"2024-05-01T", R"(date.ParseISO: date-time "2024-05-01T": not a time)", false},
      {"20240501T1\n", R"(date.ParseISO: date-time "20240501T1\n": not a time)", false},
      {"2024-5-1", R"(date.ParseISO: cannot parse "2024-5-1": incorrect syntax)", false},
      {"2024-05-1", R"(date.ParseISO: cannot parse "2024-05-1": incorrect length)", false},
      {"24-05-01", R"(date.ParseISO: cannot parse "24-05-01": invalid year)", false},
      {"2024/05/01", R"(date.ParseISO: cannot parse "2024/05/01": incorrect length)", false},
      {"2024-05", R"(date.ParseISO: cannot parse "2024-05": incorrect length)", false},
      {"-2024-05", R"(date.ParseISO: cannot parse "-2024-05": incorrect length)", false},
      {"2024-05-01x", R"(date.ParseISO: cannot parse "2024-05-01x": incorrect length)", false},
      {"2024-05-01 12:00", R"(date.ParseISO: cannot parse "2024-05-01 12:00": incorrect length)",
       false},
      {"2024-0A-01", R"(date.ParseISO: cannot parse "2024-0A-01": invalid month)", false},
      {"2024-05-0x", R"(date.ParseISO: cannot parse "2024-05-0x": invalid day)", false},
      {"2024-05-\"1", R"(date.ParseISO: cannot parse "2024-05-\"1": invalid day)", false},
      {"2024-05--1", "2024-04-29", true},
      {"99999999999999999999-01-01",
       R"(date.ParseISO: cannot parse "99999999999999999999-01-01": invalid year)", false},
      {"2024--5-01", "2023-07-01", true},  // month -5
      {"2024-05-011", R"(date.ParseISO: cannot parse "2024-05-011": incorrect length)", false},
      {"202405-01", R"(date.ParseISO: cannot parse "202405-01": incorrect syntax)", false},
  };
  for (const auto& c : cases) {
    auto [d, err] = ParseISO(c.value);
    if (c.ok) {
      ASSERT_EQ(err, nullptr) << c.value << ": " << errors::Text(err);
      EXPECT_EQ(d.String(), c.want) << c.value;
      EXPECT_FALSE(d.IsZero()) << c.value;
    } else {
      EXPECT_EQ(errors::Text(err), c.want) << c.value;
      EXPECT_TRUE(d.Equal(Date())) << c.value;
      EXPECT_EQ(d.DaysSinceEpoch(), 0) << c.value;
    }
  }
  auto [d, err] = ParseISO("2024-05-01");
  EXPECT_EQ(d.DaysSinceEpoch(), 19844);
  EXPECT_EQ(d.Weekday(), Wednesday);
  EXPECT_EQ(ParseISO("-0001-01-01").value.Year(), -1);
}

TEST(DateAutoParse, ReadsTypedDates) {
  struct Case {
    const char* value;
    const char* want;  // the date's String, or the error text
    bool ok;
  } cases[] = {
      {"01.05.2024", "2024-05-01", true},
      {"01/05/2024", "2024-05-01", true},
      {"01-05-2024", "2024-05-01", true},
      {"2024.05.01", "2024-05-01", true},
      {"2024/05/01", "2024-05-01", true},
      {"2024-05-01", "2024-05-01", true},
      {" \t01.05.2024\r\n", "2024-05-01", true},
      {"\xc2\xa0"
       "01.05.2024"
       "\xe3\x80\x80",
       "2024-05-01", true},  // NBSP, ideographic space
      {"2024\xe3\x80\x82"
       "05\xe3\x80\x82"
       "01",
       "2024-05-01", true},  // ideographic full stops
      {"01\xe2\x80\x93"
       "05\xe2\x80\x93"
       "2024",
       "2024-05-01", true},  // en dashes
      {"-01.05.2024", "-2024-05-01", true},
      {"+01.05.2024", "2024-05-01", true},
      {"20240501", "2024-05-01", true},
      {"2024-05-01T10:00:00Z", "2024-05-01", true},
      {"1.5.2024", R"(date.ParseISO: cannot parse "1.5.2024": invalid year)", false},
      {"01.05.2024 12:00", R"(date.ParseISO: cannot parse "01.05.2024 12:00": incorrect length)",
       false},
      {"01+05+2024", R"(date.ParseISO: cannot parse "01+05+2024": incorrect length)", false},
      {"   ", "Date.AutoParse: cannot parse a blank string", false},
      {"", "Date.AutoParse: cannot parse a blank string", false},
      {"\xc2\xa0\xe2\x80\x83", "Date.AutoParse: cannot parse a blank string", false},
  };
  for (const auto& c : cases) {
    auto [d, err] = AutoParse(c.value);
    if (c.ok) {
      ASSERT_EQ(err, nullptr) << c.value << ": " << errors::Text(err);
      EXPECT_EQ(d.String(), c.want) << c.value;
    } else {
      EXPECT_EQ(errors::Text(err), c.want) << c.value;
      EXPECT_TRUE(d.Equal(Date())) << c.value;
    }
  }
}

TEST(DateAutoParse, PunctuationIsUnicodeCategoryP) {
  // Every ASCII character that is neither letter, digit, space nor sign
  // separates day, month and year exactly when Unicode calls it punctuation.
  for (int c = 0x21; c < 0x7f; ++c) {
    if (std::isalnum(c) || c == '+' || c == '-') continue;
    std::string text = std::string("01") + char(c) + "05" + char(c) + "2024";
    auto [d, err] = AutoParse(text);
    EXPECT_EQ(err == nullptr, static_cast<bool>(u_ispunct(c))) << text;
  }
}

TEST(DateText, StringJsonAndWriteTo) {
  struct Case {
    Date d;
    const char* want;
  } cases[] = {
      {New(2024, 5, 1), "2024-05-01"},
      {New(10000, 1, 1), "+10000-01-01"},
      {New(-1, 3, 4), "-0001-03-04"},
      {New(0, 1, 1), "0000-01-01"},
      {New(9999, 12, 31), "9999-12-31"},
      {New(1, 1, 2), "0001-01-02"},
      {Date(), ""},
      {ZeroDate, ""},
      {ZeroDateVB, ""},
      {PeriodOfDays(0).Date(), "1970-01-01"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(c.d.String(), c.want);
    EXPECT_EQ(c.d.MarshalText(), c.want);
    EXPECT_EQ(c.d.MarshalJSON(), std::string("\"") + c.want + "\"");
    EXPECT_EQ(std::get<std::string>(c.d.Value()), c.want);
    std::ostringstream out;
    auto [n, err] = c.d.WriteTo(out);
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(out.str(), c.want);
    EXPECT_EQ(n, static_cast<int64_t>(out.str().size()));
    std::string s = "x";
    EXPECT_EQ(c.d.WriteTo(s), n);
    EXPECT_EQ(s, std::string("x") + c.want);
  }
  std::ostringstream broken;
  broken.setstate(std::ios::badbit);
  EXPECT_EQ(errors::Text(New(2024, 5, 1).WriteTo(broken).err), "short write");
  EXPECT_EQ(New(2024, 5, 1).Format("02.01.2006 Mon 15:04 MST"), "01.05.2024 Wed 00:00 UTC");
  EXPECT_EQ(ZeroDateVB.Format("02.01.2006"), "");
}

TEST(DateText, UnmarshalText) {
  Date d = New(2000, 1, 1);
  EXPECT_EQ(d.UnmarshalText("2024-05-01T10:00:00Z"), nullptr);
  EXPECT_EQ(d.String(), "2024-05-01");
  EXPECT_EQ(d.UnmarshalText(""), nullptr);
  EXPECT_EQ(d.String(), "2024-05-01");
  // The first ten characters of +10000-01-01 do not form a date.
  EXPECT_EQ(errors::Text(d.UnmarshalText("+10000-01-01")),
            R"(date.ParseISO: cannot parse "+10000-01-": incorrect length)");
  EXPECT_EQ(d.String(), "2024-05-01");
  // Round trip through the JSON form.
  Date back;
  std::string json = New(1985, 12, 24).MarshalJSON();
  EXPECT_EQ(back.UnmarshalText(json.substr(1, json.size() - 2)), nullptr);
  EXPECT_TRUE(back.Equal(New(1985, 12, 24)));
}

TEST(DateCompare, EqualBeforeAfterMinMax) {
  Date unset;
  Date epoch = New(1970, 1, 1);
  EXPECT_TRUE(unset.Equal(Date()));
  EXPECT_FALSE(unset.Equal(epoch));  // same day number, but one is set
  EXPECT_FALSE(epoch.Equal(unset));
  EXPECT_TRUE(epoch.Equal(PeriodOfDays(0).Date()));
  EXPECT_FALSE(epoch.Equal(New(1970, 1, 2)));
  // Before and After look at day numbers only: unset is 1970-01-01 there.
  EXPECT_TRUE(unset.Before(New(1970, 1, 2)));
  EXPECT_FALSE(unset.Before(New(1969, 12, 31)));
  EXPECT_TRUE(unset.After(New(1969, 12, 31)));
  EXPECT_FALSE(unset.Before(epoch));
  EXPECT_FALSE(unset.After(epoch));

  Date a = New(2024, 5, 1), b = New(2024, 5, 2);
  EXPECT_TRUE(a.Min(b).Equal(a));
  EXPECT_TRUE(b.Min(a).Equal(a));
  EXPECT_TRUE(a.Max(b).Equal(b));
  EXPECT_TRUE(b.Max(a).Equal(b));
  // On a tie the receiver is kept, flag included.
  EXPECT_TRUE(unset.Min(epoch).Equal(unset));
  EXPECT_TRUE(unset.Max(epoch).Equal(unset));
  EXPECT_TRUE(epoch.Min(unset).Equal(epoch));
}

TEST(DateArithmetic, SubAddAddDate) {
  EXPECT_EQ(New(2024, 5, 1).Sub(New(2024, 1, 1)), 121);
  EXPECT_EQ(New(2024, 1, 1).Sub(New(2024, 5, 1)), -121);
  Date back = Date().Add(-1);
  EXPECT_EQ(back.String(), "1969-12-31");
  EXPECT_FALSE(back.IsZero());
  EXPECT_EQ(New(2024, 2, 28).Add(PeriodOfDays(2)).String(), "2024-03-01");

  struct Case {
    Date from;
    int y, m, d;
    const char* want;
  } cases[] = {
      {New(2024, 1, 31), 0, 1, 0, "2024-03-02"},    {New(2023, 1, 31), 0, 1, 0, "2023-03-03"},
      {New(2024, 2, 29), 1, 0, 0, "2025-03-01"},    {New(2024, 5, 1), 0, 0, -1, "2024-04-30"},
      {New(2024, 5, 1), -2024, 0, 0, "0000-05-01"}, {Date(), 0, 0, 0, "1970-01-01"},
  };
  for (const auto& c : cases) {
    Date r = c.from.AddDate(c.y, c.m, c.d);
    EXPECT_EQ(r.String(), c.want);
    EXPECT_FALSE(r.Equal(Date()));
  }
  // Tenths are cut toward zero: 1.5 years, -2.5 months, 1.9 days.
  Period p;
  p.years = 15;
  p.months = -25;
  p.days = 19;
  p.hours = 240;
  EXPECT_EQ(New(2024, 5, 1).AddPeriod(p).String(), "2025-03-02");
}

TEST(DateAccessors, FromTheDayNumber) {
  Date d = New(2024, 5, 1);
  CivilDate c = d.Ymd();
  EXPECT_EQ(c.year, 2024);
  EXPECT_EQ(c.month, 5);
  EXPECT_EQ(c.day, 1);
  EXPECT_EQ(d.Year(), 2024);
  EXPECT_EQ(d.Month(), 5);
  EXPECT_EQ(d.Day(), 1);
  EXPECT_EQ(d.YearDay(), 122);
  EXPECT_EQ(d.ISOWeek().week, 18);
  EXPECT_EQ(New(2021, 1, 1).ISOWeek().year, 2020);
  EXPECT_EQ(New(2021, 1, 1).ISOWeek().week, 53);
  // The unset date answers for 1970-01-01, a Thursday.
  EXPECT_EQ(Date().Year(), 1970);
  EXPECT_EQ(Date().Weekday(), Thursday);
  EXPECT_EQ(New(1969, 12, 28).Weekday(), Sunday);
  EXPECT_EQ(New(2024, 2, 10).LastDayOfMonth(), 29);
  EXPECT_EQ(New(2023, 2, 10).LastDayOfMonth(), 28);
  EXPECT_EQ(New(2100, 2, 10).LastDayOfMonth(), 28);
  EXPECT_EQ(New(2024, 4, 10).LastDayOfMonth(), 30);
  EXPECT_EQ(New(2024, 12, 10).LastDayOfMonth(), 31);

  struct DaysCase {
    int y, m, want;
  } days[] = {{2024, 2, 29}, {2023, 2, 28},  {1900, 2, 28}, {2000, 2, 29}, {2024, 4, 30},
              {2024, 1, 31}, {2024, 13, 31}, {2024, 0, 31}, {2023, 14, 29}};
  for (const auto& c : days) EXPECT_EQ(DaysIn(c.y, c.m), c.want) << c.y << "-" << c.m;
}

TEST(DateInstants, UtcInLocal) {
  Date d = New(2024, 5, 1);
  EXPECT_EQ(d.UTC().Format(RFC3339), "2024-05-01T00:00:00Z");
  Time in = d.In(Plus2());
  EXPECT_EQ(in.Format(RFC3339), "2024-05-01T00:00:00+02:00");
  EXPECT_EQ(in.UTC().Format(RFC3339), "2024-04-30T22:00:00Z");
  EXPECT_EQ(in.Location(), Plus2());
  EXPECT_TRUE(ZeroDate.UTC().IsZero());
  EXPECT_EQ(ZeroDate.UTC().Format(RFC3339), "0001-01-01T00:00:00Z");
  EXPECT_TRUE(Date().In(Plus2()).IsZero());
  EXPECT_TRUE(ZeroDateVB.In(Plus2()).IsZero());

  const char* old = std::getenv("TZ");
  std::optional<std::string> saved = old ? std::optional<std::string>(old) : std::nullopt;
  setenv("TZ", "Europe/Berlin", 1);
  EXPECT_EQ(d.Local().Format(RFC3339), "2024-05-01T00:00:00+02:00");
  EXPECT_EQ(d.Local().Location(), Location::Local());
  if (saved) {
    setenv("TZ", saved->c_str(), 1);
  } else {
    unsetenv("TZ");
  }
}

TEST(DateConstruct, NewAtTodayParse) {
  // The date the instant shows in its own zone.
  Time late = MakeTime(2024, 5, 1, 23, 30, 0, 0, FixedZone("", -2 * 3600));
  EXPECT_EQ(NewAt(late).String(), "2024-05-01");
  EXPECT_EQ(NewAt(late.UTC()).String(), "2024-05-02");
  EXPECT_EQ(NewAt(Time()).String(), "");  // the zero instant is ZeroDate
  EXPECT_TRUE(NewAt(Time()).Equal(ZeroDate));
  EXPECT_EQ(NewAt(MakeTime(1969, 12, 31, 23, 59, 59, 0, Location::UTC())).DaysSinceEpoch(), -1);

  Date today = TodayIn(Location::UTC());
  Date now = NewAt(Now().UTC());
  EXPECT_LE(now.Sub(today), 1);
  EXPECT_GE(now.Sub(today), 0);

  EXPECT_EQ(Parse("02.01.2006", "01.05.2024").value.String(), "2024-05-01");
  EXPECT_EQ(Parse(RFC3339, "2024-05-01T23:30:00-02:00").value.String(), "2024-05-01");
  auto [bad, err] = Parse("02.01.2006", "31.02.2024");
  EXPECT_EQ(errors::Text(err), R"(parsing time "31.02.2024": day out of range)");
  EXPECT_TRUE(bad.Equal(Date()));
}

TEST(DateSql, Scan) {
  struct Case {
    helpers::SqlValue value;
    const char* want;  // String afterwards
    const char* err;   // error text, "" for none
  } cases[] = {
      {std::string("19844"), "2024-05-01", ""},
      {int64_t{19844}, "2024-05-01", ""},
      {std::string("-1"), "1969-12-31", ""},
      {std::string("+19844"), "2024-05-01", ""},
      {int64_t{4294967296 + 19844}, "2024-05-01", ""},  // cut to 32 bits
      {std::string("01.05.2024"), "2024-05-01", ""},
      {helpers::SqlBytes{'2', '0', '2', '4', '-', '0', '5', '-', '0', '1'}, "2024-05-01", ""},
      {helpers::SqlTime(std::chrono::seconds(1714521600 + 3600)), "2024-05-01", ""},
      {std::string(""), "", "Date.AutoParse: cannot parse a blank string"},
      {std::string("abc"), "", R"(date.ParseISO: cannot parse "abc": incorrect length)"},
      {helpers::SqlNull{}, "2000-01-01", ""},
      {1.5, "2000-01-01", "float64 1.5 is not a meaningful date"},
      {true, "2000-01-01", "bool true is not a meaningful date"},
  };
  for (const auto& c : cases) {
    Date d = New(2000, 1, 1);
    errors::Error err = d.Scan(c.value);
    EXPECT_EQ(errors::Text(err), c.err) << c.want;
    EXPECT_EQ(d.String(), c.want) << c.err;
  }
  // A failed text leaves the unset date, not the old one.
  Date d = New(2000, 1, 1);
  EXPECT_NE(d.Scan(std::string("")), nullptr);
  EXPECT_TRUE(d.Equal(Date()));
  // What Value writes for a zero date reads back as an error and no date.
  Date z = ZeroDateVB;
  EXPECT_NE(z.Scan(z.Value()), nullptr);
  EXPECT_TRUE(z.Equal(Date()));
}

}  // namespace
}  // namespace omnix::date
