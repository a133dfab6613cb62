#include "omnixserver/pkg/events/memdb/vouchers/vouchers.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <thread>
#include <vector>

#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::vouchers {
namespace {

using memdbtest::EventFile;

model::Voucher V(std::string code, std::vector<int64_t> contests, double orderPos = 0) {
  model::Voucher v;
  v.Code = std::move(code);
  v.Contests = std::move(contests);
  v.OrderPos = orderPos;
  v.Remark = "r";
  return v;
}

// Vouchers 1: "EARLY" for contest 1 only, 2: "early" for every contest,
// 3: "Team" for contests 2 and 3; saved through a table of their own.
class VouchersTest : public ::testing::Test {
 protected:
  void SetUp() override {
    auto seeder = NewVouchers(ef.db(), ef.la());
    for (const auto& v : {V("EARLY", {1}), V("early", {}), V("Team", {2, 3})}) {
      ASSERT_EQ(seeder->InsertChange(v).err, nullptr);
    }
    table = NewVouchers(ef.db(), ef.la());
  }

  int64_t Found(std::string_view code, int64_t contest) {
    auto [v, err] = table->GetVoucher(code, contest);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return v ? v->ID : 0;
  }

  EventFile ef;
  std::shared_ptr<Vouchers> table;
};

TEST_F(VouchersTest, CodeLookupIgnoresCase) {
  struct Case {
    std::string code;
    int64_t contest;
    int64_t want;  // voucher ID, 0 = none
  };
  const Case cases[] = {
      {"early", 1, 1}, {"EARLY", 2, 2}, {"Early", 9, 2}, {"early", -1, 1}, {"team", 3, 3},
      {"TEAM", 1, 0},  {"team", -1, 3}, {"late", 1, 0},  {"", -1, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.code + " " + std::to_string(c.contest));
    EXPECT_EQ(Found(c.code, c.contest), c.want);
  }

  auto [got, err] = table->GetByCodeAndContest({"team", "", "early", "EARLY"}, {1, 1, -1, 5});
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(got.size(), 4u);
  EXPECT_EQ(got[0], nullptr);
  EXPECT_EQ(got[1], nullptr);
  EXPECT_EQ(got[2]->ID, 2);  // -1 is an ordinary contest here
  EXPECT_EQ(got[3]->ID, 2);
  EXPECT_EQ(errors::No(table->GetByCodeAndContest({"a", "b"}, {1}).err), -400);
}

TEST_F(VouchersTest, EmptyCodeDoesNotLoad) {
  auto [v, err] = table->GetVoucher("", 1);
  EXPECT_EQ(v, nullptr);
  EXPECT_EQ(err, nullptr);
  EXPECT_FALSE(table->IsLoaded());
}

TEST_F(VouchersTest, OrderPosNumbering) {
  auto [all, err] = table->Get();
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->OrderPos, 1);
  EXPECT_EQ(all[2]->OrderPos, 3);

  auto [id, err2] = table->InsertChange(V("kept", {}, 2.5));
  ASSERT_EQ(err2, nullptr);
  auto [id2, err3] = table->InsertChange(V("last", {}, -4));
  ASSERT_EQ(err3, nullptr);
  all = table->Get().value;
  ASSERT_EQ(all.size(), 5u);
  EXPECT_EQ(all[2]->ID, id);
  EXPECT_EQ(all[2]->OrderPos, 2.5);
  EXPECT_EQ(all[4]->ID, id2);
  EXPECT_EQ(all[4]->OrderPos, 4);

  // A changed order moves the voucher, and the code index follows it.
  model::Voucher first = *all[4];
  first.OrderPos = 0.5;
  first.Code = "EARLY";
  ASSERT_EQ(table->InsertChange(first).err, nullptr);
  EXPECT_EQ(table->Get().value[0]->ID, id2);
  EXPECT_EQ(Found("early", 1), id2);

  ef.Reopen();
  table = NewVouchers(ef.db(), ef.la());
  EXPECT_EQ(table->Get().value[0]->ID, id2);
  EXPECT_EQ(Found("early", 7), id2);
}

TEST_F(VouchersTest, UseCountsOnce) {
  ASSERT_EQ(table->Use("Early", 5), nullptr);  // voucher 2
  ASSERT_EQ(table->Use("nothing", 1), nullptr);
  ASSERT_EQ(table->Use("team", 1), nullptr);  // no voucher of the code fits
  EXPECT_EQ(table->GetVoucher("early", 5).value->UseCounter, 1);
  EXPECT_EQ(table->GetVoucher("early", 1).value->UseCounter, 0);
  EXPECT_EQ(table->GetVoucher("team", 2).value->UseCounter, 0);

  // Concurrent uses add up.
  constexpr int kThreads = 4;
  constexpr int kUses = 5;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < kUses; ++i) EXPECT_EQ(table->Use("EARLY", 1), nullptr);
    });
  }
  for (auto& th : threads) th.join();
  EXPECT_EQ(table->GetVoucher("early", 1).value->UseCounter, kThreads * kUses);

  ef.Reopen();
  table = NewVouchers(ef.db(), ef.la());
  EXPECT_EQ(table->GetVoucher("early", 5).value->UseCounter, 1);
  EXPECT_EQ(table->GetVoucher("early", 1).value->UseCounter, kThreads * kUses);
}

TEST_F(VouchersTest, DeleteAndNotFound) {
  ASSERT_EQ(table->Delete(1), nullptr);
  EXPECT_EQ(Found("early", 1), 2);
  ef.Reopen();
  table = NewVouchers(ef.db(), ef.la());
  EXPECT_EQ(table->Get().value.size(), 2u);

  ASSERT_EQ(ef.Drop("vouchers"), nullptr);
  errors::Error err = table->Delete(1);
  EXPECT_EQ(errors::Text(err), "voucher 1 not found");
  EXPECT_EQ(errors::No(err), -400);
}

TEST_F(VouchersTest, FailedStoreLeavesMemory) {
  ASSERT_EQ(table->Get().value.size(), 3u);
  ASSERT_EQ(ef.Drop("vouchers"), nullptr);
  EXPECT_NE(table->Use("early", 1), nullptr);
  EXPECT_NE(table->InsertChange(V("new", {})).err, nullptr);
  EXPECT_NE(table->Delete(3), nullptr);
  auto [all, err] = table->Get();
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(all.size(), 3u);
  EXPECT_EQ(all[0]->UseCounter, 0);

  auto [none, loadErr] = NewVouchers(ef.db(), ef.la())->Get();
  EXPECT_EQ(errors::Text(loadErr).rfind("could not load vouchers: ", 0), 0u);
}

}  // namespace
}  // namespace omnix::vouchers
