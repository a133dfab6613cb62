#include "omnixserver/pkg/database/sqlite/tablevalues.h"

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

model::TableValue Cell(int64_t id, std::string i1, std::string i2, std::string i3, std::string i4,
                       std::string value) {
  return {id, std::move(i1), std::move(i2), std::move(i3), std::move(i4), std::move(value)};
}

class TableValuesTest : public testing::AccessorTest {
 protected:
  std::vector<std::shared_ptr<model::TableValue>> Load() {
    auto [list, err] = store_.TableValuesLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return list;
  }
  void Create(const model::TableValue& v) {
    EXPECT_EQ(store_.TableValueCreate(v), nullptr) << v.Value;
  }
};

TEST_F(TableValuesTest, ClearCreateLoadRemove) {
  EXPECT_TRUE(Load().empty());
  MustExec(raw_, "INSERT INTO tableValues (SIndex1, SValue) VALUES ('old', '1')");

  // The lookup table is replaced as a whole: cleared, then created cell by cell.
  ASSERT_EQ(store_.TableValuesClearTable(), nullptr);
  const model::TableValue cells[] = {
      Cell(100, "M", "40", "", "", "12:00"),
      Cell(0, "", "", "", "", ""),
      Cell(-5, "W", "Ü 50", "x", "y", "  v  "),
  };
  for (const auto& c : cells) Create(c);

  const auto list = Load();
  ASSERT_EQ(list.size(), 3u);
  std::vector<int64_t> ids;
  for (size_t i = 0; i < list.size(); ++i) {
    SCOPED_TRACE(i);
    // The file gave each cell its ID, whatever the record carried.
    EXPECT_GT(list[i]->ID, 1);
    EXPECT_NE(list[i]->ID, cells[i].ID);
    ids.push_back(list[i]->ID);
    EXPECT_EQ(list[i]->Index1, cells[i].Index1);
    EXPECT_EQ(list[i]->Index2, cells[i].Index2);
    EXPECT_EQ(list[i]->Index3, cells[i].Index3);
    EXPECT_EQ(list[i]->Index4, cells[i].Index4);
    EXPECT_EQ(list[i]->Value, cells[i].Value);
  }
  EXPECT_EQ(QueryInt(raw_, "SELECT count(DISTINCT ID) FROM tableValues"), 3);
  // The integer columns of the older layout keep their defaults.
  EXPECT_EQ(QueryText(raw_,
                      "SELECT group_concat(Index1 || Index2 || Index3 || Index4 || Value) "
                      "FROM tableValues"),
            "00000,00000,00000");

  ASSERT_EQ(store_.TableValueRemove(ids[1]), nullptr);
  ASSERT_EQ(store_.TableValueRemove(ids[1]), nullptr);  // no such cell: no failure
  const auto left = Load();
  ASSERT_EQ(left.size(), 2u);
  EXPECT_EQ(left[0]->ID, ids[0]);
  EXPECT_EQ(left[1]->ID, ids[2]);

  ASSERT_EQ(store_.TableValuesClearTable(), nullptr);
  EXPECT_TRUE(Load().empty());
}

TEST_F(TableValuesTest, Failures) {
  Create(Cell(0, "a", "b", "", "", "x"));
  MustExec(raw_,
           "CREATE TRIGGER refuse BEFORE DELETE ON tableValues BEGIN SELECT RAISE(ABORT, "
           "'refused'); END; CREATE TRIGGER refuseInsert BEFORE INSERT ON tableValues BEGIN "
           "SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(errors::Text(store_.TableValueCreate(Cell(9, "a", "b", "", "", "x"))),
            "insert table values failed <nil> {ID:9 Index1:a Index2:b Index3: Index4: Value:x}: "
            "refused");
  EXPECT_EQ(errors::Text(store_.TableValueRemove(1)), "could not delete id [1] <nil>: refused");
  EXPECT_EQ(errors::Text(store_.TableValuesClearTable()), "could not delete <nil>: refused");
  EXPECT_EQ(Load().size(), 1u);

  MustExec(raw_, "DROP TABLE tableValues");
  EXPECT_EQ(errors::Text(store_.TableValuesLoad().err), "query failed: no such table: tableValues");
}

}  // namespace
}  // namespace omnix::sqlite
