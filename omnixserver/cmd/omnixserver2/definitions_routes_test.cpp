// The routes of an event's definitions over the job protocol with the real
// program: age groups, bib ranges, the chip file, contests, custom fields,
// entry fees, overwrite values, results, splits, the table, team scores,
// vouchers and web hooks.
#include <gtest/gtest.h>

#include <fstream>
#include <string>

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

bool Has(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

// One server with one new event, bound on one connection.
class DefinitionRoutesTest : public testclient::RouteTest {
 protected:
  // Two participants of contest 1, bibs 1 and 2.
  void Prepare(const std::string& path) override {
    sqlite::SQLite maker;
    maker.filename = path;
    ASSERT_EQ(maker.Create(), nullptr);
    auto [e, err] = engine::NewOmnixFile(
        path, [](const errors::Error& err) { ADD_FAILURE() << "fatal: " << errors::Text(err); });
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    for (int64_t bib : {1, 2}) ASSERT_EQ(e->Participants->Add(bib, 1, "test").err, nullptr);
    e->Close(false);
  }
};

TEST_F(DefinitionRoutesTest, ContestDefaultsAndRenumbering) {
  // No OldID and only a name: a new contest with the defaults.
  Answer a = Call("contests/save", R"({"Name":"10 km"})");
  ASSERT_EQ(a.result, 1) << a.data;
  const std::string id = a.data;
  a = Call("contests/get?id=" + id);
  ASSERT_EQ(a.result, 1) << a.data;
  for (const char* part : {R"("Name":"10 km")", R"("Sex":"m/f")", R"("LengthUnit":"m")",
                           R"("TimeFormat":"hh:mm:ss")", R"("TimeRounding":4)", R"("Laps":1)",
                           R"("AgeStart":"1900-01-01")", R"("AgeEnd":"2100-12-31")"}) {
    EXPECT_TRUE(Has(a.data, part)) << part << " in " << a.data;
  }
  // One key changes one field, the others keep their stored values.
  a = Call("contests/save?OldID=" + id, R"({"Laps":3})");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, id);
  // Renumbering: OldID and a body that gives only the new ID.
  a = Call("contests/save?OldID=" + id, R"({"ID":4})");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, "4");
  a = Call("contests/get?id=4");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_TRUE(Has(a.data, R"("Name":"10 km")")) << a.data;
  EXPECT_TRUE(Has(a.data, R"("Laps":3)")) << a.data;
  a = Call("contests/get?id=" + id);
  EXPECT_EQ(a.result, -404);
  EXPECT_EQ(a.data, R"({"error":"contest )" + id + R"( not found"})");
  // Without OldID, the body's ID addresses the stored contest.
  a = Call("contests/save", R"({"ID":4,"Name":"Half"})");
  ASSERT_EQ(a.data, "4");
  a = Call("contests/get");
  ASSERT_EQ(a.result, 1);
  EXPECT_TRUE(Has(a.data, R"("Name":"Half")")) << a.data;
  EXPECT_TRUE(Has(a.data, R"("Laps":3)")) << a.data;

  EXPECT_EQ(Call("contests/save", "{nope").result, -400);
  EXPECT_TRUE(Has(Call("contests/save", "").data, "could not unmarshall JSON"));
  EXPECT_EQ(Call("contests/delete?id=-1").data, R"({"error":"no id given"})");
  EXPECT_EQ(Call("contests/delete?id=4").result, 0);
  EXPECT_EQ(Call("contests/get").data, "null");
}

TEST_F(DefinitionRoutesTest, CustomFieldNames) {
  Answer a = Call("fields/save", R"([{"Name":"Shirt"},{"Name":"shirt"}])");
  EXPECT_EQ(a.result, -400);
  EXPECT_EQ(a.data, R"({"error":"name \"shirt\" not unique"})");
  EXPECT_EQ(Call("fields/get").data, "null");
  a = Call("fields/save", R"([{"Name":"City"}])");
  EXPECT_EQ(a.result, -400);
  EXPECT_TRUE(Has(a.data, "not accepted, cannot have duplicate names")) << a.data;
  a = Call("fields/save", R"([{"Name":"Shirt","Enabled":true},{"Name":"Club2"}])");
  ASSERT_EQ(a.result, 1) << a.data;
  ASSERT_EQ(a.data.front(), '[');
  const std::string second =
      a.data.substr(a.data.find(',') + 1, a.data.size() - a.data.find(',') - 2);
  a = Call("fields/get?id=" + second);
  EXPECT_TRUE(Has(a.data, R"("Name":"Club2")")) << a.data;
  a = Call("fields/get?id=9");
  EXPECT_EQ(a.result, -404);
  EXPECT_EQ(a.data, R"({"error":"custom field with ID 9 not found"})");
  a = Call("fields/delete?id=9");
  EXPECT_EQ(a.result, -400);
  EXPECT_EQ(Call("fields/delete?id=" + second).result, 0);
  a = Call("fields/get");
  EXPECT_TRUE(Has(a.data, "Shirt"));
  EXPECT_FALSE(Has(a.data, "Club2"));
}

TEST_F(DefinitionRoutesTest, AgeGroupsBibRangesAndChipFile) {
  for (const char* c : {R"({"ID":1})", R"({"ID":2})", R"({"ID":5})"}) {
    ASSERT_EQ(Call("contests/save", c).result, 1);
  }
  Answer a =
      Call("agegroups/save", R"([{"Name":"M40","AGSet":2,"Contest":5},{"Name":"W40","AGSet":2},)"
                             R"({"Name":"Open","AGSet":1}])");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, "[1,2,3]");
  // "set" and "agegroupset" add up.
  std::string bySet = Call("agegroups/get?set=2").data;
  EXPECT_EQ(Call("agegroups/get?agegroupset=2").data, bySet);
  EXPECT_EQ(Call("agegroups/get?set=1&agegroupset=1").data, bySet);
  EXPECT_TRUE(Has(bySet, "W40") && !Has(bySet, "Open")) << bySet;
  // Only those of contest 5: the others stay.
  EXPECT_EQ(Call("agegroups/delete?contest=5").result, 0);
  EXPECT_TRUE(Has(Call("agegroups/get?set=2").data, "W40"));
  EXPECT_TRUE(Has(Call("agegroups/get?set=1").data, "Open"));
  // Reassigning: the participant look-up answers before anything changes;
  // without bib and pid every participant is reassigned.
  Answer r = Call("agegroups/reassign?bib=1&pid=1");
  EXPECT_EQ(r.result, -400);
  EXPECT_EQ(r.data, R"({"error":"both bib and pid given"})");
  EXPECT_EQ(Call("agegroups/reassign?bib=999").data, R"({"error":"bib not found"})");
  EXPECT_EQ(Call("agegroups/reassign?AGSet=1&addonly=1").result, 0);
  EXPECT_EQ(Call("agegroups/delete").result, 0);  // every age group
  EXPECT_EQ(Call("agegroups/get?set=1").data, "null");
  EXPECT_EQ(Call("agegroups/save", "").result, -400);

  a = Call("bibranges/save",
           R"([{"BibStart":1,"BibEnd":99,"Contest":1},{"BibStart":100,"BibEnd":199,"Contest":2}])");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, "[1,2]");
  a = Call("bibranges/get?id=1&contest=2");  // the id wins
  EXPECT_TRUE(Has(a.data, R"("BibStart":1,)")) << a.data;
  EXPECT_EQ(a.data.front(), '{');
  a = Call("bibranges/get?contest=2");
  EXPECT_TRUE(Has(a.data, R"("BibStart":100)") && !Has(a.data, R"("BibStart":1,)")) << a.data;
  a = Call("bibranges/get?id=7");
  EXPECT_EQ(a.data, R"({"error":"bib range 7 not found"})");
  a = Call("bibranges/delete");
  EXPECT_EQ(a.result, -400);
  EXPECT_EQ(a.data, R"({"error":"bib range 0 not found"})");

  ASSERT_EQ(Call("chipfile/save", "CHIP1;7\r\nCHIP2;8").result, 0);
  a = Call("chipfile/get");
  EXPECT_EQ(a.result, 1);
  EXPECT_TRUE(Has(a.data, "CHIP2;8")) << a.data;
  EXPECT_EQ(Call("chipfile/clear").result, 0);
  EXPECT_EQ(Call("chipfile/get").data, "");
}

TEST_F(DefinitionRoutesTest, EntryFeesAndOverwriteValues) {
  ASSERT_EQ(Call("contests/save", R"({"Name":"Run"})").data, "1");
  ASSERT_EQ(Call("contests/save", R"({"ID":2,"Name":"Walk"})").data, "2");
  Answer a =
      Call("entryfees/save", R"([{"Name":"base","Fee":"20"},{"Name":"c2","Contest":2,"Fee":"5"}])");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, "[1,2]");
  a = Call("entryfees/get?contest=0");
  EXPECT_TRUE(Has(a.data, "base") && !Has(a.data, "c2")) << a.data;
  a = Call("entryfees/get?contest=");
  EXPECT_TRUE(Has(a.data, "base") && Has(a.data, "c2")) << a.data;
  a = Call("entryfees/get?id=2");
  EXPECT_EQ(a.data.front(), '{');
  EXPECT_EQ(Call("entryfees/get?id=8").result, -404);
  EXPECT_EQ(Call("entryfees/delete?id=0").data, R"({"error":"no id given"})");
  EXPECT_EQ(Call("entryfees/delete?id=2").result, 0);

  // Overwritten values of the two participants.
  ASSERT_EQ(Call("results/save", R"([{"ID":1,"Name":"Finish"},{"ID":2,"Name":"Half"}])").result, 0);
  EXPECT_EQ(Call("overwritevalues/save?bib=1&result=1&value=100").result, 0);
  EXPECT_EQ(Call("overwritevalues/save?bib=2&result=2&value=50").result, 0);
  EXPECT_EQ(Call("overwritevalues/count?result=-1").data, "2");
  EXPECT_EQ(Call("overwritevalues/count").data, "0");  // result 0
  EXPECT_EQ(Call("overwritevalues/count?result=1").data, "1");
  EXPECT_EQ(Call("overwritevalues/count?bib=2&result=-1").data, "1");
  EXPECT_EQ(Call("overwritevalues/count?bib=2&pid=1").data,
            R"({"error":"both bib and pid given"})");
  EXPECT_EQ(Call("overwritevalues/count?bib=99").data, R"({"error":"bib not found"})");
  EXPECT_EQ(Call("overwritevalues/delete?filter=%5BBib%5D%3D1&result=-1").result, 0);
  EXPECT_EQ(Call("overwritevalues/count?result=-1").data, "1");
}

TEST_F(DefinitionRoutesTest, ResultsSplitsTableAndTeamScores) {
  Answer a = Call("results/save", R"([{"OldID":0,"ID":1,"Name":"Finish"},)"
                                  R"({"ID":2,"Name":"Net","Formula":"[Time1]"}])");
  ASSERT_EQ(a.result, 0) << a.data;  // done, no IDs
  EXPECT_TRUE(Has(Call("results/get?onlyFormulas=1").data, "Net"));
  EXPECT_FALSE(Has(Call("results/get?onlyFormulas=1").data, "Finish"));
  EXPECT_TRUE(Has(Call("results/get?NoFormulas=1").data, "Finish"));
  EXPECT_EQ(Call("results/get?onlyFormulas=1&NoFormulas=1").data, "null");
  EXPECT_TRUE(Has(Call("results/get?name=net").data, R"("ID":2)"));
  // Renaming through OldID.
  ASSERT_EQ(Call("results/save", R"([{"OldID":2,"ID":5,"Name":"Net"}])").result, 0);
  EXPECT_EQ(Call("results/get?id=2").data, R"({"error":"result 2 not found"})");
  EXPECT_TRUE(Has(Call("results/get?id=5").data, R"("Name":"Net")"));
  EXPECT_EQ(Call("results/delete").data, R"({"error":"no id given"})");
  EXPECT_EQ(Call("results/delete?id=5").result, 0);
  EXPECT_EQ(Call("results/save", "[").result, -400);

  ASSERT_EQ(Call("timingpoints/save", R"({"Name":"Finish"})").result, 0);
  ASSERT_EQ(Call("contests/save", R"({"ID":1})").result, 1);
  a = Call("splits/save", R"([{"ID":-1,"Name":"Finish","TimingPoint":"Finish","Contest":1}])");
  ASSERT_EQ(a.result, 1) << a.data;
  const std::string splitID = a.data.substr(1, a.data.size() - 2);
  EXPECT_TRUE(Has(Call("splits/get?contest=1").data, "Finish"));
  EXPECT_EQ(Call("splits/get?contest=2").data, "null");
  EXPECT_EQ(Call("splits/get?id=" + splitID).data.front(), '{');
  EXPECT_EQ(Call("splits/delete?id=").data, R"({"error":"no id given"})");
  EXPECT_EQ(Call("splits/delete?id=" + splitID).result, 0);
  EXPECT_EQ(Call("splits/get?id=" + splitID).result, -404);

  ASSERT_EQ(Call("table/save", R"([{"Index1":"A","Value":"1"},null,{"Index1":"B"}])").result, 0);
  a = Call("table/get");
  EXPECT_TRUE(Has(a.data, R"({"ID":1,"Index1":"A")")) << a.data;
  EXPECT_TRUE(Has(a.data, R"({"ID":3,"Index1":"B")")) << a.data;
  EXPECT_EQ(Call("table/save").result, 0);  // an empty body empties the table
  EXPECT_EQ(Call("table/get").data, "null");

  a = Call("teamscores/save", R"({"Name":"Teams"})");
  ASSERT_EQ(a.result, 1) << a.data;
  const std::string tsID = a.data;
  a = Call("teamscores/get?id=" + tsID);
  EXPECT_EQ(a.data.front(), '[');  // a list of one
  EXPECT_TRUE(Has(a.data, "Teams"));
  EXPECT_EQ(Call("teamscores/get?id=77").data, R"({"error":"team score 77 not found"})");
  EXPECT_EQ(Call("teamscores/delete?id=x").data, R"({"error":"no id given"})");
  EXPECT_EQ(Call("teamscores/delete?id=" + tsID).result, 0);
  EXPECT_EQ(Call("teamscores/save", "{").result, -400);
}

TEST_F(DefinitionRoutesTest, VouchersAndWebHooks) {
  Answer a = Call("vouchers/save", R"([{"Code":"A","Contest":4},{"Code":"B","Contests":[],)"
                                   R"("Contest":4},{"Code":"C"},{"Code":"D"},{"Code":"E"}])");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, "[1,2,3,4,5]");
  EXPECT_TRUE(Has(Call("vouchers/get?code=a").data, R"("Contests":[4])"));
  EXPECT_TRUE(Has(Call("vouchers/get?code=B").data, R"("Contests":null)"));
  EXPECT_TRUE(Has(Call("vouchers/get?code=C").data, R"("Contests":null)"));
  EXPECT_EQ(Call("vouchers/get?code=nope").data, "null");
  // Pieces that are no numbers are dropped.
  EXPECT_EQ(Call("vouchers/delete", "3;x;;5").result, 0);
  a = Call("vouchers/get");
  EXPECT_FALSE(Has(a.data, R"("Code":"C")") || Has(a.data, R"("Code":"E")")) << a.data;
  // An unknown ID stops the list: 1 is deleted, 4 stays.
  a = Call("vouchers/delete", "1;99;4");
  EXPECT_EQ(a.result, -400);
  EXPECT_EQ(a.data, R"({"error":"voucher 99 not found"})");
  a = Call("vouchers/get");
  EXPECT_FALSE(Has(a.data, R"("Code":"A")")) << a.data;
  EXPECT_TRUE(Has(a.data, R"("Code":"D")")) << a.data;
  EXPECT_EQ(Call("vouchers/save", "x").result, -400);

  EXPECT_EQ(Call("webhooks/get").data, "null");
  a = Call("webhooks/save", R"([{"Name":"a","URL":"https://example.org/a"},)"
                            R"({"Name":"b","URL":"https://example.org/b"}])");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, "[1,2]");
  a = Call("webhooks/get");
  EXPECT_TRUE(Has(a.data, R"("ID":1,)") && Has(a.data, R"("OrderPos":2)")) << a.data;
  EXPECT_EQ(Call("webhooks/delete").data, R"({"error":"no id given"})");
  a = Call("webhooks/delete?id=7");
  EXPECT_EQ(a.result, -404);
  EXPECT_EQ(a.data, R"({"error":"webhook not found"})");
  EXPECT_EQ(Call("webhooks/delete?id=1").result, 0);
  EXPECT_FALSE(Has(Call("webhooks/get").data, R"("Name":"a")"));
}

}  // namespace
}  // namespace omnix::omnixserver2
