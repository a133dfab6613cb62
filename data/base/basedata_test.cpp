#include "data/base/basedata.h"

#include <gtest/gtest.h>

namespace omnix::basedata {
namespace {

Address Addr(std::string company, std::string first, std::string last, std::string street,
             std::string zip, std::string state, std::string city) {
  Address a;
  a.Company = std::move(company);
  a.FirstName = std::move(first);
  a.LastName = std::move(last);
  a.Street = std::move(street);
  a.Street2 = "not shown";
  a.ZIP = std::move(zip);
  a.State = std::move(state);
  a.City = std::move(city);
  a.Country = 276;
  a.VATID = "DE1";
  a.EORI = "E1";
  return a;
}

TEST(AddressTest, Format) {
  struct Case {
    std::string name;
    Address a;
    std::string want;
  };
  const Case cases[] = {
      {"empty: the street line and a blank", Address(), "\n "},
      {"company equal to last name, no first name: no name line",
       Addr("Miller", "", "Miller", "Main St 1", "12345", "", "Town"),
       "Miller\nMain St 1\n12345 Town"},
      {"with a first name the name line is there",
       Addr("Miller", "Ann", "Miller", "Main St 1", "12345", "", "Town"),
       "Miller\nAnn Miller\nMain St 1\n12345 Town"},
      {"last name only, no company", Addr("", "", "Smith", "Road 2", "9", "", "City"),
       "Smith\nRoad 2\n9 City"},
      {"first name only is trimmed", Addr("", "Bo", "", "", "", "", ""), "Bo\n\n "},
      {"with a state", Addr("", "Ann", "Lee", "1 Elm", "90210", "CA", "Beverly Hills"),
       "Ann Lee\n1 Elm\nBeverly Hills, CA 90210"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.a.Format(), c.want) << c.name;
}

TEST(AddressTest, TrimSpaceAndJSON) {
  Address a{" Co ", "\tAnn", "Lee\n", " s ", " s2", " 1 ", " st ", " c ", 276, " v ", " e "};
  a.TrimSpace();
  const Address want{"Co", "Ann", "Lee", "s", "s2", "1", "st", "c", 276, "v", "e"};
  EXPECT_EQ(json::Marshal(a).value, json::Marshal(want).value);
  EXPECT_EQ(json::Marshal(want).value,
            R"({"Company":"Co","FirstName":"Ann","LastName":"Lee","Street":"s","Street2":"s2",)"
            R"("ZIP":"1","State":"st","City":"c","Country":276,"VATID":"v","EORI":"e"})");
}

TEST(EventErrorReportTest, JSON) {
  EventErrorReport r{date::MakeTime(2026, 1, 2, 3, 4, 5, 120000000, date::Location::UTC()), "calc",
                     "boom"};
  EXPECT_EQ(json::Marshal(r).value,
            R"({"Timestamp":"2026-01-02T03:04:05.12Z","Context":"calc","Error":"boom"})");
}

}  // namespace
}  // namespace omnix::basedata
