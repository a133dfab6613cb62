// The age-grading tables here are fixtures: small made-up samples, not real
// age-grading data.
#include "omnixserver/pkg/events/engine/fields/functions/age_graded.h"

#include <gtest/gtest.h>

#include <fstream>

#include "lib/log/testing.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/engine/core/open_event_testing.h"
#include "omnixserver/pkg/events/engine/fields/functions/agegraded/agegraded.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"
#include "omnixserver/pkg/server/config/config.h"

namespace omnix::functions {
namespace {

class AgeGradedFunctionsTest : public ::testing::Test {
 protected:
  // The tables load once per process: every test of this binary that
  // reaches them sees these fixtures (no 2020 women's table).
  static void SetUpTestSuite() {
    static memdbtest::TempDir dir;
    auto write = [&](const char* name, const char* text) {
      std::ofstream(dir.path() + "/" + name, std::ios::binary) << text;
    };
    const char* men = ";5000;10000\n;780;1620\n35;0.9;0.95\n40;0.85;0.9\n";
    const char* women = ";5000;10000\n;900;1900\n35;0.8;0.85\n";
    write("AgeGraded2015M.csv", men);
    write("AgeGraded2015F.csv", women);
    write("AgeGraded2020M.csv", men);
    write("AgeGraded2025M.csv", men);
    write("AgeGraded2025F.csv", women);
    config::InitWorkingDir(dir.path());
    // The first use loads the tables; the missing one is logged then.
    log::testhook::Capture cap;
    agegraded::Tables2020().OC(5000, "F");
    missingLogged = cap.count("could not load AgeGraded2020F.csv");
    otherLogged = cap.count("could not load AgeGraded2020M.csv");
  }
  static inline size_t missingLogged = 0;
  static inline size_t otherLogged = 0;
  void SetUp() override {
    model::Contest c;
    c.ID = 1;
    c.Name = "10K";
    c.Length = decimal::Decimal::FromInt(10);
    c.LengthUnit = "km";
    ASSERT_EQ(ev->Contests->InsertChange(0, c).err, nullptr);
    man = add(1, "M");
    woman = add(2, "F");
  }
  gen::PartID add(int64_t bib, const char* sex) {
    const gen::PartID pid = ev.Add(bib, 1);
    participants::FieldChanges ch{
        {participant::FldSex, variant::RString(sex)},
        {participant::FldDateOfBirth, variant::RDate(date::New(1989, 1, 1))}};
    EXPECT_EQ(ev->Participants->UpdateParticipant(pid, ch, true, true, job::OmnixJob{}), nullptr);
    return pid;
  }
  std::string typ(std::string_view formula, gen::PartID pid) {
    const fields::FieldPtr f = ev.Get(formula);
    if (!f) return "?";
    const variant::RList l = f->GetValueMulti({pid}, nullptr);
    return variant::Variant(l.Item(0)).toString() + "/" + std::to_string(l.Item(0).getType());
  }

  engine::testing::OpenEvent ev{{{"EventDate", "2024-05-01"}}};
  gen::PartID man = 0, woman = 0;
};

TEST_F(AgeGradedFunctionsTest, DefaultsAreTheParticipantsOwnData) {
  ASSERT_EQ(ev.Text("Contest.Length.Meters", man), "10000");
  ASSERT_EQ(ev.Text("Age", man), "35");
  EXPECT_EQ(ev.Text("ageGradedFactor2020()", man), "0.95");
  EXPECT_EQ(ev.Text("AGEGRADEDOC2025()", woman), "1900");
  EXPECT_EQ(ev.Text("agegradedfactor2025()", woman), "0.85");
  // No time yet: level 0, a decimal rather than an empty value.
  const variant::RList l = ev.Get("ageGradedLevel2025()")->GetValueMulti({man}, nullptr);
  EXPECT_EQ(l.Item(0).getType(), variant::TypeRDecimal);
  EXPECT_EQ(l.Item(0).toString(), "0");
}

TEST_F(AgeGradedFunctionsTest, ParametersReplaceTheDefaultsInOrder) {
  EXPECT_EQ(ev.Text("ageGradedFactor2015(5000; \"m\"; 40)", woman), "0.85");
  EXPECT_EQ(ev.Text("ageGradedFactor2015(5000; \"W\"; 40)", woman), "0");
  EXPECT_EQ(ev.Text("ageGradedFactor2020(5000; \"W\"; 40)", woman), "0.85");      // men's table
  EXPECT_EQ(ev.Text("ageGradedFactor2020(5000; \"M\"; 40; 99)", woman), "0.85");  // 4th ignored
  EXPECT_EQ(ev.Text("ageGradedOC2015(5000)", man), "780");
  // One parameter: the time; distance 10000, sex M and age 35 are the
  // participant's. 1620 / 1800 / 0.95 = 0.947368...
  EXPECT_EQ(ev.Text("ageGradedLevel2025(1800)", man), "0.9474");
  EXPECT_EQ(ev.Text("ageGradedLevel2025(1000; 5000; \"M\"; 35)", man), "0.8667");
  EXPECT_EQ(ev.Text("ageGradedLevel2025(1000; 5000; \"M\"; 101)", man), "0");
  EXPECT_EQ(ev.Text("ageGradedLevel2015(1000; 5000; \"X\"; 35)", man), "0");
}

TEST_F(AgeGradedFunctionsTest, MissingTableGivesZeroForWomenOnlyAndIsLoggedOnce) {
  log::testhook::Capture cap;
  EXPECT_EQ(ev.Text("ageGradedFactor2020()", woman), "0");
  EXPECT_EQ(ev.Text("ageGradedOC2020()", woman), "0");
  EXPECT_EQ(ev.Text("ageGradedFactor2020()", man), "0.95");
  EXPECT_EQ(missingLogged, 1u);
  EXPECT_EQ(otherLogged, 0u);
  EXPECT_EQ(cap.count("could not load"), 0u);  // never again
}

TEST_F(AgeGradedFunctionsTest, DependsOnTheDefaultFields) {
  dependency::Dependency want;
  for (const char* f : {"Time.Decimal", "Sex", "Age", "Contest.Length.Meters"}) {
    ev.Get(f)->AddDependency(want);
  }
  dependency::Dependency got;
  ev.Get("ageGradedLevel2020(1; 2; \"M\"; 3)")->AddDependency(got);
  for (int64_t id : want.GetEntityIDs()) EXPECT_TRUE(got.HasEntityID(id)) << id;
}

}  // namespace
}  // namespace omnix::functions
