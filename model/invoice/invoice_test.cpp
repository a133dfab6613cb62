#include "model/invoice/invoice.h"

#include <gtest/gtest.h>

#include "model/records/json_testing.h"

namespace omnix::invoice {
namespace {

using model::testing::Case;
using model::testing::MustMarshal;

const std::string kParty =
    R"({"Company":"ACME","Name":"Ann Lee","AddressLine1":"Main St 1","AddressLine2":"",)"
    R"("City":"Town","ZIP":"12345","State":"BY","Country":276,"TaxID":"T1","VATID":"DE1"})";
const std::string kPartyEmpty =
    R"({"Company":"","Name":"","AddressLine1":"","AddressLine2":"","City":"","ZIP":"",)"
    R"("State":"","Country":0,"TaxID":"","VATID":""})";
const std::string kTerms =
    R"({"Method":4,"AccountOwner":"Org","IBAN":"DE02","BIC":"B","AccountNo":"1",)"
    R"("BranchNo":"2","BankName":"Bank","MandateID":"M","DueDays":14,"Reference":"INV-1",)"
    R"("Terms":"net 14"})";
const std::string kTermsEmpty =
    R"({"Method":0,"AccountOwner":"","IBAN":"","BIC":"","AccountNo":"","BranchNo":"",)"
    R"("BankName":"","MandateID":"","DueDays":0,"Reference":"","Terms":""})";
// An invoice's members, without the braces of an object.
const std::string kInvoiceMembers =
    R"("ID":5,"Number":"2024-0001","ReceiverReference":"PO 7","Date":"2024-05-02","PID":12,)"
    R"("Receiver":)" +
    kParty + R"(,"Issuer":)" + kPartyEmpty +
    R"(,"Currency":"EUR","LegalNotes":"n","PerformanceDate":"2024-06-01",)"
    R"("EInvoice":"xrechnung","PaymentTerms":)" +
    kTerms + R"(,"Sent":"2024-05-02T09:00:00Z")";
const std::string kInvoiceMembersEmpty =
    R"("ID":0,"Number":"","ReceiverReference":"","Date":"","PID":0,"Receiver":)" + kPartyEmpty +
    R"(,"Issuer":)" + kPartyEmpty +
    R"(,"Currency":"","LegalNotes":"","PerformanceDate":"","EInvoice":"","PaymentTerms":)" +
    kTermsEmpty + R"(,"Sent":"0001-01-01T00:00:00Z")";
const std::string kItem =
    R"({"Count":2,"EntryFeeID":3,"EntryFeeName":"Basic","UnitPrice":25.5,"TaxRate":19,)"
    R"("Tax":8.14})";
const std::string kSourceItem =
    R"({"ID":1,"InvoiceID":5,"PID":12,"EntryFeeID":3,"EntryFeeName":"Basic",)"
    R"("Multiplication":1,"Amount":25.5,"TaxRate":7.5,"Credit":true})";

TEST(InvoiceTest, JsonForms) {
  model::testing::ExpectJsonForms({
      Case<Party>("Party", kParty, kPartyEmpty),
      Case<PaymentTerms>("PaymentTerms", kTerms, kTermsEmpty),
      Case<Invoice>("Invoice", "{" + kInvoiceMembers + "}", "{" + kInvoiceMembersEmpty + "}"),
      Case<Item>("Item", kItem,
                 R"({"Count":0,"EntryFeeID":0,"EntryFeeName":"","UnitPrice":0,"TaxRate":0,)"
                 R"("Tax":0})"),
      Case<SourceItem>("SourceItem", kSourceItem,
                       R"({"ID":0,"InvoiceID":0,"PID":0,"EntryFeeID":0,"EntryFeeName":"",)"
                       R"("Multiplication":0,"Amount":0,"TaxRate":0,"Credit":false})"),
      // The invoice's keys stand at the top level; without an invoice, none
      // of them is written.
      Case<WithSum>("WithSum", "{" + kInvoiceMembers + R"(,"Sum":51,"PIDs":[12,13]})",
                    R"({"Sum":0,"PIDs":null})"),
      Case<WithSum>("WithSum with an empty invoice",
                    "{" + kInvoiceMembersEmpty + R"(,"Sum":0,"PIDs":null})",
                    R"({"Sum":0,"PIDs":null})"),
      Case<WithDetails>(
          "WithDetails",
          "{" + kInvoiceMembers + R"(,"Sum":51,"Items":[)" + kItem + R"(],"SourceItems":[)" +
              kSourceItem +
              R"(],"Fields":{"Lastname":"Lee"},"TaxesByTaxRate":{"19":8.14,"7.5":1.2},)"
              R"("NetByTaxRate":{"19":42.86},"GrossByTaxRate":{"19":51},"TaxSum":8.14,)"
              R"("GrossSum":51,"NetSum":42.86})",
          R"({"Sum":0,"Items":null,"SourceItems":null,"Fields":null,"TaxesByTaxRate":null,)"
          R"("NetByTaxRate":null,"GrossByTaxRate":null,"TaxSum":0,"GrossSum":0,"NetSum":0})",
          /*keysAreMembers=*/false),
      Case<Filter>("Filter",
                   R"({"ID":[1,2],"Number":["A"],"PID":[12],"Sent":[true,false],)"
                   R"("PaymentTermsReference":["R"]})",
                   R"({"ID":null,"Number":null,"PID":null,"Sent":null,)"
                   R"("PaymentTermsReference":null})"),
      Case<Settings>(
          "Settings",
          R"({"NumberScheme":"INV-{n}","LegalNotes":"n","PerformanceDate":"2024-06-01",)"
          R"("EInvoice":"zugferd","ReceiverFilter":"[Paid]","ReceiverMergeField":"Club",)"
          R"("ReceiverFieldCompany":"[Club]","ReceiverFieldName":"[Name]",)"
          R"("ReceiverFieldAddressLine1":"[Street]","ReceiverFieldAddressLine2":"",)"
          R"("ReceiverFieldCity":"[City]","ReceiverFieldZIP":"[ZIP]",)"
          R"("ReceiverFieldState":"[State]","ReceiverFieldCountry":"[Country]",)"
          R"("ReceiverFieldReference":"[ID]","ReceiverFieldTaxID":"","ReceiverFieldVATID":"",)"
          R"("Issuer":)" +
              kParty + R"(,"PaymentTerms":)" + kTerms + R"(,"ExcludedEntryFees":[4]})",
          R"({"NumberScheme":"","LegalNotes":"","PerformanceDate":"","EInvoice":"",)"
          R"("ReceiverFilter":"","ReceiverMergeField":"","ReceiverFieldCompany":"",)"
          R"("ReceiverFieldName":"","ReceiverFieldAddressLine1":"",)"
          R"("ReceiverFieldAddressLine2":"","ReceiverFieldCity":"","ReceiverFieldZIP":"",)"
          R"("ReceiverFieldState":"","ReceiverFieldCountry":"","ReceiverFieldReference":"",)"
          R"("ReceiverFieldTaxID":"","ReceiverFieldVATID":"","Issuer":)" +
              kPartyEmpty + R"(,"PaymentTerms":)" + kTermsEmpty + R"(,"ExcludedEntryFees":null})"),
  });
}

TEST(InvoiceTest, TaxMapsKeyedByTheRatesText) {
  WithDetails d;
  const decimal::Decimal rate = decimal::Decimal::FromInt(19);
  d.TaxesByTaxRate[rate] = decimal::Decimal(81400);
  d.NetByTaxRate[rate] = decimal::Decimal(428600);
  d.GrossByTaxRate[rate] = decimal::Decimal::FromInt(51);
  const std::string text = MustMarshal(d);
  EXPECT_NE(text.find(R"("TaxesByTaxRate":{"19":8.14},"NetByTaxRate":{"19":42.86},)"
                      R"("GrossByTaxRate":{"19":51})"),
            std::string::npos)
      << text;

  WithDetails back;
  ASSERT_EQ(json::Unmarshal(R"({"taxesbytaxrate":{"19.0":"8.14","7.5":1}})", back), nullptr);
  EXPECT_EQ(back.TaxesByTaxRate,
            (AmountsByTaxRate{{rate, decimal::Decimal(81400)},
                              {decimal::Decimal(75000), decimal::Decimal::FromInt(1)}}));
  // A key that is no rate is reported.
  WithDetails bad;
  EXPECT_NE(json::Unmarshal(R"({"NetByTaxRate":{"x":1}})", bad), nullptr);
}

TEST(InvoiceTest, EmbeddedInvoiceIsMadeByItsKeys) {
  struct Case {
    std::string json;
    bool hasInvoice;
    std::string number;
    int64_t sum;
  };
  const Case cases[] = {
      {R"({"Sum":1})", false, "", 1},
      {R"({"number":"A-1","SUM":2})", true, "A-1", 2},
      {R"({"Receiver":null})", true, "", 0},  // a key of the invoice, even with null
      {R"({"Unknown":1,"PIDs":[1]})", false, "", 0},
  };
  for (const Case& c : cases) {
    WithSum w;
    ASSERT_EQ(json::Unmarshal(c.json, w), nullptr) << c.json;
    EXPECT_EQ(w.Invoice.has_value(), c.hasInvoice) << c.json;
    if (w.Invoice) {
      EXPECT_EQ(w.Invoice->Number, c.number) << c.json;
    }
    EXPECT_EQ(w.Sum, decimal::Decimal::FromInt(c.sum)) << c.json;
  }
  // A value of the wrong kind is reported with its key, the rest still read.
  WithSum w;
  const errors::Error err = json::Unmarshal(R"({"ID":"x","Sum":3})", w);
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(err->Error(), "json: cannot unmarshal string into field ID of type int64");
  EXPECT_EQ(w.Sum, decimal::Decimal::FromInt(3));
}

}  // namespace
}  // namespace omnix::invoice
