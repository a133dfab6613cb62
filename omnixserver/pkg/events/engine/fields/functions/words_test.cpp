// Times in the time-format language and numbers in English and German words
// through the parser and the function registry.
#include "omnixserver/pkg/events/engine/fields/functions/words.h"

#include <gtest/gtest.h>

#include "model/datetime/datetime.h"
#include "omnixserver/pkg/events/engine/fields/functions/functions_testing.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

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

// Participant 1: S 307.25 seconds, E the empty value, N a text that is no
// number, F its own format "ss,k", a contest date 2024-05-01 10:00 UTC.
// Participant 2: S 61, E 5, N "7", F empty, no contest date.
class FormatTest : public ::testing::Test, public testing::Formulas {
 protected:
  FormatTest() {
    auto& c = *chain.columns;
    c.Set("S", variant::DecimalList{decimal::Decimal::FromInt(0), decimal::Decimal(3072500),
                                    decimal::Decimal::FromInt(61)});
    c.Set("E", variant::VariantList{variant::Variant(), variant::Variant(), variant::RInt(5)});
    c.Set("N", variant::StringList{"", "abc", "7"});
    c.Set("F", variant::StringList{"", "ss,k", ""});
    SetEntityColumn(std::string(kContestDateUTCField),
                    variant::VariantList{variant::Variant(),
                                         variant::RDateTime(datetime::New(2024, 5, 1, 10, 0, 0)),
                                         variant::Variant()},
                    23);
  }
};

class FormatTable : public FormatTest, public ::testing::WithParamInterface<Case> {};

TEST_P(FormatTable, ValueOfParticipantOne) { Check(GetParam()); }

// clang-format off
const Case kFormats[] = {
    {"format(307.25;\"HH:MM:ss,kk\")", "text:5:07,25", "StringList"},
    {"format([S];\"HH:MM:ss,kk\")", "text:5:07,25"},
    {"format(54420;\"g:mm a\")", "text:3:07 pm"},
    {"format(3661.5;\"hh:mm:ss\")", "text:01:01:01"},
    // Without a format, or with an empty one: "-D:HH:MM:Ss,kk".
    {"format(3661.5)", "text:1:01:01,50"},
    {"format(-61)", "text:-1:01,00"},
    {"format(5;\"\")", "text:5,00"},
    {"format([S];\"\")", "text:5:07,25"},
    // Negative times need the sign mode.
    {"format(-61;\"HH:MM:ss\")", "text:"},
    // A text is read as a number; one that is none is the zero time.
    {"format(\"12,5\";\"ss,k\")", "text:12,5"},
    {"format([N];\"ss,kk\")", "text:00,00"},
    // The empty value gives the empty text.
    {"format([E])", "text:"},
    {"format()", "text:", "StringList"},
    // A format from a field: each participant's own text.
    {"format([S];[F])", "text:307,2"},
    // The UTC forms print the contest date plus the time.
    {"format(2.5;\"UTC\")", "text:2024-05-01T10:00:02.5Z"},
    {"format(3661;\"utc2\")", "text:240501T110101Z"},
    {"format(-1;\"UTC\")", "text:"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Format, FormatTable, ::testing::ValuesIn(kFormats));

TEST_F(FormatTest, EachParticipantItsOwnTimeAndFormat) {
  EXPECT_EQ(Values("format([S];[F])", {1, 2}), "StringList[text:307,2 text:1:01,00]");
  // The empty value only in the rows that hold it.
  EXPECT_EQ(Values("format([E];\"ss\")", {1, 2}), "StringList[text: text:05]");
  EXPECT_EQ(Values("format([N];\"ss\")", {1, 2}), "StringList[text:00 text:07]");
}

TEST_F(FormatTest, WithoutAContestDateTheUTCFormsAreEmpty) {
  EXPECT_EQ(Values("format([S];\"UTC\")", {1, 2}),
            "StringList[text:2024-05-01T10:05:07.25Z text:]");
  // A per-participant format that turns UTC later in the list gets the
  // dates from there on (participant 2 first, then participant 1).
  chain.columns->Set("G", variant::StringList{"", "UTC", "ss"});
  chain.columns->Set(
      "T", variant::DecimalList{decimal::Decimal::FromInt(0), decimal::Decimal::FromInt(8),
                                decimal::Decimal::FromInt(7)});
  EXPECT_EQ(Values("format([T];[G])", {2, 1}), "StringList[text:07 text:2024-05-01T10:00:08Z]");
}

TEST_F(FormatTest, DependsOnTheContestDate) {
  EXPECT_EQ(Dependencies("format([E];\"UTC\")"), (std::vector<int64_t>{23}));
  EXPECT_EQ(Dependencies("format(5)"), (std::vector<int64_t>{23}));
}

TEST_F(FormatTest, EachDistinctFormatIsParsedOnceThroughTheSharedCache) {
  times::testhook::ResetFormatCache();
  chain.columns->Set("F2", variant::StringList{"", "ss,k", "ss,k", "mm", "ss,k"});
  chain.columns->Set(
      "S2", variant::DecimalList{decimal::Decimal::FromInt(0), decimal::Decimal::FromInt(1),
                                 decimal::Decimal::FromInt(2), decimal::Decimal::FromInt(60),
                                 decimal::Decimal::FromInt(4)});
  EXPECT_EQ(Values("format([S2];[F2])", {1, 2, 3, 4}),
            "StringList[text:01,0 text:02,0 text:01 text:04,0]");
  EXPECT_EQ(times::testhook::FormatCacheSize(), 2u);
}

}  // namespace
}  // namespace omnix::functions
