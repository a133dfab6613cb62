#include "omnixserver/pkg/events/command/invoices.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "omnixserver/pkg/events/command/commerce_testing.h"

namespace omnix::command {
namespace {

using testing::AddContests;
using testing::AddPerson;
using testing::Person;
using testing::TestEvent;

// One contest, a fee of 10 for everyone and the currency EUR.
struct invoiceEvent {
  invoiceEvent() {
    AddContests(ev, 1);
    ev.SetSetting(kSettingEventCurrency, variant::RString("EUR"));
    std::vector<model::EntryFee> rules = {testing::FeeRule("Fee", 0, "10")};
    auto [ids, err] = ev.e->EntryFees->InsertChange(rules);
    EXPECT_EQ(err, nullptr);
    feeID = ids.empty() ? 0 : ids[0];
  }
  gen::PartID person(int64_t bib, std::string last, std::string city) {
    Person p;
    p.bib = bib;
    p.lastName = std::move(last);
    p.city = std::move(city);
    return AddPerson(ev, p);
  }
  invoice::Settings settings(std::string scheme) {
    invoice::Settings s = DefaultInvoiceSettings();
    s.NumberScheme = std::move(scheme);
    return s;
  }
  TestEvent ev;
  int64_t feeID = 0;
};

std::string year() { return std::to_string(date::TodayIn(date::Location::UTC()).Year()); }

TEST(Invoices, PreviewGroupsReceiversAndNumbersByScheme) {
  invoiceEvent ie;
  ie.person(1, "Smith", "Town");
  ie.person(2, "Smith", "Town");
  ie.person(3, "Smith", "Towm");  // one letter of the city differs
  Invoices inv(*ie.ev.e, ie.ev.hub->Sync());
  auto [list, err] = inv.Preview("", ie.settings("R-[yyyy]-001"));
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(list.size(), 2u);
  ASSERT_TRUE(list[0].Invoice && list[1].Invoice);
  EXPECT_EQ(list[0].Invoice->Number, "R-" + year() + "-001");
  EXPECT_EQ(list[1].Invoice->Number, "R-" + year() + "-002");
  EXPECT_EQ(list[0].Invoice->ID, 0);
  EXPECT_EQ(list[0].Invoice->Currency, "EUR");
  EXPECT_EQ(list[0].Invoice->Receiver.City, "Town");
  EXPECT_EQ(list[0].Invoice->PaymentTerms.Reference, list[0].Invoice->Number);
  EXPECT_EQ(list[0].SourceItems.size(), 2u);
  EXPECT_EQ(list[1].SourceItems.size(), 1u);
  // The event date's year; nothing stored.
  auto [y, yerr] = inv.ReplacePlaceholders("X[YYYY]");
  EXPECT_EQ(y, "X2024");
  EXPECT_TRUE(inv.Get({}).value.empty());
}

TEST(Invoices, EmptySchemeCurrencyAndNoParticipants) {
  invoiceEvent ie;
  Invoices inv(*ie.ev.e, ie.ev.hub->Sync());
  // Nobody selected: no invoices, no error (also without a currency).
  EXPECT_TRUE(inv.Preview("", ie.settings("")).value.empty());
  ie.person(1, "A", "X");
  ie.person(2, "B", "X");
  auto [list, err] = inv.Preview("[Bib]=1", ie.settings(""));
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Invoice->Number, "");
  err = inv.Preview("", ie.settings("")).err;
  EXPECT_EQ(errors::Text(err), "invalid invoice number format");
  EXPECT_EQ(errors::No(err), -400);
  EXPECT_EQ(errors::Text(inv.Create("", ie.settings(""), ie.ev.jb)), "no number scheme given");
  ie.ev.SetSetting(kSettingEventCurrency, variant::RString(""));
  EXPECT_EQ(errors::No(inv.Preview("", ie.settings("A1")).err), 422);
}

TEST(Invoices, CreateInvoicesOnceAndCreditsWhatIsNoLongerDue) {
  invoiceEvent ie;
  ie.person(1, "A", "X");
  ie.person(2, "B", "Y");
  Invoices inv(*ie.ev.e, ie.ev.hub->Sync());
  ASSERT_EQ(inv.Create("", ie.settings("INV-0009"), ie.ev.jb), nullptr);
  auto [stored, gerr] = inv.Get({});
  ASSERT_EQ(gerr, nullptr);
  ASSERT_EQ(stored.size(), 2u);
  EXPECT_EQ(stored[0].Invoice->Number, "INV-0009");
  EXPECT_EQ(stored[1].Invoice->Number, "INV-0010");
  EXPECT_EQ(stored[0].Sum, decimal::Decimal::FromInt(10));
  // Unchanged fees: nothing new, no number used.
  EXPECT_TRUE(inv.Preview("", ie.settings("INV-0009")).value.empty());
  // The fee rises: the old line is credited and the new one charged.
  model::EntryFee changed = testing::FeeRule("Fee", 0, "12");
  changed.ID = ie.feeID;
  std::vector<model::EntryFee> rules = {changed};
  ASSERT_EQ(ie.ev.e->EntryFees->InsertChange(rules).err, nullptr);
  auto [list, err] = inv.Preview("[Bib]=1", ie.settings("INV-0009"));
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].Invoice->Number, "INV-0011");
  ASSERT_EQ(list[0].SourceItems.size(), 2u);
  EXPECT_EQ(list[0].SourceItems[0].Amount, decimal::Decimal::FromInt(12));
  EXPECT_FALSE(list[0].SourceItems[0].Credit);
  EXPECT_EQ(list[0].SourceItems[1].Amount, decimal::Decimal::FromInt(10));
  EXPECT_TRUE(list[0].SourceItems[1].Credit);
}

TEST(Invoices, ReverseNumbersAfterTheSchemeAndCredits) {
  invoiceEvent ie;
  ie.person(1, "A", "X");
  Invoices inv(*ie.ev.e, ie.ev.hub->Sync());
  ASSERT_EQ(inv.Create("", ie.settings("S1"), ie.ev.jb), nullptr);
  auto [stored, gerr] = inv.Get({});
  ASSERT_EQ(stored.size(), 1u);
  const int64_t id = stored[0].Invoice->ID;
  EXPECT_EQ(errors::Text(inv.Reverse({id}, ie.settings(""))), "no number scheme given");
  EXPECT_EQ(errors::No(inv.Reverse({id, 999}, ie.settings("S1"))), -400);
  ASSERT_EQ(inv.Reverse({id}, ie.settings("S1")), nullptr);
  auto [all, aerr] = inv.GetWithDetails({});
  ASSERT_EQ(aerr, nullptr);
  ASSERT_EQ(all.size(), 2u);
  EXPECT_EQ(all[1].Invoice->Number, "S2");  // never the scheme itself
  ASSERT_EQ(all[1].SourceItems.size(), 1u);
  EXPECT_TRUE(all[1].SourceItems[0].Credit);

  // Payment references: the later invoice wins.
  invoice::Settings s = ie.settings("P1");
  s.PaymentTerms.Reference = "REF";
  ie.person(2, "B", "Y");
  ie.person(3, "C", "Z");
  ASSERT_EQ(inv.Create("[Bib]>1", s, ie.ev.jb), nullptr);
  auto [refs, rerr] = inv.PayRefMap({});
  ASSERT_EQ(rerr, nullptr);
  EXPECT_EQ(refs["REF"], "P2");
  EXPECT_EQ(refs["S1"], "S2");  // the reversal keeps the reference of S1

  // Sent, details with a field, delete.
  EXPECT_EQ(errors::No(inv.Sent({id, 999})), -400);
  ASSERT_EQ(inv.Sent({id}), nullptr);
  auto [d, derr] = inv.Details(id, {"Bib"});
  ASSERT_EQ(derr, nullptr);
  EXPECT_FALSE(d.Invoice->Sent.IsZero());
  EXPECT_EQ(variant::ToInt(d.Fields["Bib"]), 1);
  ASSERT_EQ(inv.Delete({id, 999}), nullptr);
  EXPECT_EQ(inv.Get({}).value.size(), 3u);
}

}  // namespace
}  // namespace omnix::command
