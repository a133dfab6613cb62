#include "lib/helpers/web/webhelpers.h"

#include <gtest/gtest.h>

#include "model/date/date.h"

namespace omnix::helpers {
namespace {

TEST(FormatDateRangeTest, DayMonthYearLayoutSharesMonthAndYear) {
  using date::New;
  const struct {
    date::Date d1, d2;
    const char* want;
  } cases[] = {
      {New(2024, 3, 5), New(2024, 3, 7), "05.-07.03.2024"},
      {New(2024, 3, 5), New(2024, 3, 6), "05./06.03.2024"},
      {New(2024, 3, 30), New(2024, 4, 2), "30.03.-02.04.2024"},
      {New(2023, 12, 30), New(2024, 1, 2), "30.12.2023-02.01.2024"},
      {New(2024, 3, 7), New(2024, 3, 5), "07./05.03.2024"},  // d2 before d1: a slash
      {New(2024, 3, 5), New(2024, 3, 5), "05.03.2024"},
      {New(2024, 3, 5), date::Date(), "05.03.2024"},
      {New(2024, 3, 5), date::ZeroDate, "05.03.2024"},
      {New(2024, 3, 5), date::ZeroDateVB, "05.03.2024"},
      {date::Date(), date::Date(), ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatDateRange(c.d1, c.d2, kDayMonthYearLayout), c.want)
        << c.d1.String() << " " << c.d2.String();
  }
}

TEST(FormatDateRangeTest, OtherLayoutsWriteBothDatesInFull) {
  const date::Date d1 = date::New(2024, 3, 5), d2 = date::New(2024, 3, 7);
  EXPECT_EQ(FormatDateRange(d1, d2, "2006-01-02"), "2024-03-05-2024-03-07");
  EXPECT_EQ(FormatDateRange(d1, d2, "02/01/2006"), "05/03/2024-07/03/2024");
  EXPECT_EQ(FormatDateRange(d1, date::Date(), "02/01/2006"), "05/03/2024");
}

TEST(IsEmailValidListTest, EveryPieceMustBeAnAddress) {
  const struct {
    const char* in;
    bool want;
  } cases[] = {
      {"a@example.com", true},
      {"a@example.com ; b@example.org", true},
      {"a@example.com ; b@example.org;", false},
      {"a@example.com;;b@example.org", false},
      {"a@example.com; no-address", false},
      {"", false},
      {" ", false},
  };
  for (const auto& c : cases) EXPECT_EQ(IsEmailValidList(c.in), c.want) << c.in;
}

TEST(ValidFileNameTest, KeepsOnlySafeCharacters) {
  const struct {
    const char* in;
    const char* want;
  } cases[] = {
      {"Müller/Ergebnis: 2024?.pdf", "MullerErgebnis 2024.pdf"},
      {"Liste (final)_v-2.xlsx", "Liste (final)_v-2.xlsx"},
      {"a\\b\"c*d<e>f|g", "abcdefg"},
      {"Ærø Straße", "AEro Strasse"},
      {"日本", ""},
  };
  for (const auto& c : cases) EXPECT_EQ(ValidFileName(c.in), c.want) << c.in;
}

TEST(IntersectIntTest, KeepsOrderAndRepetitionsOfTheFirst) {
  using V = std::vector<int64_t>;
  const struct {
    V a1, a2, want;
  } cases[] = {
      {{3, 1, 2, 3, 5}, {5, 3}, {3, 3, 5}},
      {{1, 2}, {}, {}},
      {{}, {1}, {}},
      {{-1, 4}, {4, 4, -1}, {-1, 4}},
  };
  for (const auto& c : cases) EXPECT_EQ(IntersectInt(c.a1, c.a2), c.want);
}

}  // namespace
}  // namespace omnix::helpers
