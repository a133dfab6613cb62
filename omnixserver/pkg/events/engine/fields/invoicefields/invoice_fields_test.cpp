#include "omnixserver/pkg/events/engine/fields/invoicefields/invoice_fields.h"

#include <gtest/gtest.h>

#include "model/invoice/invoice.h"
#include "omnixserver/pkg/events/engine/core/open_event_testing.h"
#include "omnixserver/pkg/events/engine/fields/kindtesting/kind_testing.h"

namespace omnix::invoicefields {
namespace {

using decimal::Decimal;

Decimal dec(std::string_view s) { return Decimal::FromString(s).value; }

invoice::Item item(const char* count, const char* name, const char* unit, const char* rate,
                   const char* tax) {
  invoice::Item it;
  it.Count = dec(count);
  it.EntryFeeName = name;
  it.UnitPrice = dec(unit);
  it.TaxRate = dec(rate);
  it.Tax = dec(tax);
  return it;
}

// A fixture invoice: three lines, 19 % net and gross priced, one untaxed.
std::shared_ptr<invoice::WithDetails> sample(std::string currency) {
  auto d = std::make_shared<invoice::WithDetails>();
  invoice::Invoice inv;
  inv.Number = "R-0042";
  inv.ReceiverReference = "PO 7";
  inv.Date = date::New(2024, 5, 1);
  inv.Currency = std::move(currency);
  inv.Receiver.Company = "Runners Ltd";
  inv.Receiver.AddressLine1 = "1 Main St";
  inv.Receiver.City = "Springfield";
  inv.Receiver.State = "IL";
  inv.Receiver.ZIP = "62701";
  inv.Receiver.Country = 840;
  inv.Issuer.Name = "Race Office";
  inv.Issuer.City = "Berlin";
  inv.Issuer.ZIP = "10115";
  inv.Issuer.Country = 276;
  inv.PaymentTerms.DueDays = 14;
  inv.PaymentTerms.IBAN = "DE00123";
  d->Invoice = inv;
  d->Items = {item("2", "Half marathon", "30", "0.19", "11.4"),
              item("1", "Shirt", "11.9", "-0.19", "1.9"),
              item("1.5", "Parking", "3.333", "0", "0")};
  d->NetByTaxRate = {{dec("0.19"), dec("60")}, {dec("-0.19"), dec("10")}, {dec("0"), dec("4.99")}};
  d->TaxesByTaxRate = {
      {dec("0.19"), dec("11.4")}, {dec("-0.19"), dec("1.9")}, {dec("0"), dec("0")}};
  d->NetSum = dec("74.99");
  d->TaxSum = dec("13.3");
  d->GrossSum = dec("88.29");
  d->Sum = dec("1234.567");
  return d;
}

class InvoiceFieldsTest : public ::testing::Test {
 protected:
  // The value of the name for one participant inside a detail request for d.
  std::string val(std::string_view name, std::shared_ptr<invoice::WithDetails> d) {
    const fields::FieldPtr f = ev.Get(name);
    if (!f) return "?";
    auto env = gen::NewGetValueEnv();
    env->Invoice = std::move(d);
    return kindtesting::Typed(f->GetValueMulti({1, 2}, env.get()).Item(1));
  }
  std::string val(std::string_view name) { return val(name, sample("EUR")); }
  std::string name(std::string_view n) {
    const fields::HandlerResult r = h().parseField(n);
    return r.accepted ? r.field->ToString(false, 0) : "declined";
  }
  InvoiceFields& h() {
    if (!handler) handler = std::make_unique<InvoiceFields>(nullptr, nullptr);
    return *handler;
  }

  kindtesting::Countries countries;
  engine::testing::OpenEvent ev;
  std::unique_ptr<InvoiceFields> handler;
};

TEST_F(InvoiceFieldsTest, Names) {
  const std::pair<const char*, const char*> rows[] = {
      {"invoice.number", "Invoice.Number"},
      {"INVOICE.NUMBER", "Invoice.Number"},
      {"Invoice.Amount", "Invoice.Amount"},
      {"Invoice.Amount.Text", "Invoice.Amount"},
      {"Invoice.ReceiverReference", "Invoice.ReceiverReference"},
      {"Invoice.Receiver.Reference", "declined"},
      {"Invoice", "declined"},
      {"Invoice.Payment.Method.Text", "declined"},
      {"Invoice.Item01.Qty", "Invoice.Item1.Qty"},
      {"Invoice.Item0.Price", "declined"},
      {"Invoice.Item.Price", "declined"},
      {"Invoice.ItemX.Price", "declined"},
      {"Invoice.Item1.Foo", "declined"},
      {"Invoice.Tax19", "Invoice.Tax0.19"},
      {"Invoice.Tax19.Decimal", "Invoice.Tax0.19.Decimal"},
      {"Invoice.NetAmount7.5.Decimal", "Invoice.NetAmount0.075.Decimal"},
      {"Invoice.Tax0", "declined"},
      {"Invoice.Tax-19", "declined"},
      {"Invoice.Tax7,5", "declined"},
      {"Invoice.NetAmount0", "Invoice.NetAmount0"},
      {"Invoice.NetAmount-19", "Invoice.NetAmount-0.19"},
  };
  for (const auto& [n, want] : rows) EXPECT_EQ(name(n), want) << n;
}

TEST_F(InvoiceFieldsTest, EmptyOutsideADetailRequest) {
  auto env = gen::NewGetValueEnv();
  EXPECT_EQ(kindtesting::Typed(ev.Get("Invoice.Number")->GetValueMulti({1}, env.get()).Item(0)),
            "empty");
  EXPECT_EQ(kindtesting::Typed(ev.Get("Invoice.Item1.Qty")->GetValueMulti({1}, nullptr).Item(0)),
            "empty");
  EXPECT_EQ(
      kindtesting::Typed(ev.Get("Invoice.Item1.Description")->GetValueMulti({1}, nullptr).Item(0)),
      "text:");
}

TEST_F(InvoiceFieldsTest, ValuesOfTheInvoiceInTheContext) {
  const std::pair<const char*, const char*> rows[] = {
      {"Invoice.Number", "text:R-0042"},
      {"Invoice.Date", "date:2024-05-01"},
      {"Invoice.Payment.DueDate", "date:2024-05-15"},
      {"Invoice.Payment.DueDays", "int:14"},
      {"Invoice.Payment.IBAN", "text:DE00123"},
      {"Invoice.Receiver.Country", "int:840"},
      {"Invoice.Receiver", "text:Runners Ltd\n1 Main St\nSpringfield, IL 62701"},
      {"Invoice.Issuer", "text:Race Office\n10115 Berlin"},
      {"Invoice.Amount", "text:1234.56 EUR"},  // no event country: "." separates
      {"Invoice.Amount.Decimal", "decimal:1234.567"},
      {"Invoice.Tax19.Decimal", "decimal:13.3"},  // net and gross priced lines together
      {"Invoice.Tax16.Decimal", "decimal:0"},
      {"Invoice.Tax16", "text:0.00 EUR"},
      {"Invoice.NetAmount0", "text:4.99 EUR"},
      {"Invoice.NetAmount-19.Decimal", "decimal:70"},
      {"Invoice.Item2.Description", "text:Shirt"},
      {"Invoice.Item1.Position", "text:1"},
      {"Invoice.Item1.Price.Decimal", "decimal:60"},
      {"Invoice.Item3.Price.Decimal", "decimal:4.9995"},
      {"Invoice.Item3.Price", "text:4.99 EUR"},
      {"Invoice.Item2.TaxRate", "text:19%"},
      {"Invoice.Item3.TaxRate", "text:0%"},
      {"Invoice.Item4.Price", "empty"},
      {"Invoice.Item4.Description", "text:"},
  };
  for (const auto& [n, want] : rows) EXPECT_EQ(val(n), want) << n;
  EXPECT_EQ(val("Invoice.Tax", sample("USD")), "text:$ 13.30");
  EXPECT_EQ(val("Invoice.Tax", sample("")), "text:13.30 ");
}

TEST_F(InvoiceFieldsTest, EventSeparatorAndNegativeAmounts) {
  ASSERT_EQ(ev->Settings->SaveValue("EventCountry", variant::RString("276"), 0, 0).err, nullptr);
  EXPECT_EQ(val("Invoice.Amount"), "text:1234,56 EUR");
  auto d = sample("USD");
  d->Sum = dec("-3.456");
  EXPECT_EQ(val("Invoice.Amount", d), "text:$ -3,45");
}

TEST_F(InvoiceFieldsTest, PositionsPadToTheLineCount) {
  auto d = sample("EUR");
  while (d->Items.size() < 12) d->Items.push_back(d->Items[0]);
  EXPECT_EQ(val("Invoice.Item3.Position", d), "text:03");
}

TEST_F(InvoiceFieldsTest, CountrySubFields) {
  const std::string receiver = val("Invoice.Receiver.Country.Name");
  const std::string issuer = val("Invoice.Issuer.Country.Name");
  EXPECT_NE(receiver, issuer);
  EXPECT_NE(receiver.find("United States"), std::string::npos) << receiver;
  EXPECT_EQ(ev.Get("Invoice.Receiver.Country.Name")->ToString(false, 0),
            "Invoice.Receiver.Country.Name");
  // An unknown country sub-field is declined here and falls through.
  EXPECT_EQ(dynamic_cast<const countryfields::Field*>(ev.Get("Invoice.Receiver.Country.Foo").get()),
            nullptr);
}

}  // namespace
}  // namespace omnix::invoicefields
