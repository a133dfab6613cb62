#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

#include <gtest/gtest.h>

#include "model/variant/list_testing.h"
#include "model/variant/testing.h"

namespace omnix::valuefields {
namespace {

using variant::testing::Describe;

struct LiteralCase {
  const char* text;   // the literal as written
  const char* value;  // its value, or "declined"
  const char* form;   // its text form
};

TEST(ValueFields, Recognition) {
  // clang-format off
  const LiteralCase cases[] = {
      {"", "text:", "\"\""},
      {"0", "int:0", "0"},
      {"007", "int:7", "7"},
      {"+5", "int:5", "5"},
      {"-12", "int:-12", "-12"},
      {"9223372036854775807", "int:9223372036854775807", "9223372036854775807"},
      {"1,5", "dec:1.5", "1.5"},
      {"1.5", "dec:1.5", "1.5"},
      {"1.2345", "dec:1.2345", "1.2345"},
      {"1.23456", "float:1.23456", "1.23456"},
      {"TRUE", "bool:true", "true"},
      {"tRuE", "bool:true", "true"},
      {"False", "bool:false", "false"},
      {"NULL", "empty", "null"},
      {"null", "empty", "null"},
      {"\"", "text:\"", "\"\"\"\""},
      {"\"\"", "text:", "\"\""},
      {"\"\"\"\"", "text:\"", "\"\"\"\""},
      {"\"a\"\"b\"", "text:a\"b", "\"a\"\"b\""},
      {"\"a\"b\"", "declined", ""},
      {"\"a", "declined", ""},
      {"#2024-05-01#", "date:2024-05-01", "#2024-05-01#"},
      {"#20240501#", "date:2024-05-01", "#2024-05-01#"},
      {"#0001-01-01#", "date:1899-12-30", "##"},
      {"#1899-12-30#", "date:1899-12-30", "##"},
      {"#01.05.2024#", "dt:2024-05-01 00:00:00", "#2024-05-01#"},
      {"#01/05/2024 10:30:00#", "dt:2024-05-01 10:30:00", "#2024-05-01 10:30:00#"},
      {"#2024-05-01T10:30:00+02:00#", "dt:2024-05-01 10:30:00 +02:00",
       "#2024-05-01T10:30:00+02:00#"},
      // RFC 3339 with fractions of seconds is longer than a literal may be.
      {"#2024-05-01T10:30:00.123+02:00#", "declined", ""},
      {"#2024-05-01", "declined", ""},
      {"##", "declined", ""},
      {"#a#b#", "declined", ""},
      {"Bib", "declined", ""},
      {"1.5.5", "declined", ""},
      {"99999999999999999999", "declined", ""},
  };
  // clang-format on
  ValueFields h;
  for (const LiteralCase& c : cases) {
    auto [f, ok] = h.GetField(c.text, fields::kModeAll, nullptr);
    if (std::string(c.value) == "declined") {
      EXPECT_FALSE(ok) << c.text;
      continue;
    }
    ASSERT_TRUE(ok && f) << c.text;
    EXPECT_EQ(Describe(f->GetValue(1, nullptr)), c.value) << c.text;
    EXPECT_EQ(f->ToString(false, 0), c.form) << c.text;
    // Printing and reading again gives the same value, except for the zero
    // dates (they print as "##", which is no literal) and date-times at
    // midnight without zone (they print like a date and read as one).
    auto [again, ok2] = h.GetField(f->ToString(false, 0), fields::kModeAll, nullptr);
    const bool midnight =
        std::string(c.value).rfind("dt:", 0) == 0 && std::string(c.form).size() == 12;
    if (std::string(c.form) != "##" && !midnight) {
      ASSERT_TRUE(ok2) << c.text;
      EXPECT_EQ(Describe(again->GetValue(1, nullptr)), c.value) << c.text;
    }
  }
}

TEST(ValueFields, ListsHaveTheKindOfTheValueAndOneElementPerParticipant) {
  const gen::PartIDList three{4, 9, 1};
  EXPECT_EQ(Describe(NewField(variant::RInt(3))->GetValueMulti(three, nullptr)),
            "IntList[int:3 int:3 int:3]");
  EXPECT_EQ(Describe(NewField(variant::RString("a"))->GetValueMulti(three, nullptr)),
            "StringList[text:a text:a text:a]");
  EXPECT_EQ(Describe(NewField(variant::RBool(true))->GetValueMulti({1}, nullptr)),
            "BoolList[bool:true]");
  EXPECT_EQ(Describe(NewField(variant::RFloat(0.5))->GetValueMulti({1}, nullptr)),
            "Float64List[float:0.5]");
  EXPECT_EQ(Describe(NewField(variant::testing::Dec("2.5"))->GetValueMulti({1}, nullptr)),
            "DecimalList[dec:2.5]");
  EXPECT_EQ(Describe(NewField(variant::testing::Day(2024, 5, 1))->GetValueMulti({1}, nullptr)),
            "DateList[date:2024-05-01]");
  EXPECT_EQ(Describe(NewField(variant::Variant())->GetValueMulti({1, 2}, nullptr)),
            "VariantList[empty empty]");
  EXPECT_EQ(NewField(variant::RInt(3))->GetValueMulti({}, nullptr).Len(), 0);
  // Each evaluation builds its own list: the caller may overwrite it.
  const fields::FieldPtr f = NewField(variant::RInt(3));
  variant::IntList l = f->GetValueMulti({1}, nullptr).As<variant::IntList>();
  l[0] = 99;
  EXPECT_EQ(Describe(f->GetValue(1, nullptr)), "int:3");
}

TEST(ValueFields, FilterPossibleValuesAndTheRest) {
  const gen::PartIDList pids{3, 1, 3};
  EXPECT_EQ(NewField(variant::RInt(1))->Filter(pids, nullptr), pids);
  EXPECT_TRUE(NewField(variant::RInt(0))->Filter(pids, nullptr).empty());
  EXPECT_TRUE(NewField(variant::Variant())->Filter(pids, nullptr).empty());
  EXPECT_EQ(NewField(variant::RString("yes"))->Filter(pids, nullptr), pids);
  EXPECT_EQ(Describe(NewField(variant::RInt(7))->PossibleValues(0)), "VariantList[int:7]");
  const fields::FieldPtr f = NewField(variant::RInt(7));
  EXPECT_EQ(f->Self(nullptr), f);
  EXPECT_EQ(f->SelfForSort(0), f);
  EXPECT_NE(f->Copy(), f);
  EXPECT_EQ(f->Copy()->ToString(false, 0), "7");
  EXPECT_FALSE(f->Simplify(nullptr, nullptr).ok);
  EXPECT_FALSE(f->HasPositionX(nullptr).ok);
}

}  // namespace
}  // namespace omnix::valuefields
