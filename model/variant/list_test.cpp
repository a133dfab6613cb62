#include "model/variant/list.h"

#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <stdexcept>
#include <string>
#include <vector>

#include "model/variant/list_testing.h"

namespace omnix::variant {
namespace {

using testing::CleanList;
using testing::Day;
using testing::Dec;
using testing::Describe;
using testing::kAllKinds;
using testing::KindName;
using testing::MessyList;
using testing::SameValue;
using testing::Storage;
using testing::Wall;

constexpr int64_t kMinInt = std::numeric_limits<int64_t>::min();

struct Dataset {
  const char* name;
  RList (*make)(ListKind);
};
constexpr Dataset kDatasets[] = {{"clean", CleanList}, {"messy", MessyList}};

// ---- Conversions, Abs and Val against the scalar rules -----------------------------

struct Conversion {
  const char* name;
  ListKind kind;                                  // kind of the result
  std::function<RList(const RList&)> list;        // the list operation
  std::function<Variant(const Variant&)> scalar;  // the same on one element
};

const std::vector<Conversion>& Conversions() {
  static const std::vector<Conversion> kConversions = {
      {"ToBool", ListKind::kBool, [](const RList& l) { return RList(l.ToBool()); },
       [](const Variant& v) { return RBool(v.toBool()); }},
      {"ToInt", ListKind::kInt, [](const RList& l) { return RList(l.ToInt()); },
       [](const Variant& v) { return RInt(v.toInt()); }},
      {"ToFloat64", ListKind::kFloat64, [](const RList& l) { return RList(l.ToFloat64()); },
       [](const Variant& v) { return RFloat(v.toFloat64()); }},
      {"ToDecimal", ListKind::kDecimal, [](const RList& l) { return RList(l.ToDecimal()); },
       [](const Variant& v) { return RDecimal(v.toDecimal()); }},
      {"ToDate", ListKind::kDate, [](const RList& l) { return RList(l.ToDate()); },
       [](const Variant& v) { return RawRDate(v.toDate()); }},
      {"ToDateTime", ListKind::kDateTime, [](const RList& l) { return RList(l.ToDateTime()); },
       [](const Variant& v) { return RawRDateTime(v.toDateTime()); }},
      {"ToString", ListKind::kString, [](const RList& l) { return RList(l.ToString()); },
       [](const Variant& v) { return RString(v.toString()); }},
      {"ToStringWithDateFormat(02.01.2006)", ListKind::kString,
       [](const RList& l) { return RList(l.ToStringWithDateFormat("02.01.2006")); },
       [](const Variant& v) { return RString(v.toStringWithDateFormat("02.01.2006")); }},
      {"ToStringWithDateFormat()", ListKind::kString,
       [](const RList& l) { return RList(l.ToStringWithDateFormat("")); },
       [](const Variant& v) { return RString(v.toStringWithDateFormat("")); }},
      {"ToVariant", ListKind::kVariant, [](const RList& l) { return RList(l.ToVariant()); },
       [](const Variant& v) { return v; }},
  };
  return kConversions;
}

TEST(ListTest, ConversionsMatchTheScalarConversionOfEveryElement) {
  for (const Dataset& data : kDatasets) {
    for (ListKind kind : kAllKinds) {
      for (const Conversion& c : Conversions()) {
        SCOPED_TRACE(std::string(data.name) + " " + KindName(kind) + "." + c.name);
        const RList l = data.make(kind);
        const RList before = l.Copy();
        const RList r = c.list(l);
        ASSERT_EQ(r.Kind(), c.kind);
        ASSERT_EQ(r.Len(), l.Len());
        if (kind == c.kind) {
          EXPECT_EQ(Storage(r), Storage(l)) << "a conversion to its own kind is the list itself";
        } else {
          EXPECT_NE(Storage(r), Storage(l));
          EXPECT_EQ(Describe(l), Describe(before)) << "the input is left as it was";
        }
        for (int64_t i = 0; i < l.Len(); ++i) {
          const Variant want = c.scalar(before.Item(i));
          EXPECT_TRUE(SameValue(r.Item(i), want))
              << "element " << i << ": " << Describe(r.Item(i)) << ", want " << Describe(want);
        }
      }
    }
  }
}

// How Abs and Val treat the input's storage.
enum class Storing {
  kSame,     // the list itself, unchanged
  kInPlace,  // the list itself, elements overwritten
  kNew,      // a new list; the input unchanged
};

struct SignRule {
  ListKind kind;
  Storing abs;
  ListKind absKind;
  Storing val;
  ListKind valKind;
};

TEST(ListTest, AbsAndValMatchTheScalarRuleAndShareAsDocumented) {
  using enum ListKind;
  const SignRule rules[] = {
      {kBool, Storing::kSame, kBool, Storing::kNew, kInt},
      {kString, Storing::kNew, kVariant, Storing::kNew, kVariant},
      {kInt, Storing::kInPlace, kInt, Storing::kSame, kInt},
      {kFloat64, Storing::kInPlace, kFloat64, Storing::kSame, kFloat64},
      {kDecimal, Storing::kInPlace, kDecimal, Storing::kSame, kDecimal},
      {kDate, Storing::kSame, kDate, Storing::kNew, kFloat64},
      {kDateTime, Storing::kSame, kDateTime, Storing::kNew, kFloat64},
      {kVariant, Storing::kNew, kVariant, Storing::kNew, kVariant},
  };
  for (const Dataset& data : kDatasets) {
    for (const SignRule& rule : rules) {
      for (bool isAbs : {true, false}) {
        SCOPED_TRACE(std::string(data.name) + " " + KindName(rule.kind) +
                     (isAbs ? ".Abs" : ".Val"));
        const RList l = data.make(rule.kind);
        const RList before = l.Copy();
        const RList r = isAbs ? l.Abs() : l.Val();
        EXPECT_EQ(r.Kind(), isAbs ? rule.absKind : rule.valKind);
        ASSERT_EQ(r.Len(), l.Len());
        const Storing storing = isAbs ? rule.abs : rule.val;
        if (storing == Storing::kNew) {
          EXPECT_NE(Storage(r), Storage(l));
        } else {
          EXPECT_EQ(Storage(r), Storage(l));
        }
        if (storing != Storing::kInPlace) {
          EXPECT_EQ(Describe(l), Describe(before));
        }
        for (int64_t i = 0; i < l.Len(); ++i) {
          const Variant want = isAbs ? before.Item(i).abs() : before.Item(i).val();
          EXPECT_TRUE(SameValue(r.Item(i), want))
              << "element " << i << ": " << Describe(r.Item(i)) << ", want " << Describe(want);
        }
      }
    }
  }
}

// ---- The documented cases ------------------------------------------------------------

TEST(ListTest, AbsOfIntegersWorksInPlace) {
  const IntList l{-3, 4, kMinInt};
  const RList r = l.Abs();
  EXPECT_EQ(Describe(r), "IntList[int:3 int:4 int:-9223372036854775808]");
  EXPECT_EQ(Describe(l), "IntList[int:3 int:4 int:-9223372036854775808]");
}

TEST(ListTest, AbsOfFloatsKeepsNegativeZeroAndNaN) {
  const Float64List l{-2.5, -0.0, std::numeric_limits<double>::quiet_NaN(), 1};
  l.Abs();
  EXPECT_EQ(l[0], 2.5);
  EXPECT_TRUE(std::signbit(l[1]));
  EXPECT_TRUE(std::isnan(l[2]));
  EXPECT_EQ(l[3], 1);
}

TEST(ListTest, ValOfBoolsIsZero) {
  EXPECT_EQ(Describe(BoolList{true, false}.Val()), "IntList[int:0 int:0]");
}

TEST(ListTest, OwnKindConversionSharesTheElements) {
  const IntList l{1, 2};
  const IntList r = l.ToInt();
  r[0] = 9;
  EXPECT_EQ(l[0], 9);
  const StringList s{"a"};
  EXPECT_EQ(s.ToStringWithDateFormat("2006").data(), s.data());
}

TEST(ListTest, VariantListWithAnEmptyElement) {
  const VariantList l{Variant(), RInt(2)};
  EXPECT_EQ(Describe(l.ToInt()), "IntList[int:0 int:2]");
  EXPECT_EQ(Describe(l.ToDate()), "DateList[date:1899-12-30 date:1900-01-01]");
  EXPECT_EQ(Describe(l.ToDateTime()),
            "DateTimeList[dt:1899-12-30 00:00:00 dt:1900-01-01 00:00:00]");
  EXPECT_EQ(Describe(l.ToString()), "StringList[text: text:2]");
  EXPECT_EQ(Describe(l.ToBool()), "BoolList[bool:false bool:true]");
  EXPECT_EQ(Describe(l.Val()), "VariantList[int:0 int:2]");
  EXPECT_EQ(Describe(l.Abs()), "VariantList[empty int:2]");
}

TEST(ListTest, FloatsCutTowardZero) {
  EXPECT_EQ(Describe(Float64List{2.7, -2.7}.ToInt()), "IntList[int:2 int:-2]");
  EXPECT_EQ(Describe(Float64List{1.5}.ToDate()), "DateList[date:1899-12-31]");
  EXPECT_EQ(Describe(Float64List{1.5}.ToDateTime()), "DateTimeList[dt:1899-12-31 12:00:00]");
}

TEST(ListTest, DateFormats) {
  const DateList dates{date::New(2024, 5, 1), date::Date()};
  EXPECT_EQ(Describe(dates.ToStringWithDateFormat("02.01.2006")),
            "StringList[text:01.05.2024 text:]");
  EXPECT_EQ(Describe(dates.ToStringWithDateFormat("")), "StringList[text:2024-05-01 text:]");
  const DateTimeList times{Wall(2024, 5, 1, 10, 30).AsDateTime()};
  EXPECT_EQ(Describe(times.ToStringWithDateFormat("02.01.2006")),
            "StringList[text:01.05.2024 10:30:00]");
  const VariantList mixed{Day(2024, 5, 1), RInt(3), Variant()};
  EXPECT_EQ(Describe(mixed.ToStringWithDateFormat("02.01.2006")),
            "StringList[text:01.05.2024 text:3 text:]");
  EXPECT_EQ(Describe(IntList{45413}.ToStringWithDateFormat("02.01.2006")),
            "StringList[text:45413]");
  EXPECT_EQ(Describe(Float64List{0.5}.ToStringWithDateFormat("02.01.2006")),
            "StringList[text:0.5]");
}

TEST(ListTest, ItemGivesDatesAsStored) {
  // RDate would store an unset date as 1899-12-30; a list element stays unset.
  EXPECT_EQ(Describe(DateList(1).Item(0)), "date:1970-01-01 undefined");
  EXPECT_TRUE(DateTimeList(1).Item(0).AsDateTime().Equal(datetime::DateTime()));
  EXPECT_EQ(Describe(DecimalList{decimal::Decimal(25000)}.Item(0)), "dec:2.5");
  EXPECT_EQ(Describe(BoolList{true}.Item(0)), "bool:true");
  EXPECT_EQ(Describe(StringList{std::string(40, 'x')}.Item(0)), "text:" + std::string(40, 'x'));
  EXPECT_TRUE(VariantList(1).Item(0).IsEmpty());
}

TEST(ListTest, ItemOutsideTheListThrows) {
  const IntList l{1, 2};
  EXPECT_THROW(l.Item(2), std::out_of_range);
  EXPECT_THROW(l.Item(-1), std::out_of_range);
  EXPECT_THROW(RList(l).Item(5), std::out_of_range);
  EXPECT_THROW(IntList().Item(0), std::out_of_range);
}

TEST(ListTest, NewListsHoldZeroElements) {
  EXPECT_EQ(Describe(NewBoolList(2)), "BoolList[bool:false bool:false]");
  EXPECT_EQ(Describe(NewStringList(1)), "StringList[text:]");
  EXPECT_EQ(Describe(NewIntList(2)), "IntList[int:0 int:0]");
  EXPECT_EQ(Describe(NewFloat64List(1)), "Float64List[float:0]");
  EXPECT_EQ(Describe(NewDecimalList(1)), "DecimalList[dec:0]");
  EXPECT_EQ(Describe(NewDateList(1)), "DateList[date:1970-01-01 undefined]");
  EXPECT_EQ(NewDateTimeList(1)[0].Unix(), datetime::DateTime().Unix());
  EXPECT_FALSE(NewDateTimeList(1)[0].HasZone());
  EXPECT_EQ(Describe(NewVariantList(1)), "VariantList[empty]");
  EXPECT_EQ(NewIntList(0).Len(), 0);
  EXPECT_EQ(NewIntList(0).data(), nullptr);
}

TEST(ListTest, BuiltFromASequenceAndCopied) {
  std::vector<std::string> texts = {"a", std::string(30, 'b')};
  const StringList moved(std::move(texts));
  EXPECT_EQ(moved[1], std::string(30, 'b'));
  const BoolList bools(std::vector<bool>{true, false, true});
  EXPECT_EQ(Describe(bools), "BoolList[bool:true bool:false bool:true]");

  const IntList l{1, 2};
  const IntList copy = l.Copy();
  copy[0] = 5;
  EXPECT_EQ(l[0], 1);
  const RList shared = l;
  EXPECT_EQ(Storage(shared), l.data());
  EXPECT_NE(Storage(RList(l).Copy()), l.data());
}

TEST(ListTest, KindAndTypedAccess) {
  const RList r = DecimalList{decimal::Decimal(5)};
  EXPECT_EQ(r.Kind(), ListKind::kDecimal);
  ASSERT_NE(r.Get<DecimalList>(), nullptr);
  EXPECT_EQ(r.Get<IntList>(), nullptr);
  EXPECT_EQ(r.As<DecimalList>()[0].raw, 5);
  EXPECT_THROW(r.As<IntList>(), std::bad_variant_access);
}

TEST(ListTest, NoListAtAll) {
  const RList none;
  EXPECT_TRUE(none.IsAbsent());
  EXPECT_EQ(none.Kind(), ListKind::kAbsent);
  EXPECT_EQ(none.Len(), 0);
  EXPECT_TRUE(none.Copy().IsAbsent());
  EXPECT_THROW(none.ToInt(), std::invalid_argument);
  EXPECT_THROW(none.Abs(), std::invalid_argument);
  EXPECT_THROW(none.Item(0), std::invalid_argument);
}

TEST(ListTest, MinMaxAndIsAllTheSame) {
  EXPECT_EQ(IntList().Min(), 0);
  EXPECT_EQ(IntList().Max(), 0);
  EXPECT_EQ(IntList({4, -2, 9, 3}).Min(), -2);
  EXPECT_EQ(IntList({4, -2, 9, 3}).Max(), 9);
  EXPECT_EQ(IntList({kMinInt}).Min(), kMinInt);

  struct IntCase {
    IntList l;
    int64_t value;
    bool same;
  };
  const IntCase ints[] = {{IntList(), 0, false},
                          {IntList{5, 5, 5}, 5, true},
                          {IntList{5, 6}, 0, false},
                          {IntList{0}, 0, true}};
  for (const IntCase& c : ints) {
    auto [value, same] = c.l.IsAllTheSame();
    EXPECT_EQ(value, c.value) << Describe(c.l);
    EXPECT_EQ(same, c.same) << Describe(c.l);
  }

  struct TextCase {
    StringList l;
    std::string value;
    bool same;
  };
  const TextCase texts[] = {{StringList(), "", false},
                            {StringList{"a", "A"}, "", false},
                            {StringList{"ab", "ab"}, "ab", true},
                            {StringList{"", ""}, "", true}};
  for (const TextCase& c : texts) {
    auto [value, same] = c.l.IsAllTheSame();
    EXPECT_EQ(value, c.value) << Describe(c.l);
    EXPECT_EQ(same, c.same) << Describe(c.l);
  }
}

// ---- JSON rows -------------------------------------------------------------------------

TEST(ListTest, JSONRows) {
  const date::Date day = date::New(2024, 5, 1);
  struct Case {
    const char* name;
    std::vector<RList> columns;
    bool hashDates;
    std::string want;
  };
  const Case cases[] = {
      {"no columns", {}, false, "[]"},
      {"empty columns", {IntList(), StringList()}, false, "[]"},
      {"ints and texts", {IntList{1, 2}, StringList{"x", "y"}}, false, R"([[1,"x"],[2,"y"]])"},
      {"empty element", {VariantList{Variant(), RInt(3)}}, false, R"([[""],[3]])"},
      {"every kind",
       {BoolList{true}, StringList{"<a&\"b\">"}, IntList{-4}, Float64List{2.5},
        DecimalList{decimal::Decimal(-15000)}, DateList{day},
        DateTimeList{Wall(2024, 5, 1, 10, 30).AsDateTime()}, VariantList{RFloat(1.0 / 3)}},
       false,
       R"([[true,"\u003ca\u0026\"b\"\u003e",-4,2.5,-1.5,"2024-05-01","2024-05-01 10:30:00",0.33333333]])"},
      {"hashed dates",
       {DateList{day, date::Date()},
        DateTimeList{Wall(2024, 5, 1).AsDateTime(), datetime::DateTime()},
        VariantList{Day(2024, 5, 1), Variant()}},
       true,
       R"([["#2024-05-01#","#2024-05-01#","#2024-05-01#"],["","",""]])"},
      {"long text",
       {StringList{std::string(40, 'z')}},
       false,
       "[[\"" + std::string(40, 'z') + "\"]]"},
      {"longer later columns", {IntList{1}, IntList{2, 3}}, false, "[[1,2]]"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(RListArrayToJSON(c.columns, c.hashDates), c.want) << c.name;
  }
}

TEST(ListTest, JSONRowsRefuseAShortColumn) {
  const std::vector<RList> columns = {IntList{1, 2}, StringList{"x"}};
  EXPECT_THROW(RListArrayToJSON(columns, false), std::out_of_range);
  const std::vector<RList> absent = {IntList{1}, RList()};
  EXPECT_THROW(RListArrayToJSON(absent, false), std::out_of_range);
}

}  // namespace
}  // namespace omnix::variant
