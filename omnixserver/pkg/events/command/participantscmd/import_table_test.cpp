#include <gtest/gtest.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <map>
#include <mutex>
#include <thread>
#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "model/variant/variant_codec.h"
#include "omnixserver/pkg/events/command/command_testing.h"
#include "omnixserver/pkg/events/command/participantscmd/participants.h"
#include "omnixserver/pkg/events/memdb/memdb.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"
#include "omnixserver/pkg/events/memdb/participants/participants_testing.h"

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

  // Every column of the participant's row in the event file, as text.
  std::map<std::string, std::string> FileRow(int64_t id) {
    std::map<std::string, std::string> out;
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(ev.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, "SELECT * FROM participants WHERE ID = ?", -1, &st, nullptr),
              SQLITE_OK);
    sqlite3_bind_int64(st, 1, id);
    if (sqlite3_step(st) == SQLITE_ROW) {
      for (int i = 0; i < sqlite3_column_count(st); ++i) {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, i));
        out[sqlite3_column_name(st, i)] = text ? text : "<null>";
      }
    }
    sqlite3_finalize(st);
    sqlite3_close(db);
    return out;
  }
  int64_t FileCount(const std::string& sql) {
    sqlite3* db = nullptr;
    EXPECT_EQ(sqlite3_open_v2(ev.path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr), SQLITE_OK);
    sqlite3_stmt* st = nullptr;
    EXPECT_EQ(sqlite3_prepare_v2(db, sql.c_str(), -1, &st, nullptr), SQLITE_OK) << sql;
    const int64_t n = sqlite3_step(st) == SQLITE_ROW ? sqlite3_column_int64(st, 0) : -1;
    sqlite3_finalize(st);
    sqlite3_close(db);
    return n;
  }

  TestEvent ev;
  Participants cmd;
};

TEST_F(ImportTableTest, ImportedRowsEqualRowsSavedOneByOne) {
  const Table t = T(R"([["Bib","Lastname","Firstname","Sex","DateOfBirth","Club","City","ZIP",
      "Email","Comment"],
      [1,"Smith","Ann","f","1980-05-17","LG","Springfield","12345","a@b.c","first"],
      [2,"Jones","Bob","m","17.05.1981","","Shelbyville","","","<&>"],
      [3,"Lee","","","","TV","","99","",""]])");
  auto [code, data] = Import(t, true, true, 0);
  ASSERT_EQ(code, 1) << data;
  EXPECT_EQ(data, R"({"Added":3,"Updated":0,"PIDs":[1,2,3]})");

  // The same rows saved one by one under other bibs: a new participant, then
  // its values.
  for (size_t r = 1; r < t.size(); ++r) {
    const gen::PartID pid = ev.AddParticipant(variant::ToInt(t[r][0]) + 100);
    FieldValues values;
    for (size_t c = 1; c < t[0].size(); ++c) {
      values.emplace_back(ev.e->Fields->GetField(variant::ToString(t[0][c]), nullptr), t[r][c]);
    }
    ASSERT_EQ(UpdateParticipant(*ev.e, pid, values, true, ev.jb), nullptr);
  }

  for (int64_t id = 1; id <= 3; ++id) {
    SCOPED_TRACE(id);
    std::map<std::string, std::string> imported = FileRow(id);
    std::map<std::string, std::string> saved = FileRow(id + 3);
    ASSERT_GE(imported.size(), 49u);  // every column of the file, not only those loaded
    // Every participant is its own group, in the file and in memory.
    EXPECT_EQ(imported["GroupID"], std::to_string(id));
    EXPECT_EQ(saved["GroupID"], std::to_string(id + 3));
    auto [pid, found] = ev.e->Participants->PIDByID(id);
    ASSERT_TRUE(found);
    EXPECT_EQ(ev.e->Participants->Get(pid).value->GroupID, id);
    EXPECT_EQ(imported["Bib"], std::to_string(id));
    EXPECT_EQ(imported["CreatedBy"], "tester");
    for (const char* differs : {"ID", "Bib", "GroupID", "Created", "Modified", "CreatedBy"}) {
      imported.erase(differs);
      saved.erase(differs);
    }
    EXPECT_EQ(imported, saved);
  }
  EXPECT_EQ(FileRow(1)["DateOfBirth"], "1980-05-17 00:00:00+00:00");
  EXPECT_EQ(FileRow(2)["DateOfBirth"], "1981-05-17 00:00:00+00:00");
  // New participants get no history entries.
  EXPECT_EQ(FileCount("SELECT count(*) FROM history"), 0);

  // Updating an existing participant records what changed, under the job's user.
  auto [code2, data2] =
      Import(T(R"([["Bib","Lastname","Club"],[2,"Jones-Miller",""]])"), false, true, 0);
  ASSERT_EQ(code2, 1) << data2;
  EXPECT_EQ(data2, R"({"Added":0,"Updated":1,"PIDs":[2]})");
  EXPECT_EQ(FileRow(2)["Lastname"], "Jones-Miller");
  EXPECT_EQ(FileCount("SELECT count(*) FROM history"), 1);
  EXPECT_EQ(FileCount("SELECT count(*) FROM history WHERE PID = 2 AND User = 'tester'"), 1);
}

// New rows teach the name and address learners what a saved row teaches: a
// first name with its sex, an address without placeholders.
TEST_F(ImportTableTest, NewRowsTeachTheLearners) {
  std::mutex mux;
  std::condition_variable cv;
  std::vector<std::string> learned;
  const auto note = [&](std::string s) {
    std::lock_guard lock(mux);
    learned.push_back(std::move(s));
    cv.notify_all();
  };
  learners::NameProcessor names([&](const learners::name& n) { note(n.firstname + "/" + n.sex); });
  learners::AddressProcessor addresses(
      [&](const learners::address& a) { note(a.zip + "/" + a.city + "/" + a.coutry); });
  participants::Participants& table = *ev.e->memDB->Participants();
  participants::ParticipantsTestPeer::SetLearners(table, &names, &addresses);

  auto [code, data] = Import(T(R"([["Bib","Firstname","Sex","ZIP","City"],
      [1,"Ann","f","12345","Springfield"],
      [2,"Bob","","",""],
      [3,"Cid","m","99","Town_2"]])"),
                             true, true, 0);
  ASSERT_EQ(code, 1) << data;
  std::unique_lock lock(mux);
  ASSERT_TRUE(cv.wait_for(lock, std::chrono::seconds(10), [&] { return learned.size() >= 3; }));
  lock.unlock();
  while (names.running() || addresses.running()) std::this_thread::yield();
  participants::ParticipantsTestPeer::SetLearners(table, &learners::nameProcessor(),
                                                  &learners::addressProcessor());
  std::sort(learned.begin(), learned.end());
  EXPECT_EQ(learned, (std::vector<std::string>{"12345/Springfield/", "Ann/f", "Cid/m"}));
}

TEST_F(ImportTableTest, PasswordsAreStoredAsDigestsOfTheNewRecordID) {
  // The digest takes the record ID, so such rows are created first and then
  // written; every participant is still its own group.
  auto [code, data] =
      Import(T(R"([["Bib","Lastname","Password"],[4,"Ann","pw"],[5,"Bob","pw"]])"), true, true, 0);
  ASSERT_EQ(code, 1) << data;
  EXPECT_EQ(data, R"({"Added":2,"Updated":0,"PIDs":[1,2]})");
  for (int64_t bib : {4, 5}) {
    SCOPED_TRACE(bib);
    std::shared_ptr<const model::Participant> p = ByBib(bib);
    ASSERT_TRUE(p);
    std::map<std::string, std::string> row = FileRow(p->ID);
    EXPECT_EQ(row["Password"], p->Password);
    EXPECT_NE(row["Password"], "pw");
    EXPECT_FALSE(row["Password"].empty());
    EXPECT_EQ(row["GroupID"], std::to_string(p->ID));
    EXPECT_EQ(p->GroupID, p->ID);
  }
  // Equal passwords of two participants hash apart.
  EXPECT_NE(ByBib(4)->Password, ByBib(5)->Password);
}

TEST_F(ImportTableTest, ARowFailingInTheMiddleEndsTheImportAndLeavesNoHalfRow) {
  // Mapped by last name: new participants get drawn bibs, and the row's bib
  // reaches them through the record update. The third row asks for the bib
  // that the first one took.
  auto [code, data] = Import(T(R"([["Lastname","Bib","Club"],["Ann",1,"A"],["Bob",5,"B"],
      ["Cid",1,"C"],["Dan",7,"D"]])"),
                             true, true, 1);
  EXPECT_EQ(code, -400) << data;
  EXPECT_NE(data.find("Bib existing"), std::string::npos) << data;
  // The rows before it stay; the failing row's participant is gone again,
  // from memory and from the file; the row after it was not reached.
  EXPECT_EQ(ev.e->Participants->Count(), 2);
  ASSERT_TRUE(ByBib(1));
  EXPECT_EQ(ByBib(1)->Lastname, "Ann");
  ASSERT_TRUE(ByBib(5));
  EXPECT_EQ(ByBib(5)->Club, "B");
  EXPECT_EQ(FileCount("SELECT count(*) FROM participants"), 2);
  EXPECT_EQ(FileCount("SELECT count(*) FROM participants WHERE Lastname IN ('Cid', 'Dan')"), 0);
  EXPECT_EQ(FileCount("SELECT count(*) FROM participants WHERE GroupID <> ID"), 0);
}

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
