#include "omnixserver/pkg/events/engine/fields/onlinepaymentfields/onlinepayment_fields.h"

#include <gtest/gtest.h>

#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/engine/core/open_event_testing.h"
#include "omnixserver/pkg/events/engine/fields/kindtesting/kind_testing.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::onlinepaymentfields {
namespace {

// Received 50, processed 62.5, two payments (the first cancelled, with fees).
constexpr const char* kTwoPayments =
    R"({"EntryFees":"60","Processed":"62.5","Received":50,"Date":"2024-05-01T10:00:00Z",)"
    R"("Payments":[{"ID":7,"Created":"2024-04-30T22:30:00Z","Method":3,"Reference":"R1",)"
    R"("Amount":"20","Fees":"0.5","Currency":"USD","Received":"20","Canceled":true},)"
    R"({"ID":8,"Method":4,"Reference":"R2","Amount":"42.5","Fees":"1.25","Currency":"",)"
    R"("Received":"30","Comment":"second"}]})";

class OnlinePaymentFieldsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(ev->Settings->SaveValue("EventCurrency", variant::RString("EUR"), 0, 0).err, nullptr);
    ASSERT_EQ(ev->Settings->SaveValue("EventCountry", variant::RString("276"), 0, 0).err, nullptr);
    ASSERT_EQ(ev->Settings->SaveValue("EventTimeZone", variant::RString("Europe/Berlin"), 0, 0).err,
              nullptr);
    two = add(1, kTwoPayments);
    empty = add(2, "");
    bad = add(3, "{not json");
    noDate = add(4, R"({"Processed":"10","Received":"0"})");
  }
  gen::PartID add(int64_t bib, const std::string& op) {
    const gen::PartID pid = ev.Add(bib, 1);
    participants::FieldChanges ch{{participant::FldOPJSON, variant::RString(op)}};
    EXPECT_EQ(ev->Participants->UpdateParticipant(pid, ch, true, true, job::OmnixJob{}), nullptr);
    return pid;
  }
  std::string typ(std::string_view name, gen::PartID pid) {
    const fields::FieldPtr f = ev.Get(name);
    if (!f) return "?";
    return kindtesting::Typed(f->GetValueMulti({pid}, nullptr).Item(0));
  }
  kindtesting::Countries countries;
  engine::testing::OpenEvent ev;
  gen::PartID two = 0, empty = 0, bad = 0, noDate = 0;
};

TEST_F(OnlinePaymentFieldsTest, NamesAndCanonicalForms) {
  OnlinePaymentFields h(nullptr, nullptr, nullptr, nullptr);
  struct Row {
    const char* name;
    const char* canonical;  // nullptr: refused
  };
  const Row rows[] = {
      {"OP.Balance", "OP.Balance"},
      {"op.bAlAnCe", "OP.Balance"},
      {"OPBalance", "OP.Balance.Decimal"},
      {"OPToPay", "OP.Processed.Decimal"},
      {"OPEntryFee", "OP.Processed.Decimal"},
      {"OPBalanceDate", "OP.Date"},
      {"OPID", "OP.Payment1.ID"},
      {"OPMethod", "OP.Payment-1.Method"},
      {"OPCurrency", "OP.Payment-1.Currency"},
      {"OPReference", "OP.Payment-1.Reference"},
      {"OPPaymentFee", "OPPaymentFee"},
      {"OP.Payments", "OP.Payments"},
      {"OP.EntryFees.Text", "OP.EntryFees"},
      {"OP.Received.Decimal", "OP.Received.Decimal"},
      {"OP.Payment02.Amount", "OP.Payment2.Amount"},
      {"OP.Payment-1.Amount.Decimal", "OP.Payment-1.Amount.Decimal"},
      {"OP.Payment1.Balance.Text", "OP.Payment1.Balance"},
      {"OP.Payment0.Amount", nullptr},
      {"OP.PaymentX.Amount", nullptr},
      {"OP.Payment1", nullptr},
      {"OP.Payment1.Text", nullptr},
      {"OP", nullptr},
      {"O", nullptr},
      {"XP.Balance", nullptr},
  };
  for (const Row& r : rows) {
    const fields::HandlerResult res = h.GetField(r.name, fields::kModeAll, nullptr);
    if (r.canonical == nullptr) {
      EXPECT_FALSE(res.accepted) << r.name;
      continue;
    }
    ASSERT_TRUE(res.accepted) << r.name;
    EXPECT_EQ(res.field->ToString(false, 0), r.canonical) << r.name;
  }
}

TEST_F(OnlinePaymentFieldsTest, ValuesOfARecordWithTwoPayments) {
  const std::pair<const char*, const char*> rows[] = {
      {"OP.Balance", "text:-12,50 EUR"},
      {"OP.Balance.Decimal", "decimal:-12.5"},
      {"OPToPay", "decimal:62.5"},
      {"OP.EntryFees", "text:60,00 EUR"},
      {"OP.Payments", "int:2"},
      {"OPPaymentFee", "decimal:1.75"},  // the cancelled payment's fees count too
      {"OP.Payment1.Amount", "text:$ 20,00"},
      {"OP.Payment2.Amount", "text:42,50 "},  // empty currency: a trailing blank
      {"OP.Payment-1.Amount.Decimal", "decimal:42.5"},
      {"OP.Payment2.Balance.Decimal", "decimal:-12.5"},
      {"OP.Payment1.ID", "int:7"},
      {"OPMethod", "int:4"},
      {"OP.Payment1.Canceled", "bool:true"},
      {"OP.Payment2.Comment", "text:second"},
      {"OP.Payment3.Amount.Decimal", "empty"},
      {"OP.Payment3.Amount", "text:"},
      {"OP.Payment3.Canceled", "bool:false"},
      {"OP.Payment-3.ID", "empty"},
  };
  for (const auto& [name, want] : rows) EXPECT_EQ(typ(name, two), want) << name;
  // The date in the event's zone, with the zone flag.
  const variant::Variant d = ev.Get("OP.Date")->GetValueMulti({two}, nullptr).Item(0);
  ASSERT_EQ(d.getType(), variant::TypeRDateTime);
  EXPECT_EQ(d.toString().substr(0, 16), "2024-05-01T12:00") << d.toString();
}

TEST_F(OnlinePaymentFieldsTest, MissingAndMalformedRecords) {
  for (gen::PartID pid : {empty, bad}) {
    EXPECT_EQ(typ("OP.Balance.Decimal", pid), "decimal:0");
    EXPECT_EQ(typ("OP.Balance", pid), "text:");
    EXPECT_EQ(typ("OP.Date", pid), "empty");
    EXPECT_EQ(typ("OP.Payments", pid), "int:0");
  }
  // A valid record without a date gives the zero date-time, not empty.
  EXPECT_NE(typ("OP.Date", noDate), "empty");
}

TEST_F(OnlinePaymentFieldsTest, DependsOnlyOnTheOPJSONColumn) {
  dependency::Dependency a;
  ev.Get("OP.Balance")->AddDependency(a);
  dependency::Dependency b;
  ev.Get("OPJSON")->AddDependency(b);
  EXPECT_EQ(a.GetEntityIDs(), b.GetEntityIDs());
  EXPECT_FALSE(a.HasEntityID(ev->Settings->EntityID()));
}

}  // namespace
}  // namespace omnix::onlinepaymentfields
