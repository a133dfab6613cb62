#include "model/decimal/decimal.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "lib/helpers/strconv.h"

namespace omnix::decimal {
namespace {

using helpers::ErrRange;
using helpers::ErrSyntax;

constexpr int64_t kMaxRaw = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinRaw = std::numeric_limits<int64_t>::min();

// Wrapping arithmetic for expected values outside the exact range.
int64_t Wrapped(uint64_t v) { return static_cast<int64_t>(v); }

TEST(DecimalTest, ConstantsAndLayout) {
  EXPECT_EQ(Decimals, 10000);
  EXPECT_EQ(Min.raw, kMinRaw);
  EXPECT_EQ(Max.raw, kMaxRaw);
  EXPECT_EQ(Decimal().raw, 0);
  static_assert(std::is_trivially_copyable_v<Decimal>);
  static_assert(sizeof(Decimal) == sizeof(int64_t));
}

TEST(DecimalTest, FromStringAccepts) {
  const struct {
    std::string in;
    int64_t want;
  } cases[] = {
      {"12.5", 125000},
      {"-0.5", -5000},
      {".5", 5000},
      {"+7", 70000},
      {"--5", 50000},  // two minus signs cancel
      {"---5", -50000},
      {"-+5", -50000},
      {"1.23456", 12345},  // digits past the fourth are cut
      {"0.99999", 9999},
      {"0.1234999999999999999", 1234},
      {"0", 0},
      {"-0", 0},
      {"-0.0", 0},
      {"0.0001", 1},
      {"-0.0001", -1},
      {"1.5000", 15000},
      {"007.50", 75000},
      {"+1.5", 15000},
      {"3600", 36000000},
      {"922337203685477.5807", kMaxRaw},
      {"-922337203685477.5808", kMinRaw},
      {"922337203685477", 9223372036854770000},
  };
  for (const auto& c : cases) {
    auto [d, err] = Decimal::FromString(c.in);
    EXPECT_EQ(err, nullptr) << c.in << ": " << errors::Text(err);
    EXPECT_EQ(d.raw, c.want) << c.in;
  }
}

TEST(DecimalTest, FromStringRejects) {
  const struct {
    std::string in;
    errors::Error reason;  // a sentinel, or empty for "not a valid number"
    std::string text;
  } cases[] = {
      {"5.", ErrSyntax, R"(strconv.ParseInt: parsing "": invalid syntax)"},
      {"1,5", ErrSyntax, R"(strconv.ParseInt: parsing "1,5": invalid syntax)"},
      // The minus sign is taken off before the rest is read.
      {"-1,5", ErrSyntax, R"(strconv.ParseInt: parsing "1,5": invalid syntax)"},
      {"1e3", ErrSyntax, R"(strconv.ParseInt: parsing "1e3": invalid syntax)"},
      {" 1", ErrSyntax, R"(strconv.ParseInt: parsing " 1": invalid syntax)"},
      {"1 ", ErrSyntax, R"(strconv.ParseInt: parsing "1 ": invalid syntax)"},
      {"", ErrSyntax, R"(strconv.ParseInt: parsing "": invalid syntax)"},
      {"-", ErrSyntax, R"(strconv.ParseInt: parsing "": invalid syntax)"},
      {".", ErrSyntax, R"(strconv.ParseInt: parsing "": invalid syntax)"},
      {"+.5", ErrSyntax, R"(strconv.ParseInt: parsing "+": invalid syntax)"},
      {"1.5e3", ErrSyntax, R"(strconv.ParseInt: parsing "5e3": invalid syntax)"},
      {"1.2.3", nullptr, "not a valid number"},
      {"-1.2.3", nullptr, "not a valid number"},
      {"..", nullptr, "not a valid number"},
      // Only four fraction digits would be used, yet the whole fraction must
      // be a 64-bit integer.
      {"0.12345678901234567890", ErrRange,
       R"(strconv.ParseInt: parsing "12345678901234567890": value out of range)"},
      {"99999999999999999999", ErrRange,
       R"(strconv.ParseInt: parsing "99999999999999999999": value out of range)"},
  };
  for (const auto& c : cases) {
    auto [d, err] = Decimal::FromString(c.in);
    ASSERT_NE(err, nullptr) << c.in;
    EXPECT_EQ(d.raw, 0) << c.in;
    EXPECT_EQ(errors::Text(err), c.text) << c.in;
    if (c.reason) {
      EXPECT_TRUE(errors::Is(err, c.reason)) << c.in;
    } else {
      EXPECT_FALSE(errors::Is(err, ErrSyntax) || errors::Is(err, ErrRange)) << c.in;
    }
  }
}

// The strict reader written as plainly as its rule reads; FromString's fast
// path must agree with it on every text, errors included.
errors::Result<Decimal> PlainFromString(std::string_view s) {
  if (!s.empty() && s[0] == '-') {
    auto r = PlainFromString(s.substr(1));
    if (r.err) return r;
    return {-r.value, nullptr};
  }
  std::vector<std::string_view> parts;
  for (size_t start = 0;;) {
    const size_t dot = s.find('.', start);
    parts.push_back(s.substr(start, dot - start));
    if (dot == std::string_view::npos) break;
    start = dot + 1;
  }
  if (parts.size() > 2) return {Decimal(), errors::Foreign("not a valid number")};
  int64_t v = 0;
  if (parts.size() == 1 || !parts[0].empty()) {
    auto [i, err] = helpers::ParseInt(parts[0], 10, 64);
    if (err) return {Decimal(), err};
    v = Wrapped(static_cast<uint64_t>(i) * 10000);
  }
  if (parts.size() == 2) {
    auto [f, err] = helpers::ParseInt(parts[1], 10, 64);
    if (err) return {Decimal(), err};
    const size_t n = parts[1].size();
    if (n <= 4) {
      int64_t pow = 1;
      for (size_t k = 0; k < n; ++k) pow *= 10;
      f = f * 10000 / pow;
    } else {
      f = helpers::ParseInt(parts[1].substr(0, 4), 10, 64).value;
    }
    v = Wrapped(static_cast<uint64_t>(v) + static_cast<uint64_t>(f));
  }
  return {Decimal(v), nullptr};
}

TEST(DecimalTest, FromStringAgreesWithPlainRule) {
  std::mt19937_64 rng(20240611);
  const std::string alphabet = "0123456789012345678901234567890123456789..--+, e";
  std::vector<std::string> texts = {"1.-5",
                                    "1.+5",
                                    ".-5",
                                    "1.-5555",
                                    "-.5",
                                    "00000000000000000001.5",
                                    "1.0000000000000000001",
                                    "9223372036854775807",
                                    "1234567890123456789.5"};
  for (int k = 0; k < 100000; ++k) {
    std::string t(rng() % 24, ' ');
    for (char& c : t) c = alphabet[rng() % alphabet.size()];
    texts.push_back(std::move(t));
  }
  for (const auto& t : texts) {
    auto [got, gotErr] = Decimal::FromString(t);
    auto [want, wantErr] = PlainFromString(t);
    ASSERT_EQ(got.raw, want.raw) << t;
    ASSERT_EQ(errors::Text(gotErr), errors::Text(wantErr)) << t;
  }
}

TEST(DecimalTest, ToStringRoundTrips) {
  std::mt19937_64 rng(7);
  std::vector<int64_t> raws = {0, 1, -1, 9999, -9999, 10000, kMaxRaw, kMinRaw, kMinRaw + 1};
  for (int k = 0; k < 20000; ++k) {
    const auto r = static_cast<int64_t>(rng());
    raws.push_back(r);
    raws.push_back(r >> (rng() % 64));
  }
  for (const int64_t r : raws) {
    auto [d, err] = Decimal::FromString(Decimal(r).ToString());
    ASSERT_EQ(err, nullptr) << r;
    ASSERT_EQ(d.raw, r);
  }
}

TEST(DecimalTest, ToString) {
  const struct {
    int64_t raw;
    std::string want;
  } cases[] = {
      {0, "0"},
      {125000, "12.5"},
      {1, "0.0001"},
      {1200, "0.12"},
      {-5000, "-0.5"},
      {-30000, "-3"},
      {-1, "-0.0001"},
      {12345, "1.2345"},
      {10010, "1.001"},
      {kMinRaw, "-922337203685477.5808"},
      {kMaxRaw, "922337203685477.5807"},
  };
  for (const auto& c : cases) EXPECT_EQ(Decimal(c.raw).ToString(), c.want) << c.raw;
}

TEST(DecimalTest, Val) {
  const struct {
    std::string in;
    int64_t want;
  } cases[] = {
      {" 12,5 kg ", 125000},
      {"5.", 50000},
      {"1.2.3", 12000},
      {"1,234.5", 12340},  // the comma is the separator; the walk stops at the point
      {"+ 3", 30000},
      {"abc", 0},
      {"-", 0},
      {".", 0},
      {"", 0},
      {"   ", 0},
      {"-,", 0},
      {"-.5", -5000},
      {",5", 5000},
      {"-12.5-3", -125000},
      {"++4", 40000},
      {"+-4", -40000},
      {"--4", 0},  // a sign after the first position ends the number
      {"7e3", 70000},
      {"\t\n 2 \r", 20000},
      {"\u00a0"
       "8,25\u2003",
       82500},                      // no-break and em spaces
      {"99999999999999999999", 0},  // out of range: nothing to give
  };
  for (const auto& c : cases) EXPECT_EQ(Decimal::Val(c.in).raw, c.want) << '"' << c.in << '"';
}

TEST(DecimalTest, Conversions) {
  EXPECT_EQ(Decimal::FromInt(-3).raw, -30000);
  EXPECT_EQ(Decimal::FromInt64(922337203685477).raw, 9223372036854770000);
  EXPECT_DOUBLE_EQ(Decimal(125000).ToFloat64(), 12.5);
  EXPECT_DOUBLE_EQ(Decimal(-1).ToFloat64(), -0.0001);

  const struct {
    int64_t raw;
    int64_t toInt;
    bool isInt;
  } ints[] = {{-19000, -1, false}, {19000, 1, false}, {-30000, -3, true},
              {0, 0, true},        {9999, 0, false},  {kMinRaw, -922337203685477, false}};
  for (const auto& c : ints) {
    EXPECT_EQ(Decimal(c.raw).ToInt(), c.toInt) << c.raw;
    EXPECT_EQ(Decimal(c.raw).IsInt(), c.isInt) << c.raw;
  }

  EXPECT_TRUE(Decimal(-30000).EqualInt(-3));
  EXPECT_FALSE(Decimal(-30001).EqualInt(-3));
  EXPECT_FALSE(Decimal(3).EqualInt(0));

  EXPECT_EQ(Decimal(12345).ToDuration(), std::chrono::nanoseconds(1234500000));
  EXPECT_EQ(Decimal(-1).ToDuration(), std::chrono::microseconds(-100));

  EXPECT_EQ(Decimal::GetMax(Decimal(1), Decimal(2)), Decimal(2));
  EXPECT_EQ(Decimal::GetMax(Min, Decimal(-1)), Decimal(-1));
}

TEST(DecimalTest, FromFloatTiesToEven) {
  const struct {
    double in;
    int64_t want;
  } cases[] = {
      {0.00025, 2},  // 2.5 ten-thousandths
      {-0.00025, -2},
      {0.00035, 4},
      {12.5, 125000},
      {0.00005, 0},
      {0.00015, 1},  // 1.4999999999999998 after scaling: no tie
      {-1234567.89, -12345678900},
  };
  for (const auto& c : cases) EXPECT_EQ(Decimal::FromFloat(c.in).raw, c.want) << c.in;
}

TEST(DecimalTest, Mult) {
  const struct {
    int64_t s, d, want;
  } cases[] = {
      {15000, 20000, 30000},  // 1.5 × 2 exactly
      {3, 5000, 1},           // 0.0003 × 0.5 = 0.00015, cut toward zero
      {-3, 5000, -1},
      {3, -5000, -1},
      {125000, 125000, 1562500},  // 12.5 × 12.5
      {-125000, 10000, -125000},
      // A whole factor stays exact where the raw product would not fit.
      {kMaxRaw / 3, 30000, kMaxRaw / 3 * 3},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decimal(c.s).Mult(Decimal(c.d)).raw, c.want) << c.s << " x " << c.d;
  }
  EXPECT_EQ(Decimal(15000).MultInt(-3).raw, -45000);
}

TEST(DecimalTest, MultFloatTiesToEven) {
  const struct {
    int64_t s;
    double f;
    int64_t want;
  } cases[] = {
      {5, 0.5, 2},  // 0.0005 × 0.5
      {15, 0.5, 8},
      {25, 0.5, 12},
      {-25, 0.5, -12},
      {125000, 2.0, 250000},
      {100000, 0.1, 10000},
      {kMaxRaw, 1.0, kMaxRaw},  // untouched: a trip through double would change it
      {kMinRaw + 1, 1.0, kMinRaw + 1},
  };
  for (const auto& c : cases) EXPECT_EQ(Decimal(c.s).MultFloat(c.f).raw, c.want) << c.s;
}

TEST(DecimalTest, Div) {
  EXPECT_DOUBLE_EQ(Decimal(125000).Div(2.0), 6.25);
  EXPECT_DOUBLE_EQ(Decimal(-30000).Div(4.0), -0.75);
}

TEST(DecimalTest, DivDecimal) {
  const struct {
    int64_t s, d, want;
  } cases[] = {
      {20000, 30000, 6667},    // 2 ÷ 3 rounds half up on the fifth decimal
      {-20000, 30000, -6666},  // a negative quotient is cut
      {20000, -30000, -6666},
      {-20000, -30000, 6667},
      {1, 20000, 1},   // 0.0001 ÷ 2
      {-1, 20000, 0},  // -0.0001 ÷ 2
      {125000, 50000, 25000},
      {10000, 80000, 1250},
      {10000, 160000, 625},
      // The largest dividend the rule keeps exact.
      {92233720368547, 10000, 92233720368547},
      {-92233720368547, 30000, -30744573456182},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decimal(c.s).DivDecimal(Decimal(c.d)).raw, c.want) << c.s << " / " << c.d;
  }
  EXPECT_THROW(Decimal(10000).DivDecimal(Decimal()), std::domain_error);
}

TEST(DecimalTest, Round) {
  const struct {
    int64_t s;
    int n;
    int64_t want;
  } cases[] = {
      {12345, 2, 12300},                        // 1.2345 → 1.23
      {12350, 2, 12400},                        // 1.235 → 1.24
      {-12350, 2, -12400},   {5000, 0, 10000},  // 0.5 → 1
      {-5000, 0, -10000},    {4999, 0, 0},
      {12345, 1, 12000},     {12345, 3, 12350},
      {-12344, 3, -12340},   {12345, 4, 12345},  // other counts leave the value alone
      {12345, -1, 12345},    {12345, 7, 12345},
      {kMinRaw, 0, kMinRaw}, {kMaxRaw - 5000, 0, 9223372036854770000},
  };
  for (const auto& c : cases) EXPECT_EQ(Decimal(c.s).Round(c.n).raw, c.want) << c.s << " " << c.n;
}

TEST(DecimalTest, RoundUp) {
  const struct {
    int64_t s;
    int n;
    int64_t want;
  } cases[] = {
      {12301, 2, 12400},                                      // 1.2301 → 1.24
      {12300, 2, 12300}, {-12301, 2, -12400}, {1, 0, 10000},  // 0.0001 → 1
      {1, -3, 10000},    {-1, 0, -10000},     {12341, 3, 12350},
      {12341, 1, 13000}, {12341, 4, 12341},   {12341, 5, 12341},  // no step below one unit
      {0, 0, 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decimal(c.s).RoundUp(c.n).raw, c.want) << c.s << " " << c.n;
  }
}

TEST(DecimalTest, Format) {
  const struct {
    int64_t s;
    int decimals;
    std::string deci, thousands, want;
  } cases[] = {
      {1234567, 2, ",", ".", "123,45"},  // cut, not rounded
      {12345678900, 2, ",", ".", "1.234.567,89"},
      {-5, 4, ".", "", "-0.0005"},
      {0, 2, ".", "", "0.00"},
      {1234567890000, 2, ".", "'", "123'456'789.00"},
      {10000000, 1, ".", " ", "1 000.0"},
      {9990000, 4, ".", " ", "999.0000"},
      {-12345678900, 2, ",", ".", "-1.234.567,89"},
      {125000, 2, "", "", "1250"},
      {kMinRaw, 4, ".", ",", "-922,337,203,685,477.5808"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Decimal(c.s).Format(c.decimals, c.deci, c.thousands), c.want) << c.s;
  }
}

TEST(DecimalTest, JsonTextAndXml) {
  EXPECT_EQ(Decimal(125000).MarshalJSON(), "12.5");
  EXPECT_EQ(Decimal(-1).MarshalText(), "-0.0001");
  EXPECT_EQ(Decimal(30000).MarshalXML(), "3");

  for (const std::string tok : {"12.5", "\"12.5\"", "\"\"12.5\"", "12.5\""}) {
    Decimal d;
    EXPECT_EQ(d.UnmarshalJSON(tok), nullptr) << tok;
    EXPECT_EQ(d.raw, 125000) << tok;
  }
  for (const std::string tok : {"true", "false", "null", "\"abc\"", "\"\"", "", "1e2", "\" 1\""}) {
    Decimal d(77);
    const errors::Error err = d.UnmarshalJSON(tok);
    EXPECT_TRUE(errors::Is(err, ErrSyntax)) << tok;
    EXPECT_EQ(d.raw, 77) << tok;
  }

  Decimal d(77);
  EXPECT_EQ(errors::Text(d.UnmarshalText("1.2.3")), "not a valid number");
  EXPECT_TRUE(errors::Is(d.UnmarshalText(" 1"), ErrSyntax));  // not trimmed
  EXPECT_TRUE(errors::Is(d.UnmarshalXML("\n1\n"), ErrSyntax));
  EXPECT_EQ(d.raw, 77);
  EXPECT_EQ(d.UnmarshalXML("-0.25"), nullptr);
  EXPECT_EQ(d.raw, -2500);
  EXPECT_EQ(d.UnmarshalText("7"), nullptr);
  EXPECT_EQ(d.raw, 70000);
}

TEST(DecimalTest, SqlValueAndScan) {
  EXPECT_EQ(Decimal(125000).Value(), helpers::SqlValue(std::string("12.5")));

  Decimal d(77);
  EXPECT_EQ(d.Scan(std::string("0.25")), nullptr);
  EXPECT_EQ(d.raw, 2500);
  EXPECT_EQ(d.Scan(helpers::SqlBytes{'-', '1', '.', '5'}), nullptr);
  EXPECT_EQ(d.raw, -15000);
  EXPECT_EQ(d.Scan(0.00025), nullptr);  // a tie, to even
  EXPECT_EQ(d.raw, 2);

  // A text that is no number still sets the value (to 0).
  EXPECT_TRUE(errors::Is(d.Scan(std::string("x")), ErrSyntax));
  EXPECT_EQ(d.raw, 0);

  d = Decimal(77);
  const struct {
    helpers::SqlValue v;
    std::string text;
  } refused[] = {
      {int64_t{5}, "incompatible type for Decimalint64"},
      {helpers::SqlNull{}, "incompatible type for Decimal<nil>"},
      {true, "incompatible type for Decimalbool"},
      {helpers::SqlTime{}, "incompatible type for Decimaltime.Time"},
  };
  for (const auto& c : refused) {
    EXPECT_EQ(errors::Text(d.Scan(c.v)), c.text);
    EXPECT_EQ(d.raw, 77);
  }
}

TEST(DecimalTest, OrderingAndRawArithmetic) {
  EXPECT_LT(Min, Decimal(-1));
  EXPECT_LT(Decimal(-1), Decimal());
  EXPECT_LT(Decimal(), Max);
  EXPECT_EQ(Decimal(5), Decimal(5));
  EXPECT_NE(Decimal(5), Decimal(6));
  EXPECT_GE(Decimal(6), Decimal(5));

  EXPECT_EQ(Decimal(125000) + Decimal(5000), Decimal(130000));
  EXPECT_EQ(Decimal(1) - Decimal(3), Decimal(-2));
  EXPECT_EQ(-Decimal(5), Decimal(-5));
  Decimal d(10);
  d += Decimal(5);
  d -= Decimal(1);
  EXPECT_EQ(d, Decimal(14));
}

TEST(DecimalTest, PrintsItsCanonicalText) {
  EXPECT_EQ(helpers::Sprintf("%v|%s", Decimal(-5000), Decimal(125000)), "-0.5|12.5");
}

// Outside the exact ranges results wrap around in two's complement instead of
// trapping; a sanitizer build must get through these without a finding.
TEST(DecimalTest, UncheckedOverflowWraps) {
  EXPECT_EQ(Decimal::FromInt(922337203685478).raw, Wrapped(uint64_t{922337203685478} * 10000));
  EXPECT_EQ((Max + Decimal(1)), Min);
  EXPECT_EQ(-Min, Min);
  EXPECT_EQ(Max.MultInt(2).raw, -2);
  EXPECT_EQ(Max.Mult(Decimal(5000)).raw, Wrapped(uint64_t{kMaxRaw} * 5000) / 10000);
  EXPECT_EQ(Min.DivDecimal(Decimal(-1)).raw, 0);  // Min × 10^5 wraps to 0
  EXPECT_EQ(Decimal(1).DivDecimal(Decimal(-1)).raw, -10000);
  EXPECT_EQ(Max.Round(0).raw, Wrapped(uint64_t{kMaxRaw} + 5000) / 10000 * 10000);
  EXPECT_EQ(Min.RoundUp(0).raw, Wrapped(0 - ((uint64_t{1} << 63) + 4192)));
  EXPECT_EQ(Max.ToDuration().count(), Wrapped(uint64_t{kMaxRaw} * 100000));
  EXPECT_EQ(Decimal::FromFloat(1e300).raw, kMinRaw);
}

}  // namespace
}  // namespace omnix::decimal
