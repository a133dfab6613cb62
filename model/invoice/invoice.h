// Invoices of an event: the parties, payment terms, invoice lines, the
// entry-fee amounts an invoice was made from, the invoice views with sums and
// details, the query filter and the event's invoice settings.
//
// All travel as JSON through the record codec (model/variant/variant_codec.h): every
// member under its own name, in member order, always written.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <tuple>
#include <vector>

#include "model/date/date.h"
#include "model/date/time.h"
#include "model/decimal/decimal.h"
#include "model/variant/variant_codec.h"
#include "model/variant/variant_map.h"

namespace omnix::invoice {

// A company or person on an invoice: its receiver or its issuer.
struct Party {
  std::string Company;       // company name
  std::string Name;          // person's name
  std::string AddressLine1;  // first address line
  std::string AddressLine2;  // second address line
  std::string City;          // city
  std::string ZIP;           // postcode
  std::string State;         // state or province
  int64_t Country = 0;       // country number
  std::string TaxID;         // tax number
  std::string VATID;         // VAT identification number

  static constexpr auto JsonFields() {
    using T = Party;
    return std::tuple{json::Field("Company", &T::Company),
                      json::Field("Name", &T::Name),
                      json::Field("AddressLine1", &T::AddressLine1),
                      json::Field("AddressLine2", &T::AddressLine2),
                      json::Field("City", &T::City),
                      json::Field("ZIP", &T::ZIP),
                      json::Field("State", &T::State),
                      json::Field("Country", &T::Country),
                      json::Field("TaxID", &T::TaxID),
                      json::Field("VATID", &T::VATID)};
  }
};

// How an invoice is to be paid.
struct PaymentTerms {
  int64_t Method = 0;        // payment method code (pay::Pm...)
  std::string AccountOwner;  // account holder
  std::string IBAN;          // IBAN
  std::string BIC;           // BIC
  std::string AccountNo;     // account number
  std::string BranchNo;      // branch number
  std::string BankName;      // bank name
  std::string MandateID;     // direct-debit mandate reference
  int64_t DueDays = 0;       // days until payment is due
  std::string Reference;     // payment reference
  std::string Terms;         // terms text

  static constexpr auto JsonFields() {
    using T = PaymentTerms;
    return std::tuple{
        json::Field("Method", &T::Method),       json::Field("AccountOwner", &T::AccountOwner),
        json::Field("IBAN", &T::IBAN),           json::Field("BIC", &T::BIC),
        json::Field("AccountNo", &T::AccountNo), json::Field("BranchNo", &T::BranchNo),
        json::Field("BankName", &T::BankName),   json::Field("MandateID", &T::MandateID),
        json::Field("DueDays", &T::DueDays),     json::Field("Reference", &T::Reference),
        json::Field("Terms", &T::Terms)};
  }
};

struct Invoice {
  int64_t ID = 0;                      // invoice record ID
  std::string Number;                  // invoice number
  std::string ReceiverReference;       // the receiver's reference
  date::Date Date;                     // invoice date
  int64_t PID = 0;                     // participant record ID
  Party Receiver;                      // who receives the invoice
  Party Issuer;                        // who issues it
  std::string Currency;                // currency code
  std::string LegalNotes;              // legal notes printed on it
  date::Date PerformanceDate;          // date of the service invoiced
  std::string EInvoice;                // electronic-invoice setting
  invoice::PaymentTerms PaymentTerms;  // how to pay
  date::Time Sent;                     // when the invoice was sent

  static constexpr auto JsonFields() {
    using T = Invoice;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Number", &T::Number),
                      json::Field("ReceiverReference", &T::ReceiverReference),
                      json::Field("Date", &T::Date),
                      json::Field("PID", &T::PID),
                      json::Field("Receiver", &T::Receiver),
                      json::Field("Issuer", &T::Issuer),
                      json::Field("Currency", &T::Currency),
                      json::Field("LegalNotes", &T::LegalNotes),
                      json::Field("PerformanceDate", &T::PerformanceDate),
                      json::Field("EInvoice", &T::EInvoice),
                      json::Field("PaymentTerms", &T::PaymentTerms),
                      json::Field("Sent", &T::Sent)};
  }
};

// One invoice line.
struct Item {
  decimal::Decimal Count;      // quantity
  int64_t EntryFeeID = 0;      // entry-fee rule of the line
  std::string EntryFeeName;    // its name
  decimal::Decimal UnitPrice;  // price of one unit
  decimal::Decimal TaxRate;    // tax rate, percent
  decimal::Decimal Tax;        // tax amount of the line

  static constexpr auto JsonFields() {
    using T = Item;
    return std::tuple{json::Field("Count", &T::Count),
                      json::Field("EntryFeeID", &T::EntryFeeID),
                      json::Field("EntryFeeName", &T::EntryFeeName),
                      json::Field("UnitPrice", &T::UnitPrice),
                      json::Field("TaxRate", &T::TaxRate),
                      json::Field("Tax", &T::Tax)};
  }
};

// An entry-fee amount that an invoice was made from.
struct SourceItem {
  int64_t ID = 0;                   // record ID
  int64_t InvoiceID = 0;            // the invoice
  int64_t PID = 0;                  // participant record ID
  int64_t EntryFeeID = 0;           // entry-fee rule
  std::string EntryFeeName;         // its name
  decimal::Decimal Multiplication;  // multiplier
  decimal::Decimal Amount;          // amount
  decimal::Decimal TaxRate;         // tax rate, percent
  bool Credit = false;              // a credit item

  static constexpr auto JsonFields() {
    using T = SourceItem;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("InvoiceID", &T::InvoiceID),
                      json::Field("PID", &T::PID),
                      json::Field("EntryFeeID", &T::EntryFeeID),
                      json::Field("EntryFeeName", &T::EntryFeeName),
                      json::Field("Multiplication", &T::Multiplication),
                      json::Field("Amount", &T::Amount),
                      json::Field("TaxRate", &T::TaxRate),
                      json::Field("Credit", &T::Credit)};
  }
};

// Amounts by tax rate; in JSON each rate is a key in its canonical text
// ("19", "7.5").
using AmountsByTaxRate = std::map<decimal::Decimal, decimal::Decimal>;

// An invoice with its total and the participants it covers. The invoice's
// members stand at the top level of the JSON object, as if they were this
// record's own; without an invoice none of its keys is written, and reading
// any of them makes one.
struct WithSum {
  std::optional<invoice::Invoice> Invoice;  // the invoice, if any
  decimal::Decimal Sum;                     // gross total
  std::vector<int64_t> PIDs;                // participant record IDs

  // The record's own members; Invoice is handled by the adapter below.
  static constexpr auto JsonFields() {
    using T = WithSum;
    return std::tuple{json::Field("Sum", &T::Sum), json::Field("PIDs", &T::PIDs)};
  }
};

// An invoice with its lines, sources and sums; the invoice embedded as in
// WithSum.
struct WithDetails {
  std::optional<invoice::Invoice> Invoice;  // the invoice, if any
  decimal::Decimal Sum;                     // gross total
  std::vector<Item> Items;                  // invoice lines
  std::vector<SourceItem> SourceItems;      // entry-fee amounts it was made from
  variant::VariantMap Fields;               // participant field values for the layout
  AmountsByTaxRate TaxesByTaxRate;          // tax amount per rate
  AmountsByTaxRate NetByTaxRate;            // net amount per rate
  AmountsByTaxRate GrossByTaxRate;          // gross amount per rate
  decimal::Decimal TaxSum;                  // total tax
  decimal::Decimal GrossSum;                // total gross
  decimal::Decimal NetSum;                  // total net

  static constexpr auto JsonFields() {
    using T = WithDetails;
    return std::tuple{json::Field("Sum", &T::Sum),
                      json::Field("Items", &T::Items),
                      json::Field("SourceItems", &T::SourceItems),
                      json::Field("Fields", &T::Fields),
                      json::Field("TaxesByTaxRate", &T::TaxesByTaxRate),
                      json::Field("NetByTaxRate", &T::NetByTaxRate),
                      json::Field("GrossByTaxRate", &T::GrossByTaxRate),
                      json::Field("TaxSum", &T::TaxSum),
                      json::Field("GrossSum", &T::GrossSum),
                      json::Field("NetSum", &T::NetSum)};
  }
};

// Conditions of an invoice query; an empty list sets no condition.
struct Filter {
  std::vector<int64_t> ID;                         // invoice record IDs
  std::vector<std::string> Number;                 // invoice numbers
  std::vector<int64_t> PID;                        // participant record IDs
  std::vector<bool> Sent;                          // sent or not
  std::vector<std::string> PaymentTermsReference;  // payment references

  static constexpr auto JsonFields() {
    using T = Filter;
    return std::tuple{json::Field("ID", &T::ID), json::Field("Number", &T::Number),
                      json::Field("PID", &T::PID), json::Field("Sent", &T::Sent),
                      json::Field("PaymentTermsReference", &T::PaymentTermsReference)};
  }
};

// The invoice settings of an event.
struct Settings {
  std::string NumberScheme;                // scheme of invoice numbers
  std::string LegalNotes;                  // legal notes printed on invoices
  date::Date PerformanceDate;              // date of the service invoiced
  std::string EInvoice;                    // electronic-invoice setting
  std::string ReceiverFilter;              // formula: participants that get an invoice
  std::string ReceiverMergeField;          // field whose equal values share one invoice
  std::string ReceiverFieldCompany;        // formula of the receiver's company
  std::string ReceiverFieldName;           // formula of the receiver's name
  std::string ReceiverFieldAddressLine1;   // formula of the first address line
  std::string ReceiverFieldAddressLine2;   // formula of the second address line
  std::string ReceiverFieldCity;           // formula of the city
  std::string ReceiverFieldZIP;            // formula of the postcode
  std::string ReceiverFieldState;          // formula of the state
  std::string ReceiverFieldCountry;        // formula of the country
  std::string ReceiverFieldReference;      // formula of the receiver's reference
  std::string ReceiverFieldTaxID;          // formula of the tax number
  std::string ReceiverFieldVATID;          // formula of the VAT number
  Party Issuer;                            // who issues the invoices
  invoice::PaymentTerms PaymentTerms;      // how to pay
  std::vector<int64_t> ExcludedEntryFees;  // entry-fee rule IDs left off invoices

  static constexpr auto JsonFields() {
    using T = Settings;
    return std::tuple{json::Field("NumberScheme", &T::NumberScheme),
                      json::Field("LegalNotes", &T::LegalNotes),
                      json::Field("PerformanceDate", &T::PerformanceDate),
                      json::Field("EInvoice", &T::EInvoice),
                      json::Field("ReceiverFilter", &T::ReceiverFilter),
                      json::Field("ReceiverMergeField", &T::ReceiverMergeField),
                      json::Field("ReceiverFieldCompany", &T::ReceiverFieldCompany),
                      json::Field("ReceiverFieldName", &T::ReceiverFieldName),
                      json::Field("ReceiverFieldAddressLine1", &T::ReceiverFieldAddressLine1),
                      json::Field("ReceiverFieldAddressLine2", &T::ReceiverFieldAddressLine2),
                      json::Field("ReceiverFieldCity", &T::ReceiverFieldCity),
                      json::Field("ReceiverFieldZIP", &T::ReceiverFieldZIP),
                      json::Field("ReceiverFieldState", &T::ReceiverFieldState),
                      json::Field("ReceiverFieldCountry", &T::ReceiverFieldCountry),
                      json::Field("ReceiverFieldReference", &T::ReceiverFieldReference),
                      json::Field("ReceiverFieldTaxID", &T::ReceiverFieldTaxID),
                      json::Field("ReceiverFieldVATID", &T::ReceiverFieldVATID),
                      json::Field("Issuer", &T::Issuer),
                      json::Field("PaymentTerms", &T::PaymentTerms),
                      json::Field("ExcludedEntryFees", &T::ExcludedEntryFees)};
  }
};

namespace detail {

// The JSON form of a record R that embeds an optional Invoice: the invoice's
// keys first (when there is one), then R's own. The codec's Embed covers base
// classes only, and an invoice view may hold no invoice at all. R's own keys
// and the invoice's differ also without regard to case, so a key read
// belongs to at most one of them.
template <class R>
struct InvoiceEmbedding {
  static void Write(json::Writer& w, const R& v) {
    w.out.push_back('{');
    bool first = true;
    auto members = [&](const json::detail::FieldTable& table, const void* rec) {
      for (const json::detail::FieldEntry& e : table.entries) {
        if (e.omitEmpty && e.isEmpty(rec, e.spec)) continue;
        if (!first) w.out.push_back(',');
        first = false;
        w.out.append(e.quotedKey);
        e.write(w, rec, e.spec);
      }
    };
    if (v.Invoice) members(json::detail::TableOf<Invoice>(), &*v.Invoice);
    members(json::detail::TableOf<R>(), &v);
    w.out.push_back('}');
  }

  static void Read(json::Reader& r, R& v) {
    if (r.Kind() == json::TokenKind::kNull) {  // a record keeps its value
      r.Next();
      return;
    }
    if (r.Kind() != json::TokenKind::kObjectBegin) {
      r.Mismatch("object");
      return;
    }
    const json::detail::FieldTable& own = json::detail::TableOf<R>();
    const json::detail::FieldTable& embedded = json::detail::TableOf<Invoice>();
    size_t ownHint = 0;
    size_t embeddedHint = 0;
    r.Next();
    while (r.Kind() == json::TokenKind::kKey) {
      const std::string_view key = r.Text();
      void* rec = &v;
      const json::detail::FieldEntry* e = own.Find(key, ownHint);
      if (!e) {
        e = embedded.Find(key, embeddedHint);
        if (e) {
          if (!v.Invoice) v.Invoice.emplace();
          rec = &*v.Invoice;
        }
      }
      r.Next();
      if (!e) {
        r.Skip();
        continue;
      }
      r.PushKey(e->key);
      e->read(r, rec, e->spec);
      r.PopKey();
    }
    r.Next();
  }
};

}  // namespace detail
}  // namespace omnix::invoice

namespace omnix::json {

template <>
struct Adapter<invoice::WithSum> : invoice::detail::InvoiceEmbedding<invoice::WithSum> {};
template <>
struct Adapter<invoice::WithDetails> : invoice::detail::InvoiceEmbedding<invoice::WithDetails> {};

}  // namespace omnix::json
