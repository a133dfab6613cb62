#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "model/date/date.h"
#include "omnixserver/pkg/events/api/handlers.h"

namespace omnix::api {
namespace {

TEST(DefinitionRoutes, IDLists) {
  struct Case {
    std::string text;
    std::vector<int64_t> ids;
  } cases[] = {
      {"1,2,3", {1, 2, 3}}, {"4, 5", {4, 0}},  // pieces are not trimmed
      {"x,7", {0, 7}},      {"-2", {-2}},     {"", {0}},
  };
  for (const Case& c : cases) EXPECT_EQ(IDList(c.text), c.ids) << c.text;
}

TEST(DefinitionRoutes, VoucherIDsDropWhatIsNoNumber) {
  struct Case {
    std::string body;
    std::vector<int64_t> ids;
  } cases[] = {
      {"3;x;;5", {3, 5}},
      {" 4;6 ;7", {7}},
      {"", {}},
      {"12", {12}},
  };
  for (const Case& c : cases) EXPECT_EQ(VoucherIDs(c.body), c.ids) << c.body;
}

TEST(DefinitionRoutes, NewContestDefaults) {
  model::Contest c = NewContestModel();
  EXPECT_EQ(c.Sex, "m/f");
  EXPECT_EQ(c.LengthUnit, "m");
  EXPECT_EQ(c.TimeFormat, "hh:mm:ss");
  EXPECT_EQ(c.TimeRounding, 4);
  EXPECT_EQ(c.Laps, 1);
  EXPECT_EQ(c.ID, 0);
  EXPECT_TRUE(c.Name.empty());
  EXPECT_EQ(c.AgeStart.String(), date::New(1900, 1, 1).String());
  EXPECT_EQ(c.AgeEnd.String(), date::New(2100, 12, 31).String());
}

}  // namespace
}  // namespace omnix::api
