#include "omnixserver/pkg/database/sqlite/agegroups.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/date/date.h"
#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using ::testing::ElementsAre;
using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;
using ::testing::StartsWith;

model::AgeGroup FullAgeGroup() {
  model::AgeGroup a;
  a.Name = "Men 40-44";
  a.NameShort = "M40";
  a.Sex = "m";
  a.DateStart = date::New(1980, 1, 1);
  a.DateEnd = date::New(1984, 12, 31);
  a.AgeFrom = 40;
  a.AgeTo = 44;
  a.Contest = 3;
  a.AGSet = 2;
  a.OrderPos = 7;
  return a;
}

void ExpectSameAgeGroup(const model::AgeGroup& got, const model::AgeGroup& want) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.NameShort, want.NameShort);
  EXPECT_EQ(got.Sex, want.Sex);
  EXPECT_TRUE(got.DateStart.Equal(want.DateStart)) << got.DateStart.String();
  EXPECT_TRUE(got.DateEnd.Equal(want.DateEnd)) << got.DateEnd.String();
  EXPECT_EQ(got.AgeFrom, want.AgeFrom);
  EXPECT_EQ(got.AgeTo, want.AgeTo);
  EXPECT_EQ(got.Contest, want.Contest);
  EXPECT_EQ(got.AGSet, want.AGSet);
  EXPECT_EQ(got.OrderPos, want.OrderPos);
}

// Makes every statement of that kind on the table fail with "refused".
void Refuse(const std::shared_ptr<DB>& raw, std::string_view table, std::string_view op) {
  MustExec(raw, "CREATE TRIGGER refuse_" + std::string(op) + " BEFORE " + std::string(op) + " ON " +
                    std::string(table) + " BEGIN SELECT RAISE(ABORT, 'refused'); END");
}

class AgeGroupsTest : public testing::AccessorTest {
 protected:
  std::vector<std::shared_ptr<model::AgeGroup>> LoadAllGroups() {
    auto [list, err] = store_.AgeGroupsLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return list;
  }
  model::AgeGroup Load(int64_t id) {
    for (const auto& a : LoadAllGroups()) {
      if (a->ID == id) return *a;
    }
    ADD_FAILURE() << "no age group " << id;
    return {};
  }
  int64_t Store(const model::AgeGroup& a) {
    auto [id, err] = store_.AgeGroupCreateOrUpdate(a);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
  // The contest number of each age group, by ID.
  std::vector<int64_t> Contests() {
    std::vector<int64_t> out;
    for (const auto& a : LoadAllGroups()) out.push_back(a->Contest);
    return out;
  }
};

TEST_F(AgeGroupsTest, EmptyTableLoadsEmpty) { EXPECT_TRUE(LoadAllGroups().empty()); }

TEST_F(AgeGroupsTest, RoundTripFieldByField) {
  struct Case {
    const char* name;
    model::AgeGroup in;
    model::AgeGroup back;  // what the load gives (ID set by the test)
  };
  std::vector<Case> cases;
  cases.push_back({"every field set", FullAgeGroup(), FullAgeGroup()});
  cases.push_back({"zero record: undefined dates come back as 0001-01-01", model::AgeGroup(), [] {
                     model::AgeGroup a;
                     a.DateStart = date::ZeroDate;
                     a.DateEnd = date::ZeroDate;
                     return a;
                   }()});
  {
    model::AgeGroup in = FullAgeGroup();
    in.DateStart = date::ZeroDateVB;
    model::AgeGroup back = in;
    back.DateStart = date::ZeroDate;
    cases.push_back({"1899-12-30 comes back as 0001-01-01", in, back});
  }
  {
    model::AgeGroup in = FullAgeGroup();
    in.Name = " Ä\tgroup\r\n";
    in.NameShort = "";
    in.Contest = -4;  // no contest: the table does not check it
    in.AgeFrom = INT64_MIN;
    in.AgeTo = INT64_MAX;
    cases.push_back({"texts and numbers as passed in", in, in});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = Store(c.in);
    ASSERT_GT(id, 0);
    c.back.ID = id;
    ExpectSameAgeGroup(Load(id), c.back);
  }
}

TEST_F(AgeGroupsTest, StorageForms) {
  const int64_t id = Store(FullAgeGroup());
  Store(model::AgeGroup());
  const std::string row = " FROM agegroups WHERE ID = ";
  EXPECT_EQ(QueryText(raw_, "SELECT ShortName" + row + std::to_string(id)), "M40");
  EXPECT_EQ(QueryText(raw_, "SELECT DoBFrom || '|' || DoBTo" + row + std::to_string(id)),
            "1980-01-01 00:00:00+00:00|1984-12-31 00:00:00+00:00");
  EXPECT_EQ(QueryText(raw_, "SELECT DoBFrom || '|' || DoBTo" + row + std::to_string(id + 1)),
            "0001-01-01 00:00:00+00:00|0001-01-01 00:00:00+00:00");
  EXPECT_EQ(QueryText(raw_,
                      "SELECT Contest || ',' || OrderPos || ',' || AgeFrom || ',' || AgeTo "
                      "|| ',' || AGSet" +
                          row + std::to_string(id)),
            "3,7,40,44,2");

  // A row an older program left with the schema's default dates.
  MustExec(raw_, "INSERT INTO agegroups (ID, Name) VALUES (40, 'old')");
  const model::AgeGroup old = Load(40);
  EXPECT_TRUE(old.DateStart.Equal(date::ZeroDate)) << old.DateStart.String();
  EXPECT_TRUE(old.DateEnd.Equal(date::ZeroDate)) << old.DateEnd.String();
}

TEST_F(AgeGroupsTest, LoadInAscendingIDAndUpsert) {
  for (int64_t id : {5, 2, 9}) {
    model::AgeGroup a = FullAgeGroup();
    a.ID = id;  // an ID that no row has stores the group under it
    EXPECT_EQ(Store(a), id);
  }
  std::vector<int64_t> ids;
  for (const auto& a : LoadAllGroups()) ids.push_back(a->ID);
  EXPECT_THAT(ids, ElementsAre(2, 5, 9));

  // ID 0 is a new row; an existing ID is replaced and keeps its ID.
  EXPECT_EQ(Store(FullAgeGroup()), 10);
  model::AgeGroup a = FullAgeGroup();
  a.ID = 5;
  a.Name = "renamed";
  EXPECT_EQ(Store(a), 5);
  EXPECT_EQ(Load(5).Name, "renamed");
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM agegroups"), 4);
}

TEST_F(AgeGroupsTest, ChangeContestID) {
  for (int64_t contest : {3, 4, 3, 8}) {
    model::AgeGroup a = FullAgeGroup();
    a.Contest = contest;
    Store(a);
  }
  EXPECT_EQ(store_.AgeGroupChangeContestID(3, 8), nullptr);
  EXPECT_THAT(Contests(), ElementsAre(8, 4, 8, 8));

  // No group of the old contest is no failure, and nothing changes.
  EXPECT_EQ(store_.AgeGroupChangeContestID(3, 9), nullptr);
  EXPECT_THAT(Contests(), ElementsAre(8, 4, 8, 8));

  // The new number is written as given, 0 and negative numbers included.
  EXPECT_EQ(store_.AgeGroupChangeContestID(4, 0), nullptr);
  EXPECT_EQ(store_.AgeGroupChangeContestID(8, -2), nullptr);
  EXPECT_THAT(Contests(), ElementsAre(-2, 0, -2, -2));
}

TEST_F(AgeGroupsTest, Delete) {
  const int64_t a = Store(FullAgeGroup());
  const int64_t b = Store(FullAgeGroup());
  EXPECT_EQ(store_.AgeGroupDelete(a), nullptr);
  EXPECT_EQ(store_.AgeGroupDelete(a), nullptr);  // no such row: no failure
  ASSERT_EQ(LoadAllGroups().size(), 1u);
  EXPECT_EQ(LoadAllGroups()[0]->ID, b);
}

TEST_F(AgeGroupsTest, FailureTexts) {
  Store(FullAgeGroup());  // ID 1
  Refuse(raw_, "agegroups", "UPDATE");
  Refuse(raw_, "agegroups", "DELETE");
  Refuse(raw_, "agegroups", "INSERT");

  EXPECT_EQ(errors::Text(store_.AgeGroupChangeContestID(3, 8)),
            "could not update contest id from [3] to [8] <nil>: refused");
  EXPECT_EQ(errors::Text(store_.AgeGroupDelete(1)), "could not delete id [1] <nil>: refused");
  auto [id, err] = store_.AgeGroupCreateOrUpdate(FullAgeGroup());
  EXPECT_EQ(id, 0);
  EXPECT_EQ(errors::Text(err), "update failed: <nil>: refused");
  EXPECT_EQ(Load(1).Contest, 3);

  MustExec(raw_, "DROP TABLE agegroups");
  auto [list, loadErr] = store_.AgeGroupsLoad();
  EXPECT_TRUE(list.empty());
  EXPECT_THAT(errors::Text(loadErr), StartsWith("query failed: no such table: agegroups"));
}

}  // namespace
}  // namespace omnix::sqlite
