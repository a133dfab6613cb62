#include "omnixserver/pkg/database/sqlite/rankings.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using testing::MustExec;
using testing::QueryText;
using ::testing::StartsWith;

using Texts = std::vector<std::string>;
using Flags = std::vector<bool>;

class RankingsTest : public testing::AccessorTest {
 protected:
  int64_t Store(const model::Ranking& r) {
    auto [id, err] = store_.RankingCreateOrUpdate(r);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
  std::vector<model::Ranking> LoadAll() {
    auto [list, err] = store_.RankingsLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<model::Ranking> out;
    for (const auto& r : list) out.push_back(*r);
    return out;
  }
  model::Ranking Load(int64_t id) {
    for (const auto& r : LoadAll()) {
      if (r.ID == id) return r;
    }
    ADD_FAILURE() << "no ranking " << id;
    return {};
  }
  std::vector<int64_t> IDs() {
    std::vector<int64_t> ids;
    for (const auto& r : LoadAll()) ids.push_back(r.ID);
    return ids;
  }
};

TEST_F(RankingsTest, EmptyTableLoadsEmpty) {
  auto [list, err] = store_.RankingsLoad();
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(list.empty());
}

TEST_F(RankingsTest, ListsSpreadOverFourColumns) {
  struct Case {
    const char* name;
    Texts group, sort;
    Flags sortDesc;
    // The columns as the file holds them: Group1..4, Sort1..4 and
    // SortDesc1..4, joined by "|".
    const char* stored;
    // What the load gives: always four of each.
    Texts groupBack, sortBack;
    Flags sortDescBack;
  };
  const Case cases[] = {
      {"two groups",
       {"A", "B"},
       {"[Time]"},
       {true},
       "A|B|||[Time]||||1|0|0|0",
       {"A", "B", "", ""},
       {"[Time]", "", "", ""},
       {true, false, false, false}},
      {"six sorts, two directions",
       {"G1", "G2", "G3", "G4", "G5"},
       {"s1", "s2", "s3", "s4", "s5", "s6"},
       {false, true},
       "G1|G2|G3|G4|s1|s2|s3|s4|0|1|0|0",
       {"G1", "G2", "G3", "G4"},
       {"s1", "s2", "s3", "s4"},
       {false, true, false, false}},
      {"empty lists",
       {},
       {},
       {},
       "||||||||0|0|0|0",
       {"", "", "", ""},
       {"", "", "", ""},
       {false, false, false, false}},
      {"empty entries between set ones",
       {"", "B", "", "D"},
       {"", "", "", "s4"},
       {true, true, true, true, true},
       "|B||D||||s4|1|1|1|1",
       {"", "B", "", "D"},
       {"", "", "", "s4"},
       {true, true, true, true}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model::Ranking r;
    r.Name = c.name;
    r.Group = c.group;
    r.Sort = c.sort;
    r.SortDesc = c.sortDesc;
    r.UseTies = true;
    r.ContestSort = true;
    r.Filter = "[Status]=0 AND [Contest] IN (1, 2)";
    r.GroupName = "  Overall\n";
    const int64_t id = Store(r);
    ASSERT_GT(id, 0);
    EXPECT_EQ(QueryText(raw_,
                        "SELECT Group1 || '|' || Group2 || '|' || Group3 || '|' || Group4 || '|' "
                        "|| Sort1 || '|' || Sort2 || '|' || Sort3 || '|' || Sort4 || '|' || "
                        "SortDesc1 || '|' || SortDesc2 || '|' || SortDesc3 || '|' || SortDesc4 "
                        "FROM rankings WHERE ID = " +
                            std::to_string(id)),
              c.stored);

    const model::Ranking got = Load(id);
    EXPECT_EQ(got.ID, id);
    EXPECT_EQ(got.Name, r.Name);
    EXPECT_EQ(got.Group, c.groupBack);
    EXPECT_EQ(got.Sort, c.sortBack);
    EXPECT_EQ(got.SortDesc, c.sortDescBack);
    EXPECT_EQ(got.UseTies, r.UseTies);
    EXPECT_EQ(got.ContestSort, r.ContestSort);
    EXPECT_EQ(got.Filter, r.Filter);
    EXPECT_EQ(got.GroupName, r.GroupName);
  }
}

TEST_F(RankingsTest, ZeroRecordAndFlags) {
  const int64_t id = Store(model::Ranking());
  const model::Ranking got = Load(id);
  EXPECT_EQ(got.Name, "");
  EXPECT_FALSE(got.UseTies);
  EXPECT_FALSE(got.ContestSort);
  EXPECT_EQ(got.Filter, "");
  EXPECT_EQ(got.GroupName, "");
  EXPECT_EQ(QueryText(raw_, "SELECT UseTies || ContestSort FROM rankings"), "00");

  // Any number other than 0 reads as true.
  MustExec(raw_, "UPDATE rankings SET UseTies = 2, ContestSort = -1, SortDesc3 = 7");
  const model::Ranking flags = Load(id);
  EXPECT_TRUE(flags.UseTies);
  EXPECT_TRUE(flags.ContestSort);
  EXPECT_EQ(flags.SortDesc, (Flags{false, false, true, false}));
}

TEST_F(RankingsTest, NewIDsUpsertsOrderAndDelete) {
  model::Ranking r;
  r.Name = "first";
  const int64_t a = Store(r);
  EXPECT_GT(a, 0);
  // An ID no row has inserts the row under it.
  r.ID = 12;
  r.Name = "twelve";
  EXPECT_EQ(Store(r), 12);
  r.ID = -3;
  EXPECT_EQ(Store(r), -3);
  r.ID = 12;
  r.Name = "twelve again";
  r.Group = {"x"};
  EXPECT_EQ(Store(r), 12);
  EXPECT_EQ(Load(12).Name, "twelve again");
  EXPECT_EQ(IDs(), (std::vector<int64_t>{-3, a, 12}));

  EXPECT_EQ(store_.RankingDelete(12), nullptr);
  EXPECT_EQ(store_.RankingDelete(12), nullptr);  // no such row: no failure
  EXPECT_EQ(IDs(), (std::vector<int64_t>{-3, a}));
}

TEST_F(RankingsTest, FailuresAndTheirTexts) {
  model::Ranking r;
  r.ID = 4;
  Store(r);
  MustExec(raw_,
           "CREATE TRIGGER refuse_delete BEFORE DELETE ON rankings BEGIN SELECT RAISE(ABORT, "
           "'refused'); END; CREATE TRIGGER refuse_update BEFORE UPDATE ON rankings BEGIN SELECT "
           "RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(errors::Text(store_.RankingDelete(4)), "could not delete ID[4] <nil>: refused");
  auto [id, err] = store_.RankingCreateOrUpdate(r);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(errors::Text(err), "update failed: <nil>: refused");

  // A value that fits no field fails the load with the read error itself.
  MustExec(raw_, "INSERT INTO rankings (ID, UseTies) VALUES (5, 'often')");
  auto [list, loadErr] = store_.RankingsLoad();
  EXPECT_TRUE(list.empty());
  EXPECT_THAT(errors::Text(loadErr),
              StartsWith("sql: Scan error on column index 14, name \"UseTies\": "));

  MustExec(raw_, "DROP TABLE rankings");
  auto [none, err2] = store_.RankingsLoad();
  EXPECT_TRUE(none.empty());
  EXPECT_EQ(errors::Text(err2), "query failed: no such table: rankings");
}

}  // namespace
}  // namespace omnix::sqlite
