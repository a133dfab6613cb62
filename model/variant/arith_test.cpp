#include <gtest/gtest.h>

#include <cstdlib>
#include <limits>
#include <string>

#include "model/variant/testing.h"
#include "model/variant/variant.h"

namespace omnix::variant {
namespace {

using testing::Day;
using testing::Dec;
using testing::Describe;
using testing::Wall;
using testing::Zoned;

constexpr int64_t kMaxInt = std::numeric_limits<int64_t>::max();
constexpr int64_t kMinInt = std::numeric_limits<int64_t>::min();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

enum class Op { kPlus, kMinus, kMult, kDiv, kDivInt, kMod, kExp };

Variant Apply(const Variant& l, Op op, const Variant& r) {
  switch (op) {
    case Op::kPlus:
      return l.plus(r);
    case Op::kMinus:
      return l.minus(r);
    case Op::kMult:
      return l.mult(r);
    case Op::kDiv:
      return l.div(r);
    case Op::kDivInt:
      return l.divInt(r);
    case Op::kMod:
      return l.mod(r);
    case Op::kExp:
      return l.exp(r);
  }
  return Variant();
}

const char* Name(Op op) {
  constexpr const char* kNames[] = {"plus", "minus", "mult", "div", "divInt", "mod", "exp"};
  return kNames[static_cast<int>(op)];
}

struct ArithCase {
  Variant l;
  Op op;
  Variant r;
  std::string want;  // Describe of the result
};

void Check(const ArithCase* begin, const ArithCase* end) {
  for (const ArithCase* c = begin; c != end; ++c) {
    EXPECT_EQ(Describe(Apply(c->l, c->op, c->r)), c->want)
        << Describe(c->l) << " " << Name(c->op) << " " << Describe(c->r);
  }
}

TEST(ArithTest, EmptyAndNonNumericOperandsGiveEmpty) {
  const Variant operands[] = {RBool(true), RString("5"),    RInt(3),         RFloat(2.5),
                              Dec("1.5"),  Day(2024, 1, 1), Wall(2024, 1, 1)};
  for (int op = 0; op <= static_cast<int>(Op::kExp); ++op) {
    for (const Variant& v : operands) {
      SCOPED_TRACE(Describe(v) + " " + Name(static_cast<Op>(op)));
      EXPECT_TRUE(Apply(Variant(), static_cast<Op>(op), v).IsEmpty());
      EXPECT_TRUE(Apply(v, static_cast<Op>(op), Variant()).IsEmpty());
      EXPECT_TRUE(Apply(RString("abc"), static_cast<Op>(op), v).IsEmpty());
      EXPECT_TRUE(Apply(v, static_cast<Op>(op), RString("abc")).IsEmpty());
      EXPECT_TRUE(Apply(v, static_cast<Op>(op), RString("1.2.3")).IsEmpty());
    }
  }
}

TEST(ArithTest, IntegerReceiver) {
  const ArithCase cases[] = {
      {RInt(7), Op::kPlus, RInt(2), "int:9"},
      {RInt(7), Op::kMinus, RInt(9), "int:-2"},
      {RInt(7), Op::kMult, RInt(-2), "int:-14"},
      {RInt(kMaxInt), Op::kPlus, RInt(1), "int:-9223372036854775808"},  // wraps
      {RInt(kMinInt), Op::kMult, RInt(-1), "int:-9223372036854775808"},
      {RInt(7), Op::kDiv, RInt(2), "float:3.5"},
      {RInt(6), Op::kDiv, RInt(3), "float:2"},
      {RInt(5), Op::kDiv, RInt(0), "empty"},
      {RInt(7), Op::kDivInt, RInt(2), "int:3"},
      {RInt(-7), Op::kDivInt, RInt(2), "int:-3"},
      {RInt(7), Op::kDivInt, RInt(0), "empty"},
      {RInt(kMinInt), Op::kDivInt, RInt(-1), "int:-9223372036854775808"},
      {RInt(-7), Op::kMod, RInt(2), "int:-1"},
      {RInt(7), Op::kMod, RInt(-2), "int:1"},
      {RInt(7), Op::kMod, RInt(0), "empty"},
      {RInt(7), Op::kMod, RInt(-1), "int:0"},
      {RInt(kMinInt), Op::kMod, RInt(-1), "int:0"},
      {RInt(2), Op::kExp, RInt(10), "int:1024"},
      {RInt(2), Op::kExp, RInt(-1), "int:0"},
      {RInt(0), Op::kExp, RInt(-1), "int:-9223372036854775808"},  // +Inf as an integer
      {RInt(2), Op::kExp, RInt(64), "int:-9223372036854775808"},
      // A bool is 1 or 0.
      {RInt(7), Op::kPlus, RBool(true), "int:8"},
      {RInt(7), Op::kDiv, RBool(false), "empty"},
      {RInt(2), Op::kExp, RBool(true), "int:2"},
      // Texts, floats, dates and date-times make the integer a float.
      {RInt(3), Op::kPlus, RString("2"), "float:5"},
      {RInt(3), Op::kPlus, RString("1,5"), "float:4.5"},
      {RInt(3), Op::kPlus, RFloat(0.5), "float:3.5"},
      {RInt(1), Op::kPlus, Day(1899, 12, 31), "float:2"},
      {RInt(1), Op::kPlus, Wall(1899, 12, 31, 12), "float:2.5"},
      {RInt(7), Op::kDiv, RFloat(0), "empty"},
      {RInt(7), Op::kDivInt, RFloat(2.5), "int:2"},
      {RInt(2), Op::kExp, RFloat(0.5), "float:1.41421356"},
      {RInt(-8), Op::kExp, RFloat(0.5), "empty"},
      {RInt(-8), Op::kExp, RFloat(3), "float:-512"},
      // The power of a text is that of the number it holds.
      {RInt(2), Op::kExp, RString("3"), "int:8"},
      {RInt(4), Op::kExp, RString("0.5"), "float:2"},
      // Decimals make the integer a decimal (n × 10000).
      {RInt(3), Op::kPlus, Dec("0.25"), "dec:3.25"},
      {RInt(3), Op::kMult, Dec("0.5"), "dec:1.5"},
      {RInt(3), Op::kDiv, Dec("2"), "dec:1.5"},
      {RInt(1), Op::kDiv, Dec("3"), "float:0.33333333"},
      {RInt(7), Op::kDivInt, Dec("2"), "dec:3"},
      {RInt(3), Op::kExp, Dec("2"), "float:9"},
      // The remainder takes the right operand as an integer.
      {RInt(7), Op::kMod, RFloat(2.5), "int:1"},
      {RInt(7), Op::kMod, Dec("4.9"), "int:3"},
      {RInt(7), Op::kMod, RString("2.5"), "empty"},  // the text as an integer is 0
      {RInt(45300), Op::kMod, Day(2024, 1, 1), "int:8"},
      // A bool receiver is the integer 1 or 0.
      {RBool(true), Op::kPlus, RBool(true), "int:2"},
      {RBool(false), Op::kMinus, RInt(1), "int:-1"},
      {RBool(true), Op::kDiv, RInt(4), "float:0.25"},
      {RBool(true), Op::kPlus, Dec("0.5"), "dec:1.5"},
      {RBool(true), Op::kPlus, Day(2024, 1, 1), "float:45293"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(ArithTest, FloatReceiver) {
  const ArithCase cases[] = {
      {RFloat(1.5), Op::kPlus, RInt(1), "float:2.5"},
      {RFloat(1.5), Op::kMinus, Dec("0.25"), "float:1.25"},
      {RFloat(1.5), Op::kMult, RString("2"), "float:3"},
      {RFloat(1.5), Op::kPlus, RBool(true), "float:2.5"},
      {RFloat(1), Op::kPlus, Day(1899, 12, 31), "float:2"},
      {RFloat(7.5), Op::kDiv, RInt(2), "float:3.75"},
      {RFloat(7.5), Op::kDiv, RFloat(0), "empty"},
      {RFloat(7.5), Op::kDiv, RFloat(-0.0), "empty"},
      {RFloat(1), Op::kDiv, RFloat(kNaN), "float:NaN"},
      {RFloat(7.5), Op::kDivInt, RInt(2), "int:3"},
      {RFloat(-7.5), Op::kDivInt, RInt(2), "int:-3"},
      {RFloat(7.5), Op::kDivInt, RFloat(0), "empty"},
      {RFloat(7.5), Op::kMod, RInt(2), "float:1.5"},
      {RFloat(-7.5), Op::kMod, RInt(2), "float:-1.5"},
      {RFloat(7.5), Op::kMod, RFloat(2.9), "float:1.5"},  // the divisor as an integer
      {RFloat(7.5), Op::kMod, RFloat(0.5), "empty"},
      {RFloat(7.5), Op::kMod, RInt(-1), "float:0.5"},
      {RFloat(-2), Op::kExp, RInt(2), "float:4"},
      {RFloat(2), Op::kExp, RInt(-1), "float:0.5"},
      {RFloat(-2), Op::kExp, RFloat(0.5), "empty"},
      {RFloat(2), Op::kExp, RFloat(0.5), "float:1.41421356"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(ArithTest, DecimalReceiver) {
  const ArithCase cases[] = {
      {Dec("1.5"), Op::kPlus, RInt(1), "dec:2.5"},
      {Dec("1.5"), Op::kPlus, Dec("0.0001"), "dec:1.5001"},
      {Dec("1.5"), Op::kMinus, RString("0.25"), "dec:1.25"},
      {Dec("1.5"), Op::kPlus, RString("1.23456"), "dec:2.7345"},  // the text as a decimal
      {Dec("1.5"), Op::kPlus, RFloat(0.25), "float:1.75"},
      {Dec("1.5"), Op::kMinus, RFloat(0.25), "float:1.25"},
      {Dec("1"), Op::kPlus, Day(1899, 12, 31), "dec:2"},
      {Dec("2.5"), Op::kMult, Dec("1.5"), "dec:3.75"},
      {Dec("0.0001"), Op::kMult, Dec("0.5"), "dec:0"},  // cut toward zero
      {Dec("-0.0001"), Op::kMult, Dec("0.5"), "dec:0"},
      {Dec("2"), Op::kMult, RFloat(1.5), "float:3"},
      {Dec("2.5"), Op::kMult, RInt(3), "dec:7.5"},
      // A whole factor never forms a product beyond the result's size.
      {Dec("1000000"), Op::kMult, Dec("1000000"), "dec:1000000000000"},
      {Dec("1000000.5"), Op::kMult, Dec("100000.5"), "dec:100000550000.25"},
      {Dec("1"), Op::kDiv, Dec("3"), "float:0.33333333"},
      {Dec("1"), Op::kDiv, Dec("4"), "dec:0.25"},
      {Dec("10"), Op::kDiv, Dec("4"), "dec:2.5"},
      {Dec("1"), Op::kDiv, Dec("0"), "empty"},
      {Dec("1"), Op::kDiv, RInt(4), "dec:0.25"},
      {Dec("1"), Op::kDiv, RInt(3), "float:0.33333333"},
      {Dec("1"), Op::kDiv, RInt(0), "empty"},
      {Dec("1"), Op::kDiv, RFloat(4), "float:0.25"},
      {Dec("1"), Op::kDiv, RBool(true), "float:1"},
      {Dec("1"), Op::kDiv, RBool(false), "empty"},
      {Dec("7.5"), Op::kDivInt, Dec("2"), "dec:3"},
      {Dec("-7.5"), Op::kDivInt, RInt(2), "dec:-3"},
      {Dec("7.5"), Op::kDivInt, RFloat(0.00001), "empty"},  // the divisor as a decimal is 0
      {Dec("7.5"), Op::kMod, RInt(2), "dec:1.5"},
      {Dec("-7.5"), Op::kMod, Dec("2"), "dec:-1.5"},
      {Dec("7.5"), Op::kMod, Dec("0"), "empty"},
      {Dec("7.5"), Op::kMod, Dec("-0.0001"), "dec:0"},
      {Dec("2.25"), Op::kExp, Dec("0.5"), "float:1.5"},
      {Dec("-2"), Op::kExp, RInt(3), "float:-8"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(ArithTest, TextReceiverReadsItsNumberFirst) {
  const ArithCase cases[] = {
      {RString("5"), Op::kPlus, RInt(3), "int:8"},
      {RString("2"), Op::kPlus, RInt(3), "int:5"},
      {RString("5.5"), Op::kPlus, RInt(1), "dec:6.5"},
      {RString("1,5"), Op::kPlus, RInt(1), "dec:2.5"},
      {RString("0.98765"), Op::kPlus, RInt(1), "float:1.98765"},
      {RString("7"), Op::kDiv, RString("2"), "float:3.5"},
      {RString("abc"), Op::kPlus, RInt(1), "empty"},
      {RString(""), Op::kPlus, RInt(1), "empty"},
      {RString(" 5"), Op::kPlus, RInt(1), "empty"},
      {RInt(3), Op::kPlus, RString("abc"), "empty"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(ArithTest, DateReceiver) {
  const ArithCase cases[] = {
      {Day(2024, 1, 1), Op::kPlus, RInt(1), "date:2024-01-02"},
      {Day(2024, 1, 1), Op::kPlus, RBool(true), "date:2024-01-02"},
      {Day(2024, 1, 1), Op::kMinus, RInt(1), "date:2023-12-31"},
      {Day(2024, 3, 1), Op::kMinus, RInt(-31), "date:2024-04-01"},
      {Day(2024, 1, 1), Op::kPlus, RFloat(0.5), "dt:2024-01-01 12:00:00"},
      {Day(2024, 1, 1), Op::kMinus, RFloat(0.5), "dt:2023-12-31 12:00:00"},
      {Day(2024, 1, 1), Op::kPlus, Dec("90"), "dt:2024-01-01 00:01:30"},
      {Day(2024, 1, 1), Op::kMinus, Dec("1.5"), "dt:2023-12-31 23:59:58.5"},
      {Day(2024, 1, 1), Op::kPlus, RString("1"), "dt:2024-01-02 00:00:00"},
      {Day(2024, 1, 1), Op::kPlus, RString("0,25"), "dt:2024-01-01 06:00:00"},
      {Day(2024, 1, 1), Op::kMinus, RString("1"), "dt:2023-12-31 00:00:00"},
      {Day(2024, 1, 1), Op::kPlus, Day(2024, 1, 1), "empty"},
      {Day(2024, 1, 1), Op::kPlus, Wall(2024, 1, 1), "empty"},
      {Day(2024, 1, 1), Op::kMinus, Day(2023, 12, 25), "int:7"},
      {Day(2024, 3, 1), Op::kMinus, Day(2024, 2, 1), "int:29"},
      {Day(2024, 1, 1), Op::kMinus, Wall(2023, 12, 31, 12), "float:0.5"},
      {Day(2024, 1, 1), Op::kMinus, Zoned(2024, 1, 1, 1, 0, 3600), "float:-0.04166667"},
      {Day(2024, 1, 1), Op::kMult, RInt(2), "float:90584"},
      {Day(2024, 1, 1), Op::kDiv, RInt(0), "empty"},
      {Day(2024, 1, 1), Op::kDivInt, RInt(2), "int:22646"},
      {Day(2024, 1, 1), Op::kMod, RInt(7), "float:2"},
      {Day(1900, 1, 1), Op::kExp, RInt(2), "float:4"},
      // An integer receiver treats a date as a number.
      {RInt(3), Op::kPlus, Day(2024, 1, 1), "float:45295"},
      {Day(2024, 1, 1), Op::kPlus, RInt(3), "date:2024-01-04"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(ArithTest, DateTimeReceiver) {
  const ArithCase cases[] = {
      {Wall(2024, 1, 1, 10), Op::kPlus, Dec("1.5"), "dt:2024-01-01 10:00:01.5"},
      {Wall(2024, 1, 1, 10), Op::kPlus, RFloat(1.5), "dt:2024-01-02 22:00:00"},
      {Wall(2024, 1, 1, 10), Op::kPlus, RString("1.5"), "dt:2024-01-02 22:00:00"},
      {Wall(2024, 1, 1, 10), Op::kPlus, RInt(1), "dt:2024-01-02 10:00:00"},
      {Wall(2024, 1, 31, 10), Op::kMinus, RBool(true), "dt:2024-01-30 10:00:00"},
      {Wall(2024, 1, 1, 10), Op::kMinus, Dec("36000"), "dt:2024-01-01 00:00:00"},
      {Wall(2024, 1, 1, 10), Op::kMinus, RFloat(0.25), "dt:2024-01-01 04:00:00"},
      {Wall(2024, 1, 1, 10), Op::kPlus, Day(2024, 1, 1), "empty"},
      {Wall(2024, 1, 1, 10), Op::kPlus, Wall(2024, 1, 1), "empty"},
      {Wall(2024, 1, 1, 12), Op::kMinus, Wall(2024, 1, 1), "float:0.5"},
      {Wall(2024, 1, 2, 12), Op::kMinus, Day(2024, 1, 1), "float:1.5"},
      {Wall(2024, 1, 1), Op::kMinus, Wall(2024, 1, 2, 12), "float:-1.5"},
      // A zone-less value is read in the other's zone.
      {Zoned(2024, 5, 1, 10, 0, 7200), Op::kMinus, Wall(2024, 5, 1, 9), "float:0.04166667"},
      {Zoned(2024, 5, 1, 10, 0, 7200), Op::kPlus, Dec("60"), "dt:2024-05-01 10:01:00 +02:00"},
      {Wall(2024, 1, 1, 12), Op::kMult, RInt(2), "float:90585"},
      {Wall(2024, 1, 1, 12), Op::kDivInt, RInt(1), "int:45292"},
      {Wall(2024, 1, 1, 12), Op::kMod, RInt(2), "float:0.5"},
  };
  Check(std::begin(cases), std::end(cases));
}

TEST(ArithTest, CalendarDaysAcrossDaylightSaving) {
  // Berlin puts its clocks forward on 2024-03-31: a calendar day is then 23
  // hours, while a float day stays 24 hours.
  auto [berlin, err] = date::LoadLocation("Europe/Berlin");
  ASSERT_EQ(err, nullptr);
  const Variant t =
      RDateTime(datetime::FromTime(date::MakeTime(2024, 3, 30, 12, 0, 0, 0, berlin), true));
  EXPECT_EQ(Describe(t.plus(RInt(1))), "dt:2024-03-31 12:00:00 +02:00");
  EXPECT_EQ(Describe(t.plus(RFloat(1))), "dt:2024-03-31 13:00:00 +02:00");
  EXPECT_EQ(Describe(t.plus(Dec("86400"))), "dt:2024-03-31 13:00:00 +02:00");
  EXPECT_EQ(Describe(t.plus(RInt(1)).minus(t)), "float:0.95833333");
}

TEST(ArithTest, ExtremeOperandsWrapWithoutTrapping) {
  EXPECT_EQ(Describe(RDecimal(decimal::Max).plus(Dec("0.0001"))), "dec:-922337203685477.5808");
  EXPECT_EQ(Describe(RInt(kMaxInt).plus(Dec("0"))), "dec:-1");  // n × 10000 wraps
  EXPECT_EQ(Describe(RFloat(1e300).divInt(RInt(1))), "int:-9223372036854775808");
  EXPECT_EQ(Describe(RDecimal(decimal::Min).divInt(Dec("-0.0001"))), "dec:0");
  // Every pair of extremes gives some value; the sanitizers watch for traps.
  const Variant extremes[] = {
      RFloat(1e300),
      RFloat(-1e300),
      RFloat(kNaN),
      RFloat(std::numeric_limits<double>::infinity()),
      RInt(kMaxInt),
      RInt(kMinInt),
      RDecimal(decimal::Max),
      RDecimal(decimal::Min),
      Wall(9999, 12, 31, 23, 59, 59),
      RawRDate(date::PeriodOfDays(std::numeric_limits<int32_t>::max()).Date()),
      RawRDate(date::PeriodOfDays(std::numeric_limits<int32_t>::min()).Date())};
  size_t results = 0;
  for (const Variant& a : extremes) {
    for (const Variant& b : extremes) {
      for (int op = 0; op <= static_cast<int>(Op::kExp); ++op) {
        const Variant r = Apply(a, static_cast<Op>(op), b);
        results += r.toString().size() + r.toJSON(true).size() > 0;
      }
    }
  }
  EXPECT_GT(results, 0u);
}

}  // namespace
}  // namespace omnix::variant
