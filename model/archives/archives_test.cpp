#include "model/archives/archives.h"

#include <gtest/gtest.h>

#include "model/records/json_testing.h"

namespace omnix::archives {
namespace {

using model::testing::Case;
using model::testing::MustMarshal;

const std::string kParticipation =
    R"({"Event":"2024-0001","Contest":1,"Time":"0:45:10","TotRank":12,"MFRank":10,"AGRank":3,)"
    R"("Bib":101})";

TEST(ArchivesTest, JsonForms) {
  model::testing::ExpectJsonForms({
      Case<Contest>("Contest", R"({"ID":1,"Name":"10 km"})", R"({"ID":0,"Name":""})"),
      Case<Event>("Event",
                  R"({"ID":"2024-0001","Name":"City Run","Date":"2024-05-01",)"
                  R"("Contests":[{"ID":1,"Name":"10 km"}]})",
                  R"({"ID":"","Name":"","Date":"","Contests":null})"),
      Case<Participation>("Participation", kParticipation, R"({"Event":"","Contest":0,"Bib":0})"),
      Case<Participant>(
          "Participant",
          R"({"ID":9,"Transponder1":"T1","Transponder2":"T2","RegNo":"R","Title":"Dr.",)"
          R"("Language":"de","Lastname":"Lee","Firstname":"Ann","Sex":"f",)"
          R"("DateOfBirth":"1980-02-29","Street":"Main St 1","ZIP":"12345","State":"BY",)"
          R"("City":"Town","Country":276,"Nation":40,"Club":"RC","License":"L1","Phone":"1",)"
          R"("CellPhone":"2","Email":"a@b.test","AddFields":{"Shirt":"M","Splits":[1.50,null]},)"
          R"("Participations":[)" +
              kParticipation + "]}",
          R"({"ID":0,"DateOfBirth":""})", /*keysAreMembers=*/false),
      Case<ParticipationExt>(
          "ParticipationExt",
          R"({"EventDate":"2024-05-01","EventName":"City Run","ContestName":"10 km",)"
          R"("FinalTime":"0:45:10","TotRank":12,"MFRank":10,"AGRank":3,"Bib":101})",
          R"({"EventDate":"","EventName":"","ContestName":"","FinalTime":"","TotRank":0,)"
          R"("MFRank":0,"AGRank":0,"Bib":0})"),
      Case<Match>("Match", R"({"ID":9,"FirstName":"Ann","LastName":"Lee","Year":1980})",
                  R"({"ID":0,"FirstName":"","LastName":"","Year":0})"),
  });
}

TEST(ArchivesTest, LeftOutWhenEmpty) {
  Participant p;
  p.ID = 5;
  p.Lastname = "Lee";
  EXPECT_EQ(MustMarshal(p), R"({"ID":5,"Lastname":"Lee","DateOfBirth":""})");

  Participation s;
  s.Event = "E";
  s.Contest = 1;
  EXPECT_EQ(MustMarshal(s), R"({"Event":"E","Contest":1,"Bib":0})");
}

TEST(ArchivesTest, ParticipantKeysInAnyCase) {
  Participant p;
  ASSERT_EQ(json::Unmarshal(R"({"id":3,"LASTNAME":"Lee","dateofbirth":"1990-01-02",)"
                            R"("addfields":{"Shirt":"M"},"participations":[{"bib":7}]})",
                            p),
            nullptr);
  EXPECT_EQ(p.ID, 3);
  EXPECT_EQ(p.Lastname, "Lee");
  EXPECT_EQ(p.DateOfBirth.String(), "1990-01-02");
  ASSERT_EQ(p.AddFields.size(), 1u);
  EXPECT_EQ(p.AddFields.at("Shirt").Bytes(), R"("M")");
  ASSERT_EQ(p.Participations.size(), 1u);
  EXPECT_EQ(p.Participations[0].Bib, 7);
}

}  // namespace
}  // namespace omnix::archives
