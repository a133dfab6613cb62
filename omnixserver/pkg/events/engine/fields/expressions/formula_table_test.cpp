// Formula texts with their text forms and values: the parser's edge cases and
// every operator, with kinds and empty values.
#include <gtest/gtest.h>

#include <ostream>
#include <string>
#include <vector>

#include "model/variant/list_testing.h"
#include "model/variant/testing.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"

namespace omnix::expressions {
namespace {

using variant::testing::Describe;

struct FormulaCase {
  const char* text;          // the formula
  const char* unsimplified;  // text form parsed without simplification
  const char* simplified;    // text form as the registry serves it
  const char* value;         // value for participant 1 (variant::testing::Describe)
  // Value of the unsimplified parse where it differs: folding AND and OR
  // with a literal keeps the other operand as it is, not its truth.
  const char* plainValue = nullptr;
};

void PrintTo(const FormulaCase& c, std::ostream* os) { *os << c.text; }

// Participant 1 has A = 5, B = 3, C = 20, D = "x", E empty, T = "abc",
// F = 2.5 (decimal), G = 0.5 (float), H = 2024-05-01 (date).
class FormulaTable : public ::testing::TestWithParam<FormulaCase> {
 protected:
  FormulaTable() {
    auto& c = *chain.columns;
    c.Set("A", variant::IntList{0, 5, 7});
    c.Set("B", variant::IntList{0, 3, 1});
    c.Set("C", variant::IntList{0, 20, 2});
    c.Set("D", variant::StringList{"", "x", ""});
    c.Set("E", variant::VariantList(3));
    c.Set("T", variant::StringList{"", "abc", "ABD"});
    c.Set("F", variant::DecimalList{decimal::Decimal(), variant::testing::Dec("2.5").AsDecimal(),
                                    decimal::Decimal()});
    c.Set("G", variant::Float64List{0, 0.5, 0});
    c.Set("H", variant::DateList{date::Date(), date::New(2024, 5, 1), date::Date()});
  }
  testing::Chain chain;
};

TEST_P(FormulaTable, TextFormsAndValue) {
  const FormulaCase& c = GetParam();
  const fields::FieldPtr plain = chain.Unsimplified(c.text);
  ASSERT_TRUE(plain);
  EXPECT_EQ(plain->ToString(false, 0), c.unsimplified) << c.text;
  const fields::FieldPtr f = chain.registry.GetField(c.text, nullptr);
  ASSERT_TRUE(f);
  EXPECT_EQ(f->ToString(false, 0), c.simplified) << c.text;
  // The value for one participant is the first element of the column.
  auto env = gen::NewGetValueEnv();
  const variant::Variant v = f->GetValue(1, env.get());
  EXPECT_EQ(Describe(v), c.value) << c.text;
  const variant::RList both = f->GetValueMulti(gen::PartIDList{1, 2}, env.get());
  ASSERT_EQ(both.Len(), 2) << c.text;
  EXPECT_EQ(Describe(both.Item(0)), c.value) << c.text;
  EXPECT_EQ(Describe(plain->GetValue(1, env.get())), c.plainValue ? c.plainValue : c.value)
      << c.text;
}

// clang-format off
const FormulaCase kLiterals[] = {
    {"7", "7", "7", "int:7"},
    {"007", "7", "7", "int:7"},
    {"+5", "5", "5", "int:5"},
    {"-5", "-5", "-5", "int:-5"},
    {"1,5", "1.5", "1.5", "dec:1.5"},
    {"1.5", "1.5", "1.5", "dec:1.5"},
    {"0.123456", "0.123456", "0.123456", "float:0.123456"},
    {"TRUE", "true", "true", "bool:true"},
    {"false", "false", "false", "bool:false"},
    {"NULL", "null", "null", "empty"},
    {"Null", "null", "null", "empty"},
    {"\"\"", "\"\"", "\"\"", "text:"},
    {"\"\"\"\"", "\"\"\"\"", "\"\"\"\"", "text:\""},
    {"\"", "\"\"\"\"", "\"\"\"\"", "text:\""},
    {"\"a \"\"b\"\"\"", "\"a \"\"b\"\"\"", "\"a \"\"b\"\"\"", "text:a \"b\""},
    {"#2024-05-01#", "#2024-05-01#", "#2024-05-01#", "date:2024-05-01"},
    {"#0001-01-01#", "##", "##", "date:1899-12-30"},
    {"#1899-12-30#", "##", "##", "date:1899-12-30"},
    {"#01.05.2024#", "#2024-05-01#", "#2024-05-01#", "dt:2024-05-01 00:00:00"},
    {"#01.05.2024 10:30:00#", "#2024-05-01 10:30:00#", "#2024-05-01 10:30:00#",
     "dt:2024-05-01 10:30:00"},
    {"[ ]", "\"\"", "\"\"", "text:"},
    {"[A]", "A", "A", "int:5"},
    {" A ", "A", "A", "int:5"},
};

const FormulaCase kParser[] = {
    // Leading signs belong to the operand.
    {"-5+3", "-5+3", "-2", "int:-2"},
    {"5*-3", "5*-3", "-15", "int:-15"},
    {"[X] >= -1", "[X]>=-1", "[X]>=-1", "bool:true"},
    // Priorities, grouping and parentheses.
    {"1 + 2 * 3", "1+2*3", "7", "int:7"},
    {"(1+2)*3", "(1+2)*3", "9", "int:9"},
    {"[A] + [B] * 2", "[A]+[B]*2", "[A]+[B]*2", "int:11"},
    {"([A] + [B]) * 2", "([A]+[B])*2", "([A]+[B])*2", "int:16"},
    {"[A] - ([B] - 1)", "[A]-([B]-1)", "[A]-([B]-1)", "int:3"},
    {"([A] - [B]) - 1", "[A]-[B]-1", "[A]-[B]-1", "int:1"},
    {"[A] - [B] + [C]", "[A]-[B]+[C]", "[A]-[B]+[C]", "int:22"},
    {"[A] + [B] + [C]", "[A]+[B]+[C]", "[A]+[B]+[C]", "int:28"},
    {"[A] * [B] * [C]", "[A]*[B]*[C]", "[A]*[B]*[C]", "int:300"},
    {"[A] = [B] = [C]", "([A]=[B])=[C]", "([A]=[B])=[C]", "bool:false"},
    {"[A] & [B] + [C]", "[A] & [B]+[C]", "[A] & [B]+[C]", "int:73"},
    // The blank rule of spaced operators.
    {"[A]AND[B]", "[A] AND [B]", "[A] AND [B]", "bool:true"},
    {"xAND y", "xAND y", "xAND y", "int:0"},
    {"1&2", "1&2", "1&2", "int:0"},
    {"\"a\"&\"b\"", "\"a\" & \"b\"", "\"ab\"", "text:ab"},
    {"[p] and [q] or [p]", "[p] AND [q] OR [p]", "[p] AND [q] OR [p]", "bool:false"},
    // A lone ")" ends the formula.
    {"[A]+[B])[C]", "[A]+[B]", "[A]+[B]", "int:8"},
    // Calls.
    {"if(1;2;3)", "if(1; 2; 3)", "2", "int:2"},
    {"IF([A] > 4;\"big\";\"small\")", "if([A]>4; \"big\"; \"small\")",
     "if([A]>4; \"big\"; \"small\")", "text:big"},
    {"IIF([A] < 4;\"big\";\"small\")", "if([A]<4; \"big\"; \"small\")",
     "if([A]<4; \"big\"; \"small\")", "text:small"},
    {"iif(0;[A])", "if(0; [A])", "if(0; [A])", "empty"},
    {"if(1;;3)", "if(1; \"\"; 3)", "\"\"", "text:"},
    {"if(1;)", "if(1)", "if(1)", "empty"},
    {"if(1;2)x", "if()", "if()", "empty"},
    {"IF (1;2;3)", "IF (1;2;3)", "IF (1;2;3)", "int:0"},
    {"nosuchfunction(1;2)", "nosuchfunction(1;2)", "nosuchfunction(1;2)", "int:0"},
    // A call with fewer parameters than the function needs gives no value.
    {"entryfeematrix(\"abc\";2)", "entryfeematrix(\"abc\"; 2)", "entryfeematrix(\"abc\"; 2)",
     "empty"},
    // Brackets and parentheses around a whole formula.
    {"([A])", "A", "A", "int:5"},
    {"[a[b]]", "a[b]", "a[b]", "int:0"},
    // Full texts.
    {"#Total: [A] km", "\"Total: \" & [A] & \" km\"", "\"Total: \" & [A] & \" km\"",
     "text:Total: 5 km"},
    {"#[A]", "A", "A", "int:5"},
    {"#He said \"hi\" [D]", "\"He said \"\"hi\"\" \" & [D]", "\"He said \"\"hi\"\" \" & [D]",
     "text:He said \"hi\" x"},
    {"#2024-05-01# + 1", "\"2024-05-01# + 1\"", "\"2024-05-01# + 1\"", "text:2024-05-01# + 1"},
    // Texts that do not form a formula fall through to the fallback field.
    {"Bib", "Bib", "Bib", "int:0"},
    {"a+", "a+", "a+", "int:0"},
    {"(1+2", "(1+2", "(1+2", "int:0"},
};

const FormulaCase kOperators[] = {
    // Comparisons: kinds and empties.
    {"10 < \"9\"", "10<\"9\"", "true", "bool:true"},
    {"\"10\" = 10", "\"10\"=10", "true", "bool:true"},
    {"\"abc\" = \"ABC\"", "\"abc\"=\"ABC\"", "true", "bool:true"},
    {"\"abc\" <> \"ABC\"", "\"abc\"<>\"ABC\"", "false", "bool:false"},
    {"\"abc\" < \"ABD\"", "\"abc\"<\"ABD\"", "true", "bool:true"},
    {"[T] < \"ABD\"", "[T]<\"ABD\"", "[T]<\"ABD\"", "bool:true"},
    {"TRUE < FALSE", "true<false", "true", "bool:true"},
    {"TRUE > FALSE", "true>false", "false", "bool:false"},
    {"NULL = \"\"", "null=\"\"", "true", "bool:true"},
    {"NULL = 0", "null=0", "true", "bool:true"},
    {"NULL = FALSE", "null=false", "true", "bool:true"},
    {"NULL <= NULL", "null<=null", "true", "bool:true"},
    {"NULL >= NULL", "null>=null", "true", "bool:true"},
    {"NULL < NULL", "null<null", "false", "bool:false"},
    {"[E] < \"a\"", "[E]<\"a\"", "[E]<\"a\"", "bool:true"},
    {"[E] = 0", "[E]=0", "[E]=0", "bool:true"},
    {"[F] = 2.5", "[F]=2.5", "[F]=2.5", "bool:true"},
    {"[G] < [F]", "[G]<[F]", "[G]<[F]", "bool:true"},
    {"[H] > #2024-04-30#", "[H]>#2024-04-30#", "[H]>#2024-04-30#", "bool:true"},
    {"[A] >= 5", "[A]>=5", "[A]>=5", "bool:true"},
    {"5 < [A]", "5<[A]", "5<[A]", "bool:false"},
    {"4 < [A]", "4<[A]", "4<[A]", "bool:true"},
    {"\"X\" = [D]", "\"X\"=[D]", "\"X\"=[D]", "bool:true"},
    {"[E] = \"\"", "[E]=\"\"", "[E]=\"\"", "bool:true"},
    {"[A] = \"5\"", "[A]=\"5\"", "[A]=\"5\"", "bool:true"},
    {"[A] <= 4", "[A]<=4", "[A]<=4", "bool:false"},
    // Truth operators.
    {"[A] > 2 AND [D] <> \"\"", "[A]>2 AND [D]<>\"\"", "[A]>2 AND [D]<>\"\"", "bool:true"},
    {"[A] AND 0", "[A] AND 0", "false", "bool:false"},
    {"[A] AND NULL", "[A] AND null", "false", "bool:false"},
    {"[A] AND 1", "[A] AND 1", "A", "int:5", "bool:true"},
    {"1 AND 1", "1 AND 1", "1 AND 1", "bool:true"},
    {"[A] OR \"\"", "[A] OR \"\"", "A", "int:5", "bool:true"},
    {"[A] OR 1", "[A] OR 1", "true", "bool:true"},
    {"[E] OR [B]", "[E] OR [B]", "[E] OR [B]", "bool:true"},
    {"[A] XOR [B]", "[A] XOR [B]", "[A] XOR [B]", "bool:false"},
    {"1 XOR NULL", "1 XOR null", "true", "bool:true"},
    // Membership.
    {"5 IN \"1-3;5\"", "5 IN \"1-3;5\"", "true", "bool:true"},
    {"2 IN \"1\xE2\x80\x93" "3, 5\"", "2 IN \"1\xE2\x80\x93" "3, 5\"", "true", "bool:true"},
    {"4 IN \"1\xE2\x80\x93" "3, 5\"", "4 IN \"1\xE2\x80\x93" "3, 5\"", "false", "bool:false"},
    {"\"abc\" IN \"ABC;DEF\"", "\"abc\" IN \"ABC;DEF\"", "true", "bool:true"},
    {"\"5\" IN \"1-10\"", "\"5\" IN \"1-10\"", "false", "bool:false"},
    {"2.5 IN \"2-3\"", "2.5 IN \"2-3\"", "true", "bool:true"},
    {"NULL IN \"1-3\"", "null IN \"1-3\"", "false", "bool:false"},
    {"NULL NIN \"1-3\"", "null NIN \"1-3\"", "true", "bool:true"},
    {"[A] NIN \"1-4\"", "[A] NIN \"1-4\"", "[A] NIN \"1-4\"", "bool:true"},
    {"[A] in [D]", "[A] IN [D]", "[A] IN [D]", "bool:false"},
    // Arithmetic.
    {"7 / 0", "7/0", "null", "empty"},
    {"7 / 2", "7/2", "3.5", "float:3.5"},
    {"7 % 0", "7%0", "null", "empty"},
    {"7 \\ 0", "7\\0", "null", "empty"},
    {"-7 % 2", "-7%2", "-1", "int:-1"},
    {"7 % -2", "7%-2", "1", "int:1"},
    {"-7 \\ 2", "-7\\2", "-3", "int:-3"},
    {"7 % [E]", "7%[E]", "7%[E]", "empty"},
    {"2 ^ 3 ^ 2", "2^3^2", "2^3^2", "int:512"},
    {"(2 ^ 3) ^ 2", "(2^3)^2", "64", "int:64"},
    {"2 ^ -1", "2^-1", "0", "int:0"},
    {"10 - 4 - 3", "10-4-3", "3", "int:3"},
    {"[E] + 1", "[E]+1", "[E]+1", "empty"},
    {"\"3\" + 2", "\"3\"+2", "5", "int:5"},
    {"\"x\" + 2", "\"x\"+2", "null", "empty"},
    {"[F] * 2", "[F]*2", "[F]*2", "dec:5"},
    {"[F] + [G]", "[F]+[G]", "[F]+[G]", "float:3"},
    {"TRUE + 1", "true+1", "2", "int:2"},
    {"[H] + 1", "[H]+1", "[H]+1", "date:2024-05-02"},
    {"[H] - #2024-04-01#", "[H]-#2024-04-01#", "[H]-#2024-04-01#", "int:30"},
    // Time composition.
    {"1:30", "01:30", "90", "int:90"},
    {"1:30:15", "01:30:15", "5415", "int:5415"},
    {"[A]:5", "[A]:05", "[A]:05", "int:305"},
    // Text concatenation.
    {"\"a\" & 1 & [D]", "\"a\" & 1 & [D]", "\"a\" & 1 & [D]", "text:a1x"},
    {"[E] & \"a\"", "[E] & \"a\"", "[E] & \"a\"", "text:a"},
    {"[F] & [H]", "[F] & [H]", "[F] & [H]", "text:2.52024-05-01"},
    {"NULL & TRUE", "null & true", "\"1\"", "text:1"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Literals, FormulaTable, ::testing::ValuesIn(kLiterals));
INSTANTIATE_TEST_SUITE_P(Parser, FormulaTable, ::testing::ValuesIn(kParser));
INSTANTIATE_TEST_SUITE_P(Operators, FormulaTable, ::testing::ValuesIn(kOperators));

}  // namespace
}  // namespace omnix::expressions
