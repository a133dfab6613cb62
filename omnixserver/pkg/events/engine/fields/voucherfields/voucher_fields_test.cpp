#include "omnixserver/pkg/events/engine/fields/voucherfields/voucher_fields.h"

#include <gtest/gtest.h>

#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/engine/core/open_event_testing.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::voucherfields {
namespace {

class VoucherFieldsTest : public ::testing::Test {
 protected:
  gen::PartID add(int64_t bib, int64_t contest, const std::string& voucher) {
    const gen::PartID pid = ev.Add(bib, contest);
    participants::FieldChanges ch{{participant::FldVoucher, variant::RString(voucher)}};
    EXPECT_EQ(ev->Participants->UpdateParticipant(pid, ch, true, true, job::OmnixJob{}), nullptr);
    return pid;
  }
  void voucher(std::string code, std::vector<int64_t> contests, std::string remark) {
    model::Voucher v;
    v.Code = std::move(code);
    v.Contests = std::move(contests);
    v.Remark = std::move(remark);
    ASSERT_EQ(ev->Vouchers->InsertChange({v}).err, nullptr);
  }
  engine::testing::OpenEvent ev;
};

TEST_F(VoucherFieldsTest, Names) {
  VoucherFields h(ev->Vouchers, nullptr, nullptr);
  for (const char* ok : {"voucher.remark", "VoucherRemark", "VOUCHER.REMARK"}) {
    const fields::HandlerResult r = h.GetField(ok, fields::kModeAll, nullptr);
    ASSERT_TRUE(r.accepted) << ok;
    EXPECT_EQ(r.field->ToString(false, 0), "Voucher.Remark");
  }
  for (const char* no : {"Voucher.Remarks", "Voucher Remark", "xVoucherRemark", "",
                         "Voucher.Amount", "VoucherRemarkVoucherRemark"}) {
    EXPECT_FALSE(h.GetField(no, fields::kModeAll, nullptr).accepted) << no;
  }
}

TEST_F(VoucherFieldsTest, RemarkOfTheParticipantsVoucher) {
  voucher("SPRING", {}, "any contest");
  voucher("KIDS", {2}, "kids only");
  const gen::PartID lower = add(1, 1, "spring");
  const gen::PartID otherContest = add(2, 1, "KIDS");
  const gen::PartID kid = add(3, 2, "kids");
  const gen::PartID noCode = add(4, 1, "");
  EXPECT_EQ(ev.Texts("Voucher.Remark", {lower, otherContest, kid, noCode}),
            (std::vector<std::string>{"any contest", "", "kids only", ""}));
  dependency::Dependency d;
  ev.Get("VoucherRemark")->AddDependency(d);
  EXPECT_TRUE(d.HasEntityID(ev->Vouchers->EntityID()));
}

}  // namespace
}  // namespace omnix::voucherfields
