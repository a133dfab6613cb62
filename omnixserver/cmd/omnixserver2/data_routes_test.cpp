// The data, dependency and exporter routes of the real program over the job
// protocol, on an event file prepared beforehand.
#include <gtest/gtest.h>

#include <fstream>

#include "lib/helpers/general/general.h"
#include "omnixserver/cmd/omnixserver2/route_testing.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/command/data/data_testing.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::omnixserver2 {
namespace {

namespace fs = std::filesystem;
using testclient::Answer;
using testclient::Client;
using testclient::FileBytes;
using testclient::Job;
using testclient::Program;
using testclient::URI;

// A request URI: the route and the query pairs, values escaped.
// Two contests, four participants; contest 1 has a course track with three
// splits and a leg.
void PrepareEvent(const std::string& path) {
  sqlite::SQLite maker;
  maker.filename = path;
  ASSERT_EQ(maker.Create(), nullptr);
  auto [e, err] = engine::NewOmnixFile(
      path, [](const errors::Error& err) { ADD_FAILURE() << "fatal: " << errors::Text(err); });
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  data::testing::AddContestsAndParticipants(*e);
  ASSERT_EQ(e->memDB->Settings()->SaveValue("GPXFileName", variant::RString("c1.gpx"), 0, 1).err,
            nullptr);
  model::TimingPoint tp;
  tp.Name = "TP1";
  tp.Position = "47.1,11.2";
  ASSERT_EQ(e->TimingPoints->InsertChange("", tp), nullptr);
  struct split {
    int64_t id;
    std::string name, dist;
    int64_t from, type;
  };
  const std::vector<split> splits = {{1, "A", "5", 0, model::SplitTypeSplit},
                                     {2, "B", "2", -1, model::SplitTypeInternal},
                                     {3, "C", "1", 1, model::SplitTypeSplit},
                                     {4, "Leg", "9", 0, model::SplitTypeLeg}};
  for (const split& s : splits) {
    model::Split rec;
    rec.ID = s.id;
    rec.Contest = 1;
    rec.Name = s.name;
    rec.Distance = decimal::Decimal::FromString(s.dist).value;
    rec.DistanceUnit = "km";
    rec.DistanceFrom = s.from;
    rec.OrderPos = 100 * s.id;
    rec.SplitType = s.type;
    rec.TimingPoint = s.id == 1 ? "TP1" : "";
    ASSERT_EQ(e->memDB->Splits()->InsertChange(rec).err, nullptr);
  }
  e->Dependencies->Solve();
  e->Close(false);
}

class DataRoutesTest : public testclient::RouteTest {
 protected:
  void Prepare(const std::string& path) override { PrepareEvent(path); }
};

TEST_F(DataRoutesTest, Lists) {
  Answer a = Call(URI(
      "data/list", {{"fields", "Bib,LastName"}, {"sort", "LastName DESC"}, {"listformat", "csv"}}));
  EXPECT_EQ(a.result, 2);
  EXPECT_EQ(a.data, "\"1\";\"Zeller\"\r\n\"3\";\"Meier\"\r\n\"4\";\"Bauer\"\r\n\"2\";\"adam\"\r\n");

  // A format the server does not know is answered as XML.
  a = Call(
      URI("data/list", {{"fields", "Bib,[Bib]*2"}, {"filterBib", "3"}, {"listformat", "PDF"}}));
  EXPECT_EQ(a.result, 3);
  EXPECT_EQ(a.data,
            "<list>\r\n<record>\r\n<Bib>3</Bib>\r\n<_Bib__2>6</_Bib__2>\r\n</record>\r\n</list>");

  // Fields as a JSON list, filter parameters, groups and JSON objects.
  a = Call(URI("data/list", {{"fields", R"(["Contest","LastName"])"},
                             {"filterSex", "m"},
                             {"sort", "Contest,Bib"},
                             {"groups", "Contest"},
                             {"listformat", "JSONOBJECT"}}));
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.data, R"({"#1_1":[["Zeller"],["adam"]]})");

  // The size guard: 4 participants * 100,000 copies * 1,400 bytes.
  a = Call(URI("data/list", {{"fields", "#" + std::string(1399, 'x')},
                             {"MultiplierField", "100000"},
                             {"listformat", "CSV"}}));
  EXPECT_EQ(a.result, -500);
  EXPECT_NE(a.data.find("Canceled list, would create about 534 MB of data."), std::string::npos)
      << a.data;
}

TEST_F(DataRoutesTest, SplitFieldsInLists) {
  // Split names as fields: the split's name, its distance in kilometres and
  // whether it has a time, for bib 1 (contest 1) and bib 4 (contest 2, no
  // such split).
  Answer a = Call(URI("data/list", {{"fields", "Bib,A.Name,A.Distance.KM,A.Exists,Leg.Name"},
                                    {"sort", "Bib"},
                                    {"filter", "[Bib]=1 OR [Bib]=4"},
                                    {"listformat", "csv"}}));
  EXPECT_EQ(a.result, 2);
  EXPECT_EQ(a.data, "\"1\";\"A\";\"5\";\"0\";\"Leg\"\r\n\"4\";\"\";\"0\";\"0\";\"\"\r\n");
}

TEST_F(DataRoutesTest, CountsWithFilterParameters) {
  EXPECT_EQ(Call("data/count").data, "4");
  const Answer byParams = Call(URI("data/count", {{"filterContest", "1"}, {"filterSex", "f"}}));
  const Answer byFilter = Call(URI("data/count", {{"filter", R"([Contest]=1 AND [Sex]="f")"}}));
  EXPECT_EQ(byParams.result, 1);
  EXPECT_EQ(byParams.data, "1");
  EXPECT_EQ(byParams.data, byFilter.data);
  EXPECT_EQ(Call(URI("data/counter", {{"filterContest", "1,2"}})).data, "4");
  EXPECT_EQ(Call(URI("data/count", {{"filterContest", "-1"}})).data, "4");
  // What a client sends as the sex stays a text of the formula.
  EXPECT_EQ(Call(URI("data/count", {{"filterSex", R"(f" OR "1"="1)"}})).data, "0");
}

TEST_F(DataRoutesTest, PivotEvalMapData) {
  Answer a = Call(
      URI("data/transformation",
          {{"colfield", "Sex"}, {"rowfield", "Contest"}, {"mode", "1"}, {"filterContest", "2"}}));
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.data, R"([["Contest",1,2],["f",1,1],["m",2,0],["",3,1]])");

  a = Call("data/eval", R"(["1+2","\"a\" & \"b\""])");
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.data, R"([3,"ab"])");
  EXPECT_EQ(Call("data/eval", "[]").data, "[]");
  a = Call("data/eval", R"({"x":1})");
  EXPECT_EQ(a.result, -400);
  EXPECT_NE(a.data.find("could not unmarshall JSON"), std::string::npos) << a.data;

  a = Call(URI("data/mapdata", {{"labelExpr", "  LastName "}, {"filterExpr", "[Bib]<=2"}}));
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(
      a.data,
      R"({"1":{"Color":"#ff0000","Splits":[{"Name":"A","Distance":5000,"Position":"47.1,11.2"},)"
      R"({"Name":"B","Distance":7000,"Internal":true},{"Name":"C","Distance":6000}],)"
      R"("Participants":{"Columns":["SplitsTime","SplitsExists","Labels"],"Data":{)"
      R"("1":[[0,0,0],"000","Zeller"],"2":[[0,0,0],"000","adam"]}}}})");
}

// data/eval answers in the codec's form of an API answer, whatever the
// values' own text forms are.
TEST_F(DataRoutesTest, EvalAnswersValuesInTheCodecsForm) {
  Answer a = Call("data/eval", R"(["1+1","\"x\"","NULL","2 ^ 0.5","0.10000 + 0.2"])");
  EXPECT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, R"([2,"x",null,1.4142135623730951,0.30000000000000004])");
  // No JSON form: refused with the codec's message, not written as a bare word.
  a = Call("data/eval", R"(["1+1","2.0 ^ 10000"])");
  EXPECT_EQ(a.result, -500) << a.data;
  EXPECT_EQ(a.data, R"({"error":"json: unsupported value: +Inf"})");
  for (const char* body : {"[null]", R"(["1",null])", "null", "[1]", ""}) {
    a = Call("data/eval", body);
    EXPECT_EQ(a.result, -400) << body << " " << a.data;
    EXPECT_NE(a.data.find("could not unmarshall JSON"), std::string::npos) << body << a.data;
  }
}

TEST_F(DataRoutesTest, DependenciesAndExporters) {
  Answer a = Call("dependencies/show");
  EXPECT_EQ(a.result, 2);
  a = Call("dependencies/circularreferences");
  EXPECT_EQ(a.result, 2);
  EXPECT_EQ(a.data, "");

  EXPECT_EQ(Call("exporters/get").data, "null");
  a = Call("exporters/save", R"({"Name":"Live","Filter":"[Contest]=1"})");
  ASSERT_EQ(a.result, 1) << a.data;
  const std::string id = a.data;
  a = Call("exporters/get?id=" + id);
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.data.substr(0, 1), "[");
  EXPECT_NE(a.data.find(R"("Filter":"[Contest]=1")"), std::string::npos) << a.data;
  // Keys the body leaves out are stored empty.
  a = Call("exporters/save", R"({"ID":)" + id + R"(,"Name":"Live 2"})");
  EXPECT_EQ(a.data, id);
  a = Call("exporters/get");
  EXPECT_NE(a.data.find(R"("Name":"Live 2")"), std::string::npos) << a.data;
  EXPECT_NE(a.data.find(R"("Filter":"")"), std::string::npos) << a.data;
  EXPECT_EQ(Call("exporters/save", "{").result, -400);

  EXPECT_EQ(Call("exporters/delete?id=0").result, -400);
  EXPECT_EQ(Call("exporters/delete?id=" + id).result, 0);
  a = Call("exporters/delete?id=" + id);
  EXPECT_EQ(a.result, -400);
  EXPECT_NE(a.data.find("exporter " + id + " not found"), std::string::npos) << a.data;
  a = Call("exporters/get?id=" + id);
  EXPECT_EQ(a.result, -404);
  // Entry fees answer through their command: none yet.
  EXPECT_EQ(Call("entryfees/get").data, "null");
}

}  // namespace
}  // namespace omnix::omnixserver2
