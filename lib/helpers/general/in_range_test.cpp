#include "lib/helpers/general/in_range.h"

#include <gtest/gtest.h>

#include <cmath>
#include <stdexcept>

namespace omnix::helpers {
namespace {

using variant::Variant;

TEST(InRangeNumberTest, Expressions) {
  struct Case {
    int64_t n;
    std::string_view r;
    bool want;
  };
  const Case cases[] = {
      {5, "1-5;7", true},    {6, "1-5;7", false}, {1, "1-5;7", true},  // both ends included
      {7, "1-5,7", true},     // comma separates like a semicolon
      {3, "1 - 5", true},     // parts are trimmed
      {5, "1\u20139", true},  // en dash
      {5, "1\u20149", true},  // em dash
      {5, "5-", false},       // open range never matches
      {-2, "-5-0", false},    // negative numbers cannot be written
      {4, "1-5-3", true},     // parts beyond the second are ignored
      {5, "9-1", false},      // reversed range is empty
      {5, "a;5", true},       // unreadable items just do not match
      {5, "a-9", false},     {5, "", false},      {5, " 5 ", true},   {5, "5.0", false},
  };
  for (const Case& c : cases) EXPECT_EQ(InRangeNumber(c.n, c.r), c.want) << c.n << " in " << c.r;
}

TEST(InRangeVariantTest, ByKind) {
  struct Case {
    Variant v;
    std::string_view r;
    bool want;
  };
  const Case cases[] = {
      {variant::RInt(5), "1-5;7", true},
      {variant::RInt(6), "1-5;7", false},
      {variant::RFloat(2.5), "1-3", true},
      {variant::RFloat(2.5), "2.5", true},
      {variant::RFloat(3.5), "1-3", false},
      {variant::RFloat(NAN), "1-3", false},
      {variant::RFloat(1e3), "1E3", true},  // items are upper-cased; floats still read
      {variant::RDecimal(decimal::Decimal::FromFloat(1.25)), "1.2-1.3", true},
      {variant::RDecimal(decimal::Decimal::FromFloat(1.25)), "1.25", true},
      {variant::RDecimal(decimal::Decimal::FromFloat(1.25)), "1,25", false},  // two items
      {variant::RString("b"), "a, B, c", true},
      {variant::RString("B"), "a;b;c", true},
      {variant::RString("3"), "1-5", false},  // texts never test ranges
      {variant::RString("3"), "1;3", true},
      {variant::RString("a-c"), "A-C", true},        // but match a whole item with a hyphen
      {variant::RString("\u00e4"), "\u00c4", true},  // Unicode upper case
      {variant::RBool(true), "1", true},             // a flag as its text form
      {variant::RBool(true), "1-5", false},
      {variant::RDate(date::New(2024, 5, 1)), "2024-05-01", true},
      {variant::RDate(date::New(2024, 5, 1)), "2024-01-01-2024-12-31", false},
      {Variant(), "", false},  // the empty value never matches
      {Variant(), "0", false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(InRangeVariant(c.v, c.r), c.want) << c.v.toString() << " in " << c.r;
  }
}

TEST(InRangeVariantMultiTest, ColumnsAndChangingExpressions) {
  const variant::VariantList values{variant::RInt(2),      variant::RInt(9), Variant(),
                                    variant::RString("x"), variant::RInt(9), variant::RInt(9)};
  const variant::StringList exprs{"1-5", "1-5", "1-5", "X,y", "8-10", "8-10"};
  const variant::BoolList got = InRangeVariantMulti(values, exprs);
  EXPECT_EQ(std::vector<bool>(got.begin(), got.end()),
            (std::vector<bool>{true, false, false, true, true, true}));

  // Typed columns go the same way.
  const variant::IntList ints{1, 6};
  const variant::BoolList got2 = InRangeVariantMulti(ints, variant::StringList{"1-5", "1-5"});
  EXPECT_EQ(std::vector<bool>(got2.begin(), got2.end()), (std::vector<bool>{true, false}));

  EXPECT_EQ(InRangeVariantMulti(variant::RList(), variant::StringList{}).size(), 0u);
  EXPECT_THROW(InRangeVariantMulti(ints, variant::StringList{"1"}), std::out_of_range);
}

}  // namespace
}  // namespace omnix::helpers
