#include "omnixserver/pkg/database/sqlite/bibranges.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using ::testing::ElementsAre;
using testing::MustExec;
using ::testing::Pair;
using testing::QueryInt;
using testing::QueryText;
using ::testing::StartsWith;

decimal::Decimal Dec(std::string_view s) { return decimal::Decimal::FromString(s).value; }

model::BibRange FullBibRange() {
  model::BibRange b;
  b.BibStart = 100;
  b.BibEnd = 199;
  b.Contest = 3;
  b.TimeDifference = Dec("-30");  // -0:00:30
  b.FinishTimeLimit = Dec("21600.5");
  b.Comment = "wave 2\r\n";
  b.Filter = "[Club]=\"X\"";
  b.Disabled = true;
  return b;
}

void ExpectSameBibRange(const model::BibRange& got, const model::BibRange& want) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.BibStart, want.BibStart);
  EXPECT_EQ(got.BibEnd, want.BibEnd);
  EXPECT_EQ(got.Contest, want.Contest);
  EXPECT_EQ(got.TimeDifference, want.TimeDifference);
  EXPECT_EQ(got.FinishTimeLimit, want.FinishTimeLimit);
  EXPECT_EQ(got.Comment, want.Comment);
  EXPECT_EQ(got.Filter, want.Filter);
  EXPECT_EQ(got.Disabled, want.Disabled);
}

class BibRangesTest : public testing::AccessorTest {
 protected:
  void SetUp() override {
    AccessorTest::SetUp();
    for (int64_t contest : {1, 3, 5}) AddContest(contest);
  }
  void AddContest(int64_t id) {
    model::Contest c;
    c.ID = id;
    auto [got, err] = store_.ContestCreateOrUpdate(0, c);
    ASSERT_EQ(err, nullptr) << errors::Text(err);
    ASSERT_EQ(got, id);
  }
  std::vector<std::shared_ptr<model::BibRange>> LoadAllRanges() {
    auto [list, err] = store_.BibRangesLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return list;
  }
  model::BibRange Load(int64_t id) {
    for (const auto& b : LoadAllRanges()) {
      if (b->ID == id) return *b;
    }
    ADD_FAILURE() << "no bib range " << id;
    return {};
  }
  int64_t Store(const model::BibRange& b) {
    auto [id, err] = store_.BibRangeCreateOrUpdate(b);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
  // (contest, ID) of every range in load order.
  std::vector<std::pair<int64_t, int64_t>> ContestsAndIDs() {
    std::vector<std::pair<int64_t, int64_t>> out;
    for (const auto& b : LoadAllRanges()) out.emplace_back(b->Contest, b->ID);
    return out;
  }
};

TEST_F(BibRangesTest, EmptyTableLoadsEmpty) { EXPECT_TRUE(LoadAllRanges().empty()); }

TEST_F(BibRangesTest, RoundTripFieldByField) {
  struct Case {
    const char* name;
    model::BibRange in;
  };
  std::vector<Case> cases;
  cases.push_back({"every field set", FullBibRange()});
  {
    model::BibRange b;
    b.Contest = 1;  // the only field that must name something
    cases.push_back({"zero record", b});
  }
  {
    model::BibRange b = FullBibRange();
    b.BibStart = INT64_MIN;
    b.BibEnd = INT64_MAX;
    b.TimeDifference = decimal::Decimal(INT64_MIN);
    b.FinishTimeLimit = Dec("0.0001");
    cases.push_back({"extreme numbers", b});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = Store(c.in);
    ASSERT_GT(id, 0);
    model::BibRange want = c.in;
    want.ID = id;
    ExpectSameBibRange(Load(id), want);
  }
}

TEST_F(BibRangesTest, StorageForms) {
  const int64_t id = Store(FullBibRange());
  const std::string row = " FROM bibranges WHERE ID = " + std::to_string(id);
  EXPECT_EQ(QueryInt(raw_, "SELECT ContestID" + row), 3);
  EXPECT_EQ(QueryInt(raw_, "SELECT TimeDifference" + row), -300000);
  EXPECT_EQ(QueryInt(raw_, "SELECT FinishTimeLimit" + row), 216005000);
  EXPECT_EQ(QueryText(raw_, "SELECT typeof(Disabled) || Disabled" + row), "integer1");

  // Any non-zero number reads as true, as files of other programs may hold.
  MustExec(raw_, "UPDATE bibranges SET Disabled = 2 WHERE ID = " + std::to_string(id));
  EXPECT_TRUE(Load(id).Disabled);
}

TEST_F(BibRangesTest, LoadByContestThenID) {
  for (int64_t contest : {5, 1, 3, 1, 5}) {
    model::BibRange b = FullBibRange();
    b.Contest = contest;
    Store(b);
  }
  EXPECT_THAT(ContestsAndIDs(),
              ElementsAre(Pair(1, 2), Pair(1, 4), Pair(3, 3), Pair(5, 1), Pair(5, 5)));
}

TEST_F(BibRangesTest, UpsertKeepsAndGivesIDs) {
  model::BibRange b = FullBibRange();
  b.ID = 40;  // no such row: stored under that ID
  EXPECT_EQ(Store(b), 40);
  b.Comment = "changed";
  EXPECT_EQ(Store(b), 40);
  EXPECT_EQ(Load(40).Comment, "changed");
  b.ID = 0;
  EXPECT_EQ(Store(b), 41);
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM bibranges"), 2);
}

TEST_F(BibRangesTest, RangeOfAMissingContestIsRefused) {
  struct Case {
    const char* name;
    int64_t id;       // record ID: 0 inserts, another ID updates or inserts under it
    int64_t contest;  // no such contest in the file
    const char* want;
  };
  const Case cases[] = {
      {"new row, contest 0", 0, 0, "update failed: <nil>: FOREIGN KEY constraint failed"},
      {"new row, contest 99", 0, 99, "update failed: <nil>: FOREIGN KEY constraint failed"},
      {"row under a given ID", 12, 0,
       "insert or ignore failed: <nil>: FOREIGN KEY constraint failed"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    model::BibRange b = FullBibRange();
    b.ID = c.id;
    b.Contest = c.contest;
    auto [id, err] = store_.BibRangeCreateOrUpdate(b);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(errors::Text(err), c.want);
  }
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM bibranges"), 0);

  // Moving an existing range onto a missing contest is refused the same way.
  const int64_t id = Store(FullBibRange());
  model::BibRange b = FullBibRange();
  b.ID = id;
  b.Contest = 99;
  auto [got, err] = store_.BibRangeCreateOrUpdate(b);
  EXPECT_EQ(got, 0);
  EXPECT_EQ(errors::Text(err), "update failed: <nil>: FOREIGN KEY constraint failed");
  EXPECT_EQ(Load(id).Contest, 3);
}

TEST_F(BibRangesTest, FollowContestChangeOfIDAndDeletion) {
  for (int64_t contest : {3, 3, 5}) {
    model::BibRange b = FullBibRange();
    b.Contest = contest;
    Store(b);
  }
  model::Contest moved;
  moved.ID = 8;
  auto [newID, err] = store_.ContestCreateOrUpdate(3, moved);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(newID, 8);
  EXPECT_THAT(ContestsAndIDs(), ElementsAre(Pair(5, 3), Pair(8, 1), Pair(8, 2)));

  ASSERT_EQ(store_.ContestDelete(8), nullptr);
  EXPECT_THAT(ContestsAndIDs(), ElementsAre(Pair(5, 3)));
}

TEST_F(BibRangesTest, Delete) {
  const int64_t a = Store(FullBibRange());
  const int64_t b = Store(FullBibRange());
  EXPECT_EQ(store_.BibRangeDelete(a), nullptr);
  EXPECT_EQ(store_.BibRangeDelete(a), nullptr);  // no such row: no failure
  EXPECT_THAT(ContestsAndIDs(), ElementsAre(Pair(3, b)));
}

TEST_F(BibRangesTest, FailureTexts) {
  model::BibRange b = FullBibRange();
  b.ID = 4;
  Store(b);
  MustExec(raw_,
           "CREATE TRIGGER refuse BEFORE DELETE ON bibranges BEGIN SELECT RAISE(ABORT, 'refused'); "
           "END");
  // The delete text of this table ends with a line break.
  EXPECT_EQ(errors::Text(store_.BibRangeDelete(4)), "could not delete id [4] <nil>\n: refused");
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM bibranges"), 1);

  MustExec(raw_, "DROP TABLE bibranges");
  auto [list, err] = store_.BibRangesLoad();
  EXPECT_TRUE(list.empty());
  EXPECT_THAT(errors::Text(err), StartsWith("query failed: no such table: bibranges"));
}

}  // namespace
}  // namespace omnix::sqlite
