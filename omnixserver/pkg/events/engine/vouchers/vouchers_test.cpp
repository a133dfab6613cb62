#include "omnixserver/pkg/events/engine/vouchers/vouchers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/engine/engine_testing.h"

namespace omnix::engine {
namespace {

model::Voucher voucher(std::string code) {
  model::Voucher v;
  v.Code = std::move(code);
  v.Amount = decimal::Decimal::FromInt(5);
  return v;
}

class VouchersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    vouchers = NewVouchers(*ev.db, ev.deps);
    reader = ev.Reader(vouchers->EntityID(), "voucherReader");
  }

  // The codes of the stored vouchers, in table order.
  std::vector<std::string> codes() {
    auto [all, err] = vouchers->Get();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<std::string> out;
    for (const auto& v : all) out.push_back(v->Code);
    return out;
  }

  testing::Event ev;
  std::shared_ptr<Vouchers> vouchers;
  std::shared_ptr<dependencies::testing::Node> reader;
};

TEST_F(VouchersTest, RegistersUnderItsName) {
  EXPECT_EQ(dependencies::DependenciesProbe::Names(ev.deps),
            (std::vector<std::string>{"Vouchers", "voucherReader"}));
  EXPECT_EQ(vouchers->GetDependency(), nullptr);
}

TEST_F(VouchersTest, SavingANewVoucherGivesItsIDAndMarksTheReaders) {
  auto [ids, err] = vouchers->InsertChange({voucher("A"), voucher("B")});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_GT(ids[0], 0);
  EXPECT_GT(ids[1], ids[0]);
  EXPECT_EQ(ev.Pending(*reader), "[0]");
  // The lookups of the table come through the wrapper.
  auto [found, ferr] = vouchers->GetVoucher("a", 3);
  ASSERT_EQ(ferr, nullptr);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ID, ids[0]);
  // Saving again under the ID changes that voucher.
  model::Voucher changed = voucher("C");
  changed.ID = ids[1];
  auto [again, aerr] = vouchers->InsertChange({changed});
  ASSERT_EQ(aerr, nullptr) << errors::Text(aerr);
  EXPECT_EQ(again, (std::vector<int64_t>{ids[1]}));
  EXPECT_EQ(codes(), (std::vector<std::string>{"A", "C"}));
}

TEST_F(VouchersTest, EmptyListsStillAnnounceAChange) {
  auto [ids, err] = vouchers->InsertChange({});
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(ids.empty());
  EXPECT_EQ(ev.Pending(*reader), "[0]");
  EXPECT_EQ(vouchers->Delete({}), nullptr);
  EXPECT_EQ(ev.Pending(*reader), "[0]");
}

TEST_F(VouchersTest, DeletingStopsAtTheFirstMissingVoucherWithoutAnnouncing) {
  auto [ids, err] = vouchers->InsertChange({voucher("A"), voucher("B"), voucher("C")});
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ev.Pending(*reader);
  const int64_t missing = ids[2] + 90;
  errors::Error derr = vouchers->Delete({ids[0], missing, ids[1]});
  EXPECT_EQ(errors::Text(derr), "voucher " + std::to_string(missing) + " not found");
  EXPECT_EQ(errors::No(derr), -400);
  EXPECT_EQ(codes(), (std::vector<std::string>{"B", "C"}));
  EXPECT_EQ(ev.Pending(*reader), "-");
  // A complete run announces.
  EXPECT_EQ(vouchers->Delete({ids[1]}), nullptr);
  EXPECT_EQ(codes(), (std::vector<std::string>{"C"}));
  EXPECT_EQ(ev.Pending(*reader), "[0]");
}

TEST_F(VouchersTest, UseCountsOnTheVoucherOfTheContest) {
  model::Voucher other = voucher("X");
  other.Contests = {2};
  model::Voucher mine = voucher("X");
  mine.Contests = {5};
  auto [ids, err] = vouchers->InsertChange({other, mine});
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(vouchers->Use("x", 5), nullptr);
  auto [found, ferr] = vouchers->GetVoucher("X", 5);
  ASSERT_NE(found, nullptr);
  EXPECT_EQ(found->ID, ids[1]);
  EXPECT_EQ(found->UseCounter, 1);
  auto [byCode, berr] = vouchers->GetByCodeAndContest({"x", "", "x"}, {2, 2, 9});
  ASSERT_EQ(berr, nullptr);
  ASSERT_EQ(byCode.size(), 3u);
  ASSERT_NE(byCode[0], nullptr);
  EXPECT_EQ(byCode[0]->ID, ids[0]);
  EXPECT_EQ(byCode[1], nullptr);
  EXPECT_EQ(byCode[2], nullptr);
}

}  // namespace
}  // namespace omnix::engine
