#include "omnixserver/pkg/database/sqlite/vouchers.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using ::testing::ElementsAre;
using ::testing::IsEmpty;
using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;

datetime::DateTime At(int y, int mo, int d, int h, int mi, int s, int64_t ns, int offset) {
  return datetime::DateTime(date::MakeTime(y, mo, d, h, mi, s, ns, date::FixedZone("", offset)),
                            true);
}

model::Voucher FullVoucher() {
  model::Voucher v;
  v.Code = "SAVE10";
  v.Type = model::VoucherTypePercent;
  v.Amount = decimal::Decimal(100000);  // 10
  v.Tax = decimal::Decimal(190000);     // 19
  v.Contests = {3, 12, 7};
  v.Category = "early bird";
  v.ValidUntil = At(2024, 5, 1, 10, 0, 0, 0, 2 * 3600);
  v.ValidFrom = datetime::New(2024, 1, 2, 3, 4, 5);
  v.Reusable = 1;
  v.UseCounter = 5;
  v.Remark = "  for members ";
  v.OrderPos = 2.5;
  return v;
}

// Field by field; the validity instants compared as instants, and they come
// back without the has-zone flag.
void ExpectSameVoucher(const model::Voucher& got, const model::Voucher& want) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.Code, want.Code);
  EXPECT_EQ(got.Type, want.Type);
  EXPECT_EQ(got.Amount, want.Amount);
  EXPECT_EQ(got.Tax, want.Tax);
  EXPECT_EQ(got.Contests, want.Contests);
  EXPECT_EQ(got.Category, want.Category);
  for (const auto& [g, w] :
       {std::pair{&got.ValidUntil, &want.ValidUntil}, std::pair{&got.ValidFrom, &want.ValidFrom}}) {
    if (w->IsZero()) {
      EXPECT_TRUE(g->IsZero()) << g->String();
    } else {
      EXPECT_TRUE(g->Equal(*w)) << g->String() << " vs " << w->String();
    }
    EXPECT_FALSE(g->HasZone());
  }
  EXPECT_EQ(got.Reusable, want.Reusable);
  EXPECT_EQ(got.UseCounter, want.UseCounter);
  EXPECT_EQ(got.Remark, want.Remark);
  EXPECT_EQ(got.OrderPos, want.OrderPos);
}

class VouchersTest : public testing::AccessorTest {
 protected:
  int64_t Store(const model::Voucher& v) {
    auto [id, err] = store_.VoucherCreateOrUpdate(v);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
  std::vector<std::shared_ptr<model::Voucher>> Load() {
    auto [list, err] = store_.VouchersLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return list;
  }
  std::string Column(int64_t id, std::string_view expr) {
    return QueryText(
        raw_, "SELECT " + std::string(expr) + " FROM vouchers WHERE ID = " + std::to_string(id));
  }
};

TEST_F(VouchersTest, RoundTripAndStorageForms) {
  EXPECT_TRUE(Load().empty());
  struct Case {
    const char* name;
    model::Voucher in;
    model::Voucher back;     // what the load gives (ID set by the test)
    std::string contests;    // the column Contests
    std::string validFrom;   // the column ValidFrom, as text
    std::string validUntil;  // the column ValidUntil, as text
    std::string counters;    // UseCounter|Reusable|Contest|Type
  };
  std::vector<Case> cases;
  cases.push_back({"every field set", FullVoucher(), FullVoucher(), "3,12,7",
                   "2024-01-02 03:04:05+00:00", "2024-05-01 10:00:00+02:00", "5|1|0|1"});
  {
    model::Voucher in;
    in.ValidFrom = datetime::ZeroDate();  // 1899-12-30
    in.ValidUntil = datetime::DateTime();
    cases.push_back({"zero values", in, in, "", "0001-01-01 00:00:00+00:00",
                     "0001-01-01 00:00:00+00:00", "0|0|0|0"});
  }
  {
    model::Voucher in = FullVoucher();
    in.Contests = {-4};
    in.Type = model::VoucherTypePrevReg;
    in.UseCounter = (int64_t{1} << 32) + 6;  // only the low 32 bits are kept
    in.Reusable = -1;
    in.ValidFrom = At(2024, 12, 31, 23, 59, 59, 500000000, -5 * 3600 - 30 * 60);
    in.ValidUntil = datetime::DateTime(date::MakeTime(2024, 6, 1, 0, 0, 0, 0, {}), true);
    model::Voucher back = in;
    back.UseCounter = 6;
    cases.push_back({"fractions, odd offsets, wide counters", in, back, "-4",
                     "2024-12-31 23:59:59.5-05:30", "2024-06-01 00:00:00+00:00", "6|-1|0|3"});
  }

  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = Store(c.in);
    ASSERT_GT(id, 0);
    c.back.ID = id;
    EXPECT_EQ(Column(id, "Contests"), c.contests);
    // Concatenated, so that the column is read as the text it holds.
    EXPECT_EQ(Column(id, "ValidFrom || ''"), c.validFrom);
    EXPECT_EQ(Column(id, "ValidUntil || ''"), c.validUntil);
    EXPECT_EQ(Column(id, "UseCounter || '|' || Reusable || '|' || Contest || '|' || Type"),
              c.counters);
  }
  EXPECT_EQ(Column(cases[0].back.ID, "Amount || '|' || Tax || '|' || typeof(OrderPos)"),
            "100000|190000|real");

  const auto list = Load();
  ASSERT_EQ(list.size(), cases.size());
  for (size_t i = 0; i < cases.size(); ++i) {
    SCOPED_TRACE(cases[i].name);
    ExpectSameVoucher(*list[i], cases[i].back);  // in the order of the IDs
  }
}

TEST_F(VouchersTest, RowsWrittenByOthers) {
  testing::LogCapture logs;
  MustExec(raw_,
           "INSERT INTO vouchers (ID, Contests, Type) VALUES "
           "(9, ' 3, ,7 ', 258), (7, '3,x', 0), (8, '', 1)");
  const auto list = Load();
  ASSERT_EQ(list.size(), 3u);
  // Sorted by ID.
  EXPECT_EQ(list[0]->ID, 7);
  EXPECT_EQ(list[2]->ID, 9);
  // An entry that is no integer costs the voucher its list, not the load.
  EXPECT_THAT(list[0]->Contests, IsEmpty());
  EXPECT_EQ(logs.Count("parsing contests for voucher"), 1u);
  EXPECT_EQ(logs.Count("\"voucherID\":7"), 1u);
  EXPECT_THAT(list[1]->Contests, IsEmpty());
  EXPECT_THAT(list[2]->Contests, ElementsAre(3, 7));
  EXPECT_EQ(list[2]->Type, 2);  // the low 8 bits of 258
  // The schema's default validity reads as the zero instant.
  EXPECT_TRUE(list[2]->ValidFrom.IsZero());
  EXPECT_TRUE(list[2]->ValidUntil.IsZero());
}

TEST_F(VouchersTest, CounterBeyondThirtyTwoBitsFailsTheLoad) {
  MustExec(raw_, "INSERT INTO vouchers (ID, UseCounter) VALUES (1, 2147483648)");
  auto [list, err] = store_.VouchersLoad();
  EXPECT_TRUE(list.empty());
  ASSERT_NE(err, nullptr);
  EXPECT_THAT(errors::Text(err), ::testing::HasSubstr("UseCounter"));
  EXPECT_THAT(errors::Text(err), ::testing::Not(::testing::StartsWith("query failed")));
}

TEST_F(VouchersTest, IDsDeleteAndFailures) {
  model::Voucher v = FullVoucher();
  const int64_t id = Store(v);
  v.ID = id;
  v.Code = "AGAIN";
  EXPECT_EQ(Store(v), id);
  v.ID = 40;
  EXPECT_EQ(Store(v), 40);
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM vouchers"), 2);
  EXPECT_EQ(Column(id, "Code"), "AGAIN");

  EXPECT_EQ(store_.VoucherDeleteByID(40), nullptr);
  EXPECT_EQ(store_.VoucherDeleteByID(40), nullptr);  // no such voucher: no failure
  EXPECT_EQ(QueryInt(raw_, "SELECT count(*) FROM vouchers"), 1);

  MustExec(raw_,
           "CREATE TRIGGER refuse BEFORE DELETE ON vouchers BEGIN SELECT RAISE(ABORT, "
           "'refused'); END; CREATE TRIGGER refuseInsert BEFORE INSERT ON vouchers BEGIN "
           "SELECT RAISE(ABORT, 'refused'); END");
  EXPECT_EQ(errors::Text(store_.VoucherDeleteByID(id)),
            "could not delete ID[" + std::to_string(id) + "] <nil>: refused");
  auto [newID, err] = store_.VoucherCreateOrUpdate(FullVoucher());
  EXPECT_EQ(newID, 0);
  EXPECT_EQ(errors::Text(err), "update failed: <nil>: refused");
}

}  // namespace
}  // namespace omnix::sqlite
