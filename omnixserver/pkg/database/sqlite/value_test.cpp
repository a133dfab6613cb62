#include "omnixserver/pkg/database/sqlite/value.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <optional>

#include "model/date/date.h"
#include "model/decimal/decimal.h"

namespace omnix::sqlite {
namespace {

using ::testing::HasSubstr;

TEST(TimestampTest, WrittenWithOffsetAndFractionOnlyWhenNeeded) {
  const struct {
    date::Time t;
    std::string want;
  } cases[] = {
      {date::Time(), "0001-01-01 00:00:00+00:00"},
      {date::MakeTime(2024, 5, 17, 0, 0, 0, 0, date::Location::UTC()), "2024-05-17 00:00:00+00:00"},
      {date::MakeTime(2024, 5, 17, 10, 30, 5, 250'000'000, date::FixedZone("", 2 * 3600)),
       "2024-05-17 10:30:05.25+02:00"},
  };
  for (const auto& c : cases) EXPECT_EQ(FormatTimestamp(c.t), c.want);
}

// The direct writer gives what the layout gives, for every zone kind, every
// length of fraction, offsets that are not whole minutes and years at and
// beyond four digits.
TEST(TimestampTest, WrittenAsTheLayoutWritesIt) {
  auto [berlin, lerr] = date::LoadLocation("Europe/Berlin");
  ASSERT_EQ(lerr, nullptr);
  const date::Location zones[] = {
      date::Location::UTC(),      berlin,
      date::FixedZone("", 19800), date::FixedZone("", -12600),
      date::FixedZone("", -30),   date::FixedZone("", 45),
      date::FixedZone("", -3601), date::FixedZone("", 14 * 3600),
  };
  const int64_t years[] = {0, 1, 999, 1970, 2024, 9999, 10000, -1};
  const int nanos[] = {0, 1, 10, 250'000'000, 123'456'789, 999'999'999, 100'000'000};
  for (const date::Location& loc : zones) {
    for (int64_t y : years) {
      for (int ns : nanos) {
        for (const date::Time& t : {date::MakeTime(y, 3, 31, 1, 59, 59, ns, loc),
                                    date::MakeTime(y, 12, 31, 23, 0, 7, ns, loc),
                                    date::MakeTime(y, 1, 1, 0, 0, 0, ns, loc)}) {
          EXPECT_EQ(FormatTimestamp(t), t.Format(kTimestampLayout)) << t.String();
        }
      }
    }
  }
  EXPECT_EQ(FormatTimestamp(date::Time()), date::Time().Format(kTimestampLayout));
}

TEST(TimestampTest, ReadInEveryStoredForm) {
  const date::Time may17 = date::MakeTime(2024, 5, 17, 0, 0, 0, 0, date::Location::UTC());
  const date::Time may17at = date::MakeTime(2024, 5, 17, 10, 30, 5, 0, date::Location::UTC());
  const struct {
    std::string_view text;
    date::Time want;
  } cases[] = {
      {"2024-05-17 00:00:00+00:00", may17},
      {"2024-05-17T00:00:00+00:00", may17},
      {"2024-05-17 12:30:05+02:00",
       date::MakeTime(2024, 5, 17, 10, 30, 5, 0, date::Location::UTC())},
      {"2024-05-17 10:30:05", may17at},
      {"2024-05-17T10:30:05Z", may17at},  // the trailing Z is ignored
      {"2024-05-17 10:30:05.5", may17at.Add(std::chrono::milliseconds(500))},
      {"2024-05-17 10:30", may17at.Add(std::chrono::seconds(-5))},
      {"2024-05-17", may17},
      {"0000-00-00", date::Time()},  // the schema's default fits no form
      {"0000-00-00 00:00:00", date::Time()},
      {"yesterday", date::Time()},
      {"", date::Time()},
  };
  for (const auto& c : cases) {
    const date::Time got = ParseTimestamp(c.text);
    EXPECT_TRUE(got.Equal(c.want)) << c.text << " gave " << got.String();
  }
  // The offset read is kept: the day is the one the text shows.
  EXPECT_EQ(ParseTimestamp("2024-05-17 00:30:00+02:00").Day(), 17);
}

// The forms the file holds are read without the layouts; every text must
// come out exactly as the layouts read it: the same instant in the same zone.
TEST(TimestampTest, DirectReadingMatchesTheLayouts) {
  const std::string_view texts[] = {
      // The store's own forms.
      "2024-05-17 00:00:00+00:00", "2024-03-01 01:01:01.001+01:00", "2024-05-17 10:30:05.25+02:00",
      "1999-12-31 23:59:59.999999999-11:30", "0001-01-01 00:00:00+00:00",
      "9999-12-31 23:59:59+14:00", "2024-05-17 00:00:00-00:00", "2024-05-17 00:00:00+23:59",
      // The schema's defaults, and CURRENT_TIMESTAMP's form.
      "0000-00-00", "0000-00-00 00:00:00", "2024-05-17 10:30:05", "2024-02-29 00:00:00",
      // With "T", a fraction, no offset, the date alone.
      "2024-05-17T10:30:05+02:00", "2024-05-17T10:30:05", "2024-05-17 10:30:05.5",
      "2024-05-17T10:30:05.000000001", "2024-05-17", "0000-01-01", "1600-02-29",
      // Dates that do not exist.
      "2023-02-29", "2024-13-01", "2024-00-10", "2024-04-31 10:00:00", "0000-00-00 00:00:00+00:00",
      // Near the forms: left to the layouts.
      "2024-05-17 10:30", "2024-05-17T10:30", "2024-05-17 1:30:05", "2024-05-17  10:30:05",
      "2024-05-17 24:00:00", "2024-05-17 10:60:00", "2024-05-17 10:30:60", "2024-05-17 10:30:05.",
      "2024-05-17 10:30:05.1234567891", "2024-05-17 10:30:05,5", "2024-05-17 10:30:05+24:00",
      "2024-05-17 10:30:05+02:60", "2024-05-17 10:30:05+0200", "2024-05-17 10:30:05 +02:00",
      "2024-05-17 10:30:05+02:00x", "2024-05-17x", "2024-5-17", "+2024-05-17", "20240517",
      "2024/05/17", "yesterday", "", "2024-05-1", "2024-05-17 10:30:05-07:00:00",
      "2024-05-17 10:30:05+2:00"};
  for (std::string_view text : texts) {
    const date::Time got = ParseTimestamp(text);
    const date::Time want = detail::ParseTimestampByLayouts(text);
    EXPECT_TRUE(got.Equal(want)) << text << ": " << got.String() << " != " << want.String();
    EXPECT_TRUE(got.Location() == want.Location()) << text;
    EXPECT_EQ(got.Format(date::RFC3339Nano), want.Format(date::RFC3339Nano)) << text;
  }
  // The store's own form is read in its offset.
  const date::Time t = ParseTimestamp("2024-03-01 01:01:01.001+01:00");
  EXPECT_EQ(t.Format(kTimestampLayout), "2024-03-01 01:01:01.001+01:00");
  EXPECT_TRUE(ParseTimestamp("0000-00-00").IsZero());
}

TEST(ArgTest, KindsAsBound) {
  const date::Time t = date::MakeTime(2024, 5, 17, 0, 0, 0, 0, date::Location::UTC());
  EXPECT_EQ(std::get<int64_t>(Arg(true).storage()), 1);
  EXPECT_EQ(std::get<int64_t>(Arg(false).storage()), 0);
  EXPECT_EQ(std::get<int64_t>(Arg(int8_t{-3}).storage()), -3);
  EXPECT_EQ(std::get<uint64_t>(Arg(uint64_t{1} << 63).storage()), uint64_t{1} << 63);
  EXPECT_EQ(std::get<double>(Arg(1.5f).storage()), 1.5);
  EXPECT_EQ(std::get<std::string>(Arg("x").storage()), "x");
  EXPECT_TRUE(std::holds_alternative<helpers::SqlNull>(Arg(nullptr).storage()));
  EXPECT_TRUE(std::get<date::Time>(Arg(t).storage()).Equal(t));
  EXPECT_TRUE(std::get<date::Time>(Arg(t.ToSysTime()).storage()).Equal(t));
  EXPECT_EQ(std::get<int64_t>(Arg(helpers::SqlValue(true)).storage()), 1);
  // Types with Value() hand over what it gives.
  EXPECT_EQ(std::get<std::string>(Arg(decimal::Decimal::FromInt(2)).storage()), "2");
}

TEST(AssignTest, Flags) {
  // One rule everywhere: a number is true when it is not 0.
  const struct {
    Value v;
    bool want;
  } cases[] = {
      {int64_t{1}, true},
      {int64_t{0}, false},
      {int64_t{2}, true},
      {int64_t{-1}, true},
      {true, true},
      {false, false},
      {0.0, false},
      {std::string("1"), true},
      {std::string("false"), false},
  };
  for (const auto& c : cases) {
    bool got = !c.want;
    EXPECT_EQ(Assign(c.v, &got), nullptr);
    EXPECT_EQ(got, c.want) << ValueTypeName(c.v);
  }
  bool b = true;
  EXPECT_THAT(errors::Text(Assign(Value(std::string("maybe")), &b)),
              HasSubstr("to bool: invalid syntax"));
  EXPECT_EQ(errors::Text(Assign(Value(helpers::SqlNull{}), &b)),
            "converting NULL to bool is unsupported");
  EXPECT_TRUE(b);  // unchanged after a failure
}

TEST(AssignTest, Integers) {
  int64_t i = 0;
  EXPECT_EQ(Assign(Value(int64_t{42}), &i), nullptr);
  EXPECT_EQ(i, 42);
  EXPECT_EQ(Assign(Value(std::string("-7")), &i), nullptr);
  EXPECT_EQ(i, -7);
  EXPECT_EQ(Assign(Value(3.0), &i), nullptr);
  EXPECT_EQ(i, 3);
  EXPECT_NE(Assign(Value(3.5), &i), nullptr);  // would lose the fraction
  EXPECT_EQ(errors::Text(Assign(Value(helpers::SqlNull{}), &i)),
            "converting NULL to int64 is unsupported");
  EXPECT_THAT(errors::Text(Assign(Value(std::string("1,5")), &i)), HasSubstr("invalid syntax"));

  uint8_t small = 0;
  EXPECT_EQ(Assign(Value(int64_t{255}), &small), nullptr);
  EXPECT_EQ(small, 255);
  EXPECT_THAT(errors::Text(Assign(Value(int64_t{256}), &small)), HasSubstr("value out of range"));
  int32_t mid = 0;
  EXPECT_THAT(errors::Text(Assign(Value(int64_t{1} << 40), &mid)), HasSubstr("int32"));
  uint64_t big = 0;
  EXPECT_EQ(Assign(Value(std::string("18446744073709551615")), &big), nullptr);
  EXPECT_EQ(big, UINT64_MAX);
  EXPECT_NE(Assign(Value(int64_t{-1}), &big), nullptr);
}

TEST(AssignTest, TextsFloatsAndBytes) {
  std::string s;
  const struct {
    Value v;
    std::string want;
  } texts[] = {
      {std::string("abc"), "abc"},
      {int64_t{12}, "12"},
      {1.25, "1.25"},
      {true, "true"},
      {helpers::SqlBytes{'h', 'i'}, "hi"},
      {date::MakeTime(2024, 5, 17, 0, 0, 0, 0, date::Location::UTC()), "2024-05-17T00:00:00Z"},
  };
  for (const auto& c : texts) {
    EXPECT_EQ(Assign(c.v, &s), nullptr);
    EXPECT_EQ(s, c.want);
  }
  EXPECT_NE(Assign(Value(helpers::SqlNull{}), &s), nullptr);

  double d = 0;
  EXPECT_EQ(Assign(Value(int64_t{3}), &d), nullptr);
  EXPECT_EQ(d, 3);
  EXPECT_EQ(Assign(Value(std::string("2.5")), &d), nullptr);
  EXPECT_EQ(d, 2.5);

  helpers::SqlBytes b{1};
  EXPECT_EQ(Assign(Value(helpers::SqlNull{}), &b), nullptr);  // NULL is no bytes
  EXPECT_TRUE(b.empty());
}

TEST(AssignTest, InstantsNullablesAndScanners) {
  const date::Time t = date::MakeTime(2024, 5, 17, 0, 0, 0, 0, date::Location::UTC());
  date::Time got;
  EXPECT_EQ(Assign(Value(t), &got), nullptr);
  EXPECT_TRUE(got.Equal(t));
  EXPECT_EQ(errors::Text(Assign(Value(std::string("2024-05-17")), &got)),
            "converting string to time.Time is unsupported");

  std::optional<int64_t> opt = 5;
  EXPECT_EQ(Assign(Value(helpers::SqlNull{}), &opt), nullptr);
  EXPECT_FALSE(opt.has_value());
  EXPECT_EQ(Assign(Value(int64_t{9}), &opt), nullptr);
  EXPECT_EQ(opt, 9);

  // A type with Scan gets the SqlValue; an instant arrives as a time point.
  date::Date day;
  EXPECT_EQ(Assign(Value(t), &day), nullptr);
  EXPECT_EQ(day.String(), "2024-05-17");
  helpers::SqlValue sv;
  EXPECT_NE(Assign(Value(date::Time()), &sv), nullptr);  // year 1 is no time point
  EXPECT_EQ(Assign(Value(int64_t{4}), &sv), nullptr);
  EXPECT_EQ(std::get<int64_t>(sv), 4);
}

}  // namespace
}  // namespace omnix::sqlite
