// Numbers in English and German words through the parser and the function
// registry.
#include <gtest/gtest.h>

#include "omnixserver/pkg/events/engine/fields/functions/functions_testing.h"

namespace omnix::functions {
namespace {

using testing::Case;

class WordsTable : public ::testing::TestWithParam<Case>, public testing::Formulas {};

TEST_P(WordsTable, ValueOfParticipantOne) { Check(GetParam()); }

// clang-format off
const Case kWords[] = {
    // The frame: whole part, currency word, joining word, hundredths, word.
    {"numberToWords(12.34)", "text:twelve  and thirty-four", "StringList"},
    {"numberToWords(12.34;\"dollars\";\"cents\")", "text:twelve dollars and thirty-four cents"},
    {"numberToWords(12)", "text:twelve  and zero"},
    {"numberToWords(-12.34)", "text:minus twelve  and minus thirty-four"},
    {"numberToWords(12.349)", "text:twelve  and thirty-four"},
    {"numberToWords(\"12,5 EUR\";\"euros\")", "text:twelve euros and fifty"},
    {"numberToWords(NULL)", "text:zero  and zero"},
    {"numberToWords()", "text:", "StringList"},
    // English words of the whole part.
    {"numberToWords(0)", "text:zero  and zero"},
    {"numberToWords(21)", "text:twenty-one  and zero"},
    {"numberToWords(40)", "text:forty  and zero"},
    {"numberToWords(101)", "text:one hundred one  and zero"},
    {"numberToWords(115)", "text:one hundred fifteen  and zero"},
    {"numberToWords(1000)", "text:one thousand  and zero"},
    {"numberToWords(1000005)", "text:one million five  and zero"},
    {"numberToWords(2500000)", "text:two million five hundred thousand  and zero"},
    {"numberToWords(123456789012)",
     "text:one hundred twenty-three billion four hundred fifty-six million seven hundred "
     "eighty-nine thousand twelve  and zero"},
    {"numberToWords(1000000000000)", "text:and zero"},
    // German.
    {"zahlinwort(12.34;\"Euro\";\"Cent\")", "text:zwölf Euro und vierunddreißig Cent", "StringList"},
    {"zahlinwort(1)", "text:eins  und null"},
    {"zahlinwort(0.05)", "text:null  und fünf"},
    {"zahlinwort(1.01)", "text:eins  und eins"},
    {"zahlinwort(-5)", "text:und null"},
    {"zahlinwort(16)", "text:sechzehn  und null"},
    {"zahlinwort(17)", "text:siebzehn  und null"},
    {"zahlinwort(30)", "text:dreißig  und null"},
    {"zahlinwort(60)", "text:sechzig  und null"},
    {"zahlinwort(67)", "text:siebenundsechzig  und null"},
    {"zahlinwort(71)", "text:einundsiebzig  und null"},
    {"zahlinwort(101)", "text:einhunderteins  und null"},
    {"zahlinwort(111)", "text:einhundertelf  und null"},
    {"zahlinwort(112)", "text:einhundertzwölf  und null"},
    {"zahlinwort(600)", "text:sechshundert  und null"},
    {"zahlinwort(777)", "text:siebenhundertsiebenundsiebzig  und null"},
    {"zahlinwort(1001)", "text:eintausendundeins  und null"},
    {"zahlinwort(1005)", "text:eintausendundfünf  und null"},
    {"zahlinwort(1010)", "text:eintausendzehn  und null"},
    {"zahlinwort(1100)", "text:eintausendeinhundert  und null"},
    {"zahlinwort(6006)", "text:sechstausendundsechs  und null"},
    {"zahlinwort(21000)", "text:einundzwanzigtausend  und null"},
    {"zahlinwort(200000)", "text:zweihunderttausend  und null"},
    {"zahlinwort(1000000)", "text:einemillion  und null"},
    {"zahlinwort(1000001)", "text:einemillionundeins  und null"},
    {"zahlinwort(2500000)", "text:zweimillionenfünfhunderttausend  und null"},
    {"zahlinwort(101000000)", "text:einhunderteinmillionen  und null"},
    {"zahlinwort(1000000000)", "text:und null"},
    {"zahlinwort()", "text:"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Words, WordsTable, ::testing::ValuesIn(kWords));

TEST(Words, EachParticipantItsOwnAmountAndWords) {
  testing::Formulas f;
  f.chain.columns->Set("Amount", variant::VariantList{variant::Variant(), variant::RInt(2),
                                                      variant::RString("3.5")});
  f.chain.columns->Set("Unit", variant::StringList{"", "Euro", "Franken"});
  EXPECT_EQ(f.Values("zahlinwort([Amount];[Unit];\"Cent\")", {1, 2}),
            "StringList[text:zwei Euro und null Cent text:drei Franken und fünfzig Cent]");
}

}  // namespace
}  // namespace omnix::functions
