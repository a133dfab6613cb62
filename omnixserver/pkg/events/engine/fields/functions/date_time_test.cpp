// The date and time functions through the parser and the function registry.
#include "omnixserver/pkg/events/engine/fields/functions/date_time.h"

#include <gtest/gtest.h>

#include "model/date/date.h"
#include "omnixserver/pkg/events/engine/fields/functions/functions_testing.h"

namespace omnix::functions {
namespace {

using testing::Case;
using variant::testing::Describe;

// Participant 1: DT 2024-03-05 07:08:09 (no zone), Z the same wall clock at
// +02:00, DOB 2000-06-10.
class DateTest : public ::testing::Test, public testing::Formulas {
 protected:
  DateTest() {
    auto& c = *chain.columns;
    c.Set("DT", variant::DateTimeList{datetime::DateTime(), datetime::New(2024, 3, 5, 7, 8, 9)});
    c.Set("Z", variant::VariantList{variant::Variant(),
                                    variant::testing::Zoned(2024, 3, 5, 7, 8, 7200)});
    SetEntityColumn(
        "DateOfBirth",
        variant::DateList{date::Date(), date::New(2000, 6, 10), date::Date(), date::ZeroDateVB},
        41);
  }
};

class DateTable : public DateTest, public ::testing::WithParamInterface<Case> {};

TEST_P(DateTable, ValueOfParticipantOne) { Check(GetParam()); }

// clang-format off
const Case kDates[] = {
    {"date(\"dd.mm.yyyy hh:nn:ss\";#2024-03-05 07:08:09#)", "text:05.03.2024 07:08:09", "StringList"},
    {"date(\"dd.mm.yyyy hh:nn:ss\";[DT])", "text:05.03.2024 07:08:09"},
    {"date(\"d.m.yy h:n:s\";[DT])", "text:5.3.24 7:8:9"},
    {"date(\"DD.MM.YYYY\";#2024-03-05#)", "text:05.03.2024"},
    {"date(\"eee, ddd mmmm yyyy\";#2024-03-05#)", "text:Tuesday, 5th March 2024"},
    {"date(\"Datum: dd.mm.\";#2024-03-05#)", "text:565tu3: 05.03."},
    {"date(\"\\d\\at\\u\\m: dd.mm.\";#2024-03-05#)", "text:datum: 05.03."},
    {"date(\"dd\\\";#2024-03-05#)", "text:05\\"},
    {"date(\"\\Ä \\\\ x\";#2024-03-05#)", "text:ä \\ x"},
    {"date(\"mm nn\";[DT])", "text:03 08"},
    {"date(\"dddd\";#2024-03-05#)", "text:5th5"},
    {"date(\"yyy\";#2024-03-05#)", "text:24y"},
    {"date(\"yyyyy\";#2024-03-05#)", "text:2024y"},
    {"date(\"a\";#2024-03-05#)", "text:65"},
    {"date(\"a\";#2024-12-31#)", "text:366"},
    {"date(\"e\";#2021-01-03#)", "text:7"},
    {"date(\"ee e\";#2021-01-04#)", "text:Mon 1"},
    {"date(\"isoweek\";#2021-01-03#)", "text:2020-53"},
    {"date(\"IsoWeek\";#2024-03-05#)", "text:2024-10"},
    {"date(\"ww w\";#2021-01-03#)", "text:53 53"},
    {"date(\"w ww\";#2024-03-05#)", "text:10 10"},
    {"date(\"mmm mmmm\";#2024-09-01#)", "text:Sept September"},
    {"date(\"ee\";#2024-09-01#)", "text:Sun"},
    {"date(\"UTC\";[DT])", "text:2024-03-05T07:08:09Z"},
    {"date(\"utc\";[Z])", "text:2024-03-05T07:08:00+02:00"},
    {"date(\"unix\";[DT])", "text:1709622489"},
    {"date(\"hh:nn\";[Z])", "text:07:08"},
    {"date(\"dd.mm.yyyy\";#0001-01-01#)", "text:"},
    {"date(\"dd.mm.yyyy\";NULL)", "text:"},
    {"date(\"a\";\"b\";\"c\")", "empty", "VariantList"},
    // ageondate: the age on the day built from year, month and day.
    {"ageondate(2024;6;9)", "int:23", "IntList"},
    {"ageondate(2024;6;10)", "int:24"},
    {"ageondate(2024;13;1)", "int:24"},
    {"ageondate(2024;6)", "empty", "VariantList"},
    // timeFromString: typed times as decimal seconds.
    {"timeFromString(\"1:02:03.5\")", "dec:3723.5", "DecimalList"},
    {"timeFromString(\"-0:30\")", "dec:-30"},
    {"timeFromString(\"1,25\")", "dec:1.25"},
    {"timeFromString(\"\")", "dec:0"},
    {"timeFromString()", "dec:0", "DecimalList"},
    // elapsedtime: the time with its display format.
    {"elapsedtime(3723.5)", "text:[3723.5|HH:mm:ss]", "StringList"},
    {"elapsedtime(\"1:00\";\"mm:ss\")", "text:[60|mm:ss]"},
    {"elapsedtime(NULL)", "text:"},
    {"elapsedtime(\"\")", "text:"},
    {"elapsedtime(90;\"\")", "text:[90|]"},
    {"elapsedtime()", "text:"},
};
// clang-format on

INSTANTIATE_TEST_SUITE_P(Dates, DateTable, ::testing::ValuesIn(kDates));

TEST_F(DateTest, GermanNamesInEventsOfAustriaGermanyAndSwitzerland) {
  for (const char* country : {"40", "276", "756"}) {
    chain.settings.Set("EventCountry", variant::RString(country));
    EXPECT_EQ(Values("date(\"eee, d. mmmm yyyy\";#2024-03-05#)", {1}),
              "StringList[text:Dienstag, 5. März 2024]")
        << country;
    EXPECT_EQ(Values("date(\"ee mmm / ee mmm / mmm / ddd\";#2024-03-03#)", {1}),
              "StringList[text:So Mär / So Mär / Mär / 3rd]")
        << country;
  }
  chain.settings.Set("EventCountry", variant::RDecimal(decimal::Decimal::FromInt(276)));
  EXPECT_EQ(Values("date(\"mmm mmm\";#2024-10-01#)", {1}), "StringList[text:Okt Okt]");
  EXPECT_EQ(Values("date(\"mmm\";#2024-09-01#)", {1}), "StringList[text:Sept]");
  chain.settings.Set("EventCountry", variant::RInt(250));
  EXPECT_EQ(Values("date(\"eee, d. mmmm yyyy\";#2024-03-05#)", {1}),
            "StringList[text:Tuesday, 5. March 2024]");
}

TEST_F(DateTest, CurrentTimeIsTheWallClockOfTheEventsZone) {
  // Nine hours east of UTC, whatever the machine's zone.
  chain.settings.SetTimeZone(date::FixedZone("", 9 * 3600));
  const auto wall = [] {
    const date::Time t = date::Now().UTC().Add(std::chrono::hours(9));
    return datetime::New(t.Year(), t.Month(), t.Day(), t.Hour(), t.Minute(), t.Second());
  };
  for (const char* text : {"now()", "now(1;2)", "date()"}) {
    const datetime::DateTime before = wall();
    const variant::RList got = Served(text, {1, 2});
    const datetime::DateTime after = wall().Add(std::chrono::seconds(1));
    ASSERT_EQ(got.Kind(), variant::ListKind::kDateTime) << text;
    const datetime::DateTime& t = got.As<variant::DateTimeList>()[0];
    EXPECT_FALSE(t.HasZone()) << text;
    EXPECT_FALSE(t.Before(before)) << text << " " << Describe(t);
    EXPECT_TRUE(t.Before(after)) << text << " " << Describe(t);
    // Every participant gets the same instant.
    EXPECT_TRUE(got.As<variant::DateTimeList>()[1].Equal(t)) << text;
  }
  // The one-parameter form writes the current date-time.
  const std::string before = FormatDate(wall(), "yyyy-mm-dd hh:nn", DateLanguage::kEnglish);
  const std::string got = Served("date(\"yyyy-mm-dd hh:nn\")", {1}).Item(0).toString();
  const std::string after = FormatDate(wall(), "yyyy-mm-dd hh:nn", DateLanguage::kEnglish);
  EXPECT_TRUE(got == before || got == after) << got;
}

TEST_F(DateTest, Dependencies) {
  // date and now depend on the settings table, ageondate on the date of birth.
  EXPECT_EQ(Dependencies("date(\"dd\";[DT])"), (std::vector<int64_t>{7}));
  EXPECT_EQ(Dependencies("now()"), (std::vector<int64_t>{7}));
  EXPECT_EQ(Dependencies("ageondate(2024;1;1)"), (std::vector<int64_t>{41}));
  EXPECT_TRUE(Dependencies("timeFromString(\"1\")").empty());
}

TEST_F(DateTest, AgeWithoutADateOfBirth) {
  EXPECT_EQ(Values("ageondate(2024;6;10)", {1, 2, 3, 5}), "IntList[int:24 int:-1 int:-1 int:-1]");
}

}  // namespace
}  // namespace omnix::functions
