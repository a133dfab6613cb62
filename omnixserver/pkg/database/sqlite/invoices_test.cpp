#include "omnixserver/pkg/database/sqlite/invoices.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "model/date/date.h"
#include "omnixserver/pkg/database/sqlite/accessor_testing.h"

namespace omnix::sqlite {
namespace {

using ::testing::HasSubstr;
using testing::MustExec;
using testing::QueryInt;
using testing::QueryText;
using ::testing::StartsWith;

decimal::Decimal Dec(std::string_view s) { return decimal::Decimal::FromString(s).value; }

date::Time At(std::string_view layout, std::string_view text) {
  auto [t, err] = date::ParseTime(layout, text);
  EXPECT_EQ(err, nullptr) << text;
  return t;
}

invoice::Party FullParty(std::string_view prefix, int64_t country) {
  const std::string p(prefix);
  invoice::Party party;
  party.Company = p + " GmbH";
  party.Name = p + " Name";
  party.AddressLine1 = p + " Street 1";
  party.AddressLine2 = p + " c/o";
  party.City = p + " City";
  party.ZIP = p + "-12345";
  party.State = p + " State";
  party.Country = country;
  party.TaxID = p + "-tax";
  party.VATID = p + "-vat";
  return party;
}

// An invoice with every field set to something other than its zero value.
invoice::Invoice FullInvoice() {
  invoice::Invoice inv;
  inv.Number = "2024-0001";
  inv.ReceiverReference = "PO 77";
  inv.Date = date::New(2024, 5, 1);
  inv.PID = 42;
  inv.Receiver = FullParty("Receiver", 49);
  inv.Issuer = FullParty("Issuer", 43);
  inv.Currency = "EUR";
  inv.LegalNotes = "Tax exempt\nper section 4";
  inv.PerformanceDate = date::New(2024, 4, 28);
  inv.EInvoice = "xrechnung";
  inv.PaymentTerms.Method = 3;
  inv.PaymentTerms.AccountOwner = "Race Club";
  inv.PaymentTerms.IBAN = "DE02120300000000202051";
  inv.PaymentTerms.BIC = "BYLADEM1001";
  inv.PaymentTerms.AccountNo = "202051";
  inv.PaymentTerms.BranchNo = "12030000";
  inv.PaymentTerms.BankName = "Bank";
  inv.PaymentTerms.MandateID = "M-1";
  inv.PaymentTerms.DueDays = 14;
  inv.PaymentTerms.Reference = "RE 2024-0001";
  inv.PaymentTerms.Terms = "Payable within 14 days";
  inv.Sent = At("2006-01-02 15:04:05.999999999-07:00", "2024-05-01 14:03:05.5+02:00");
  return inv;
}

void ExpectSameParty(const invoice::Party& got, const invoice::Party& want) {
  EXPECT_EQ(got.Company, want.Company);
  EXPECT_EQ(got.Name, want.Name);
  EXPECT_EQ(got.AddressLine1, want.AddressLine1);
  EXPECT_EQ(got.AddressLine2, want.AddressLine2);
  EXPECT_EQ(got.City, want.City);
  EXPECT_EQ(got.ZIP, want.ZIP);
  EXPECT_EQ(got.State, want.State);
  EXPECT_EQ(got.Country, want.Country);
  EXPECT_EQ(got.TaxID, want.TaxID);
  EXPECT_EQ(got.VATID, want.VATID);
}

// Field by field, with the dates compared as the file gives them back.
void ExpectSameInvoice(const invoice::Invoice& got, const invoice::Invoice& want) {
  EXPECT_EQ(got.ID, want.ID);
  EXPECT_EQ(got.Number, want.Number);
  EXPECT_EQ(got.ReceiverReference, want.ReceiverReference);
  EXPECT_TRUE(got.Date.Equal(want.Date)) << got.Date.String();
  EXPECT_EQ(got.PID, want.PID);
  ExpectSameParty(got.Receiver, want.Receiver);
  ExpectSameParty(got.Issuer, want.Issuer);
  EXPECT_EQ(got.Currency, want.Currency);
  EXPECT_EQ(got.LegalNotes, want.LegalNotes);
  EXPECT_TRUE(got.PerformanceDate.Equal(want.PerformanceDate)) << got.PerformanceDate.String();
  EXPECT_EQ(got.EInvoice, want.EInvoice);
  EXPECT_EQ(got.PaymentTerms.Method, want.PaymentTerms.Method);
  EXPECT_EQ(got.PaymentTerms.AccountOwner, want.PaymentTerms.AccountOwner);
  EXPECT_EQ(got.PaymentTerms.IBAN, want.PaymentTerms.IBAN);
  EXPECT_EQ(got.PaymentTerms.BIC, want.PaymentTerms.BIC);
  EXPECT_EQ(got.PaymentTerms.AccountNo, want.PaymentTerms.AccountNo);
  EXPECT_EQ(got.PaymentTerms.BranchNo, want.PaymentTerms.BranchNo);
  EXPECT_EQ(got.PaymentTerms.BankName, want.PaymentTerms.BankName);
  EXPECT_EQ(got.PaymentTerms.MandateID, want.PaymentTerms.MandateID);
  EXPECT_EQ(got.PaymentTerms.DueDays, want.PaymentTerms.DueDays);
  EXPECT_EQ(got.PaymentTerms.Reference, want.PaymentTerms.Reference);
  EXPECT_EQ(got.PaymentTerms.Terms, want.PaymentTerms.Terms);
  EXPECT_TRUE(got.Sent.Equal(want.Sent)) << got.Sent.Format(kTimestampLayout);
  // The offset the instant was written with comes back with it.
  EXPECT_EQ(got.Sent.Zone().offset, want.Sent.Zone().offset);
}

// A source item with every field set.
invoice::SourceItem FullItem(int64_t invoiceID) {
  invoice::SourceItem item;
  item.InvoiceID = invoiceID;
  item.PID = 42;
  item.EntryFeeID = 7;
  item.EntryFeeName = "Marathon entry";
  item.Multiplication = Dec("1");
  item.Amount = Dec("49.90");
  item.TaxRate = Dec("19");
  item.Credit = true;
  return item;
}

class InvoicesTest : public testing::AccessorTest {
 protected:
  int64_t Store(const invoice::Invoice& inv) {
    auto [id, err] = store_.InvoicesCreateOrUpdate(inv);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
  int64_t StoreItem(const invoice::SourceItem& item) {
    auto [id, err] = store_.InvoiceSourceItemsCreateOrUpdate(item);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return id;
  }
  std::vector<std::shared_ptr<invoice::Invoice>> LoadAll() {
    auto [list, err] = store_.InvoicesLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return list;
  }
  invoice::Invoice Load(int64_t id) {
    for (const auto& inv : LoadAll()) {
      if (inv->ID == id) return *inv;
    }
    ADD_FAILURE() << "no invoice " << id;
    return {};
  }
  std::vector<int64_t> InvoiceIDs() {
    std::vector<int64_t> ids;
    for (const auto& inv : LoadAll()) ids.push_back(inv->ID);
    return ids;
  }
  std::vector<int64_t> ItemInvoiceIDs() {
    auto [list, err] = store_.InvoiceSourceItemsLoad();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    std::vector<int64_t> ids;
    for (const auto& item : list) ids.push_back(item->InvoiceID);
    return ids;
  }
  // Invoices under the given IDs, each with two source items.
  void StoreWithItems(std::initializer_list<int64_t> ids) {
    for (int64_t id : ids) {
      invoice::Invoice inv = FullInvoice();
      inv.ID = id;
      ASSERT_EQ(Store(inv), id);
      StoreItem(FullItem(id));
      StoreItem(FullItem(id));
    }
  }
  void Refuse(std::string_view table, std::string_view event) {
    MustExec(raw_, "CREATE TRIGGER refuse_" + std::string(event) + "_" + std::string(table) +
                       " BEFORE " + std::string(event) + " ON " + std::string(table) +
                       " BEGIN SELECT RAISE(ABORT, 'refused'); END");
  }
};

TEST_F(InvoicesTest, EmptyTablesLoadEmpty) {
  auto [invoices, err] = store_.InvoicesLoad();
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(invoices.empty());
  auto [items, err2] = store_.InvoiceSourceItemsLoad();
  EXPECT_EQ(err2, nullptr);
  EXPECT_TRUE(items.empty());
}

TEST_F(InvoicesTest, RoundTripFieldByField) {
  struct Case {
    const char* name;
    invoice::Invoice in;
    invoice::Invoice back;  // what the load gives (ID set by the test)
  };
  std::vector<Case> cases;
  cases.push_back({"every field set", FullInvoice(), FullInvoice()});
  cases.push_back({"zero record: undefined dates come back as 0001-01-01", invoice::Invoice(), [] {
                     invoice::Invoice inv;
                     inv.Date = date::ZeroDate;
                     inv.PerformanceDate = date::ZeroDate;
                     return inv;
                   }()});
  {
    invoice::Invoice in = FullInvoice();
    in.Date = date::ZeroDateVB;
    in.PerformanceDate = date::ZeroDate;
    in.Sent = date::Time();
    invoice::Invoice back = in;
    back.Date = date::ZeroDate;
    cases.push_back({"both zero dates come back as 0001-01-01, never sent", in, back});
  }
  {
    invoice::Invoice in = FullInvoice();
    in.Receiver.Name = "  Zoë\r\n ";
    in.Issuer.Company = "";
    in.PaymentTerms.Terms = "'; DROP TABLE invoices; --";
    in.Sent = At(std::string(kTimestampLayout), "2024-12-31 23:59:59.123456789-09:30");
    in.Receiver.Country = -1;
    in.PaymentTerms.DueDays = INT64_MAX;
    cases.push_back({"texts exactly as passed in, full precision of Sent", in, in});
  }

  for (auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = Store(c.in);
    ASSERT_GT(id, 0);
    c.back.ID = id;
    ExpectSameInvoice(Load(id), c.back);
  }
}

TEST_F(InvoicesTest, StorageForms) {
  const int64_t id = Store(FullInvoice());
  invoice::Invoice never;
  never.ID = 50;
  Store(never);
  const std::string row = " FROM invoices WHERE ID = " + std::to_string(id);

  // Concatenated, so that the columns are read as the texts they hold.
  EXPECT_EQ(QueryText(raw_, "SELECT Date || '|' || Performance || '|' || Sent" + row),
            "2024-05-01 00:00:00+00:00|2024-04-28 00:00:00+00:00|2024-05-01 14:03:05.5+02:00");
  EXPECT_EQ(QueryText(raw_,
                      "SELECT Date || '|' || Performance || '|' || Sent FROM invoices "
                      "WHERE ID = 50"),
            "0001-01-01 00:00:00+00:00|0001-01-01 00:00:00+00:00|0001-01-01 00:00:00+00:00");
  // The nested records lie in their prefixed columns.
  EXPECT_EQ(
      QueryText(raw_, "SELECT PaymentTerms || '|' || ReceiverCity || '|' || IssuerVATID" + row),
      "Payable within 14 days|Receiver City|Issuer-vat");
  EXPECT_EQ(QueryText(raw_, "SELECT typeof(ReceiverCountry) || typeof(PaymentTermsDueDays)" + row),
            "integerinteger");
  EXPECT_EQ(QueryInt(raw_, "SELECT IssuerCountry * 100 + PaymentTermsMethod" + row), 4303);
}

TEST_F(InvoicesTest, ColumnsWrittenByOthersReadByTheDateRule) {
  struct Case {
    const char* date;  // the Date column as found
    const char* sent;  // the Sent column as found
    date::Date wantDate;
    const char* wantSent;  // in kTimestampLayout, UTC unless the text had an offset
  };
  const Case cases[] = {
      {"0000-00-00", "0000-00-00 00:00:00", date::ZeroDate, "0001-01-01 00:00:00+00:00"},
      {"no date", "never", date::ZeroDate, "0001-01-01 00:00:00+00:00"},
      {"2024-05-17", "2024-05-17 08:15:00", date::New(2024, 5, 17), "2024-05-17 08:15:00+00:00"},
      {"2024-05-17 23:00:00-03:00", "2024-05-17T08:15:00.25Z", date::New(2024, 5, 17),
       "2024-05-17 08:15:00.25+00:00"},
  };
  int64_t id = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.date);
    // A row as another program left it: every other column at its default.
    auto [res, err] =
        raw_->Exec("INSERT INTO invoices (ID, Date, Sent) VALUES (?, ?, ?)", {id, c.date, c.sent});
    ASSERT_EQ(err, nullptr);
    const invoice::Invoice got = Load(id);
    EXPECT_TRUE(got.Date.Equal(c.wantDate)) << got.Date.String();
    EXPECT_TRUE(got.PerformanceDate.Equal(date::ZeroDate)) << got.PerformanceDate.String();
    EXPECT_EQ(got.Sent.Format(kTimestampLayout), c.wantSent);
    ++id;
  }
}

TEST_F(InvoicesTest, LoadsInIDOrder) {
  for (int64_t id : {9, 3, 5}) {
    invoice::Invoice inv;
    inv.ID = id;
    Store(inv);
    invoice::SourceItem item = FullItem(id);
    item.ID = 10 - id;
    StoreItem(item);
  }
  EXPECT_EQ(InvoiceIDs(), (std::vector<int64_t>{3, 5, 9}));
  // Items in order of their own IDs 1, 5, 7.
  EXPECT_EQ(ItemInvoiceIDs(), (std::vector<int64_t>{9, 5, 3}));
}

TEST_F(InvoicesTest, NewIDsUpsertsAndItemsOfANewInvoice) {
  invoice::Invoice inv = FullInvoice();
  const int64_t id = Store(inv);
  ASSERT_GT(id, 0);
  const int64_t itemID = StoreItem(FullItem(id));
  ASSERT_GT(itemID, 0);
  EXPECT_EQ(ItemInvoiceIDs(), std::vector<int64_t>{id});

  // Stored again when it is marked as sent: the same row changes.
  inv.ID = id;
  inv.Sent = At(date::RFC3339, "2024-06-01T10:00:00Z");
  EXPECT_EQ(Store(inv), id);
  EXPECT_TRUE(Load(id).Sent.Equal(inv.Sent));
  EXPECT_EQ(InvoiceIDs().size(), 1u);

  // An ID no row has inserts the row under it.
  inv.ID = 77;
  EXPECT_EQ(Store(inv), 77);
  invoice::SourceItem item = FullItem(77);
  item.ID = itemID;
  item.Credit = false;
  EXPECT_EQ(StoreItem(item), itemID);
  EXPECT_EQ(ItemInvoiceIDs(), std::vector<int64_t>{77});
}

TEST_F(InvoicesTest, SourceItemRoundTripAndStorageForms) {
  invoice::Invoice inv;
  inv.ID = 1;
  Store(inv);
  struct Case {
    const char* name;
    invoice::SourceItem in;
    const char* stored;  // Multiplication|Amount|TaxRate|Credit as the file holds them
  };
  std::vector<Case> cases;
  cases.push_back({"every field set", FullItem(1), "10000|499000|190000|1"});
  {
    invoice::SourceItem in;
    in.InvoiceID = 1;
    cases.push_back({"zero record", in, "0|0|0|0"});
  }
  {
    invoice::SourceItem in = FullItem(1);
    in.Multiplication = Dec("-2.5");
    in.Amount = Dec("-0.0001");
    in.Credit = false;
    in.EntryFeeName = "  Staffel\t";
    cases.push_back({"negative amounts of a reversal", in, "-25000|-1|190000|0"});
  }

  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const int64_t id = StoreItem(c.in);
    ASSERT_GT(id, 0);
    EXPECT_EQ(QueryText(raw_,
                        "SELECT Multiplication || '|' || Amount || '|' || TaxRate || '|' || "
                        "Credit FROM invoiceSourceItems WHERE ID = " +
                            std::to_string(id)),
              c.stored);
    auto [list, err] = store_.InvoiceSourceItemsLoad();
    ASSERT_EQ(err, nullptr);
    const invoice::SourceItem* got = nullptr;
    for (const auto& item : list) {
      if (item->ID == id) got = item.get();
    }
    ASSERT_NE(got, nullptr);
    EXPECT_EQ(got->InvoiceID, c.in.InvoiceID);
    EXPECT_EQ(got->PID, c.in.PID);
    EXPECT_EQ(got->EntryFeeID, c.in.EntryFeeID);
    EXPECT_EQ(got->EntryFeeName, c.in.EntryFeeName);
    EXPECT_EQ(got->Multiplication, c.in.Multiplication);
    EXPECT_EQ(got->Amount, c.in.Amount);
    EXPECT_EQ(got->TaxRate, c.in.TaxRate);
    EXPECT_EQ(got->Credit, c.in.Credit);
  }

  // Any number other than 0 in Credit reads as true.
  MustExec(raw_, "UPDATE invoiceSourceItems SET Credit = 2");
  auto [list, err] = store_.InvoiceSourceItemsLoad();
  ASSERT_EQ(err, nullptr);
  for (const auto& item : list) EXPECT_TRUE(item->Credit);
}

TEST_F(InvoicesTest, DeleteByListTakesTheItemsAlong) {
  StoreWithItems({3, 5, 7});
  struct Step {
    std::vector<int64_t> ids;
    std::vector<int64_t> invoicesLeft;
    std::vector<int64_t> itemsLeft;  // InvoiceID of each item left
  };
  const Step steps[] = {
      {{}, {3, 5, 7}, {3, 3, 5, 5, 7, 7}},  // nothing at all
      {{3, 7}, {5}, {5, 5}},
      {{3, 7, 99}, {5}, {5, 5}},  // IDs without a row are no failure
  };
  for (const auto& s : steps) {
    SCOPED_TRACE(::testing::PrintToString(s.ids));
    EXPECT_EQ(store_.InvoicesDelete(s.ids), nullptr);
    EXPECT_EQ(InvoiceIDs(), s.invoicesLeft);
    EXPECT_EQ(ItemInvoiceIDs(), s.itemsLeft);
  }
}

TEST_F(InvoicesTest, DeleteByListBeyondTheParameterLimit) {
  // More IDs than a statement can have placeholders (32766).
  StoreWithItems({2, 40001});
  std::vector<int64_t> ids;
  for (int64_t id = 40001; id >= 3; --id) ids.push_back(id);
  EXPECT_EQ(store_.InvoicesDelete(ids), nullptr);
  EXPECT_EQ(InvoiceIDs(), std::vector<int64_t>{2});
  EXPECT_EQ(ItemInvoiceIDs(), (std::vector<int64_t>{2, 2}));
}

TEST_F(InvoicesTest, DeleteAllAndDeleteOneItem) {
  StoreWithItems({1, 2});
  auto [items, err] = store_.InvoiceSourceItemsLoad();
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(items.size(), 4u);
  EXPECT_EQ(store_.InvoiceSourceItemsDelete(items[0]->ID), nullptr);
  EXPECT_EQ(store_.InvoiceSourceItemsDelete(items[0]->ID), nullptr);  // gone already: no failure
  EXPECT_EQ(ItemInvoiceIDs(), (std::vector<int64_t>{1, 2, 2}));

  EXPECT_EQ(store_.InvoicesDeleteAll(), nullptr);
  EXPECT_TRUE(InvoiceIDs().empty());
  EXPECT_TRUE(ItemInvoiceIDs().empty());
  EXPECT_EQ(store_.InvoicesDeleteAll(), nullptr);
}

TEST_F(InvoicesTest, AnItemOfAMissingInvoiceIsRefusedByTheForeignKey) {
  auto [id, err] = store_.InvoiceSourceItemsCreateOrUpdate(FullItem(123));
  EXPECT_EQ(id, 0);
  EXPECT_EQ(errors::Text(err), "update failed: <nil>: FOREIGN KEY constraint failed");
}

TEST_F(InvoicesTest, FailuresAndTheirTexts) {
  StoreWithItems({3, 7});
  Refuse("invoices", "DELETE");
  Refuse("invoiceSourceItems", "DELETE");
  Refuse("invoices", "INSERT");
  Refuse("invoiceSourceItems", "UPDATE");

  EXPECT_EQ(errors::Text(store_.InvoicesDelete({3, 7})),
            "could not delete id [[3 7]] <nil>: refused");
  EXPECT_EQ(errors::Text(store_.InvoicesDeleteAll()),
            "could not delete all invoices <nil>: refused");
  auto [items, err] = store_.InvoiceSourceItemsLoad();
  ASSERT_EQ(err, nullptr);
  const int64_t itemID = items.front()->ID;
  EXPECT_EQ(errors::Text(store_.InvoiceSourceItemsDelete(itemID)),
            "could not delete id [" + std::to_string(itemID) + "] <nil>: refused");

  auto [newID, insertErr] = store_.InvoicesCreateOrUpdate(FullInvoice());
  EXPECT_EQ(newID, 0);
  EXPECT_EQ(errors::Text(insertErr), "update failed: <nil>: refused");
  invoice::SourceItem item = *items.front();
  auto [sameID, updateErr] = store_.InvoiceSourceItemsCreateOrUpdate(item);
  EXPECT_EQ(sameID, 0);
  EXPECT_EQ(errors::Text(updateErr), "update failed: <nil>: refused");

  // Nothing changed.
  EXPECT_EQ(InvoiceIDs(), (std::vector<int64_t>{3, 7}));
  EXPECT_EQ(ItemInvoiceIDs().size(), 4u);
}

TEST_F(InvoicesTest, LoadFailures) {
  Store(FullInvoice());
  // A value that fits no field fails the load with the read error itself.
  MustExec(raw_, "UPDATE invoices SET PID = 'forty-two'");
  auto [list, err] = store_.InvoicesLoad();
  EXPECT_TRUE(list.empty());
  EXPECT_THAT(errors::Text(err), StartsWith("sql: Scan error on column index 4, name \"PID\": "));

  MustExec(raw_, "DROP TABLE invoiceSourceItems; DROP TABLE invoices");
  auto [invoices, err2] = store_.InvoicesLoad();
  EXPECT_TRUE(invoices.empty());
  EXPECT_EQ(errors::Text(err2), "query failed: no such table: invoices");
  auto [items, err3] = store_.InvoiceSourceItemsLoad();
  EXPECT_TRUE(items.empty());
  EXPECT_EQ(errors::Text(err3), "query failed: no such table: invoiceSourceItems");
}

}  // namespace
}  // namespace omnix::sqlite
