#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "model/variant/variant_codec.h"
#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::participantscmd {
namespace {

using command::testing::TestEvent;
using Table = std::vector<std::vector<variant::Variant>>;

class ImportTableTest : public ::testing::Test {
 protected:
  ImportTableTest() : cmd(*ev.e, ev.hub->Sync()) {}

  // The table from JSON rows, as the route decodes it.
  static Table T(std::string_view json) {
    Table t;
    EXPECT_EQ(json::Unmarshal(json, t), nullptr);
    return t;
  }
  // The answer: result code and data.
  std::pair<int64_t, std::string> Import(const Table& t, bool add, bool update, int64_t idCols) {
    std::unique_ptr<job::JobResult> r = cmd.Import(t, add, update, idCols, ev.jb);
    return {r->Result, r->Data};
  }
  std::shared_ptr<const model::Participant> ByBib(int64_t bib) {
    auto [pid, ok] = ev.e->Participants->PIDByBib(bib);
    if (!ok) return nullptr;
    return ev.e->Participants->Get(pid).value;
  }

  TestEvent ev;
  Participants cmd;
};

TEST_F(ImportTableTest, EmptyTablesAreAnswered) {
  const std::string none = R"({"Added":0,"Updated":0,"PIDs":null})";
  EXPECT_EQ(Import({}, true, true, 0), (std::pair<int64_t, std::string>{1, none}));
  EXPECT_EQ(Import(T(R"([["Bib","Lastname"]])"), true, true, 0),
            (std::pair<int64_t, std::string>{1, none}));
  EXPECT_EQ(ev.e->Participants->Count(), 0);
}

TEST_F(ImportTableTest, BadBibsAreRefusedBeforeAnythingIsWritten) {
  for (std::string cell : {"0", "-3", "\"abc\""}) {
    auto [code, data] =
        Import(T(R"([["Bib","Lastname"],[7,"Ok"],[)" + cell + R"(,"Bad"]])"), true, true, 0);
    EXPECT_EQ(code, -400) << cell;
    EXPECT_NE(data.find("invalid value for bib in import data: '"), std::string::npos) << data;
  }
  EXPECT_EQ(ev.e->Participants->Count(), 0);
}

TEST_F(ImportTableTest, ByBibCreatesUpdatesAndDrawsBibs) {
  ev.AddParticipant(3);
  auto [code, data] = Import(T(R"([["Bib","Lastname","Firstname"],
      [3,"Three","Tina"],[5,"Five","Fred"],["","Drawn","Dora"],["","",""],[9,"Short"]])"),
                             true, true, 0);
  ASSERT_EQ(code, 1) << data;
  // Bib 3 existed (record ID 1); 5 and a drawn bib above the highest are
  // new; the empty row and the row of the wrong length are skipped.
  EXPECT_EQ(data, R"({"Added":2,"Updated":1,"PIDs":[1,2,3]})");
  EXPECT_EQ(ByBib(3)->Lastname, "Three");
  EXPECT_EQ(ByBib(5)->Firstname, "Fred");
  ASSERT_TRUE(ByBib(6));
  EXPECT_EQ(ByBib(6)->Lastname, "Drawn");
  EXPECT_EQ(ByBib(6)->CreatedBy, "tester");

  // Without adding, an unknown bib answers 0 and nothing is created.
  auto [code2, data2] =
      Import(T(R"([["Bib","Lastname"],[42,"Nobody"],[5,"Kept"]])"), false, false, 0);
  ASSERT_EQ(code2, 1);
  EXPECT_EQ(data2, R"({"Added":0,"Updated":0,"PIDs":[0,2]})");
  EXPECT_EQ(ByBib(5)->Lastname, "Five");
}

TEST_F(ImportTableTest, MappingColumnsMatchWithoutCase) {
  Import(T(R"([["Bib","Lastname","Firstname"],[1,"Smith","Ann"],[2,"Jones","Bob"]])"), true, true,
         0);
  // Mapping by last and first name: "SMITH"/"ann" is Ann Smith, whose names
  // are not rewritten; an unknown pair is added with a drawn bib.
  auto [code, data] = Import(T(R"([["Lastname","Firstname","Club"],
      ["SMITH","ann","LG"],["New","Nina","TV"]])"),
                             true, true, 2);
  ASSERT_EQ(code, 1) << data;
  EXPECT_EQ(data, R"({"Added":1,"Updated":1,"PIDs":[1,3]})");
  EXPECT_EQ(ByBib(1)->Lastname, "Smith");
  EXPECT_EQ(ByBib(1)->Club, "LG");
  EXPECT_EQ(ByBib(3)->Lastname, "New");

  // Keys that repeat in the table, or empty keys without adding, are refused.
  auto [c1, d1] = Import(T(R"([["Lastname","Club"],["a","x"],["A","y"]])"), false, false, 1);
  EXPECT_EQ(c1, -400);
  EXPECT_NE(d1.find("participant mapping fields are not unique in import data: a"),
            std::string::npos)
      << d1;
  auto [c2, d2] = Import(T(R"([["Lastname","Club"],["","x"]])"), false, true, 1);
  EXPECT_EQ(c2, -400);
  EXPECT_NE(d2.find("participant mapping fields are empty in import data"), std::string::npos);
  // A key that two participants share in the event.
  Import(T(R"([["Bib","Lastname"],[10,"Twin"],[11,"twin"]])"), true, true, 0);
  auto [c3, d3] = Import(T(R"([["Lastname","Club"],["TWIN","x"]])"), false, true, 1);
  EXPECT_EQ(c3, -400);
  EXPECT_NE(d3.find("participant mapping fields are not unique in existing event: twin"),
            std::string::npos)
      << d3;
}

TEST_F(ImportTableTest, ContestByNameAndDefault) {
  model::Contest c;
  c.Name = "Half Marathon";
  auto [id, err] = ev.e->Contests->InsertChange(0, c);
  ASSERT_EQ(err, nullptr);
  // The only contest is the default; a name resolves without case and blanks.
  auto [code, data] =
      Import(T(R"([["Bib","Contest"],[1," half marathon "],[2,"Unknown"],[3,""]])"), true, true, 0);
  ASSERT_EQ(code, 1) << data;
  EXPECT_EQ(ByBib(1)->Contest, id);
  EXPECT_EQ(ByBib(2)->Contest, id);
  EXPECT_EQ(ByBib(3)->Contest, id);
}

}  // namespace
}  // namespace omnix::participantscmd
