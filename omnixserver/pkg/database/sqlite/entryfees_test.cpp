#include "omnixserver/pkg/database/sqlite/entryfees.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/date/date.h"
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

model::EntryFee FullFee() {
  model::EntryFee f;
  f.Name = "Early bird";
  f.Contest = 2;
  f.DateStart = date::New(1950, 1, 1);
  f.DateEnd = date::New(2010, 12, 31);
  f.RegStart = date::New(2024, 1, 1);
  f.RegEnd = date::New(2024, 3, 31);
  f.Field = "Nation";
  f.Operator = "=";
  f.Value = "GER";
  f.Fee = Dec("12.50");
  f.ShowAsBasicFee = true;
  f.IsMultiplicator = true;
  f.Multiplication = "[Laps]";
  f.Category = "Fees";
  f.Tax = Dec("19");
  f.OrderPos = 3;
  return f;
}

void ExpectSameFee(const model::EntryFee& got, const model::EntryFee& want) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.Contest, want.Contest);
  EXPECT_TRUE(got.DateStart.Equal(want.DateStart)) << got.DateStart.String();
  EXPECT_TRUE(got.DateEnd.Equal(want.DateEnd)) << got.DateEnd.String();
  EXPECT_TRUE(got.RegStart.Equal(want.RegStart)) << got.RegStart.String();
  EXPECT_TRUE(got.RegEnd.Equal(want.RegEnd)) << got.RegEnd.String();
  EXPECT_EQ(got.Field, want.Field);
  EXPECT_EQ(got.Operator, want.Operator);
  EXPECT_EQ(got.Value, want.Value);
  EXPECT_EQ(got.Fee, want.Fee);
  EXPECT_EQ(got.ShowAsBasicFee, want.ShowAsBasicFee);
  EXPECT_EQ(got.IsMultiplicator, want.IsMultiplicator);
  EXPECT_EQ(got.Multiplication, want.Multiplication);
  EXPECT_EQ(got.Category, want.Category);
  EXPECT_EQ(got.Tax, want.Tax);
  EXPECT_EQ(got.OrderPos, want.OrderPos);
}

class EntryFeesTest : public testing::AccessorTest {
 protected:
  std::vector<std::shared_ptr<model::EntryFee>> LoadFees() {
    auto [list, err] = store_.EntryFeesLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return list;
  }
  model::EntryFee Load(int64_t id) {
    for (const auto& f : LoadFees()) {
      if (f->ID == id) return *f;
    }
    ADD_FAILURE() << "no entry fee " << id;
    return {};
  }
  int64_t Store(const model::EntryFee& f) {
    auto [id, err] = store_.EntryFeeCreateOrUpdate(f);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
};

TEST_F(EntryFeesTest, EmptyTableLoadsEmpty) { EXPECT_TRUE(LoadFees().empty()); }

TEST_F(EntryFeesTest, RoundTripFieldByField) {
  struct Case {
    const char* name;
    model::EntryFee in;
    model::EntryFee back;  // what the load gives (ID set by the test)
  };
  std::vector<Case> cases;
  cases.push_back({"every field set", FullFee(), FullFee()});
  cases.push_back({"zero record: undefined dates come back as 0001-01-01", model::EntryFee(), [] {
                     model::EntryFee f;
                     f.DateStart = f.DateEnd = f.RegStart = f.RegEnd = date::ZeroDate;
                     return f;
                   }()});
  {
    model::EntryFee in = FullFee();
    in.RegEnd = date::Date();
    in.DateStart = date::ZeroDateVB;
    model::EntryFee back = in;
    back.RegEnd = date::ZeroDate;
    back.DateStart = date::ZeroDate;
    cases.push_back({"undefined RegEnd and 1899-12-30", in, back});
  }
  {
    model::EntryFee in = FullFee();
    in.Contest = -1;
    in.Fee = Dec("-0.0001");
    in.Tax = decimal::Decimal(INT64_MAX);
    in.Value = "a\tb\r\n";
    in.ShowAsBasicFee = false;
    cases.push_back({"extreme numbers, texts as passed in", in, in});
  }
  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = Store(c.in);
    ASSERT_GT(id, 0);
    c.back.ID = id;
    ExpectSameFee(Load(id), c.back);
  }
}

TEST_F(EntryFeesTest, StorageForms) {
  const int64_t id = Store(FullFee());
  model::EntryFee open = FullFee();
  open.RegEnd = date::Date();
  const int64_t openID = Store(open);
  const std::string row = " FROM entryfees WHERE ID = " + std::to_string(id);
  EXPECT_EQ(QueryInt(raw_, "SELECT Fee" + row), 125000);
  EXPECT_EQ(QueryInt(raw_, "SELECT Tax" + row), 190000);
  EXPECT_EQ(QueryText(raw_, "SELECT ShowAsBasicFee || IsMultiplicator" + row), "11");
  EXPECT_EQ(
      QueryText(raw_, "SELECT DoBFrom || '|' || DoBTo || '|' || RegFrom || '|' || RegTo" + row),
      "1950-01-01 00:00:00+00:00|2010-12-31 00:00:00+00:00|"
      "2024-01-01 00:00:00+00:00|2024-03-31 00:00:00+00:00");
  EXPECT_EQ(
      QueryText(raw_, "SELECT '' || RegTo FROM entryfees WHERE ID = " + std::to_string(openID)),
      "0001-01-01 00:00:00+00:00");

  // A row an older program left with the schema's default dates.
  MustExec(raw_, "INSERT INTO entryfees (ID, Name) VALUES (40, 'old')");
  const model::EntryFee old = Load(40);
  EXPECT_TRUE(old.DateStart.Equal(date::New(1900, 1, 1))) << old.DateStart.String();
  EXPECT_TRUE(old.RegEnd.Equal(date::New(2100, 12, 31))) << old.RegEnd.String();
}

TEST_F(EntryFeesTest, LoadOrder) {
  struct Fee {
    int64_t id;
    int64_t contest;
    int64_t orderPos;
  };
  // The fees of particular contests by contest number (negative first), those
  // of every contest (0) last; within a contest by position, then ID.
  const Fee fees[] = {{1, 2, 0},  {2, -1, 0}, {3, 0, 0},  {4, 1, 20},
                      {5, 1, 10}, {6, 1, 10}, {7, 0, -5}, {8, 2, 0}};
  for (const auto& f : fees) {
    model::EntryFee e = FullFee();
    e.ID = f.id;
    e.Contest = f.contest;
    e.OrderPos = f.orderPos;
    EXPECT_EQ(Store(e), f.id);
  }
  std::vector<std::pair<int64_t, int64_t>> got;
  for (const auto& f : LoadFees()) got.emplace_back(f->Contest, f->ID);
  EXPECT_THAT(got, ElementsAre(Pair(-1, 2), Pair(1, 5), Pair(1, 6), Pair(1, 4), Pair(2, 1),
                               Pair(2, 8), Pair(0, 7), Pair(0, 3)));
}

TEST_F(EntryFeesTest, UpsertAndDelete) {
  const int64_t a = Store(FullFee());
  model::EntryFee f = FullFee();
  f.ID = a;
  f.Fee = Dec("15");
  EXPECT_EQ(Store(f), a);
  EXPECT_EQ(Load(a).Fee, Dec("15"));
  f.ID = 30;  // no such row: stored under that ID
  EXPECT_EQ(Store(f), 30);
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM entryfees"), 2);

  EXPECT_EQ(store_.EntryFeeDelete(a), nullptr);
  EXPECT_EQ(store_.EntryFeeDelete(a), nullptr);  // no such row: no failure
  ASSERT_EQ(LoadFees().size(), 1u);
  EXPECT_EQ(LoadFees()[0]->ID, 30);
}

TEST_F(EntryFeesTest, FailureTexts) {
  Store(FullFee());
  MustExec(raw_,
           "CREATE TRIGGER refuse_delete BEFORE DELETE ON entryfees BEGIN "
           "SELECT RAISE(ABORT, 'refused'); END;"
           "CREATE TRIGGER refuse_update BEFORE UPDATE ON entryfees BEGIN "
           "SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(errors::Text(store_.EntryFeeDelete(1)), "could not delete id [1] <nil>: refused");
  model::EntryFee f = FullFee();
  f.ID = 1;
  auto [id, err] = store_.EntryFeeCreateOrUpdate(f);
  EXPECT_EQ(id, 0);
  EXPECT_EQ(errors::Text(err), "update failed: <nil>: refused");

  MustExec(raw_, "DROP TABLE entryfees");
  auto [list, loadErr] = store_.EntryFeesLoad();
  EXPECT_TRUE(list.empty());
  EXPECT_THAT(errors::Text(loadErr), StartsWith("query failed: no such table: entryfees"));
}

}  // namespace
}  // namespace omnix::sqlite
