// The tables are fixtures written here: small sample tables with made-up
// numbers, never real age-grading data.
#include "omnixserver/pkg/events/engine/fields/functions/agegraded/agegraded.h"

#include <gtest/gtest.h>

#include <fstream>

#include "lib/log/testing.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::agegraded {
namespace {

void write(const std::string& dir, const std::string& name, const std::string& text) {
  std::ofstream(dir + "/" + name, std::ios::binary) << text;
}

// Sample men's table: 8000 before 12000, a second 5000 column after the
// first, CR LF line ends, a short line and an age outside the table.
constexpr const char* kSampleMen =
    "x;5000;8000;12000;5000\r\n"
    ";780;1300;2100;999\r\n"
    "35;0.97;0.96;0.95;0.5\r\n"
    "40;0.9;0.89;0.88;0.5\r\n"
    "41;0.8\r\n"
    "150;1;1;1;1\r\n"
    "100;x;0.1;0.1;0.1\r\n";
constexpr const char* kSampleWomen =
    ";12000;8000\n"
    ";2300;1500\n"
    "40;0.7;0.75\n";

class TablesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    write(dir.path(), "AgeGraded2015M.csv", kSampleMen);
    write(dir.path(), "AgeGraded2015F.csv", kSampleWomen);
    write(dir.path(), "AgeGraded2020M.csv", kSampleMen);
    write(dir.path(), "AgeGraded2025M.csv", kSampleMen);
    write(dir.path(), "AgeGraded2025F.csv", kSampleWomen);
  }
  std::function<std::string()> at() {
    return [p = dir.path()] { return p; };
  }
  memdbtest::TempDir dir;
};

TEST_F(TablesTest, NearestDistanceFirstOfEqualsAndColumnOrder) {
  Tables t(kEdition2020, at());
  EXPECT_DOUBLE_EQ(t.Factor(10000, "M", 35), 0.96);  // 8000 comes before 12000
  EXPECT_DOUBLE_EQ(t.Factor(5000, "M", 40), 0.9);    // the first 5000 column
  EXPECT_EQ(t.OC(5000, "M"), 780);
  EXPECT_EQ(t.OC(10000, "m"), 1300);
  Tables w(kEdition2025, at());
  EXPECT_DOUBLE_EQ(w.Factor(10000, "f", 40), 0.7);  // reversed order: 12000 first
  EXPECT_EQ(w.OC(10000, "F"), 2300);
}

TEST_F(TablesTest, AgesOutsideAndSkippedLines) {
  Tables t(kEdition2025, at());
  EXPECT_EQ(t.Factor(5000, "M", 101), 0);
  EXPECT_EQ(t.Factor(5000, "M", -1), 0);
  EXPECT_EQ(t.OC(5000, "M"), 780);         // the age does not matter
  EXPECT_EQ(t.Factor(5000, "M", 41), 0);   // the short line was skipped
  EXPECT_EQ(t.Factor(5000, "M", 100), 0);  // "x" reads as 0
  EXPECT_DOUBLE_EQ(t.Factor(8000, "M", 100), 0.1);
  EXPECT_EQ(t.Level(decimal::Decimal::FromInt(1000), 5000, "M", 101), 0);
}

TEST_F(TablesTest, SexChoicePerEdition) {
  Tables t15(kEdition2015, at());
  Tables t20(kEdition2020, at());
  EXPECT_DOUBLE_EQ(t15.Factor(5000, "m", 35), 0.97);
  EXPECT_EQ(t15.Factor(5000, "W", 35), 0);
  EXPECT_EQ(t15.OC(5000, ""), 0);
  EXPECT_DOUBLE_EQ(t20.Factor(5000, "W", 35), 0.97);  // every other sex is a man here
  EXPECT_DOUBLE_EQ(t20.Factor(5000, "", 35), 0.97);
}

TEST_F(TablesTest, FarDistancesPerEdition) {
  Tables t15(kEdition2015, at());
  Tables t20(kEdition2020, at());
  EXPECT_DOUBLE_EQ(t15.Factor(2012000, "M", 35), 0.95);
  EXPECT_EQ(t20.Factor(2012000, "M", 35), 0);
  EXPECT_EQ(t20.OC(2012000, "M"), 0);
}

TEST_F(TablesTest, Level) {
  write(dir.path(), "AgeGraded2025M.csv", ";5000\n;780\n35;0.9\n");
  Tables t(kEdition2025, at());
  EXPECT_NEAR(t.Level(decimal::Decimal::FromInt(1000), 5000, "M", 35), 0.866667, 1e-6);
  EXPECT_EQ(t.Level(decimal::Decimal::FromInt(0), 5000, "M", 35), 0);
  EXPECT_EQ(t.Level(decimal::Decimal::FromInt(-5), 5000, "M", 35), 0);
}

TEST_F(TablesTest, MissingFileLoggedOnceAndOtherSexUnaffected) {
  log::testhook::Capture cap;
  Tables t(kEdition2020, at());
  EXPECT_EQ(t.Factor(5000, "F", 35), 0);
  EXPECT_EQ(t.OC(5000, "F"), 0);
  EXPECT_DOUBLE_EQ(t.Factor(5000, "M", 35), 0.97);
  EXPECT_EQ(cap.count("could not load AgeGraded2020F.csv"), 1u) << cap.text();
  EXPECT_EQ(cap.count("AgeGraded2020M.csv"), 0u);
  // A file that appears later is not read: the load is never repeated.
  write(dir.path(), "AgeGraded2020F.csv", kSampleWomen);
  EXPECT_EQ(t.Factor(12000, "F", 40), 0);
}

TEST_F(TablesTest, TheOldEditionsMessage) {
  memdbtest::TempDir empty;
  log::testhook::Capture cap;
  Tables t(kEdition2015, [p = empty.path()] { return p; });
  EXPECT_EQ(t.Factor(5000, "M", 35), 0);
  EXPECT_EQ(cap.count("cound not load AgeGraded2015M.csv"), 1u) << cap.text();
  EXPECT_EQ(cap.count("cound not load AgeGraded2015F.csv"), 1u);
}

TEST(ParseTable, FewerThanTwoLinesIsEmpty) {
  EXPECT_TRUE(ParseTable("").empty());
  EXPECT_TRUE(ParseTable(";5000").empty());
  const auto t = ParseTable(";5000;x\n;780\n");
  ASSERT_EQ(t.size(), 2u);
  EXPECT_EQ(t[1].Distance, 0);
  EXPECT_EQ(t[1].OC, 0);
}

}  // namespace
}  // namespace omnix::agegraded
