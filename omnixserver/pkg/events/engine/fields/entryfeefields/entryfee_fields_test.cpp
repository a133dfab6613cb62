#include "omnixserver/pkg/events/engine/fields/entryfeefields/entryfee_fields.h"

#include <gtest/gtest.h>

#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/engine/core/open_event_testing.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::entryfeefields {
namespace {

using decimal::Decimal;

Decimal dec(std::string_view s) { return Decimal::FromString(s).value; }

model::EntryFee rule(std::string name, std::string_view fee) {
  model::EntryFee r;
  r.Name = std::move(name);
  r.Contest = 1;
  r.Fee = dec(fee);
  r.DateStart = date::New(1900, 1, 1);
  r.DateEnd = date::New(2099, 12, 31);
  r.RegStart = date::New(2000, 1, 1);
  r.RegEnd = date::New(2099, 12, 31);
  return r;
}

class EntryFeeFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    model::Contest c;
    c.ID = 1;
    c.Name = "Run";
    ASSERT_EQ(ev->Contests->InsertChange(0, c).err, nullptr);
  }
  gen::PartID add(int64_t bib, const std::string& voucher) {
    const gen::PartID pid = ev.Add(bib, 1);
    participants::FieldChanges ch{
        {participant::FldDateOfBirth, variant::RDate(date::New(1990, 5, 1))},
        {participant::FldCreated,
         variant::RDateTime(datetime::DateTime(date::New(2024, 3, 1).UTC(), false))},
        {participant::FldVoucher, variant::RString(voucher)}};
    EXPECT_EQ(ev->Participants->UpdateParticipant(pid, ch, true, true, job::OmnixJob{}), nullptr);
    return pid;
  }
  engine::testing::OpenEvent ev;
};

TEST_F(EntryFeeFieldsTest, Names) {
  struct Row {
    const char* name;
    const char* text;  // nullptr: declined here (another kind or nothing answers)
  };
  const Row rows[] = {{"entryfee", "EntryFee"},
                      {"BasicFee", "BasicFee"},
                      {"VoucherAmount", "Voucher.Amount"},
                      {"voucher.amount", "Voucher.Amount"},
                      {"VOUCHERAMOUNT", "Voucher.Amount"},
                      {"Entry.Fee", nullptr},
                      {"EntryFees", nullptr},
                      {"Voucher_Amount", nullptr}};
  EntryFeeFields h(ev->EntryFees);
  for (const Row& r : rows) {
    const fields::HandlerResult res = h.GetField(r.name, fields::kModeAll, nullptr);
    if (r.text == nullptr) {
      EXPECT_FALSE(res.accepted) << r.name;
      continue;
    }
    ASSERT_TRUE(res.accepted) << r.name;
    EXPECT_EQ(res.field->ToString(false, 0), r.text);
  }
  // Length bounds: 7 and 21 bytes are declined without comparison.
  EXPECT_FALSE(h.GetField("ENTRYFE", fields::kModeAll, nullptr).accepted);
  EXPECT_FALSE(h.GetField("VOUCHER.AMOUNTxxxxxxx", fields::kModeAll, nullptr).accepted);
}

TEST_F(EntryFeeFieldsTest, ValuesFromTheFeeRules) {
  ASSERT_EQ(ev->EntryFees->InsertChange({rule("Start", "30")}).err, nullptr);
  model::Voucher small;
  small.Code = "TEN";
  small.Amount = dec("10");
  model::Voucher big;
  big.Code = "BIG";
  big.Amount = dec("50");
  ASSERT_EQ(ev->Vouchers->InsertChange({small}).err, nullptr);
  ASSERT_EQ(ev->Vouchers->InsertChange({big}).err, nullptr);
  const gen::PartID none = add(1, "");
  const gen::PartID ten = add(2, "ten");
  const gen::PartID over = add(3, "BIG");
  EXPECT_EQ(ev.Texts("EntryFee", {none, ten, over}), (std::vector<std::string>{"30", "20", "0"}));
  EXPECT_EQ(ev.Texts("Voucher.Amount", {none, ten, over}),
            (std::vector<std::string>{"0", "10", "30"}));
  EXPECT_EQ(ev.Texts("BasicFee", {none, ten}), (std::vector<std::string>{"30", "20"}));
  // The registry answers "Voucher.Amount" with this kind (before the vouchers).
  EXPECT_NE(dynamic_cast<const Field*>(ev.Get("Voucher.Amount").get()), nullptr);
  // The dependency is the entry fees entity.
  dependency::Dependency d;
  ev.Get("EntryFee")->AddDependency(d);
  EXPECT_TRUE(d.HasEntityID(ev->EntryFees->EntityID()));
}

}  // namespace
}  // namespace omnix::entryfeefields
