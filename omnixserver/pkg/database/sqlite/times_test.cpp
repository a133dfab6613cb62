#include "omnixserver/pkg/database/sqlite/times.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/dbmodel/times.h"
#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;
using ::testing::StartsWith;

model::Time MakeTime(int64_t pid, int64_t result, int64_t raw, std::string info = "") {
  model::Time t;
  t.PID = pid;
  t.Result = result;
  t.DecimalTime = decimal::Decimal(raw);
  t.InfoText = std::move(info);
  return t;
}

// "pid/result" of every stored time, in the load's order.
std::vector<std::string> Keys(const std::vector<std::shared_ptr<model::Time>>& list) {
  std::vector<std::string> keys;
  for (const auto& t : list)
    keys.push_back(std::to_string(t->PID) + "/" + std::to_string(t->Result));
  return keys;
}

class TimesTest : public testing::AccessorTest {
 protected:
  void SetUp() override {
    AccessorTest::SetUp();
    // Participants 1..4: 1 and 2 in contest 2, 3 in contest 3, 4 in contest 0.
    MustExec(raw_,
             "INSERT INTO participants (ID, Bib, Contest) VALUES (1, 1, 2), (2, 2, 2), (3, 3, 3), "
             "(4, 4, 0)");
    MustExec(raw_, "INSERT INTO results (ID) VALUES (2), (3), (4), (5)");
  }
  void Store(const model::Time& t) {
    EXPECT_EQ(store_.TimeCreateOrUpdate(t), nullptr) << t.PID << "/" << t.Result;
  }
  std::vector<std::string> LoadKeys() {
    auto [list, err] = store_.TimesLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return Keys(list);
  }
  // Every participant in every result, the info text "x".
  void StoreGrid() {
    for (int64_t pid = 1; pid <= 4; ++pid) {
      for (int64_t result = 2; result <= 5; ++result) Store(MakeTime(pid, result, 10, "x"));
    }
  }
  void Refuse(std::string_view when) {
    MustExec(raw_, "CREATE TRIGGER refuse BEFORE " + std::string(when) +
                       " ON times BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
};

TEST_F(TimesTest, RoundTripAndStorageForm) {
  {
    auto [list, err] = store_.TimesLoad();
    EXPECT_EQ(err, nullptr);
    EXPECT_TRUE(list.empty());
  }
  struct Case {
    const char* name;
    model::Time in;
  };
  const Case cases[] = {
      {"1:00:00 with an info text", MakeTime(3, 2, 36000000, "DNF?")},
      {"zero time, empty info", MakeTime(1, 5, 0)},
      {"negative, the smallest step", MakeTime(2, 4, -1, "  ü \r\n ")},
      {"largest raw value", MakeTime(4, 3, INT64_MAX, "max")},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model::Time in = c.in;
    in.TimeText = "1:00:00";  // not stored
    Store(in);
    const std::string row = " FROM times WHERE PID = " + std::to_string(in.PID) +
                            " AND ResultID = " + std::to_string(in.Result);
    EXPECT_EQ(QueryInt(raw_, "SELECT DecimalTime" + row), in.DecimalTime.raw);
    EXPECT_EQ(QueryText(raw_, "SELECT typeof(DecimalTime) || '|' || InfoText" + row),
              "integer|" + in.InfoText);
  }

  auto [list, err] = store_.TimesLoad();
  ASSERT_EQ(err, nullptr);
  // Sorted by PID, then result, whatever the order of writing.
  EXPECT_THAT(Keys(list), ::testing::ElementsAre("1/5", "2/4", "3/2", "4/3"));
  const model::Time* want[] = {&cases[1].in, &cases[2].in, &cases[0].in, &cases[3].in};
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(list[i]->PID, want[i]->PID);
    EXPECT_EQ(list[i]->Result, want[i]->Result);
    EXPECT_EQ(list[i]->DecimalTime, want[i]->DecimalTime);
    EXPECT_EQ(list[i]->InfoText, want[i]->InfoText);
    EXPECT_EQ(list[i]->TimeText, "");
  }
}

TEST_F(TimesTest, SecondWriteReplacesTheFirst) {
  Store(MakeTime(1, 2, 100, "first"));
  Store(MakeTime(1, 2, 200, "second"));
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM times"), 1);
  EXPECT_EQ(QueryText(raw_, "SELECT DecimalTime || '|' || InfoText FROM times"), "200|second");
}

TEST_F(TimesTest, UnknownParticipantOrResultIsRefusedByTheForeignKeys) {
  for (const model::Time& t : {MakeTime(99, 2, 1), MakeTime(1, 99, 1)}) {
    EXPECT_EQ(errors::Text(store_.TimeCreateOrUpdate(t)),
              "update failed: <nil>: FOREIGN KEY constraint failed");
  }
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM times"), 0);
}

TEST_F(TimesTest, DeleteTakesTheResultFirst) {
  Store(MakeTime(4, 5, 1));
  Store(MakeTime(4, 3, 1));
  Store(MakeTime(3, 4, 1));
  // Result 5 of participant 4; the swapped pair (result 4 of participant 5) has no row.
  EXPECT_EQ(store_.TimeDelete(5, 4), nullptr);
  EXPECT_THAT(LoadKeys(), ::testing::ElementsAre("3/4", "4/3"));
  EXPECT_EQ(store_.TimeDelete(5, 4), nullptr);  // no such row: no failure

  Refuse("DELETE");
  EXPECT_EQ(errors::Text(store_.TimeDelete(3, 4)),
            "could not delete ResultID[3] PID[4] <nil>: refused");
  EXPECT_THAT(LoadKeys(), ::testing::ElementsAre("3/4", "4/3"));
}

TEST_F(TimesTest, DeleteAll) {
  StoreGrid();
  EXPECT_EQ(store_.TimesDeleteAll(), nullptr);
  EXPECT_TRUE(LoadKeys().empty());

  StoreGrid();
  Refuse("DELETE");
  // The statement's failure alone, without a message of its own.
  EXPECT_EQ(errors::Text(store_.TimesDeleteAll()), "refused");
  EXPECT_EQ(LoadKeys().size(), 16u);
}

TEST_F(TimesTest, DeleteWithOptions) {
  auto withPID = [](int64_t pid) -> dbmodel::TimesOption {
    return [pid](dbmodel::TimesOptions& o) {
      o.PIDFilter = true;
      o.PID = pid;
    };
  };
  using dbmodel::TimesOptionWithContest;
  using dbmodel::TimesOptionWithInfoText;
  using dbmodel::TimesOptionWithResult;
  struct Case {
    const char* name;
    std::vector<dbmodel::TimesOption> opts;
    std::vector<std::string> gone;  // "pid/result" of the deleted times
  };
  const std::vector<Case> cases = {
      {"participant", {withPID(3)}, {"3/2", "3/3", "3/4", "3/5"}},
      {"result", {TimesOptionWithResult(4)}, {"1/4", "2/4", "3/4", "4/4"}},
      {"info text", {TimesOptionWithInfoText("y")}, {"2/3"}},
      // Through the participants: their current contest, every result.
      {"contest", {TimesOptionWithContest(3)}, {"3/2", "3/3", "3/4", "3/5"}},
      // Result 3 of contest 2; swapped values would take result 2 of contest 3.
      {"contest then result",
       {TimesOptionWithContest(2), TimesOptionWithResult(3)},
       {"1/3", "2/3"}},
      {"result then contest",
       {TimesOptionWithResult(3), TimesOptionWithContest(2)},
       {"1/3", "2/3"}},
      {"the later of two results",
       {TimesOptionWithResult(3), TimesOptionWithResult(4)},
       {"1/4", "2/4", "3/4", "4/4"}},
      {"all four",
       {TimesOptionWithContest(2), TimesOptionWithInfoText("x"), withPID(1),
        TimesOptionWithResult(5)},
       {"1/5"}},
      {"info text compares exactly", {TimesOptionWithInfoText("X")}, {}},
      {"info text with a blank", {TimesOptionWithInfoText("x ")}, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_EQ(store_.TimesDeleteAll(), nullptr);
    StoreGrid();
    Store(MakeTime(2, 3, 10, "y"));
    std::vector<std::string> before = LoadKeys();
    ASSERT_EQ(store_.TimesDeleteWithOptions(c.opts), nullptr);
    std::vector<std::string> want;
    for (const auto& k : before) {
      if (std::find(c.gone.begin(), c.gone.end(), k) == c.gone.end()) want.push_back(k);
    }
    EXPECT_EQ(LoadKeys(), want);
  }
}

TEST_F(TimesTest, DeleteWithOptionsRefusals) {
  StoreGrid();
  // No options, and options that set no filter, would empty the table.
  const dbmodel::TimesOption noFilter = [](dbmodel::TimesOptions& o) { o.Result = 3; };
  for (const auto& opts :
       {std::vector<dbmodel::TimesOption>{}, std::vector<dbmodel::TimesOption>{noFilter}}) {
    EXPECT_EQ(errors::Text(store_.TimesDeleteWithOptions(opts)),
              "Not enough options for TimesDeleteWithOptions");
  }
  EXPECT_EQ(LoadKeys().size(), 16u);

  Refuse("DELETE");
  EXPECT_EQ(errors::Text(store_.TimesDeleteWithOptions({dbmodel::TimesOptionWithResult(3)})),
            "delete times values failed <nil>: refused");
  EXPECT_EQ(LoadKeys().size(), 16u);
}

TEST_F(TimesTest, DeletingAParticipantDeletesItsTimes) {
  StoreGrid();
  // The cascade is the schema's; this connection has to switch the keys on itself.
  MustExec(raw_, "PRAGMA foreign_keys = ON");
  MustExec(raw_, "DELETE FROM participants WHERE ID = 2");
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM times WHERE PID = 2"), 0);
  EXPECT_EQ(LoadKeys().size(), 12u);
}

TEST_F(TimesTest, LoadFailures) {
  MustExec(raw_, "INSERT INTO times (PID, ResultID, DecimalTime) VALUES (1, 2, 'soon')");
  auto [list, err] = store_.TimesLoad();
  EXPECT_TRUE(list.empty());
  EXPECT_THAT(errors::Text(err), ::testing::HasSubstr("DecimalTime"));
  EXPECT_THAT(errors::Text(err), ::testing::Not(StartsWith("query failed")));

  MustExec(raw_, "DROP TABLE times");
  EXPECT_EQ(errors::Text(store_.TimesLoad().err), "query failed: no such table: times");
}

}  // namespace
}  // namespace omnix::sqlite
