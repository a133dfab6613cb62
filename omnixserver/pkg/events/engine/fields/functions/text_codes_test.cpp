// Text tests, normalisation and codes through the parser and the function
// registry, and the routines behind them.
#include "omnixserver/pkg/events/engine/fields/functions/text_codes.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "lib/log/testing.h"
#include "model/records/participant.h"
#include "model/variant/list.h"
#include "model/variant/list_testing.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/fields/functions/formula_cases_testing.h"
#include "omnixserver/pkg/events/engine/participants.h"

namespace omnix::functions {
namespace {

using testing::FoldCase;
using testing::FormulaCase;

// Participant 1 has I = 5 (integer), B = true (boolean), V = "abc" in a
// generic list, E empty, D = 2.5 (decimal).
class TextCodes : public ::testing::TestWithParam<FormulaCase> {
 protected:
  TextCodes() {
    chain.columns->Set("I", variant::IntList{0, 5, 7});
    chain.columns->Set("B", variant::BoolList{false, true, false});
    chain.columns->Set(
        "V", variant::VariantList{variant::Variant(), variant::RString("abc"), variant::RInt(3)});
    chain.columns->Set("E", variant::VariantList(3));
    chain.columns->Set(
        "D", variant::DecimalList{decimal::Decimal(), decimal::Decimal::FromString("2.5").value,
                                  decimal::Decimal()});
  }
  expressions::testing::Chain chain;
};

TEST_P(TextCodes, Value) { testing::ExpectFormula(chain, GetParam()); }

// clang-format off
const FormulaCase kTests[] = {
    {"isAlpha(\"\")", "bool:true"},
    {"isAlpha(\"Hans\")", "bool:true"},
    {"isAlpha(\"Müller\")", "bool:false"},
    {"isAlpha(\"a b\")", "bool:false"},
    {"isAlpha(\"ab\" & chr(10))", "bool:false"},
    {"isAlpha(5)", "bool:false"},
    {"isAlpha([I])", "bool:false"},
    {"isAlpha([B])", "bool:false"},
    {"isAlpha(TRUE)", "bool:false"},
    {"isAlpha([V])", "bool:true"},
    {"isAlpha([E])", "bool:true"},
    {"isAlpha()", "bool:false"},
    {"isNumeric(\"0042\")", "bool:true"},
    {"isNumeric(42)", "bool:true"},
    {"isNumeric([I])", "bool:true"},
    {"isNumeric(\"\")", "bool:false"},
    {"isNumeric(-5)", "bool:false"},
    {"isNumeric(2.5)", "bool:false"},
    {"isNumeric([D])", "bool:false"},
    {"isNumeric(\"12\" & chr(10))", "bool:false"},
    {"isNumeric(\"\xD9\xA1\")", "bool:false"},
    {"isNumeric()", "bool:false"},
    {"isUciid(\"10012345678\")", "bool:true"},
    {"isUciid(\"1001234567\")", "bool:false"},
    {"isUciid(\"100123456789\")", "bool:false"},
    {"isUciid(10012345678)", "bool:true"},
    {"isUciid()", "bool:false"},
    {"isUcicode(\"GER19900101\")", "bool:true"},
    {"isUcicode(\"ger21001231\")", "bool:true"},
    {"isUcicode(\"GER19901301\")", "bool:false"},
    {"isUcicode(\"GER19900100\")", "bool:false"},
    {"isUcicode(\"GER19900132\")", "bool:false"},
    {"isUcicode(\"GER18990101\")", "bool:false"},
    {"isUcicode(\"GER21010101\")", "bool:false"},
    {"isUcicode(\"GE119900101\")", "bool:false"},
    {"isUcicode(\"GER1990010\")", "bool:false"},
    {"isUcicode(\"GER199001011\")", "bool:false"},
    // The parts are compared as texts, not as numbers.
    {"isUcicode(\"GER19A00101\")", "bool:true"},
    {"isUcicode()", "bool:false"},
    {"isValidEmail(\"hans@example.com\")", "bool:true"},
    {"isValidEmail(\"hans.müller@example.de\")", "bool:true"},
    {"isValidEmail(\"hans@example.com.\")", "bool:false"},
    {"isValidEmail(\"hans@\")", "bool:false"},
    {"isValidEmail(\"a@\")", "bool:false"},
    {"isValidEmail(\"hans example.com\")", "bool:false"},
    {"isValidEmail()", "bool:false"},
};

const FormulaCase kNormalisation[] = {
    {"reduceChars(\"Müller-1\";\"lMer\")", "text:Mller"},
    {"reduceChars(\"Müller\";\"ü\")", "text:"},
    {"reduceChars(\"a-b-c\";\"-\")", "text:--"},
    {"reduceChars(12345;24)", "text:24"},
    {"reduceChars(\"abc\")", "text:"},
    {"removeAccents(\"Æß\")", "text:AEss"},
    {"removeAccents(\"Ångström ×\")", "text:Angstrom ?"},
    {"removeAccents(\"Łódź ǅ\")", "text:Lodz Dz"},
    {"removeAccents(\"€ ʬ\")", "text:€ ʬ"},
    {"removeAccents()", "text:"},
    {"correctSpelling(\"  hans-PETER van  der berg\")", "text:Hans-Peter van der Berg"},
    {"correctSpelling(\"o'brien\")", "text:O'Brien"},
    {"correctSpelling(\"O'\")", "text:O'"},
    {"correctSpelling(\"MCDONALD\")", "text:Mcdonald"},
    {"correctSpelling(\"a - b\")", "text:A  B"},
    {"correctSpelling(\"anna-\")", "text:Anna"},
    {"correctSpelling(\"ÉMILE ZU ÖSTERREICH UND DE\")", "text:Émile zu Österreich und de"},
    {"correctSpelling(\"\")", "text:"},
    {"correctSpelling([E])", "text:"},
    {"correctSpelling()", "empty"},
};

const FormulaCase kCodes[] = {
    {"urlencode(\"a b+c\")", "text:a%20b%2Bc"},
    {"urlencode(\"ä/~._-\")", "text:%C3%A4%2F~._-"},
    {"urlencode()", "text:"},
    {"md5(\"abc\")", "text:900150983CD24FB0D6963F7D28E17F72"},
    {"md5(\"\")", "text:D41D8CD98F00B204E9800998ECF8427E"},
    {"md5()", "text:"},
    {"crc7(\"123456789\")", "int:117"},
    {"crc7(\"\")", "int:0"},
    {"crc7([E])", "int:0"},
    {"crc7(\"A\")", "int:109"},
    {"crc7()", "empty"},
    {"similarity(\"MARTHA\";\"MARTHA\")", "float:1"},
    {"similarity(\"\";\"\")", "float:1"},
    {"similarity(\"abc\";\"xyz\")", "float:0"},
    {"similarity(\"abc\";\"\")", "float:0"},
    {"similarity(\"abc\")", "empty"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Tests, TextCodes, ::testing::ValuesIn(kTests));
INSTANTIATE_TEST_SUITE_P(Normalisation, TextCodes, ::testing::ValuesIn(kNormalisation));
INSTANTIATE_TEST_SUITE_P(Codes, TextCodes, ::testing::ValuesIn(kCodes));

TEST(TextCodesFolding, OnlyURLEncodeFolds) {
  expressions::testing::Chain chain;
  chain.columns->Set("N", variant::StringList{"", "a b"});
  for (const FoldCase& c : std::initializer_list<FoldCase>{
           {"urlencode(\"a b+c\")", "\"a%20b%2Bc\""},
           {"urlencode([N])", "urlencode([N])"},
           {"md5(\"abc\")", "md5(\"abc\")"},
           {"crc7(\"abc\")", "crc7(\"abc\")"},
       }) {
    testing::ExpectFolded(chain, c);
  }
}

TEST(TextCodesRoutines, Crc7) {
  EXPECT_EQ(Crc7("123456789"), 0x75);
  EXPECT_EQ(Crc7(""), 0);
  // Every value is a 7-bit code, and the 256 one-byte texts give all 128.
  std::set<int> seen;
  for (int b = 0; b < 256; ++b) {
    const uint8_t c = Crc7(std::string(1, static_cast<char>(b)));
    EXPECT_LT(c, 128) << b;
    seen.insert(c);
  }
  EXPECT_EQ(seen.size(), 128u);
  // The register carries over from byte to byte: the same bytes in another
  // order give another code.
  EXPECT_NE(Crc7("12"), Crc7("21"));
}

TEST(TextCodesRoutines, JaroWinkler) {
  const struct {
    const char* a;
    const char* b;
    double want;
  } cases[] = {
      {"MARTHA", "MARHTA", 0.9611111111111111},
      {"DIXON", "DICKSONX", 0.8133333333333332},
      {"DWAYNE", "DUANE", 0.8400000000000001},
      // Characters, not bytes: ü is one character.
      {"Müller", "Mueller", 0.8042857142857143},
      {"abc", "xyz", 0},
      {"a", "", 0},
      {"same", "same", 1},
  };
  for (const auto& c : cases) {
    EXPECT_NEAR(JaroWinkler(c.a, c.b), c.want, 1e-12) << c.a << " " << c.b;
    EXPECT_NEAR(JaroWinkler(c.b, c.a), c.want, 1e-12) << c.b << " " << c.a;
  }
  // Below 0.7 there is no prefix bonus.
  const double plain = JaroWinkler("abcdefgh", "abxyzuvw");
  EXPECT_LT(plain, 0.7);
  EXPECT_NEAR(plain, (2.0 / 8 + 2.0 / 8 + 1) / 3, 1e-12);
}

TEST(TextCodesRoutines, SimilarityThroughTheRegistry) {
  expressions::testing::Chain chain;
  const fields::FieldPtr f = chain.registry.GetField("similarity(\"MARTHA\";\"MARHTA\")", nullptr);
  const variant::Variant v = f->GetValue(1, nullptr);
  ASSERT_EQ(v.getType(), variant::TypeRFloat);
  EXPECT_NEAR(v.AsFloat64(), 0.9611111111111111, 1e-12);
}

TEST(TextCodesRoutines, CorrectSpellingKeepsTheWordCount) {
  EXPECT_EQ(CorrectSpelling("- -"), " ");
  EXPECT_EQ(CorrectSpelling(" de  VON "), "de von");
  EXPECT_EQ(CorrectSpelling("van-der-SAR"), "van-der-Sar");
  EXPECT_EQ(CorrectSpelling("o'"), "O'");
  EXPECT_EQ(CorrectSpelling("\tanna\t"), "Anna");
}

TEST(TextCodesLists, EveryFunctionIsFiledUnderItsName) {
  expressions::testing::Chain chain;
  for (const char* name :
       {"isAlpha", "isNumeric", "isValidEmail", "isUcicode", "isUciid", "reduceChars",
        "removeAccents", "correctSpelling", "urlencode", "md5", "crc7", "similarity"}) {
    const FunctionPtr f = chain.expressions->GetFunctions().isFunction(name);
    ASSERT_TRUE(f) << name;
    EXPECT_EQ(f->GetName(), name);
    EXPECT_EQ(f->GetType(), kFuncTypeFunction);
    dependency::Dependency d;
    f->AddDependency(d, {});
    EXPECT_TRUE(d.GetEntityIDs().empty()) << name;
  }
}

// ---- matchname over the participants of a real event file ----------------

// Participants 1 to 4: Hans Müller, Hans Mueller, Karl Maier, Anna-Lena
// O'Brien; the column Q holds a search text per participant.
class Matchname : public ::testing::Test {
 protected:
  Matchname() {
    auto [p, err] = engine::NewParticipants(*ev.db, ev.deps);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    participants = p;
    Services services;
    services.Participants = participants.get();
    chain = std::make_unique<expressions::testing::Chain>(fields::kParseCacheMaxEntries, nullptr,
                                                          services);
    int64_t bib = 1;
    for (auto [first, last] : {std::pair{"Hans", "Müller"}, std::pair{"Hans", "Mueller"},
                               std::pair{"Karl", "Maier"}, std::pair{"Anna-Lena", "O'Brien"}}) {
      auto rec = std::make_shared<model::Participant>();
      rec->Bib = bib++;
      rec->Firstname = first;
      rec->Lastname = last;
      auto [pid, addErr] = participants->AddModel(rec);
      EXPECT_EQ(addErr, nullptr) << errors::Text(addErr);
      EXPECT_EQ(pid, bib - 1);
    }
    chain->columns->Set("Q", variant::StringList{"", "MÜLLER", "hans", "maier karl", "X"});
  }

  // "BoolList[bool:true ...]" for participants 1 to 4.
  std::string Matches(std::string_view formula, gen::PartIDList pids = {1, 2, 3, 4}) {
    const fields::FieldPtr f = chain->registry.GetField(formula, nullptr);
    if (!f) return "no formula";
    auto env = gen::NewGetValueEnv();
    return variant::testing::Describe(f->GetValueMulti(pids, env.get()));
  }

  engine::testing::Event ev;
  std::shared_ptr<engine::Participants> participants;
  std::unique_ptr<expressions::testing::Chain> chain;
};

TEST_F(Matchname, EveryWordOccursInTheFoldedName) {
  struct Row {
    const char* formula;
    const char* want;  // participants 1 to 4
  };
  const Row rows[] = {
      // Accents and umlauts fold to the plain vowel, so "mül" is "mul",
      // which "mueller" does not hold; upper case matches lower case.
      {"matchname(\"mül hans\")", "BoolList[bool:true bool:false bool:false bool:false]"},
      {"matchname(\"MÜL HANS\")", "BoolList[bool:true bool:false bool:false bool:false]"},
      {"matchname(\"mueller\")", "BoolList[bool:false bool:true bool:false bool:false]"},
      // c and k match each other.
      {"matchname(\"carl\")", "BoolList[bool:false bool:false bool:true bool:false]"},
      {"matchname(\"Maier Karl\")", "BoolList[bool:false bool:false bool:true bool:false]"},
      // Inside longer words, across the blank between first and last name.
      {"matchname(\"ans\")", "BoolList[bool:true bool:true bool:false bool:false]"},
      {"matchname(\"lena o'b\")", "BoolList[bool:false bool:false bool:false bool:true]"},
      {"matchname(\"s m\")", "BoolList[bool:true bool:true bool:false bool:false]"},
      // Empty words (an empty text, doubled blanks) are in every name.
      {"matchname(\"\")", "BoolList[bool:true bool:true bool:true bool:true]"},
      {"matchname(\"hans  müller\")", "BoolList[bool:true bool:false bool:false bool:false]"},
      {"matchname(\"hans müller maier\")", "BoolList[bool:false bool:false bool:false bool:false]"},
      // A search text per participant.
      {"matchname([Q])", "BoolList[bool:true bool:true bool:true bool:false]"},
      {"matchname()", "BoolList[bool:false bool:false bool:false bool:false]"},
  };
  for (const Row& r : rows) EXPECT_EQ(Matches(r.formula), r.want) << r.formula;
}

TEST_F(Matchname, AMissingParticipantIsFalseWithAWarning) {
  log::testhook::Capture logs(log::WarnLevel);
  EXPECT_EQ(Matches("matchname(\"\")", {1, 99}), "BoolList[bool:true bool:false]");
  EXPECT_EQ(logs.count("error getting participant in FuncMatchname"), 1u) << logs.text();
}

TEST_F(Matchname, DependsOnTheParticipants) {
  dependency::Dependency d;
  chain->registry.GetField("matchname(\"x\")", nullptr)->AddDependency(d);
  EXPECT_EQ(d.GetEntityIDs(), (std::vector<int64_t>{participants->EntityID()}));
}

TEST_F(Matchname, ARenamedParticipantIsMatchedByItsNewName) {
  job::OmnixJob job;
  const participants::FieldChanges name{{participant::FldLastName, variant::RString("Kühn")}};
  ASSERT_EQ(participants->UpdateParticipant(2, name, false, false, job), nullptr);
  EXPECT_EQ(Matches("matchname(\"hans kühn\")"),
            "BoolList[bool:false bool:true bool:false bool:false]");
  EXPECT_EQ(Matches("matchname(\"mueller\")"),
            "BoolList[bool:false bool:false bool:false bool:false]");
}

TEST(MatchnameWords, SplitAtEverySingleBlank) {
  EXPECT_EQ(SearchWords("Carl  Müller"), (std::vector<std::string>{"karl", "", "muller"}));
  EXPECT_EQ(SearchWords(""), (std::vector<std::string>{""}));
  EXPECT_EQ(SearchWords("Émile"), (std::vector<std::string>{"emile"}));
  EXPECT_TRUE(MatchName("hans muller", {"", "mul"}));
  EXPECT_FALSE(MatchName("hans muller", {"hans", "x"}));
}

}  // namespace
}  // namespace omnix::functions
