#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "model/variant/collator.h"
#include "model/variant/testing.h"
#include "model/variant/variant.h"

namespace omnix::variant {
namespace {

using testing::Day;
using testing::Dec;
using testing::Describe;
using testing::Wall;
using testing::Zoned;

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

struct EqCase {
  Variant l;
  Variant r;
  bool caseSensitive;
  bool want;
};

TEST(EqualsTest, Matrix) {
  const EqCase cases[] = {
      // The empty value equals every kind's zero.
      {Variant(), Variant(), true, true},
      {Variant(), RInt(0), true, true},
      {Variant(), Dec("0"), true, true},
      {Variant(), RFloat(0), true, true},
      {Variant(), RString(""), true, true},
      {Variant(), Day(1899, 12, 30), true, true},
      {Variant(), RBool(false), true, true},
      {Variant(), Wall(1899, 12, 30), true, true},
      {Variant(), RInt(1), true, false},
      {Variant(), RString("x"), true, false},
      {Variant(), RBool(true), true, false},
      {Variant(), Day(2024, 1, 1), true, false},
      {RInt(0), Variant(), true, true},
      {RString("x"), Variant(), true, false},
      {RawRDate(date::Date()), Variant(), true, true},
      // Texts: case only when asked, simple case folding otherwise.
      {RString("abc"), RString("ABC"), false, true},
      {RString("abc"), RString("ABC"), true, false},
      {RString("Grüße"), RString("GRÜßE"), false, true},
      {RString("Straße"), RString("STRASSE"), false, false},
      {RString("5"), RInt(5), true, true},
      {RString("5.0"), RInt(5), true, false},
      {RString("0.5"), Dec("0.5"), true, true},
      {RString("abc"), RBool(false), true, true},  // the text's truth value is false
      {RString("yes"), RBool(true), true, true},
      {RString("2024-01-01"), Day(2024, 1, 1), true, true},
      {RString("TRUE"), RInt(1), false, false},
      // Other receivers compare with a text byte for byte.
      {RInt(5), RString("5"), true, true},
      {RInt(5), RString("05"), false, false},
      {RFloat(0.5), RString("0.5"), true, true},
      {RFloat(1.0 / 3), RString("0.33333333"), true, true},
      {Dec("2.50"), RString("2.5"), true, true},
      {Day(2024, 1, 1), RString("2024-01-01"), true, true},
      {Wall(2024, 1, 1, 18), RString("2024-01-01 18:00:00"), true, true},
      {RBool(true), RString("1"), true, true},
      {RBool(true), RString("Ja"), true, true},
      // Numbers are compared exactly after scaling.
      {RInt(5), Dec("5"), true, true},
      {RInt(5), Dec("5.0001"), true, false},
      {RInt(5), RFloat(5), true, true},
      {RInt(45292), Day(2024, 1, 1), true, true},
      {RInt(1), RBool(true), true, true},
      {RInt(2), RBool(true), true, true},
      {RInt(0), RBool(true), true, false},
      {RFloat(0.1), Dec("0.1"), true, true},
      {RFloat(0.03125), Dec("0.0312"), true, true},  // rounded half to even first
      {RFloat(0.03125), Dec("0.0313"), true, false},
      {Dec("0.0312"), RFloat(0.03125), true, true},
      {RFloat(2), RInt(2), true, true},
      {RFloat(kNaN), RFloat(kNaN), true, false},
      {RFloat(45292.9), Day(2024, 1, 1), true, false},
      {Dec("3"), RInt(3), true, true},
      {Dec("1"), RBool(true), true, true},
      {RBool(false), RInt(0), true, true},
      {RBool(true), RFloat(0.5), true, true},
      // Date-times: the same instant, zone and flag.
      {RInt(45292), Wall(2024, 1, 1), true, true},
      {RInt(45292), Zoned(2024, 1, 1, 0, 0, 0), true, false},  // has a zone
      {RFloat(45292.75), Wall(2024, 1, 1, 18), true, true},
      {Dec("45292.75"), Wall(2024, 1, 1, 18), true, true},
      {Wall(2024, 1, 1, 18), RFloat(45292.75), true, true},
      {Wall(2024, 1, 1), Day(2024, 1, 1), true, true},
      {Zoned(2024, 1, 1, 2, 0, 7200), Zoned(2024, 1, 1, 2, 0, 7200), true, true},
      {Zoned(2024, 1, 1, 2, 0, 7200), Zoned(2024, 1, 1, 0, 0, 0), true, false},  // other zone
      {Wall(2024, 1, 1), RBool(true), true, true},
      {Wall(1899, 12, 30), RBool(false), true, true},
      // Dates: the same day and the same defined flag.
      {Day(2024, 1, 1), RInt(45292), true, true},
      {Day(2024, 1, 1), RFloat(45292.9), true, true},
      {Day(2024, 1, 1), Wall(2024, 1, 1, 23), true, true},
      {Day(2024, 1, 1), Day(2024, 1, 2), true, false},
      {Day(2024, 1, 1), RBool(true), true, true},
      {RawRDate(date::Date()), RawRDate(date::Date()), true, true},
      {Day(1970, 1, 1), RawRDate(date::Date()), true, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Equals(c.l, c.r, c.caseSensitive), c.want)
        << Describe(c.l) << " == " << Describe(c.r) << " (case " << c.caseSensitive << ")";
    EXPECT_EQ(NotEquals(c.l, c.r, c.caseSensitive), !c.want);
  }
}

struct OrderCase {
  Variant l;
  Variant r;
  bool less;
  bool greater;
};

TEST(OrderTest, MatrixWithoutCollator) {
  const OrderCase cases[] = {
      {Variant(), Variant(), false, false},
      // The empty value stands where each kind's zero stands.
      {Variant(), RInt(-1), false, true},
      {Variant(), RInt(1), true, false},
      {Variant(), Day(2024, 1, 1), true, false},
      {Variant(), Day(1899, 12, 29), false, true},
      {Variant(), RString("a"), true, false},
      {Variant(), RString(""), false, false},
      {Variant(), RBool(true), true, false},
      {RBool(true), Variant(), false, true},
      {RBool(false), Variant(), false, false},
      {RFloat(-0.5), Variant(), true, false},
      {Dec("0.0001"), Variant(), false, true},
      {Wall(1899, 12, 29, 12), Variant(), true, false},
      {Zoned(2024, 1, 1, 0, 0, 3600), Variant(), false, true},
      // true orders before false.
      {RBool(true), RBool(false), true, false},
      {RBool(false), RBool(true), false, true},
      {RBool(true), RBool(true), false, false},
      {RBool(true), RInt(2), true, false},
      {RBool(true), Dec("0.5"), false, true},
      {RBool(false), RFloat(0.5), true, false},
      {RBool(true), RString("1"), false, false},
      {RBool(false), RString("1"), true, false},
      {RBool(true), Day(1899, 12, 31), false, false},
      {RBool(true), Wall(1899, 12, 31, 1), true, false},
      // Texts without a collator and against other kinds: byte order.
      {RString("10"), RString("9"), true, false},
      {RString("B"), RString("a"), true, false},
      {RString("ä"), RString("b"), false, true},
      {RString("abc"), RInt(5), false, true},
      {RString("1.5"), Dec("1.5"), false, false},
      {RString("x"), Variant(), false, true},
      // Numbers against texts compare their text forms.
      {RInt(10), RString("9"), true, false},
      {RFloat(0.5), RString("0.5"), false, false},
      {Dec("1.5"), RString("2"), true, false},
      {Day(2024, 1, 1), RString("2024-01-01x"), true, false},
      {Wall(2024, 1, 1, 10), RString("2024-01-01 09:00:00"), false, true},
      // Numbers against numbers.
      {RInt(5), RInt(6), true, false},
      {RInt(5), Dec("5.0001"), true, false},
      {RInt(5), RFloat(4.5), false, true},
      {RInt(1), RBool(true), false, false},
      {RInt(45292), Day(2024, 1, 2), true, false},
      {RInt(45292), Wall(2024, 1, 1, 1), true, false},
      {RFloat(0.03125), Dec("0.0312"), false, false},
      {RFloat(1.5), RInt(1), false, true},
      {RFloat(kNaN), RInt(1), false, false},
      {RFloat(45292.5), Wall(2024, 1, 1, 12), false, false},
      {Dec("1.5"), RInt(2), true, false},
      {Dec("1.5"), RFloat(1.25), false, true},
      {Dec("45292"), Day(2024, 1, 1), false, false},
      {Dec("1"), Wall(1899, 12, 31, 0), false, false},
      // Dates and date-times.
      {Day(2024, 1, 1), Day(2024, 1, 2), true, false},
      {Day(2024, 1, 1), RInt(45292), false, false},
      {Day(2024, 1, 1), Wall(2023, 12, 31, 23), false, true},
      {Wall(2024, 1, 1, 10), Wall(2024, 1, 1, 11), true, false},
      {Wall(2024, 1, 1, 10), Day(2024, 1, 1), false, true},
      {Wall(2024, 1, 1, 10), RFloat(45292.5), true, false},
      // A zone-less value is read as wall clock in the other value's zone.
      {Wall(2024, 5, 1, 9), Zoned(2024, 5, 1, 10, 0, 7200), true, false},
      {Zoned(2024, 5, 1, 10, 0, 7200), Wall(2024, 5, 1, 9), false, true},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.l) + " vs " + Describe(c.r));
    EXPECT_EQ(Less(c.l, c.r, nullptr), c.less);
    EXPECT_EQ(Greater(c.l, c.r, nullptr), c.greater);
    EXPECT_EQ(LessOrEquals(c.l, c.r, nullptr), !c.greater);
    EXPECT_EQ(GreaterOrEquals(c.l, c.r, nullptr), !c.less);
  }
}

TEST(OrderTest, CollatorDecidesBetweenTexts) {
  const Collator german("de");
  const OrderCase cases[] = {
      {RString("a"), RString("B"), true, false},
      {RString("B"), RString("a"), false, true},
      // Equal to the collator: byte order decides, "A" before "a".
      {RString("a"), RString("A"), false, true},
      {RString("A"), RString("a"), true, false},
      {RString("a"), RString("a"), false, false},
      {RString("ä"), RString("b"), true, false},
      {RString("äb"), RString("ac"), true, false},
      {RString("10"), RString("9"), true, false},
      // Only texts on both sides reach the collator.
      {RString("a"), RInt(5), false, true},
      {RInt(5), RString("a"), true, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Describe(c.l) + " vs " + Describe(c.r));
    EXPECT_EQ(Less(c.l, c.r, &german), c.less);
    EXPECT_EQ(Greater(c.l, c.r, &german), c.greater);
  }
}

TEST(OrderTest, CollatorLanguages) {
  // Swedish sorts "ä" after "z"; German with "a".
  EXPECT_GT(Collator("sv").Compare("ä", "z"), 0);
  EXPECT_LT(Collator("de").Compare("ä", "z"), 0);
  EXPECT_EQ(Collator("de").Compare("Äpfel", "äpfel"), 0);
  EXPECT_NE(Collator("de").Compare("apfel", "äpfel"), 0);  // accents count
  EXPECT_LT(Collator("").Compare("a", "B"), 0);
  EXPECT_LT(Collator("not a language").Compare("a", "B"), 0);
  Collator moved("de");
  Collator target = std::move(moved);
  EXPECT_LT(target.Compare("a", "B"), 0);
}

TEST(OrderTest, SortKeysOrderAsCompare) {
  std::vector<std::string> texts{
      "",        "a",    "A",        "B",       "ä", "Äpfel", "äpfel",
      "apfel",   "z",    "Straße",   "strasse", "ß", "ss",    "Müller, Anna",
      "Mueller", "Öl",   "Ofen",     "10",      "9", "a b",   "a-b",
      "ab",      "\xC3", "\xFF\xFE", "\u212A",  "k"};
  texts.push_back(std::string(300, 'x') + "é");  // a key longer than the first guess
  for (const char* language : {"de", "sv", ""}) {
    const Collator coll(language);
    const auto key = [&coll](const std::string& t) {
      std::string k = "prefix";  // appended to what the buffer holds
      coll.AppendSortKey(k, t);
      EXPECT_EQ(k.substr(0, 6), "prefix");
      return k.substr(6);
    };
    for (const std::string& a : texts) {
      for (const std::string& b : texts) {
        const int want = coll.Compare(a, b);
        const int got = key(a).compare(key(b));
        EXPECT_EQ(want < 0, got < 0) << language << " " << a << " | " << b;
        EXPECT_EQ(want == 0, got == 0) << language << " " << a << " | " << b;
      }
    }
  }
}

}  // namespace
}  // namespace omnix::variant
