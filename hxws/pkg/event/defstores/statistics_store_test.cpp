// The statistic store against the real event server.
#include "hxws/pkg/event/defstores/statistics_store.h"

#include <gtest/gtest.h>

#include "hxws/pkg/event/defstores/store_testing.h"
#include "model/date/date.h"
#include "omnixbase/omnixclient/participants.h"

namespace omnix::statistics {
namespace {

using defstores::testing::StoreServerTest;

class StatisticStoreTest : public StoreServerTest {
 protected:
  StatisticStore Store() { return StatisticStore(settings); }
};

TEST_F(StatisticStoreTest, NewGetAndFailures) {
  StatisticStore s = Store();
  auto [a4, err] = Change([&] { return s.New("Ages"); });
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(Stored("Statistic_Ages").rfind(R"({"Name":"Ages","Type":"","Row":"Year",)", 0), 0u);
  EXPECT_EQ(s.Get("Ages").value.PageWidth, decimal::Decimal::FromInt(210));
  EXPECT_EQ(errors::Text(s.New("AGES").err), "statistics AGES already existing");

  ASSERT_EQ(Change([&] { return settings->SaveValue("EventCountry", variant::RInt(840)); }),
            nullptr);
  ASSERT_EQ(Change([&] { return s.New("US").err; }), nullptr);
  auto [us, uerr] = s.Get("US");
  ASSERT_EQ(uerr, nullptr) << errors::Text(uerr);
  EXPECT_EQ(us.PageSize, 5);
  EXPECT_EQ(us.PageHeight, decimal::Decimal::FromInt(279));

  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{
           {"Statistic_Empty", ""}, {"Statistic_Null", "null"}, {"Statistic_Text", "Year"}}) {
    ASSERT_EQ(Change([&] { return settings->SaveValue(name, variant::RString(value)); }), nullptr);
  }
  struct Case {
    std::string name;     // asked for
    int64_t no;           // error number
    std::string message;  // the message
  };
  const Case cases[] = {{"", 400, "no name given"},
                        {"Empty", 404, "statistics Empty not found"},
                        {"Missing", 404, "statistics Missing not found"},
                        {"Null", 400, "error parsing statistic from json"},
                        {"Text", 400, "error parsing statistic from json"}};
  for (const Case& c : cases) {
    auto [got, gerr] = s.Get(c.name);
    EXPECT_EQ(errors::Text(gerr), c.message) << c.name;
    EXPECT_EQ(errors::No(gerr), c.no) << c.name;
  }
}

TEST_F(StatisticStoreTest, RenameCopyAndOrder) {
  StatisticStore s = Store();
  ASSERT_EQ(Change([&] { return s.New("Ages").err; }), nullptr);
  ASSERT_EQ(Change([&] { return s.New("Clubs").err; }), nullptr);
  EXPECT_EQ(errors::Text(s.Copy("Ages", "AGES")), "statistics AGES already existing");
  EXPECT_EQ(errors::Text(s.Rename("Ages", "clubs")), "statistics clubs already existing");
  EXPECT_EQ(errors::Text(s.Rename("Ages", "")), "no newname given");
  ASSERT_EQ(Change([&] { return s.Rename("Ages", "AGES"); }), nullptr);
  ASSERT_EQ(Change([&] { return s.Copy("AGES", "Years"); }), nullptr);
  ASSERT_EQ(Change([&] { return s.Rename("Clubs", "Teams"); }), nullptr);
  EXPECT_EQ(Names("Statistic_"), (std::vector<std::string>{"AGES", "Teams", "Years"}));
  EXPECT_EQ(s.Get("Teams").value.Name, "Teams");
  ASSERT_EQ(Change([&] {
              return settings->SaveValue("StatisticsOrder", variant::RString("Years\nTeams"));
            }),
            nullptr);
  EXPECT_EQ(s.Names().value, (std::vector<std::string>{"Years", "Teams", "AGES"}));
}

// The age classes of the old regional report, as the event server reckons
// them: participants without a birth date are in none.
TEST_F(StatisticStoreTest, RegionalReportAgeClasses) {
  ASSERT_EQ(Change([&] {
              return settings->SaveValue("EventDate", variant::RDate(date::New(2024, 6, 1)));
            }),
            nullptr);
  omnixclient::Participants p(conn_);
  auto [created, cerr] = p.New(1, 0, false);
  ASSERT_EQ(cerr, nullptr) << errors::Text(cerr);
  struct Case {
    int year;          // year of birth; 0: none
    std::string want;  // the class
  };
  const Case cases[] = {{2012, "1: Schüler 15 J. u. jünger"},
                        {2008, "2: Jugendliche (16 bis 19 J.)"},
                        {1989, "4: Senioren (30 bis 49 J.)"},
                        {1960, "5: Senioren (50 J. und älter)"},
                        {0, ""}};
  const std::string row(statistic::kLVNRow);
  for (const Case& c : cases) {
    variant::VariantMap changes;
    changes.emplace("DateOfBirth",
                    c.year ? variant::RDate(date::New(c.year, 1, 1)) : variant::RString(""));
    auto [fields, err] = p.GetFieldsWithChanges(omnixclient::Bib(1), {"Age", row}, changes);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    EXPECT_EQ(fields[row].toString(), c.want) << c.year << " age " << fields["Age"].toString();
  }
}

}  // namespace
}  // namespace omnix::statistics
