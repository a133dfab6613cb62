// The text functions through the parser and the function registry: cutting,
// searching, changing and building texts, by characters of UTF-8 texts.
#include "omnixserver/pkg/events/engine/fields/functions/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/fields/functions/formula_cases_testing.h"

namespace omnix::functions {
namespace {

using testing::FoldCase;
using testing::FormulaCase;

// Participant 1 has N = "Hans Müller", K = 98765, E empty, X = "a\xFF" "b"
// (an invalid byte in the middle).
class TextFunctions : public ::testing::TestWithParam<FormulaCase> {
 protected:
  TextFunctions() {
    chain.columns->Set("N", variant::StringList{"", "Hans Müller", "Karl Kunz"});
    chain.columns->Set("K", variant::IntList{0, 98765, 1});
    chain.columns->Set("E", variant::VariantList(3));
    chain.columns->Set("X", variant::StringList{"",
                                                "a\xFF"
                                                "b",
                                                ""});
  }
  expressions::testing::Chain chain;
};

TEST_P(TextFunctions, Value) { testing::ExpectFormula(chain, GetParam()); }

// clang-format off
const FormulaCase kCutting[] = {
    {"left(\"Müller\";2)", "text:Mü"},
    {"left(\"Müller\";-1)", "text:"},
    {"left(\"Müller\";0)", "text:"},
    {"left([K];2)", "text:98"},
    {"left([E];2)", "text:"},
    {"left(\"abc\")", "text:"},
    {"LEFT(\"abc\";2)", "text:ab"},
    {"right(\"Müller\";10)", "text:Müller"},
    {"right(\"Müller\";3)", "text:ler"},
    {"right(\"Müller\";-5)", "text:"},
    {"right(\"abc\")", "text:"},
    {"len(\"Müller\")", "int:6"},
    {"len(\"\")", "int:0"},
    {"len([K])", "int:5"},
    {"len([E])", "int:0"},
    {"len()", "int:0"},
    {"len(12.50)", "int:4"},
    {"mid(\"abcdef\";0;2)", "text:ab"},
    {"mid(\"abcdef\";3)", "text:cdef"},
    {"mid(\"abcdef\";2;3)", "text:bcd"},
    {"mid(\"abcdef\";5;100)", "text:ef"},
    {"mid(\"abcdef\";-5;2)", "text:ab"},
    {"mid(\"abc\";2;-1)", "text:"},
    {"mid(\"abc\";9)", "text:"},
    {"mid(\"abc\";4)", "text:"},
    {"mid(\"Müller\";2;2)", "text:ül"},
    {"mid(\"abc\")", "text:"},
    // An invalid byte is one character and comes back as U+FFFD.
    {"len([X])", "int:3"},
    {"left([X];2)", "text:a\xEF\xBF\xBD"},
    {"right([X];2)", "text:\xEF\xBF\xBD" "b"},
    {"mid([X];2;1)", "text:\xEF\xBF\xBD"},
    {"asc(mid([X];2))", "int:65533"},
};

const FormulaCase kSearching[] = {
    {"instr(0;\"abc\";\"\")", "int:1"},
    {"instr(4;\"abc\";\"\")", "int:0"},
    {"instr(3;\"abc\";\"\")", "int:3"},
    // The bound of an empty search text counts bytes: "äb" has three.
    {"instr(3;\"äb\";\"\")", "int:3"},
    {"instr(4;\"äb\";\"\")", "int:0"},
    {"instr(3;\"abcabc\";\"BC\")", "int:5"},
    {"instr(1;\"abcabc\";\"bc\")", "int:2"},
    {"instr(1;\"abc\";\"x\")", "int:0"},
    {"instr(-3;\"abc\";\"c\")", "int:3"},
    {"instr(1;\"Müller\";\"LL\")", "int:3"},
    {"instr(2;\"Müller\";\"l\")", "int:3"},
    {"instr(7;\"Müller\";\"r\")", "int:0"},
    {"instr(6;\"Müller\";\"r\")", "int:6"},
    {"instr(1;\"abc\")", "int:0"},
    {"instr(1;[N];\"müller\")", "int:6"},
    {"instr2(1;\"Hans Müller\";\"MUL\")", "int:6"},
    {"instr2(1;[N];\"karl\")", "int:0"},
    {"instr2(2;\"Straße Carl\";\"KARL\")", "int:8"},
    {"instr2(1;\"abc\")", "int:0"},
    {"search(\"Hans Müller\";\"müller  hans\")", "bool:true"},
    {"search(\"Hans Müller\";\" müller \")", "bool:true"},
    {"search(\"Hans Müller\";\"\")", "bool:true"},
    {"search(\"Hans Müller\";\"hans x\")", "bool:false"},
    {"search(\"Hans Müller\";\"ANS ÜLL\")", "bool:true"},
    {"search(\"Hans Müller\")", "empty"},
    {"stringCount(\"Banana\";\"AN\")", "int:2"},
    {"stringCount(\"aaa\";\"aa\")", "int:1"},
    {"stringCount(\"abc\";\"\")", "int:0"},
    {"stringCount([N];\"L\")", "int:2"},
    {"stringCount(\"abc\")", "int:0"},
};

const FormulaCase kChanging[] = {
    {"asc(\"\")", "empty"},
    {"asc([E])", "empty"},
    {"asc(\"€uro\")", "int:8364"},
    {"asc(\"A\")", "int:65"},
    {"asc(7)", "int:55"},
    {"asc([X])", "int:97"},
    {"asc()", "empty"},
    {"chr(65)", "text:A"},
    {"chr(8364)", "text:€"},
    {"chr(-1)", "text:\xEF\xBF\xBD"},
    {"chr(55296)", "text:\xEF\xBF\xBD"},
    {"chr(1114112)", "text:\xEF\xBF\xBD"},
    {"chr(1114111)", "text:\xF4\x8F\xBF\xBF"},
    // Only the low 32 bits count: 2^32 + 65.
    {"chr(4294967361)", "text:A"},
    {"chr()", "text:"},
    {"lcase(\"ÄÖÜ Straße\")", "text:äöü straße"},
    {"ucase(\"straße\")", "text:STRAßE"},
    {"ucase([K])", "text:98765"},
    {"ucase()", "text:"},
    {"lcase()", "text:"},
    {"trim(\"  a b \t\")", "text:a b"},
    {"trim(\"\xC2\xA0x\xE3\x80\x80\")", "text:x"},
    {"trim(\"\xE2\x80\x8Bx\xEF\xBB\xBF\")", "text:\xE2\x80\x8Bx\xEF\xBB\xBF"},
    {"trim()", "text:"},
    {"replace(\"a.b.c\";\".\";\"\")", "text:abc"},
    {"replace(\"ab\";\"\";\"-\")", "text:-a-b-"},
    {"replace(\"äb\";\"\";\"-\")", "text:-ä-b-"},
    {"replace(\"\";\"\";\"-\")", "text:-"},
    {"replace(\"aaa\";\"aa\";\"b\")", "text:ba"},
    {"replace(\"Abc\";\"a\";\"x\")", "text:Abc"},
    {"replace(\"abc\";\"b\")", "text:"},
    {"SplitString(\"a;b;;c\";\";\";3)", "text:"},
    {"SplitString(\"a;b;;c\";\";\";4)", "text:c"},
    {"SplitString(\"a;b;;c\";\";\";5)", "empty"},
    {"SplitString(\"a;b;;c\";\";\";0)", "empty"},
    {"SplitString(\"a;b;;c\";\";\";-1)", "empty"},
    {"SplitString(\"a--b\";\"--\";2)", "text:b"},
    {"SplitString(\"\";\";\";1)", "text:"},
    {"SplitString(\"\";\";\";2)", "empty"},
    {"SplitString(\"\";\"\";1)", "empty"},
    {"SplitString(\"aöb\";\"\";2)", "text:ö"},
    {"SplitString(\"a;b\";\";\")", "empty"},
    {"string(3;\"ab\")", "text:ababab"},
    {"string(0;\"ab\")", "text:"},
    {"string(-2;\"ab\")", "text:"},
    {"string(2;7)", "text:77"},
    // Beyond the bound the text is not built.
    {"string(2000000;\"x\")", "text:"},
    {"string(9223372036854775807;\"ab\")", "text:"},
    {"string(3)", "text:"},
    {"translate(\"F\";\"Frau\";\"Herr\")", "text:Frau"},
    {"translate(\"m\";\"Frau\";\"Herr\")", "text:Herr"},
    {"translate(\"A\";\"Frau\";\"Herr\")", "text:A"},
    {"translate(\"a\";\"Frau\";\"Herr\";\"divers\")", "text:divers"},
    {"translate(\"m\";\"Frau\")", "empty"},
    {"translate(\"f\")", "empty"},
    {"translate(\"mf\";\"Frau\";\"Herr\")", "text:mf"},
    {"translate(\"\";\"Frau\";\"Herr\")", "text:"},
    {"translate(\"f\";5;6)", "int:5"},
    {"translate(\"m\";5;[E])", "empty"},
    {"translate()", "text:"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Cutting, TextFunctions, ::testing::ValuesIn(kCutting));
INSTANTIATE_TEST_SUITE_P(Searching, TextFunctions, ::testing::ValuesIn(kSearching));
INSTANTIATE_TEST_SUITE_P(Changing, TextFunctions, ::testing::ValuesIn(kChanging));

class TextFolding : public ::testing::TestWithParam<FoldCase> {
 protected:
  TextFolding() { chain.columns->Set("N", variant::StringList{"", "Hans"}); }
  expressions::testing::Chain chain;
};

TEST_P(TextFolding, TextForm) { testing::ExpectFolded(chain, GetParam()); }

// clang-format off
const FoldCase kFolding[] = {
    {"len(\"Müller\")", "6"},
    {"len(\"Müller\";[N])", "6"},
    {"len([N])", "len([N])"},
    {"asc(\"A\")", "65"},
    {"asc(\"\")", "asc(\"\")"},
    {"chr(65)", "\"A\""},
    {"lcase(\"AB\")", "\"ab\""},
    {"ucase(\"ab\")", "\"AB\""},
    {"trim(\" a \")", "\"a\""},
    {"string(2;\"ab\")", "\"abab\""},
    {"string(2;[N])", "string(2; [N])"},
    {"stringCount(\"abab\";\"B\")", "2"},
    {"stringCount(\"abab\";\"\")", "0"},
    {"stringCount([N];\"a\")", "stringCount([N]; \"a\")"},
    // The others stay calls.
    {"left(\"abc\";2)", "left(\"abc\"; 2)"},
    {"mid(\"abc\";2)", "mid(\"abc\"; 2)"},
    {"replace(\"abc\";\"b\";\"x\")", "replace(\"abc\"; \"b\"; \"x\")"},
    {"translate(\"f\";1;2)", "translate(\"f\"; 1; 2)"},
    {"SplitString(\"a;b\";\";\";1)", "SplitString(\"a;b\"; \";\"; 1)"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Constants, TextFolding, ::testing::ValuesIn(kFolding));

// The search words are split per participant where the search text changes.
TEST(TextFunctionsLists, SearchWordsChangeBetweenParticipants) {
  expressions::testing::Chain chain;
  chain.columns->Set("N", variant::StringList{"", "Hans Müller", "Karl Kunz", "Hans Kunz"});
  chain.columns->Set("W", variant::StringList{"", "hans", "hans", "kunz hans"});
  const fields::FieldPtr f = chain.registry.GetField("search([N];[W])", nullptr);
  const variant::RList v = f->GetValueMulti(gen::PartIDList{1, 2, 3, 0}, nullptr);
  ASSERT_EQ(v.Kind(), variant::ListKind::kBool);
  const variant::BoolList& b = v.As<variant::BoolList>();
  EXPECT_EQ(std::vector<bool>(b.begin(), b.end()), (std::vector<bool>{true, false, true, true}));
}

// Results keep the kinds of the function's table, also for defaults.
TEST(TextFunctionsLists, ResultKinds) {
  expressions::testing::Chain chain;
  const struct {
    const char* text;
    variant::ListKind kind;
  } cases[] = {
      {"asc(\"a\";[Z])", variant::ListKind::kVariant},
      {"chr([Z])", variant::ListKind::kString},
      {"instr([Z];\"a\";\"a\")", variant::ListKind::kInt},
      {"instr2([Z];\"a\";\"a\")", variant::ListKind::kInt},
      {"len([Z])", variant::ListKind::kInt},
      {"search([Z];\"a\")", variant::ListKind::kBool},
      {"search([Z])", variant::ListKind::kVariant},
      {"SplitString([Z];\";\";1)", variant::ListKind::kVariant},
      {"stringCount([Z];\"a\")", variant::ListKind::kInt},
      {"translate([Z])", variant::ListKind::kVariant},
      {"translate()", variant::ListKind::kString},
      {"mid([Z];1)", variant::ListKind::kString},
  };
  for (const auto& c : cases) {
    const fields::FieldPtr f = chain.Unsimplified(c.text);
    const variant::RList v = f->GetValueMulti(gen::PartIDList{1, 2, 3}, nullptr);
    EXPECT_EQ(v.Kind(), c.kind) << c.text;
    EXPECT_EQ(v.Len(), 3) << c.text;
  }
}

// The empty value reads as the code 0: a text of one NUL character.
TEST(TextFunctionsLists, ChrOfTheEmptyValue) {
  expressions::testing::Chain chain;
  chain.columns->Set("E", variant::VariantList(2));
  for (const char* text : {"chr([E])", "chr(NULL)"}) {
    const variant::Variant v = chain.registry.GetField(text, nullptr)->GetValue(1, nullptr);
    ASSERT_EQ(v.getType(), variant::TypeRString) << text;
    EXPECT_EQ(v.AsText(), std::string_view("\0", 1)) << text;
  }
}

TEST(TextFunctionsLists, EveryFunctionIsFiledUnderItsName) {
  expressions::testing::Chain chain;
  for (const char* name :
       {"asc", "chr", "instr", "instr2", "lcase", "left", "len", "mid", "replace", "right",
        "search", "SplitString", "string", "stringCount", "translate", "trim", "ucase"}) {
    const FunctionPtr f = chain.expressions->GetFunctions().isFunction(name);
    ASSERT_TRUE(f) << name;
    EXPECT_EQ(f->GetName(), name);
    EXPECT_EQ(f->GetType(), kFuncTypeFunction);
    dependency::Dependency d;
    f->AddDependency(d, {});
    EXPECT_TRUE(d.GetEntityIDs().empty()) << name;
  }
}

}  // namespace
}  // namespace omnix::functions
