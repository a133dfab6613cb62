#include "omnixserver/pkg/database/sqlite/results.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;
using ::testing::StartsWith;

model::Result FullResult(int64_t id, std::string_view name) {
  model::Result r;
  r.ID = id;
  r.Name = std::string(name);
  r.Formula = "[Finish]-[Start]";
  r.TimeFormat = "h:mm:ss";
  r.TimeRounding = 3;
  r.Location = "Finish line";
  r.Group = "Times";
  return r;
}

void ExpectSameResult(const model::Result& got, const model::Result& want) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.Formula, want.Formula);
  EXPECT_EQ(got.TimeFormat, want.TimeFormat);
  EXPECT_EQ(got.TimeRounding, want.TimeRounding);
  EXPECT_EQ(got.Location, want.Location);
  EXPECT_EQ(got.Group, want.Group);
}

class ResultsTest : public testing::AccessorTest {
 protected:
  int64_t Store(int64_t oldID, const model::Result& r) {
    auto [id, err] = store_.ResultCreateOrUpdateWithID(oldID, r);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
  std::vector<model::Result> LoadAll() {
    auto [list, err] = store_.ResultsLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<model::Result> out;
    for (const auto& r : list) out.push_back(*r);
    return out;
  }
  std::vector<int64_t> IDs() {
    std::vector<int64_t> ids;
    for (const auto& r : LoadAll()) ids.push_back(r.ID);
    return ids;
  }
  model::Result Load(int64_t id) {
    for (const auto& r : LoadAll()) {
      if (r.ID == id) return r;
    }
    ADD_FAILURE() << "no result " << id;
    return {};
  }
  // Participants 1 and 2, each with a time and an overwrite value of the result.
  void AddTimesAndOverwrites(int64_t result) {
    MustExec(raw_, "INSERT OR IGNORE INTO participants (ID, Bib) VALUES (1, 1), (2, 2)");
    const std::string r = std::to_string(result);
    MustExec(raw_, "INSERT INTO times (PID, ResultID, DecimalTime) VALUES (1, " + r +
                       ", 10000), (2, " + r + ", 20000)");
    MustExec(raw_, "INSERT INTO overwriteValues (PID, ResultID, Value) VALUES (1, " + r +
                       ", 30000), (2, " + r + ", 40000)");
  }
  int64_t Count(std::string_view table, std::string_view where) {
    return QueryInt(raw_,
                    "SELECT count(*) FROM " + std::string(table) + " WHERE " + std::string(where));
  }
};

TEST_F(ResultsTest, EmptyTableLoadsEmpty) {
  auto [list, err] = store_.ResultsLoad();
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(list.empty());
}

TEST_F(ResultsTest, RoundTripFieldByField) {
  const model::Result cases[] = {
      FullResult(0, "every field set"),
      model::Result(),
      FullResult(-1, "a negative ID is stored as given"),
      [] {
        model::Result r = FullResult(12, "  texts\r\n as passed in ");
        r.Formula = "'); DROP TABLE results; --";
        r.TimeRounding = -5;
        r.Group = "";
        return r;
      }(),
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.Name);
    const int64_t id = Store(0, c);
    if (c.ID != 0) {
      EXPECT_EQ(id, c.ID);
    }
    model::Result want = c;
    want.ID = id;
    ExpectSameResult(Load(id), want);
    // Group lies in the column GroupName.
    EXPECT_EQ(QueryText(raw_, "SELECT GroupName FROM results WHERE ID = " + std::to_string(id)),
              c.Group);
  }
}

TEST_F(ResultsTest, LoadsInIDOrderAndNewIDsAreNeverGivenAgain) {
  for (int64_t id : {9, -4, 3}) Store(0, FullResult(id, "r"));
  EXPECT_EQ(IDs(), (std::vector<int64_t>{-4, 3, 9}));

  // New IDs lie above every ID the table has ever held, also after the
  // highest row was deleted.
  const int64_t a = Store(0, FullResult(0, "a"));
  EXPECT_GT(a, 9);
  ASSERT_EQ(store_.ResultDelete(a), nullptr);
  EXPECT_GT(Store(0, FullResult(0, "b")), a);
}

TEST_F(ResultsTest, CreateOrUpdateWithID) {
  struct Case {
    const char* name;
    bool rowFive;   // a row 5 exists before
    int64_t oldID;  // the call's old ID
    int64_t id;     // the record's ID, also the one returned
    std::vector<int64_t> idsAfter;
  };
  const Case cases[] = {
      {"old 0, ID 7 without a row 7: inserted", true, 0, 7, {5, 7}},
      {"old 0, ID -1: inserted", false, 0, -1, {-1}},
      {"old 5, ID 5: updated in place", true, 5, 5, {5}},
      {"old 0, ID 5: updated in place", true, 0, 5, {5}},
      {"old 5, ID 9: moved", true, 5, 9, {9}},
      {"old 5, ID 9 without a row 5: nothing changes", false, 5, 9, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MustExec(raw_, "DELETE FROM results");
    if (c.rowFive) Store(0, FullResult(5, "five"));
    model::Result r = FullResult(c.id, "new");
    r.Location = "moved";
    r.TimeRounding = 8;
    EXPECT_EQ(Store(c.oldID, r), c.id);
    EXPECT_EQ(IDs(), c.idsAfter);
    // The row under the record's ID holds every column of the record.
    if (!c.idsAfter.empty()) ExpectSameResult(Load(c.id), r);
    // A row that neither moved nor was written keeps its values.
    if (c.id == 7) {
      EXPECT_EQ(Load(5).Name, "five");
    }
  }
}

TEST_F(ResultsTest, MovedResultTakesItsTimesButNotItsOverwrites) {
  Store(0, FullResult(5, "five"));
  Store(0, FullResult(6, "six"));
  AddTimesAndOverwrites(5);
  AddTimesAndOverwrites(6);

  EXPECT_EQ(Store(5, FullResult(9, "nine")), 9);
  EXPECT_EQ(Count("times", "ResultID = 9"), 2);
  EXPECT_EQ(Count("times", "ResultID = 5"), 0);
  EXPECT_EQ(Count("times", "ResultID = 6"), 2);
  EXPECT_EQ(Count("overwriteValues", "ResultID = 5"), 2);
  EXPECT_EQ(Count("overwriteValues", "ResultID = 9"), 0);
}

TEST_F(ResultsTest, MoveRefused) {
  Store(0, FullResult(5, "five"));
  Store(0, FullResult(9, "nine"));
  for (int64_t bad : {0, -2}) {
    SCOPED_TRACE(bad);
    auto [id, err] = store_.ResultCreateOrUpdateWithID(5, FullResult(bad, "bad"));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(errors::Text(err), "no new result ID given");
  }

  // Onto an ID another row has: the file's unique key refuses it, unlogged.
  testing::LogCapture logs;
  auto [id, err] = store_.ResultCreateOrUpdateWithID(5, FullResult(9, "clash"));
  EXPECT_EQ(id, 0);
  EXPECT_THAT(errors::Text(err), StartsWith("update failed: <nil>: UNIQUE constraint failed"));
  EXPECT_EQ(logs.Count("SQLite Exec error"), 0u);

  EXPECT_EQ(IDs(), (std::vector<int64_t>{5, 9}));
  EXPECT_EQ(Load(5).Name, "five");
  EXPECT_EQ(Load(9).Name, "nine");
}

TEST_F(ResultsTest, DeleteTakesTheTimesButNotTheOverwrites) {
  Store(0, FullResult(5, "five"));
  Store(0, FullResult(6, "six"));
  AddTimesAndOverwrites(5);
  AddTimesAndOverwrites(6);

  EXPECT_EQ(store_.ResultDelete(5), nullptr);
  EXPECT_EQ(IDs(), std::vector<int64_t>{6});
  EXPECT_EQ(Count("times", "ResultID = 5"), 0);
  EXPECT_EQ(Count("times", "ResultID = 6"), 2);
  EXPECT_EQ(Count("overwriteValues", "ResultID = 5"), 2);
  EXPECT_EQ(store_.ResultDelete(5), nullptr);  // no such row: no failure
}

TEST_F(ResultsTest, FailuresAndTheirTexts) {
  Store(0, FullResult(4, "four"));
  MustExec(raw_,
           "CREATE TRIGGER refuse_delete BEFORE DELETE ON results BEGIN SELECT RAISE(ABORT, "
           "'refused'); END; CREATE TRIGGER refuse_update BEFORE UPDATE ON results BEGIN SELECT "
           "RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(errors::Text(store_.ResultDelete(4)), "could not delete ID[4] <nil>: refused");
  for (int64_t oldID : {0, 4}) {
    auto [id, err] = store_.ResultCreateOrUpdateWithID(oldID, FullResult(oldID == 0 ? 4 : 8, "x"));
    EXPECT_EQ(id, 0);
    EXPECT_EQ(errors::Text(err), "update failed: <nil>: refused");
  }
  EXPECT_EQ(Load(4).Name, "four");

  // A value that fits no field fails the load with the read error itself.
  MustExec(raw_, "INSERT INTO results (ID, TimeRounding) VALUES (7, 'round')");
  auto [list, err] = store_.ResultsLoad();
  EXPECT_TRUE(list.empty());
  EXPECT_THAT(errors::Text(err),
              StartsWith("sql: Scan error on column index 4, name \"TimeRounding\": "));

  MustExec(raw_, "DROP TABLE times; DROP TABLE results");
  auto [none, err2] = store_.ResultsLoad();
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(errors::Text(err2), "query failed: no such table: results");
}

}  // namespace
}  // namespace omnix::sqlite
