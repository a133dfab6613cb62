#include "omnixserver/pkg/database/sqlite/contests.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/date/date.h"
#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;
using ::testing::StartsWith;

decimal::Decimal Dec(std::string_view s) { return decimal::Decimal::FromString(s).value; }

// A contest with every field set to something other than its zero value.
model::Contest FullContest() {
  model::Contest c;
  c.Name = "Marathon";
  c.NameShort = "M";
  c.Color = "#00FF00";
  c.AgeStart = date::New(1950, 1, 1);
  c.AgeEnd = date::New(2006, 12, 31);
  c.Sex = "mf";
  c.Day = 2;
  c.StartTime = Dec("34200");  // 9:30:00
  c.Length = Dec("42.195");
  c.LengthUnit = "km";
  c.TimeFormat = "HH:mm:ss";
  c.TimeRounding = 3;
  c.StartTransponder = 1;
  c.StartResult = 11;
  c.TimeDifference = Dec("-30.5");
  c.FinishResult = 12;
  c.FinishTimeLimit = Dec("21600");
  c.Laps = 4;
  c.MinResultID = 100;
  c.MinLapTime = Dec("0.0001");
  c.TimingMode = 2;
  c.TimingModeFilter = "[Status]=0";
  c.Attributes = R"({"Color":"#FF0000","x":[1,2]})";
  c.OrderPos = 2.75;
  c.Sort1 = "[Time]";
  c.Sort2 = "[Lastname]";
  c.Sort3 = "[Firstname]";
  c.Sort4 = "[Bib]";
  c.SortDesc1 = true;
  c.SortDesc2 = false;
  c.SortDesc3 = true;
  c.SortDesc4 = true;
  c.Inactive = true;
  return c;
}

// Field by field, with the dates compared as the file gives them back.
void ExpectSameContest(const model::Contest& got, const model::Contest& want) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.NameShort, want.NameShort);
  EXPECT_EQ(got.Color, want.Color);
  EXPECT_TRUE(got.AgeStart.Equal(want.AgeStart)) << got.AgeStart.String();
  EXPECT_TRUE(got.AgeEnd.Equal(want.AgeEnd)) << got.AgeEnd.String();
  EXPECT_EQ(got.Sex, want.Sex);
  EXPECT_EQ(got.Day, want.Day);
  EXPECT_EQ(got.StartTime, want.StartTime);
  EXPECT_EQ(got.Length, want.Length);
  EXPECT_EQ(got.LengthUnit, want.LengthUnit);
  EXPECT_EQ(got.TimeFormat, want.TimeFormat);
  EXPECT_EQ(got.TimeRounding, want.TimeRounding);
  EXPECT_EQ(got.StartTransponder, want.StartTransponder);
  EXPECT_EQ(got.StartResult, want.StartResult);
  EXPECT_EQ(got.TimeDifference, want.TimeDifference);
  EXPECT_EQ(got.FinishResult, want.FinishResult);
  EXPECT_EQ(got.FinishTimeLimit, want.FinishTimeLimit);
  EXPECT_EQ(got.Laps, want.Laps);
  EXPECT_EQ(got.MinResultID, want.MinResultID);
  EXPECT_EQ(got.MinLapTime, want.MinLapTime);
  EXPECT_EQ(got.TimingMode, want.TimingMode);
  EXPECT_EQ(got.TimingModeFilter, want.TimingModeFilter);
  EXPECT_EQ(got.Attributes, want.Attributes);
  EXPECT_EQ(got.OrderPos, want.OrderPos);
  EXPECT_EQ(got.Sort1, want.Sort1);
  EXPECT_EQ(got.Sort2, want.Sort2);
  EXPECT_EQ(got.Sort3, want.Sort3);
  EXPECT_EQ(got.Sort4, want.Sort4);
  EXPECT_EQ(got.SortDesc1, want.SortDesc1);
  EXPECT_EQ(got.SortDesc2, want.SortDesc2);
  EXPECT_EQ(got.SortDesc3, want.SortDesc3);
  EXPECT_EQ(got.SortDesc4, want.SortDesc4);
  EXPECT_EQ(got.Inactive, want.Inactive);
}

class ContestsTest : public testing::AccessorTest {
 protected:
  model::Contest Load(int64_t id) {
    auto [list, err] = store_.ContestsLoad();
    EXPECT_EQ(err, nullptr);
    for (const auto& c : list) {
      if (c->ID == id) return *c;
    }
    ADD_FAILURE() << "no contest " << id;
    return {};
  }
  int64_t Store(int64_t oldID, const model::Contest& c) {
    auto [id, err] = store_.ContestCreateOrUpdate(oldID, c);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
  int64_t Count(std::string_view where) {
    return QueryInt(raw_, "SELECT count(*) FROM contests WHERE " + std::string(where));
  }
  void AddBibRange(int64_t contest) {
    MustExec(raw_, "INSERT INTO bibranges (BibStart, BibEnd, ContestID) VALUES (1, 99, " +
                       std::to_string(contest) + ")");
  }
};

TEST_F(ContestsTest, EmptyTableLoadsEmpty) {
  auto [list, err] = store_.ContestsLoad();
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(list.empty());
}

TEST_F(ContestsTest, RoundTripFieldByField) {
  struct Case {
    const char* name;
    model::Contest in;
    model::Contest back;  // what the load gives (ID set by the test)
  };
  std::vector<Case> cases;
  cases.push_back({"every field set", FullContest(), FullContest()});
  cases.push_back({"zero record: undefined dates come back as 0001-01-01", model::Contest(), [] {
                     model::Contest c;
                     c.AgeStart = date::ZeroDate;
                     c.AgeEnd = date::ZeroDate;
                     return c;
                   }()});
  {
    model::Contest in = FullContest();
    in.AgeStart = date::ZeroDateVB;
    in.AgeEnd = date::ZeroDate;
    model::Contest back = in;
    back.AgeStart = date::ZeroDate;
    cases.push_back({"both zero dates come back as 0001-01-01", in, back});
  }
  {
    model::Contest in = FullContest();
    in.Attributes = "{not json";
    in.Color = "";
    in.Name = "  Line\r\nbreak ";
    cases.push_back({"texts exactly as passed in", in, in});
  }
  {
    model::Contest in = FullContest();
    in.StartTime = Dec("-0.0001");
    in.Length = decimal::Decimal(INT64_MIN);  // the smallest raw value
    in.OrderPos = -1e300;
    cases.push_back({"extreme numbers", in, in});
  }

  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = Store(0, c.in);
    ASSERT_GT(id, 0);
    c.back.ID = id;
    ExpectSameContest(Load(id), c.back);
  }
}

TEST_F(ContestsTest, StorageForms) {
  const int64_t id = Store(0, FullContest());
  model::Contest zero;
  zero.ID = 50;
  Store(0, zero);
  const std::string row = " FROM contests WHERE ID = " + std::to_string(id);

  // 9:30:00 is 34200 seconds, stored times 10000; 42.195 likewise.
  EXPECT_EQ(QueryInt(raw_, "SELECT Start" + row), 342000000);
  EXPECT_EQ(QueryInt(raw_, "SELECT Length" + row), 421950);
  EXPECT_EQ(QueryInt(raw_, "SELECT TimeDifference" + row), -305000);
  EXPECT_EQ(QueryInt(raw_, "SELECT MinLapTime" + row), 1);
  EXPECT_EQ(QueryText(raw_, "SELECT typeof(Start) || typeof(SortDesc1) || typeof(OrderPos)" + row),
            "integerintegerreal");
  EXPECT_EQ(
      QueryText(raw_, "SELECT SortDesc1 || SortDesc2 || SortDesc3 || SortDesc4 || Inactive" + row),
      "10111");
  // Concatenated, so that the column is read as the text it holds.
  EXPECT_EQ(QueryText(raw_, "SELECT DoBFrom || '|' || DoBTo" + row),
            "1950-01-01 00:00:00+00:00|2006-12-31 00:00:00+00:00");
  EXPECT_EQ(QueryText(raw_, "SELECT DoBFrom || '|' || DoBTo FROM contests WHERE ID = 50"),
            "0001-01-01 00:00:00+00:00|0001-01-01 00:00:00+00:00");
}

TEST_F(ContestsTest, DatesWrittenByOthersReadByTheDateRule) {
  struct Case {
    const char* stored;
    date::Date want;
  };
  const Case cases[] = {
      {"0000-00-00", date::ZeroDate},  // the schema's default
      {"2024-05-17", date::New(2024, 5, 17)},
      {"2024-05-17 23:00:00-03:00", date::New(2024, 5, 17)},  // the day in its own offset
      {"1899-12-30 00:00:00+00:00", date::ZeroDateVB},
      {"not a date", date::ZeroDate},
  };
  int64_t id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.stored);
    // A row as an older program left it: every other column at its default.
    auto [res, err] = raw_->Exec("INSERT INTO contests (ID, DoBTo) VALUES (?, ?)", {id, c.stored});
    ASSERT_EQ(err, nullptr);
    const model::Contest got = Load(id);
    EXPECT_TRUE(got.AgeEnd.Equal(c.want)) << got.AgeEnd.String();
    EXPECT_TRUE(got.AgeStart.Equal(date::ZeroDate)) << got.AgeStart.String();
    ++id;
  }
}

TEST_F(ContestsTest, RowsWithoutAPositiveIDAreNotLoaded) {
  MustExec(raw_, "INSERT INTO contests (ID, Name) VALUES (0, 'zero'), (-1, 'minus'), (2, 'two')");
  auto [list, err] = store_.ContestsLoad();
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0]->Name, "two");
}

TEST_F(ContestsTest, NewIDsAndUpserts) {
  model::Contest c = FullContest();
  const int64_t a = Store(0, c);
  const int64_t b = Store(0, c);
  EXPECT_GT(a, 0);
  EXPECT_EQ(b, a + 1);
  // Without AUTOINCREMENT the ID of a deleted highest contest is given again.
  ASSERT_EQ(store_.ContestDelete(b), nullptr);
  EXPECT_EQ(Store(0, c), b);

  // An ID that no row has inserts the row under it.
  c.ID = 40;
  c.Name = "forty";
  EXPECT_EQ(Store(0, c), 40);
  // oldID equal to the ID behaves as oldID 0: the row is updated.
  c.Name = "forty again";
  EXPECT_EQ(Store(40, c), 40);
  EXPECT_EQ(Load(40).Name, "forty again");
  EXPECT_EQ(Count("ID = 40"), 1);
}

TEST_F(ContestsTest, ChangeOfID) {
  model::Contest c = FullContest();
  c.ID = 5;
  Store(0, c);
  AddBibRange(5);
  AddBibRange(5);

  model::Contest moved = FullContest();
  moved.ID = 7;
  moved.Name = "moved";
  moved.Inactive = false;
  moved.AgeEnd = date::Date();
  EXPECT_EQ(Store(5, moved), 7);
  EXPECT_EQ(Count("ID = 5"), 0);
  // Every column comes from the record.
  model::Contest want = moved;
  want.AgeEnd = date::ZeroDate;
  ExpectSameContest(Load(7), want);
  // The bib ranges followed through their foreign key.
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM bibranges WHERE ContestID = 7"), 2);
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM bibranges WHERE ContestID = 5"), 0);

  // From an ID that no contest has: nothing changes, the new ID comes back.
  moved.ID = 9;
  EXPECT_EQ(Store(123, moved), 9);
  EXPECT_EQ(Count("1"), 1);
  EXPECT_EQ(Count("ID = 9"), 0);
}

TEST_F(ContestsTest, ChangeOfIDRefused) {
  model::Contest c = FullContest();
  c.ID = 5;
  Store(0, c);
  c.ID = 6;
  c.Name = "other";
  Store(0, c);

  for (int64_t bad : {0, -1}) {
    model::Contest m = FullContest();
    m.ID = bad;
    auto [id, err] = store_.ContestCreateOrUpdate(5, m);
    EXPECT_EQ(id, 0);
    EXPECT_EQ(errors::Text(err), "no new contest ID given");
  }

  // Onto an ID another contest has: the file's unique key refuses it.
  testing::LogCapture logs;
  model::Contest m = FullContest();
  m.ID = 6;
  m.Name = "clash";
  auto [id, err] = store_.ContestCreateOrUpdate(5, m);
  EXPECT_EQ(id, 0);
  EXPECT_THAT(errors::Text(err), StartsWith("update failed: <nil>: UNIQUE constraint failed"));
  EXPECT_EQ(logs.Count("SQLite Exec error"), 0u);

  EXPECT_EQ(Load(5).Name, "Marathon");
  EXPECT_EQ(Load(6).Name, "other");
  EXPECT_EQ(Count("1"), 2);
}

TEST_F(ContestsTest, Delete) {
  model::Contest c = FullContest();
  c.ID = 3;
  Store(0, c);
  c.ID = 4;
  Store(0, c);
  AddBibRange(3);
  AddBibRange(4);

  EXPECT_EQ(store_.ContestDelete(3), nullptr);
  EXPECT_EQ(Count("1"), 1);
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM bibranges"), 1);  // contest 3's went with it
  EXPECT_EQ(store_.ContestDelete(3), nullptr);                     // no such contest: no failure

  MustExec(raw_,
           "CREATE TRIGGER refuse BEFORE DELETE ON contests BEGIN SELECT RAISE(ABORT, 'refused'); "
           "END");
  EXPECT_EQ(errors::Text(store_.ContestDelete(4)), "could not delete id [4] <nil>: refused");
  EXPECT_EQ(Count("1"), 1);
}

TEST_F(ContestsTest, FailedStoreGivesIDZero) {
  MustExec(raw_,
           "CREATE TRIGGER refuse BEFORE INSERT ON contests BEGIN SELECT RAISE(ABORT, 'refused'); "
           "END");
  auto [id, err] = store_.ContestCreateOrUpdate(0, FullContest());
  EXPECT_EQ(id, 0);
  EXPECT_EQ(errors::Text(err), "update failed: <nil>: refused");
}

}  // namespace
}  // namespace omnix::sqlite
