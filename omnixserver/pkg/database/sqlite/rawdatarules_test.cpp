#include "omnixserver/pkg/database/sqlite/rawdatarules.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::MustExec;
using testing::QueryInt;
using ::testing::StartsWith;

model::RawDataRule Rule(int64_t id, int64_t result) {
  model::RawDataRule r;
  r.ID = id;
  r.ResultID = result;
  r.ContestID = 2;
  r.Mode = 6;
  r.N = 3;
  r.Min = -2;
  r.MinOffset = decimal::Decimal(-15000);
  r.Max = 4;
  r.MaxOffset = decimal::Decimal(36000000);
  r.Ref = 5;
  r.RefOffset = decimal::Decimal(5);
  return r;
}

using RawDataRulesTest = testing::AccessorTest;

TEST_F(RawDataRulesTest, AnEmptyTableLoadsAsAnEmptyList) {
  auto [list, err] = store_.RawDataRulesLoad();
  EXPECT_EQ(err, nullptr);
  EXPECT_THAT(list, IsEmpty());
}

TEST_F(RawDataRulesTest, CreateChangeAndLoadInIDOrder) {
  auto [id, err] = store_.RawDataRuleCreateOrUpdate(Rule(0, 10));
  ASSERT_EQ(err, nullptr);
  EXPECT_GT(id, 0);
  EXPECT_EQ(QueryInt(raw_, "SELECT MinOffset FROM rawdatarules"), -15000) << "raw decimal";

  // With its ID it changes the row.
  model::RawDataRule changed = Rule(id, 11);
  changed.Mode = 1;
  auto [same, err2] = store_.RawDataRuleCreateOrUpdate(changed);
  EXPECT_EQ(err2, nullptr);
  EXPECT_EQ(same, id);

  // An ID that no row has is kept, as the migration needs.
  auto [kept, err3] = store_.RawDataRuleCreateOrUpdate(Rule(40, 12));
  EXPECT_EQ(err3, nullptr);
  EXPECT_EQ(kept, 40);
  ASSERT_EQ(store_.RawDataRuleCreateOrUpdate(Rule(7, 13)).err, nullptr);

  auto [list, lerr] = store_.RawDataRulesLoad();
  ASSERT_EQ(lerr, nullptr);
  std::vector<int64_t> ids;
  for (const auto& r : list) ids.push_back(r->ID);
  EXPECT_THAT(ids, ElementsAre(id, 7, 40));
  EXPECT_EQ(json::Marshal(*list[0]).value, json::Marshal(changed).value);
}

TEST_F(RawDataRulesTest, Delete) {
  ASSERT_EQ(store_.RawDataRuleCreateOrUpdate(Rule(3, 1)).err, nullptr);
  ASSERT_EQ(store_.RawDataRuleCreateOrUpdate(Rule(4, 1)).err, nullptr);
  EXPECT_EQ(store_.RawDataRuleDelete(3), nullptr);
  EXPECT_EQ(store_.RawDataRuleDelete(3), nullptr) << "a missing ID is no failure";
  EXPECT_EQ(QueryInt(raw_, "SELECT group_concat(ID) FROM rawdatarules"), 4);

  MustExec(raw_, "DROP TABLE rawdatarules");
  EXPECT_THAT(errors::Text(store_.RawDataRuleDelete(4)),
              StartsWith("could not delete ID[4] <nil>: no such table"));
}

TEST_F(RawDataRulesTest, AColumnWithoutValueFailsTheLoad) {
  MustExec(raw_, "INSERT INTO rawdatarules (ID, ResultID) VALUES (1, 5)");
  auto [list, err] = store_.RawDataRulesLoad();
  EXPECT_THAT(errors::Text(err), ::testing::HasSubstr("NULL"));
  EXPECT_THAT(list, IsEmpty());
}

}  // namespace
}  // namespace omnix::sqlite
