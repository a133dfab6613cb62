#include "model/variant/variant.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "lib/helpers/strconv.h"
#include "model/variant/convert.h"
#include "model/variant/testing.h"

namespace omnix::variant {
namespace {

using testing::Day;
using testing::Dec;
using testing::Describe;
using testing::Wall;
using testing::Zoned;

constexpr int64_t kMinInt = std::numeric_limits<int64_t>::min();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// ---- Storage ---------------------------------------------------------------------

TEST(VariantTest, KindsAndConstructors) {
  EXPECT_EQ(GetType(Variant()), TypeEmpty);
  EXPECT_EQ(GetType(RBool(true)), TypeRBool);
  EXPECT_EQ(GetType(RString("")), TypeRString);  // the empty text is a text
  EXPECT_EQ(GetType(RInt(1)), TypeRInt);
  EXPECT_EQ(GetType(RFloat(1)), TypeRFloat);
  EXPECT_EQ(GetType(RDecimal(decimal::Decimal())), TypeRDecimal);
  EXPECT_EQ(GetType(Wall(2024, 1, 1)), TypeRDateTime);
  EXPECT_EQ(GetType(Day(2024, 1, 1)), TypeRDate);
  EXPECT_TRUE(IsEmpty(Variant()));
  EXPECT_FALSE(IsEmpty(RString("")));
  EXPECT_TRUE(IsInt(RInt(0)));
  EXPECT_FALSE(IsInt(RFloat(0)));
  EXPECT_FALSE(IsInt(Variant()));
  EXPECT_TRUE(IsString(RString("x")));
  EXPECT_FALSE(IsString(Variant()));
}

TEST(VariantTest, EmptyDatesAreStoredAsTheOldZeroDate) {
  for (const date::Date d : {date::Date(), date::ZeroDate, date::ZeroDateVB}) {
    EXPECT_EQ(Describe(RDate(d)), "date:1899-12-30");
  }
  EXPECT_EQ(Describe(RawRDate(date::Date())), "date:1970-01-01 undefined");
  for (const datetime::DateTime& t :
       {datetime::DateTime(), datetime::ZeroDate(),
        datetime::FromTime(date::MakeTime(1899, 12, 30, 1, 0, 0, 0, date::FixedZone("", 3600)),
                           true)}) {
    const Variant v = RDateTime(t);
    EXPECT_EQ(Describe(v), "dt:1899-12-30 00:00:00");
  }
  EXPECT_EQ(Describe(RawRDateTime(datetime::DateTime())), "dt:0001-01-01 00:00:00");
}

TEST(VariantTest, TextsKeepTheirBytesAcrossCopies) {
  const std::string shortText(22, 'a');  // the longest text held inline
  const std::string longText = std::string(23, 'b') + std::string("\0z", 2);
  for (const std::string& s : {std::string(), shortText, longText, std::string("\xff\0", 2)}) {
    Variant v = RString(s);
    Variant copy = v;
    Variant assigned;
    assigned = copy;
    EXPECT_EQ(v.AsText(), s);
    EXPECT_EQ(copy.AsText(), s);
    EXPECT_EQ(assigned.AsText(), s);
    Variant moved = std::move(v);
    EXPECT_EQ(moved.AsText(), s);
    EXPECT_TRUE(v.IsEmpty());  // NOLINT(bugprone-use-after-move): moved-from is empty
    moved = moved;             // self-assignment keeps the value
    EXPECT_EQ(moved.AsText(), s);
    assigned = RInt(3);  // drops its share of the text
    EXPECT_EQ(copy.AsText(), s);
  }
  std::vector<Variant> many(100, RString(longText));
  many.resize(3);
  EXPECT_EQ(many[2].toString(), longText);
}

TEST(VariantTest, DateTimeKeepsZoneAndFlag) {
  const Variant v = Zoned(2024, 5, 1, 10, 0, 7200);
  const datetime::DateTime t = v.AsDateTime();
  EXPECT_TRUE(t.HasZone());
  EXPECT_EQ(t.ToString(), "2024-05-01T10:00:00+02:00");
  const datetime::DateTime ns = datetime::FromTime(
      date::MakeTime(2024, 5, 1, 10, 0, 0, 123456789, date::Location::UTC()), false);
  EXPECT_EQ(RDateTime(ns).AsDateTime().Nanosecond(), 123456789);
}

// ---- Conversions to numbers, truth values and dates ---------------------------------

struct ConvCase {
  Variant v;
  bool b;
  int64_t i;
  double f;
  int64_t decRaw;
  std::string date;
  std::string dt;
  std::string text;
};

TEST(VariantTest, Conversions) {
  const ConvCase cases[] = {
      {RBool(true), true, 1, 1, 10000, "1899-12-31", "1899-12-31 00:00:00", "1"},
      {RBool(false), false, 0, 0, 0, "1899-12-30", "1899-12-30 00:00:00", "0"},
      {RString("1.5"), false, 0, 1.5, 15000, "1899-12-30", "1899-12-30 00:00:00", "1.5"},
      {RString("1,5"), false, 0, 1.5, 15000, "1899-12-30", "1899-12-30 00:00:00", "1,5"},
      {RString(" 7"), false, 0, 0, 0, "1899-12-30", "1899-12-30 00:00:00", " 7"},
      {RString("-12"), false, -12, -12, -120000, "1899-12-30", "1899-12-30 00:00:00", "-12"},
      {RString("abc"), false, 0, 0, 0, "1899-12-30", "1899-12-30 00:00:00", "abc"},
      {RString("2024-01-01 10:00:00"), false, 0, 0, 0, "2024-01-01", "2024-01-01 10:00:00",
       "2024-01-01 10:00:00"},
      {RString("01.05.2024"), false, 0, 0, 0, "2024-05-01", "2024-05-01 00:00:00", "01.05.2024"},
      {RInt(45292), true, 45292, 45292, 452920000, "2024-01-01", "2024-01-01 00:00:00", "45292"},
      {RInt(-3), true, -3, -3, -30000, "1899-12-27", "1899-12-27 00:00:00", "-3"},
      {RFloat(45292.75), true, 45292, 45292.75, 452927500, "2024-01-01", "2024-01-01 18:00:00",
       "45292.75"},
      {RFloat(1.5), true, 1, 1.5, 15000, "1899-12-31", "1899-12-31 12:00:00", "1.5"},
      {RFloat(-0.25), true, 0, -0.25, -2500, "1899-12-30", "1899-12-29 18:00:00", "-0.25"},
      {RFloat(-2.7), true, -2, -2.7, -27000, "1899-12-28", "1899-12-27 07:12:00", "-2.7"},
      {RFloat(kNaN), true, kMinInt, kNaN, 0, "", "", "NaN"},
      {Dec("-1.5"), true, -1, -1.5, -15000, "1899-12-29", "1899-12-28 12:00:00", "-1.5"},
      {Dec("12.5"), true, 12, 12.5, 125000, "1900-01-11", "1900-01-11 12:00:00", "12.5"},
      {Day(2024, 1, 1), true, 45292, 45292, 452920000, "2024-01-01", "2024-01-01 00:00:00",
       "2024-01-01"},
      {Day(1899, 12, 30), false, 0, 0, 0, "1899-12-30", "0001-01-01 00:00:00", ""},
      {Wall(2024, 1, 1, 18), true, 45292, 45292.75, 452927500, "2024-01-01", "2024-01-01 18:00:00",
       "2024-01-01 18:00:00"},
      {Wall(1899, 12, 30), false, 0, 0, 0, "0001-01-01", "1899-12-30 00:00:00", ""},
      {Variant(), false, 0, 0, 0, "1899-12-30", "1899-12-30 00:00:00", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.v));
    EXPECT_EQ(ToBool(c.v), c.b);
    EXPECT_EQ(ToInt(c.v), c.i);
    if (std::isnan(c.f)) {
      EXPECT_TRUE(std::isnan(ToFloat64(c.v)));
    } else {
      EXPECT_EQ(ToFloat64(c.v), c.f);
      EXPECT_EQ(ToDecimal(c.v).raw, c.decRaw);
    }
    if (!c.date.empty()) {
      EXPECT_EQ(Describe(ToDate(c.v)), "date:" + c.date);
    }
    if (!c.dt.empty()) {
      const datetime::DateTime t = ToDateTime(c.v);
      EXPECT_FALSE(t.HasZone());
      EXPECT_EQ(Describe(t), "dt:" + c.dt);
    }
    EXPECT_EQ(ToString(c.v), c.text);
  }
}

TEST(VariantTest, DateTimeWithZoneAsNumberAndDate) {
  // 01:00 at +02:00 is 23:00 UTC of the day before; the date is that of its
  // own zone, the number counts from midnight UTC.
  const Variant v = Zoned(2024, 1, 1, 1, 0, 7200);
  EXPECT_EQ(Describe(ToDate(v)), "date:2024-01-01");
  EXPECT_DOUBLE_EQ(ToFloat64(v), 45291 + 23.0 / 24);
  EXPECT_EQ(ToInt(v), 45291);
  EXPECT_EQ(ToString(v), "2024-01-01T01:00:00+02:00");
  EXPECT_EQ(Describe(ToDateTime(v)), "dt:2024-01-01 01:00:00 +02:00");
}

TEST(VariantTest, TextToBool) {
  const std::pair<const char*, bool> cases[] = {
      {"1", true},     {"-1", true},     {"true", true},   {"Yes", true}, {"ja", true},
      {"wahr", true},  {"WAHR", true},   {"yeſ", true},    {"0", false},  {"2", false},
      {"y", false},    {" 1", false},    {"TRUE ", false}, {"", false},   {"+1", false},
      {"nein", false}, {"truee", false},
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(RString(s).toBool(), want) << s;
}

TEST(VariantTest, FloatToIntOutsideTheRange) {
  for (const double f : {kNaN, kInf, -kInf, 1e19, -1e19, 9223372036854775808.0}) {
    EXPECT_EQ(RFloat(f).toInt(), kMinInt) << f;
  }
  EXPECT_EQ(RFloat(-9223372036854775808.0).toInt(), kMinInt);
  EXPECT_EQ(RFloat(9223372036854774784.0).toInt(), 9223372036854774784);
}

TEST(VariantTest, TextToIntIsStrict) {
  const std::pair<const char*, int64_t> cases[] = {
      {"0", 0},
      {"+42", 42},
      {"-42", -42},
      {"9223372036854775807", std::numeric_limits<int64_t>::max()},
      {"-9223372036854775808", kMinInt},
      {"9223372036854775808", 0},
      {"1_000", 0},
      {"0x10", 0},
      {"1.0", 0},
      {"-", 0},
      {"", 0},
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(RString(s).toInt(), want) << s;
}

TEST(VariantTest, TextToFloatAcceptsTheFloatSyntax) {
  const std::pair<const char*, double> cases[] = {
      {"1e3", 1000}, {"0x1p4", 16}, {"-Inf", -kInf}, {"1,5", 1.5},
      {"1,5e1", 15}, {"1e999", 0},  {"1.2.3", 0},    {"1,2,3", 0},
  };
  for (const auto& [s, want] : cases) EXPECT_EQ(RString(s).toFloat64(), want) << s;
  EXPECT_TRUE(std::isnan(RString("nan").toFloat64()));
}

// ---- Texts ----------------------------------------------------------------------------

TEST(VariantTest, FloatText) {
  const std::pair<double, const char*> cases[] = {
      {2.0, "2"},
      {0.1, "0.1"},
      {-0.0, "-0"},
      {2.718281828, "2.718281828"},
      {1.0 / 3, "0.33333333"},
      {-2.0 / 3, "-0.66666667"},
      {0.123456789012, "0.12345679"},
      {123.4567890123, "123.45678901"},
      {1.5e-10, "0"},
      {-1.5e-10, "-0"},
      {1e21, "1000000000000000000000"},
      {5e-324, "0"},
      {kNaN, "NaN"},
      {kInf, "+Inf"},
      {-kInf, "-Inf"},
  };
  for (const auto& [f, want] : cases) EXPECT_EQ(RFloat(f).toString(), want) << f;
}

TEST(VariantTest, StringWithDateFormat) {
  EXPECT_EQ(Day(2024, 5, 1).toStringWithDateFormat("02.01.2006"), "01.05.2024");
  EXPECT_EQ(Day(2024, 5, 1).toStringWithDateFormat(""), "2024-05-01");
  EXPECT_EQ(Day(1899, 12, 30).toStringWithDateFormat("02.01.2006"), "");
  EXPECT_EQ(Wall(2024, 5, 1, 10).toStringWithDateFormat("02.01.2006"), "01.05.2024 10:00:00");
  EXPECT_EQ(Wall(2024, 5, 1).toStringWithDateFormat("02.01.2006"), "01.05.2024");
  EXPECT_EQ(RInt(5).toStringWithDateFormat("02.01.2006"), "5");
  EXPECT_EQ(RFloat(0.5).toStringWithDateFormat("02.01.2006"), "0.5");
  EXPECT_EQ(ToStringWithDateFormat(Variant(), "02.01.2006"), "");
}

TEST(VariantTest, ToJSON) {
  const datetime::DateTime zero;
  const struct {
    Variant v;
    std::string plain;
    std::string hashed;
  } cases[] = {
      {RBool(true), "true", "true"},
      {RBool(false), "false", "false"},
      {RString("a<b>\"c\"\n"), R"("a\u003cb\u003e\"c\"\n")", R"("a\u003cb\u003e\"c\"\n")"},
      {RInt(-5), "-5", "-5"},
      {RFloat(1.0 / 3), "0.33333333", "0.33333333"},
      {RFloat(1e21), "1000000000000000000000", "1000000000000000000000"},
      {Dec("12.5"), "12.5", "12.5"},
      {Day(2024, 5, 1), R"("2024-05-01")", R"("#2024-05-01#")"},
      {Day(1899, 12, 30), R"("")", R"("")"},
      {RawRDate(date::Date()), R"("")", R"("")"},
      {Wall(2024, 5, 1, 10), R"("2024-05-01 10:00:00")", R"("#2024-05-01 10:00:00#")"},
      {Wall(2024, 5, 1), R"("2024-05-01")", R"("#2024-05-01#")"},
      {Zoned(2024, 5, 1, 10, 0, 7200), R"("2024-05-01T10:00:00+02:00")",
       R"("#2024-05-01T10:00:00+02:00#")"},
      {RawRDateTime(zero), R"("")", R"("")"},
      {Variant(), R"("")", R"("")"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ToJSON(c.v, false), c.plain) << Describe(c.v);
    EXPECT_EQ(ToJSON(c.v, true), c.hashed) << Describe(c.v);
  }
}

TEST(VariantTest, MarshalJSONIsTheCodecForm) {
  const std::pair<Variant, std::string> cases[] = {
      {RBool(true), "true"},
      {RString("a&b"), R"("a\u0026b")"},
      {RInt(7), "7"},
      {RFloat(1.0 / 3), "0.3333333333333333"},
      {RFloat(1e21), "1e+21"},
      {RFloat(1e-7), "1e-7"},
      {RFloat(2), "2"},
      {Dec("-0.5"), "-0.5"},
      {Day(2024, 5, 1), R"("2024-05-01")"},
      // The date's own writer: the old zero date prints as the empty text.
      {Day(1899, 12, 30), R"("")"},
      {Wall(2024, 5, 1, 10), R"("2024-05-01 10:00:00")"},
      {Wall(1899, 12, 30), R"("")"},
      {Variant(), "null"},
  };
  for (const auto& [v, want] : cases) {
    auto [text, err] = v.MarshalJSON();
    EXPECT_EQ(err, nullptr);
    EXPECT_EQ(text, want) << Describe(v);
  }
  for (const double f : {kNaN, kInf, -kInf}) {
    std::string out = "x";
    EXPECT_NE(RFloat(f).AppendMarshalJSON(out), nullptr);
    EXPECT_EQ(out, "x");
  }
}

// ---- Reading numbers, numeric value, absolute value -----------------------------------

TEST(VariantTest, ParseNumber) {
  const std::pair<const char*, const char*> ok[] = {
      {"12", "int:12"},
      {"-3", "int:-3"},
      {"+5", "int:5"},
      {"1.5", "dec:1.5"},
      {"1,25", "dec:1.25"},
      {"0.1234", "dec:0.1234"},
      {"1.2345", "dec:1.2345"},
      {"-1.5", "dec:-1.5"},
      {"0.98765", "float:0.98765"},
      {"1.23456", "float:1.23456"},
      {"1,5e-10", "float:0"},
  };
  for (const auto& [s, want] : ok) {
    auto [v, err] = ParseNumber(s);
    EXPECT_EQ(err, nullptr) << s;
    EXPECT_EQ(Describe(v), want) << s;
  }
  const std::pair<const char*, const char*> bad[] = {
      {"", "strconv.ParseInt: parsing \"\": invalid syntax"},
      {"1e5", "strconv.ParseInt: parsing \"1e5\": invalid syntax"},
      {"abc", "strconv.ParseInt: parsing \"abc\": invalid syntax"},
      {"9223372036854775808",
       "strconv.ParseInt: parsing \"9223372036854775808\": value out of range"},
      {"1.2.3", "not a number"},
      {"1,234.5", "not a number"},
      {"1.5e3", nullptr},  // the decimal reader's own error
      {"0.5e100x", "strconv.ParseFloat: parsing \"0.5e100x\": invalid syntax"},
  };
  for (const auto& [s, want] : bad) {
    auto [v, err] = ParseNumber(s);
    EXPECT_TRUE(v.IsEmpty()) << s;
    ASSERT_NE(err, nullptr) << s;
    if (want != nullptr) {
      EXPECT_EQ(err->Error(), want) << s;
    }
  }
  EXPECT_TRUE(errors::Is(ParseNumber("1e5").err, helpers::ErrSyntax));
}

TEST(VariantTest, ValAbsAndIsNumeric) {
  const struct {
    Variant v;
    std::string val;
    std::string abs;
    bool numeric;
  } cases[] = {
      {RBool(true), "int:0", "bool:true", true},
      {RString("abc"), "int:0", "empty", false},
      {RString("-1.5"), "dec:-1.5", "dec:1.5", true},
      {RString("-7"), "int:-7", "int:7", true},
      {RString("12abc"), "int:12", "empty", false},
      {RString("-0,98765"), "dec:-0.9876", "float:0.98765", true},
      {RInt(-5), "int:-5", "int:5", true},
      {RInt(kMinInt), "int:-9223372036854775808", "int:-9223372036854775808", true},
      {RFloat(-2.5), "float:-2.5", "float:2.5", true},
      {RFloat(-0.0), "float:-0", "float:-0", true},
      {Dec("-1.5"), "dec:-1.5", "dec:1.5", true},
      {Day(2024, 1, 1), "float:45292", "date:2024-01-01", true},
      {Wall(2024, 1, 1, 18), "float:45292.75", "dt:2024-01-01 18:00:00", true},
      {Variant(), "int:0", "empty", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Describe(Val(c.v)), c.val) << Describe(c.v);
    EXPECT_EQ(Describe(c.v.abs()), c.abs) << Describe(c.v);
    EXPECT_EQ(c.v.isNumeric(), c.numeric) << Describe(c.v);
  }
}

}  // namespace
}  // namespace omnix::variant
