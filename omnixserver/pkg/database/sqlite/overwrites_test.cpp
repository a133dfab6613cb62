#include "omnixserver/pkg/database/sqlite/overwrites.h"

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
using ::testing::StartsWith;

decimal::Decimal Dec(std::string_view s) { return decimal::Decimal::FromString(s).value; }

// PID and ResultID of a stored value, for comparing what is left.
using Key = std::pair<int64_t, int64_t>;

class OverwritesTest : public testing::AccessorTest {
 protected:
  void SetUp() override {
    AccessorTest::SetUp();
    // Overwrite values refer to participants through a foreign key.
    MustExec(raw_,
             "INSERT INTO participants (ID, Bib) VALUES (1, 1), (2, 2), (3, 3), (4, 4), (8, 8)");
  }
  int64_t Store(const model::Overwrite& o) {
    auto [id, err] = store_.OverwriteCreateOrUpdate(o);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
  int64_t Store(int64_t pid, int64_t resultID, std::string_view value = "1") {
    model::Overwrite o;
    o.PID = pid;
    o.ResultID = resultID;
    o.Value = Dec(value);
    return Store(o);
  }
  std::vector<model::Overwrite> LoadAll() {
    auto [list, err] = store_.OverwritesLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<model::Overwrite> out;
    for (const auto& o : list) out.push_back(*o);
    return out;
  }
  std::vector<Key> Keys() {
    std::vector<Key> keys;
    for (const auto& o : LoadAll()) keys.emplace_back(o.PID, o.ResultID);
    return keys;
  }
  // Values of participants 1, 3, 4 and 8 for results 3 and 5 (in this order).
  void StoreGrid() {
    for (int64_t pid : {1, 3, 4, 8}) {
      Store(pid, 3);
      Store(pid, 5);
    }
  }
};

TEST_F(OverwritesTest, EmptyTableLoadsEmpty) {
  auto [list, err] = store_.OverwritesLoad();
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(list.empty());
}

TEST_F(OverwritesTest, RoundTripAndStorageForm) {
  struct Case {
    int64_t pid;
    int64_t resultID;
    const char* value;
    int64_t stored;  // the Value column as the file holds it
  };
  const Case cases[] = {
      {1, 3, "2.5", 25000},
      {2, 0, "0", 0},
      {3, -7, "-0.0001", -1},
      {4, 99, "86399.9999", 863999999},  // results are not checked
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.value);
    const int64_t id = Store(c.pid, c.resultID, c.value);
    ASSERT_GT(id, 0);
    EXPECT_EQ(QueryInt(raw_, "SELECT Value FROM overwriteValues WHERE ID = " + std::to_string(id)),
              c.stored);
    bool found = false;
    for (const auto& o : LoadAll()) {
      if (o.ID != id) continue;
      found = true;
      EXPECT_EQ(o.PID, c.pid);
      EXPECT_EQ(o.ResultID, c.resultID);
      EXPECT_EQ(o.Value, Dec(c.value));
    }
    EXPECT_TRUE(found);
  }

  // A value stored by another program as 25000 is the decimal 2.5.
  MustExec(raw_, "INSERT INTO overwriteValues (ID, PID, ResultID, Value) VALUES (50, 8, 1, 25000)");
  EXPECT_EQ(LoadAll().back().Value, Dec("2.5"));
}

TEST_F(OverwritesTest, LoadsInIDOrderAndUpserts) {
  for (int64_t id : {9, 2, 5}) {
    model::Overwrite o;
    o.ID = id;
    o.PID = 1;
    o.ResultID = id;
    EXPECT_EQ(Store(o), id);  // an ID without a row inserts it under that ID
  }
  std::vector<int64_t> ids;
  for (const auto& o : LoadAll()) ids.push_back(o.ID);
  EXPECT_EQ(ids, (std::vector<int64_t>{2, 5, 9}));

  model::Overwrite o;
  o.ID = 5;
  o.PID = 2;
  o.ResultID = 6;
  o.Value = Dec("1.5");
  EXPECT_EQ(Store(o), 5);
  EXPECT_EQ(LoadAll()[1].Value, Dec("1.5"));
  EXPECT_EQ(Store(1, 0), 10);  // new IDs follow the highest ever given

  // The participant must exist: the foreign key refuses another.
  auto [id, err] = store_.OverwriteCreateOrUpdate([] {
    model::Overwrite x;
    x.PID = 77;
    return x;
  }());
  EXPECT_EQ(id, 0);
  EXPECT_EQ(errors::Text(err), "update failed: <nil>: FOREIGN KEY constraint failed");
}

TEST_F(OverwritesTest, DeleteByPID) {
  struct Case {
    const char* name;
    std::vector<int64_t> pids;
    std::vector<Key> left;
  };
  const std::vector<Key> all = {{1, 3}, {1, 5}, {3, 3}, {3, 5}, {4, 3}, {4, 5}, {8, 3}, {8, 5}};
  const Case cases[] = {
      {"empty list: nothing", {}, all},
      {"4 and 8", {4, 8}, {{1, 3}, {1, 5}, {3, 3}, {3, 5}}},
      {"repeated and unknown PIDs",
       {3, 3, 2, 99},
       {{1, 3}, {1, 5}, {4, 3}, {4, 5}, {8, 3}, {8, 5}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    MustExec(raw_, "DELETE FROM overwriteValues");
    StoreGrid();
    EXPECT_EQ(store_.OverwriteDeleteByPID(c.pids), nullptr);
    EXPECT_EQ(Keys(), c.left);
  }
}

TEST_F(OverwritesTest, DeleteByPIDBeyondTheParameterLimit) {
  // More participants than a statement can have placeholders (32766).
  StoreGrid();
  std::vector<int64_t> pids = {4};
  for (int64_t pid = 100; pid < 40100; ++pid) pids.push_back(pid);
  pids.push_back(8);
  EXPECT_EQ(store_.OverwriteDeleteByPID(pids), nullptr);
  EXPECT_EQ(Keys(), (std::vector<Key>{{1, 3}, {1, 5}, {3, 3}, {3, 5}}));
}

TEST_F(OverwritesTest, DeleteByIDByResultIDAndAll) {
  StoreGrid();
  const std::vector<model::Overwrite> before = LoadAll();
  EXPECT_EQ(store_.OverwriteDeleteByID(before[0].ID), nullptr);
  EXPECT_EQ(store_.OverwriteDeleteByID(before[0].ID), nullptr);  // gone already: no failure
  EXPECT_EQ(Keys(), (std::vector<Key>{{1, 5}, {3, 3}, {3, 5}, {4, 3}, {4, 5}, {8, 3}, {8, 5}}));

  EXPECT_EQ(store_.OverwriteDeleteByResultID(5), nullptr);
  EXPECT_EQ(Keys(), (std::vector<Key>{{3, 3}, {4, 3}, {8, 3}}));
  EXPECT_EQ(store_.OverwriteDeleteByResultID(5), nullptr);

  EXPECT_EQ(store_.OverwriteDeleteAll(), nullptr);
  EXPECT_TRUE(LoadAll().empty());
  EXPECT_EQ(store_.OverwriteDeleteAll(), nullptr);
}

TEST_F(OverwritesTest, UpdateResultID) {
  StoreGrid();
  Store(2, 4);
  // Every value of result 3 moves to result 4, beside the one already there.
  EXPECT_EQ(store_.OverwriteUpdateResultID(3, 4), nullptr);
  EXPECT_EQ(Keys(), (std::vector<Key>{
                        {1, 4}, {1, 5}, {3, 4}, {3, 5}, {4, 4}, {4, 5}, {8, 4}, {8, 5}, {2, 4}}));
  // Result 3 has none left: success without change.
  EXPECT_EQ(store_.OverwriteUpdateResultID(3, 6), nullptr);
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM overwriteValues WHERE ResultID IN (3, 6)"), 0);
}

TEST_F(OverwritesTest, FailuresAndTheirTexts) {
  StoreGrid();
  MustExec(raw_,
           "CREATE TRIGGER refuse_delete BEFORE DELETE ON overwriteValues BEGIN SELECT "
           "RAISE(ABORT, 'refused'); END; CREATE TRIGGER refuse_update BEFORE UPDATE ON "
           "overwriteValues BEGIN SELECT RAISE(ABORT, 'refused'); END");
  const int64_t id = LoadAll().front().ID;
  struct Case {
    const char* name;
    errors::Error err;
    std::string want;
  };
  const Case cases[] = {
      {"by ID", store_.OverwriteDeleteByID(id),
       "could not delete ID[" + std::to_string(id) + "] <nil>: refused"},
      {"by PID", store_.OverwriteDeleteByPID({4, 8}), "could not delete pid[[4 8]] <nil>: refused"},
      {"by result", store_.OverwriteDeleteByResultID(3),
       "could not delete resultID[3] <nil>: refused"},
      {"all", store_.OverwriteDeleteAll(), "could not delete all overwrites <nil>: refused"},
      {"move", store_.OverwriteUpdateResultID(3, 4), "update failed: <nil>: refused"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(errors::Text(c.err), c.want);
  }
  EXPECT_EQ(LoadAll().size(), 8u);

  // A value that fits no field fails the load with the read error itself.
  MustExec(raw_, "INSERT INTO overwriteValues (PID, ResultID, Value) VALUES (1, 1, 'much')");
  auto [list, err] = store_.OverwritesLoad();
  EXPECT_TRUE(list.empty());
  EXPECT_THAT(errors::Text(err), StartsWith("sql: Scan error on column index 3, name \"Value\": "));

  MustExec(raw_, "DROP TABLE overwriteValues");
  auto [none, err2] = store_.OverwritesLoad();
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(errors::Text(err2), "query failed: no such table: overwriteValues");
}

}  // namespace
}  // namespace omnix::sqlite
