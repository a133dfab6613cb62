// The number functions through the parser and the function registry.
#include <gtest/gtest.h>

#include "omnixserver/pkg/events/engine/fields/functions/functions_testing.h"

namespace omnix::functions {
namespace {

using testing::Case;
using variant::testing::Dec;

// Participant 1: V empty (generic), ST "" (text column), D -3.7 (decimal),
// B true, N 1999.
class NumberTest : public ::testing::Test, public testing::Formulas {
 protected:
  NumberTest() {
    auto& c = *chain.columns;
    c.Set("V",
          variant::VariantList{variant::Variant(), variant::Variant(), variant::RString("12.5kg")});
    c.Set("ST", variant::StringList{"", "", "7"});
    c.Set("D", variant::DecimalList{decimal::Decimal(), Dec("-3.7").AsDecimal(),
                                    Dec("2.5").AsDecimal()});
    c.Set("B", variant::BoolList{false, true, false});
    c.Set("N", variant::IntList{0, 1999, -12});
  }
};

class NumberTable : public NumberTest, public ::testing::WithParamInterface<Case> {};

TEST_P(NumberTable, ValueOfParticipantOne) { Check(GetParam()); }

// clang-format off
const Case kNumbers[] = {
    // int: the leading number cut toward zero; typed input, typed output.
    {"int(-3.7)", "int:-3", "IntList"},
    {"int([D])", "int:-3", "IntList"},
    {"int(\"12.5kg\")", "int:12", "IntList"},
    {"int([V])", "empty", "VariantList"},
    {"int([ST])", "int:0", "IntList"},
    {"int(\"3.7\")", "int:3"},
    {"int(true)", "int:0"},
    {"int(#2024-03-05#)", "int:45356"},
    {"int(NULL)", "empty"},
    {"int()", "empty"},
    // round: half away from zero; decimals always.
    {"round(2.5)", "dec:3", "VariantList"},
    {"round(-2.5)", "dec:-3"},
    {"round(1.23456;2)", "dec:1.23"},
    {"round(1.2345;-1)", "dec:1.2345"},
    {"round(1.2345;5)", "dec:1.2345"},
    {"round(1.2345;3)", "dec:1.235"},
    {"round(7)", "dec:7"},
    {"round(\"2,5\")", "dec:3"},
    {"round([V])", "empty"},
    {"round()", "empty"},
    // sqrt: floats; empty for empty and negative values.
    {"sqrt(16)", "float:4", "VariantList"},
    {"sqrt(-4)", "empty"},
    {"sqrt(\"abc\")", "float:0"},
    {"sqrt([V])", "empty"},
    // val: the numeric value.
    {"val(\"3,50 EUR\")", "dec:3.5"},
    {"val(\"7\")", "int:7"},
    {"val(\"\")", "int:0"},
    {"val(true)", "int:0"},
    {"val([B])", "int:0", "IntList"},
    {"val([V])", "int:0", "VariantList"},
    {"val([D])", "dec:-3.7", "DecimalList"},
    // abs: the value's own kind; texts read as numbers.
    {"abs(\"-3\")", "int:3"},
    {"abs(\"-3,25\")", "dec:3.25"},
    {"abs(\"abc\")", "empty"},
    {"abs([D])", "dec:3.7", "DecimalList"},
    {"abs([V])", "empty"},
    {"abs([B])", "bool:true", "BoolList"},
    // min and max: the value order without collation.
    {"min(5;NULL)", "empty"},
    {"min(-5;NULL)", "int:-5"},
    {"max(5;NULL)", "int:5"},
    {"max(NULL;-5)", "empty"},
    {"min(3;\"2\")", "text:2"},
    {"min(\"b\";\"a\";\"c\")", "text:a"},
    {"max(1;1.0)", "dec:1"},
    {"min(1;1.0)", "int:1"},
    {"max([D];-4;[N])", "int:1999", "VariantList"},
    {"min()", "empty"},
    // quersumme: the digits of the text.
    {"quersumme(1999)", "int:28", "IntList"},
    {"quersumme(12.5)", "int:8"},
    {"quersumme(-12)", "int:3"},
    {"quersumme(\"a1b²2\")", "int:3"},
    {"quersumme()", "int:0", "IntList"},
    // inrange: integers against range texts.
    {"inrange(7;\"1-5;7;10-12\")", "bool:true", "BoolList"},
    {"inrange(6;\"1-5;7;10-12\")", "bool:false"},
    {"inrange(11;\"10–12\")", "bool:true"},
    {"inrange(11;\"10—12\")", "bool:true"},
    {"inrange(4;\" 1 - 5 \")", "bool:true"},
    {"inrange(-3;\"-5--1\")", "bool:false"},
    {"inrange(9;\"5-\")", "bool:false"},
    {"inrange(7)", "bool:false", "BoolList"},
    // match: numbers against ranges, everything else as a text search.
    {"match(7;\"1-5,7\")", "bool:true", "BoolList"},
    {"match(true;\"1\")", "bool:true"},
    {"match(7.0;\"1-10\")", "bool:false"},
    {"match(\"Müller Hans\";\"muller,schmidt\")", "bool:true"},
    {"match(\"Müller Hans\";\"hans maier\")", "bool:false"},
    {"match(\"Müller Hans\";\"schmidt, HANS mül\")", "bool:true"},
    {"match(\"Karl\";\"carl\")", "bool:true"},
    {"match(\"x\";\" , \")", "bool:false"},
    {"match(7)", "empty", "VariantList"},
    // ordinal: English ordinals above 0.
    {"ordinal(1)", "text:1st", "StringList"},
    {"ordinal(2)", "text:2nd"},
    {"ordinal(3)", "text:3rd"},
    {"ordinal(4)", "text:4th"},
    {"ordinal(11)", "text:11th"},
    {"ordinal(12)", "text:12th"},
    {"ordinal(13)", "text:13th"},
    {"ordinal(21)", "text:21st"},
    {"ordinal(111)", "text:111th"},
    {"ordinal(112)", "text:112th"},
    {"ordinal(0)", "text:"},
    {"ordinal(-2)", "text:"},
    {"ordinal([N])", "text:1999th"},
    {"ordinal()", "text:", "StringList"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Numbers, NumberTable, ::testing::ValuesIn(kNumbers));

TEST_F(NumberTest, ConstantsFoldToWhatEvaluationGives) {
  const auto served = [&](const char* text) {
    return chain.registry.GetField(text, nullptr)->ToString(false, 0);
  };
  EXPECT_EQ(served("int(\"3.7\")"), "3");
  EXPECT_EQ(served("int(NULL)"), "null");
  EXPECT_EQ(served("abs(\"-3\")"), "3");
  EXPECT_EQ(served("val(\"3,50 EUR\")"), "3.5");
  EXPECT_EQ(served("sqrt(-4)"), "null");
  EXPECT_EQ(served("ordinal(-2)"), "\"\"");
  EXPECT_EQ(served("ordinal(21)"), "\"21st\"");
  // round, min, max and the others do not fold.
  EXPECT_EQ(served("round(2.5)"), "round(2.5)");
}

TEST_F(NumberTest, GenericListsKeepTheirEmptyValues) {
  EXPECT_EQ(Values("int([V])", {1, 2}), "VariantList[empty int:12]");
  // A text that is no number with a point or comma rounds as 0.
  EXPECT_EQ(Values("round([V];1)", {1, 2}), "VariantList[empty dec:0]");
  EXPECT_EQ(Values("int([ST])", {1, 2}), "IntList[int:0 int:7]");
}

TEST_F(NumberTest, MatchTakesEachParticipantsOwnPattern) {
  chain.columns->Set("Name", variant::StringList{"", "Anna Berg", "Carla Dorn", "Emil"});
  chain.columns->Set("Pattern", variant::StringList{"", "berg", "berg", "x,emil"});
  EXPECT_EQ(Values("match([Name];[Pattern])", {1, 2, 3}),
            "BoolList[bool:true bool:false bool:true]");
  EXPECT_EQ(Values("match([N];\"1000-2000\")", {1, 2}), "BoolList[bool:true bool:false]");
}

TEST_F(NumberTest, SepaAmountReadsTheLineOfTheRecordID) {
  chain.columns->Set("ID", variant::IntList{0, 123, 12, 5, 7});
  chain.columns->Set("Lines", variant::StringList{"", "12;5.50\n123;7.00", "12;5.50\n123;7.00",
                                                  "5;1,50\n7;2.00;x", "5;1,50\r\n7;2.00;x"});
  EXPECT_EQ(Values("sepaAmount([Lines])", {1, 2, 3, 4}), "VariantList[dec:7 dec:5.5 dec:0 dec:2]");
  // CR LF line ends leave the CR in every line but the last.
  chain.columns->Set("CRLF", variant::StringList{"", "123;7.00\r\n12;5.50", "123;7.00\r\n12;5.50"});
  EXPECT_EQ(Values("sepaAmount([CRLF])", {1, 2}), "VariantList[dec:0 dec:5.5]");
  // No line of the participant: the empty value; a line must begin with the ID.
  chain.columns->Set("Other", variant::StringList{"", "1123;7.00", " 12;7.00"});
  EXPECT_EQ(Values("sepaAmount([Other])", {1, 2}), "VariantList[empty empty]");
  EXPECT_EQ(Values("sepaAmount()", {1}), "VariantList[empty]");
}

TEST_F(NumberTest, OnlySepaAmountHasDependenciesOfItsOwn) {
  SetEntityColumn("ID", variant::IntList{0, 123}, 33);
  EXPECT_EQ(Dependencies("sepaAmount(\"123;1\")"), (std::vector<int64_t>{33}));
  EXPECT_TRUE(Dependencies("round(1.5)").empty());
  EXPECT_TRUE(Dependencies("match(\"a\";\"b\")").empty());
}

}  // namespace
}  // namespace omnix::functions
