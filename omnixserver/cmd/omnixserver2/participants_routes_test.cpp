// The participant routes of the real program over the job protocol, on an
// event file prepared beforehand.
#include <gtest/gtest.h>

#include <fstream>

#include "lib/helpers/general/general.h"
#include "omnixserver/cmd/omnixserver2/route_testing.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::omnixserver2 {
namespace {

namespace fs = std::filesystem;
using testclient::Answer;
using testclient::Client;
using testclient::FileBytes;
using testclient::Job;
using testclient::Program;
using testclient::URI;

// One contest with a bib range 1-100; participants with bibs 1, 2, 3 and 5
// named A, B, C and E; bib 4 forbidden.
void PrepareEvent(const std::string& path) {
  sqlite::SQLite maker;
  maker.filename = path;
  ASSERT_EQ(maker.Create(), nullptr);
  auto [e, err] = engine::NewOmnixFile(
      path, [](const errors::Error& err) { ADD_FAILURE() << "fatal: " << errors::Text(err); });
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  model::Contest c;
  c.ID = 1;
  c.Name = "Run";
  ASSERT_EQ(e->Contests->InsertChange(0, c).err, nullptr);
  model::BibRange r;
  r.BibStart = 1;
  r.BibEnd = 100;
  r.Contest = 1;
  ASSERT_EQ(e->BibRanges->InsertChange({r}).err, nullptr);
  ASSERT_EQ(e->Settings->SaveValue("ForbiddenBibs", variant::RString("4"), 0, 0).err, nullptr);
  for (auto [bib, name] :
       std::vector<std::pair<int64_t, std::string>>{{1, "A"}, {2, "B"}, {3, "C"}, {5, "E"}}) {
    auto [pid, aerr] = e->Participants->Add(bib, 1, "test");
    ASSERT_EQ(aerr, nullptr);
    job::OmnixJob jb;
    participants::FieldChanges ch{{participant::FldLastName, variant::RString(name)}};
    ASSERT_EQ(e->Participants->UpdateParticipant(pid, ch, true, false, jb), nullptr);
  }
  e->Dependencies->Solve();
  e->Close(false);
}

class ParticipantRoutesTest : public testclient::RouteTest {
 protected:
  void Prepare(const std::string& path) override { PrepareEvent(path); }
  // The last names by bib, as a JSON list of [bib, name] rows.
  std::string Names(int64_t bib) {
    Answer a = Call(URI("part/getfields", {{"bib", std::to_string(bib)}, {"fields", "Lastname"}}));
    return a.data;
  }
};

TEST_F(ParticipantRoutesTest, BibProposals) {
  Answer a = Call(URI("part/freebib", {}));
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.data, "6");  // 4 is forbidden: the gap search finds nothing
  a = Call(URI("part/freebib", {{"maxbibplus1", "1"}, {"preferred", "50"}}));
  EXPECT_EQ(a.data, "50");
  a = Call(URI("part/freebib", {{"contest", "1"}}));
  EXPECT_EQ(a.data, "6");
  a = Call(URI("part/forbiddenbibs", {}));
  EXPECT_EQ(a.data, "[4]");
  a = Call(URI("part/freebibinrange", {{"rangeid", "0"}}));
  EXPECT_EQ(a.result, -400);
  EXPECT_EQ(a.data, R"({"error":"no valid rangeid given"})");
  a = Call(URI("part/freebibinrange", {{"rangeid", "99"}}));
  EXPECT_EQ(a.result, -404);
  a = Call(URI("part/bibranges", {}), R"({"Contest":1})");
  EXPECT_EQ(a.result, 1);
  EXPECT_NE(a.data.find("\"BibEnd\":100"), std::string::npos) << a.data;
}

TEST_F(ParticipantRoutesTest, ReadOut) {
  // The query's list and the body are read as one text: "Lastname,Bi" + "b".
  Answer a = Call(URI("part/getfields", {{"bib", "2"}, {"fields", "Lastname,Bi"}}), "b");
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.data, R"({"Lastname":"B","Bib":2})");
  a = Call(URI("part/getfields", {{"pid", "2"}, {"fields", "Bib,Bib,Password"}}));
  EXPECT_EQ(a.data, R"({"Bib":2,"Bib":2,"Password":null})");
  a = Call(URI("part/getfields", {{"bib", "2"}, {"pid", "2"}}));
  EXPECT_EQ(a.result, -400);
  EXPECT_EQ(a.data, R"({"error":"both bib and pid given"})");
  a = Call(URI("part/getfieldswithchanges", {{"bib", "2"}, {"fields", "Lastname,[Bib]*2"}}),
           R"({"Lastname":"Changed","Bib":7})");
  EXPECT_EQ(a.data, R"({"Lastname":"Changed","[Bib]*2":14})");
  EXPECT_EQ(Names(2), R"({"Lastname":"B"})");
}

TEST_F(ParticipantRoutesTest, SaveFields) {
  Answer a = Call("part/savefields", "");
  EXPECT_EQ(a.result, 0);
  a = Call("part/savefields", R"({"Bib":9,"Lastname":"New"})");
  EXPECT_EQ(a.result, 0) << a.data;
  EXPECT_EQ(Names(9), R"({"Lastname":"New"})");
  a = Call("part/savefields", R"([{"ID":1,"Firstname":"X","DateOfBirth":"24.12.1980"},
                                  {"Bib":3,"Lastname":"See"}])");
  EXPECT_EQ(a.result, 0) << a.data;
  a = Call(URI("part/getfields", {{"bib", "1"}, {"fields", "Firstname,DateOfBirth"}}));
  EXPECT_EQ(a.data, R"({"Firstname":"X","DateOfBirth":"1980-12-24"})");
  EXPECT_EQ(Names(3), R"({"Lastname":"See"})");
  a = Call("part/savefields", R"({"Bib":0,"Lastname":"None"})");
  EXPECT_EQ(a.data, R"({"error":"no bib or ID given"})");
  a = Call("part/savefields", R"({"ID":77})");
  EXPECT_EQ(a.data, R"({"error":"pid not found"})");
  a = Call("part/savefields", R"( [{"Bib":3}])");
  EXPECT_EQ(a.result, -400);
  EXPECT_NE(a.data.find("could not unmarshall JSON"), std::string::npos) << a.data;
  // A participant named in the query applies to every object.
  a = Call(URI("part/savefields", {{"bib", "5"}, {"userName", "desk"}}), R"({"Club":"RC"})");
  EXPECT_EQ(a.result, 0);
  a = Call(URI("part/getfields", {{"bib", "5"}, {"fields", "Club"}}));
  EXPECT_EQ(a.data, R"({"Club":"RC"})");
}

TEST_F(ParticipantRoutesTest, SaveValueArrayAndSingleValues) {
  Answer a = Call("part/savevaluearray", R"([{"Bib":1,"FieldName":"Club","Value":"X"},
      {"Bib":2,"FieldName":"Club","Value":"Y"},{"Bib":1,"FieldName":"Club","Value":"Z"}])");
  EXPECT_EQ(a.result, 0) << a.data;
  EXPECT_EQ(Call(URI("part/getfields", {{"bib", "1"}, {"fields", "Club"}})).data,
            R"({"Club":"Z"})");
  a = Call("part/savevaluearray", R"([{"Bib":1,"FieldName":"Club","Value":"Q"},
      {"Bib":99,"FieldName":"Club","Value":"Y"}])");
  EXPECT_EQ(a.data, R"({"error":"bib not found"})");
  EXPECT_EQ(Call(URI("part/getfields", {{"bib", "1"}, {"fields", "Club"}})).data,
            R"({"Club":"Z"})");
  a = Call(URI("part/savevalue", {{"bib", "2"}, {"fieldname", "Lastname"}, {"value", "Bee"}}));
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(Names(2), R"({"Lastname":"Bee"})");
  a = Call(URI("part/saveexpression",
               {{"bib", "2"}, {"fieldname", "Firstname"}, {"value", "[Lastname] & [Bib]"}}));
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(Call(URI("part/getfields", {{"bib", "2"}, {"fields", "Firstname"}})).data,
            R"({"Firstname":"Bee2"})");
}

TEST_F(ParticipantRoutesTest, NewSwapDeleteAndBulk) {
  Answer a = Call(URI("part/new", {{"contest", "1"}, {"firstfree", "1"}}));
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.data, "6");  // 4 is forbidden
  a = Call(URI("part/new", {{"bib", "20"}, {"v2", "1"}}));
  EXPECT_EQ(a.data, R"({"ID":6,"Bib":20})");

  a = Call(URI("part/swapbibs", {{"bib1", "1"}, {"bib2", "5"}}));
  EXPECT_EQ(a.result, 0) << a.data;
  EXPECT_EQ(Names(5), R"({"Lastname":"A"})");
  EXPECT_EQ(Names(1), R"({"Lastname":"E"})");
  a = Call(URI("part/swapbibs", {{"bib1", "1"}}));
  EXPECT_EQ(a.data, R"({"error":"neither bib nor pid given"})");

  a = Call("part/delete");
  EXPECT_EQ(a.result, -400);
  EXPECT_EQ(Call(URI("data/count", {})).data, "6");
  a = Call(URI("part/delete", {{"filter", "[Bib]>=6"}}));
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(Call(URI("data/count", {})).data, "4");

  a = Call(URI("part/datamanipulation",
               {{"filter", "[Bib]<3"}, {"field1", "Club"}, {"value1", "\"C\" & [Bib]"}}),
           R"({"Comment":"\"note\""})");
  EXPECT_EQ(a.result, 0) << a.data;
  EXPECT_EQ(Call(URI("part/getfields", {{"bib", "2"}, {"fields", "Club,Comment"}})).data,
            R"({"Club":"C2","Comment":"note"})");

  a = Call(URI("part/resetbibs", {{"sort", "Lastname DESC"}}));
  EXPECT_EQ(a.result, 0) << a.data;
  // E, C, B, A from bib 1, skipping the forbidden 4.
  EXPECT_EQ(Names(1), R"({"Lastname":"E"})");
  EXPECT_EQ(Names(5), R"({"Lastname":"A"})");

  a = Call(URI("part/createblanks", {{"from", "1"}, {"to", "8"}, {"SkipExcluded", "1"}}));
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(Call(URI("data/count", {})).data, "7");

  a = Call(URI("part/entryfee", {{"bibs", "1,x"}}));
  EXPECT_EQ(a.data, R"({"error":"neither bib nor pid given"})");
  a = Call(URI("part/entryfee", {}));
  EXPECT_EQ(a.data, R"({"error":"no bibs or pids given"})");
  a = Call(URI("part/clearbankinformation", {{"bib", "1"}}));
  EXPECT_EQ(a.result, 0);
  a = Call("part/resetids");
  EXPECT_EQ(a.data, R"({"error":"cannot reset IDs, file has participants"})");
}

}  // namespace
}  // namespace omnix::omnixserver2
