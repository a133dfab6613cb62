// The two invoice tables of the event file: invoices, whose parties and
// payment terms are flattened into prefixed columns, and invoiceSourceItems,
// the entry-fee amounts an invoice was made from. Row records, conversions
// and column descriptions; the operations are in invoices_queries.cpp.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/date/time.h"
#include "model/invoice/invoice.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of invoices in storage form, the fields in load order. Each field
// bears its column's name; the two dates are instants at 00:00 UTC of their
// day (the zero instant for none).
struct invoiceSQL {
  int64_t ID = 0;                        // invoice record ID
  std::string Number;                    // invoice number
  std::string ReceiverReference;         // the receiver's reference
  date::Time Date;                       // invoice date, 00:00 UTC of the day
  int64_t PID = 0;                       // participant record ID
  std::string ReceiverCompany;           // Receiver.Company
  std::string ReceiverName;              // Receiver.Name
  std::string ReceiverAddressLine1;      // Receiver.AddressLine1
  std::string ReceiverAddressLine2;      // Receiver.AddressLine2
  std::string ReceiverCity;              // Receiver.City
  std::string ReceiverZIP;               // Receiver.ZIP
  std::string ReceiverState;             // Receiver.State
  int64_t ReceiverCountry = 0;           // Receiver.Country, country number
  std::string ReceiverTaxID;             // Receiver.TaxID
  std::string ReceiverVATID;             // Receiver.VATID
  std::string IssuerCompany;             // Issuer.Company
  std::string IssuerName;                // Issuer.Name
  std::string IssuerAddressLine1;        // Issuer.AddressLine1
  std::string IssuerAddressLine2;        // Issuer.AddressLine2
  std::string IssuerCity;                // Issuer.City
  std::string IssuerZIP;                 // Issuer.ZIP
  std::string IssuerState;               // Issuer.State
  int64_t IssuerCountry = 0;             // Issuer.Country, country number
  std::string IssuerTaxID;               // Issuer.TaxID
  std::string IssuerVATID;               // Issuer.VATID
  std::string Currency;                  // currency code
  std::string LegalNotes;                // legal notes printed on the invoice
  date::Time Performance;                // PerformanceDate, 00:00 UTC of the day
  std::string EInvoice;                  // electronic-invoice setting
  int64_t PaymentTermsMethod = 0;        // PaymentTerms.Method, payment method code
  std::string PaymentTermsAccountOwner;  // PaymentTerms.AccountOwner
  std::string PaymentTermsIBAN;          // PaymentTerms.IBAN
  std::string PaymentTermsBIC;           // PaymentTerms.BIC
  std::string PaymentTermsAccountNo;     // PaymentTerms.AccountNo
  std::string PaymentTermsBranchNo;      // PaymentTerms.BranchNo
  std::string PaymentTermsBankName;      // PaymentTerms.BankName
  int64_t PaymentTermsDueDays = 0;       // PaymentTerms.DueDays, days
  std::string PaymentTermsReference;     // PaymentTerms.Reference
  std::string PaymentTermsMandateID;     // PaymentTerms.MandateID
  std::string PaymentTerms;              // PaymentTerms.Terms, the terms text
  // When the invoice was sent, kept with its fraction and zone offset; the
  // zero instant when never sent.
  date::Time Sent;

  // A new Invoice from the row; both dates are defined.
  invoice::Invoice model() const;
};

// The row of an invoice.
invoiceSQL newInvoiceSQL(const invoice::Invoice& inv);

// The columns in load order; the upsert writes all but ID in this order.
inline constexpr std::array<Column<invoiceSQL>, 41> kInvoiceColumns = {{
    {"ID", &invoiceSQL::ID},
    {"Number", &invoiceSQL::Number},
    {"ReceiverReference", &invoiceSQL::ReceiverReference},
    {"Date", &invoiceSQL::Date},
    {"PID", &invoiceSQL::PID},
    {"ReceiverCompany", &invoiceSQL::ReceiverCompany},
    {"ReceiverName", &invoiceSQL::ReceiverName},
    {"ReceiverAddressLine1", &invoiceSQL::ReceiverAddressLine1},
    {"ReceiverAddressLine2", &invoiceSQL::ReceiverAddressLine2},
    {"ReceiverCity", &invoiceSQL::ReceiverCity},
    {"ReceiverZIP", &invoiceSQL::ReceiverZIP},
    {"ReceiverState", &invoiceSQL::ReceiverState},
    {"ReceiverCountry", &invoiceSQL::ReceiverCountry},
    {"ReceiverTaxID", &invoiceSQL::ReceiverTaxID},
    {"ReceiverVATID", &invoiceSQL::ReceiverVATID},
    {"IssuerCompany", &invoiceSQL::IssuerCompany},
    {"IssuerName", &invoiceSQL::IssuerName},
    {"IssuerAddressLine1", &invoiceSQL::IssuerAddressLine1},
    {"IssuerAddressLine2", &invoiceSQL::IssuerAddressLine2},
    {"IssuerCity", &invoiceSQL::IssuerCity},
    {"IssuerZIP", &invoiceSQL::IssuerZIP},
    {"IssuerState", &invoiceSQL::IssuerState},
    {"IssuerCountry", &invoiceSQL::IssuerCountry},
    {"IssuerTaxID", &invoiceSQL::IssuerTaxID},
    {"IssuerVATID", &invoiceSQL::IssuerVATID},
    {"Currency", &invoiceSQL::Currency},
    {"LegalNotes", &invoiceSQL::LegalNotes},
    {"Performance", &invoiceSQL::Performance},
    {"EInvoice", &invoiceSQL::EInvoice},
    {"PaymentTermsMethod", &invoiceSQL::PaymentTermsMethod},
    {"PaymentTermsAccountOwner", &invoiceSQL::PaymentTermsAccountOwner},
    {"PaymentTermsIBAN", &invoiceSQL::PaymentTermsIBAN},
    {"PaymentTermsBIC", &invoiceSQL::PaymentTermsBIC},
    {"PaymentTermsAccountNo", &invoiceSQL::PaymentTermsAccountNo},
    {"PaymentTermsBranchNo", &invoiceSQL::PaymentTermsBranchNo},
    {"PaymentTermsBankName", &invoiceSQL::PaymentTermsBankName},
    {"PaymentTermsDueDays", &invoiceSQL::PaymentTermsDueDays},
    {"PaymentTermsReference", &invoiceSQL::PaymentTermsReference},
    {"PaymentTermsMandateID", &invoiceSQL::PaymentTermsMandateID},
    {"PaymentTerms", &invoiceSQL::PaymentTerms},
    {"Sent", &invoiceSQL::Sent},
}};

inline constexpr Table<invoiceSQL> kInvoicesTable{"invoices", kInvoiceColumns, {}, "", "ID"};

// One row of invoiceSourceItems in storage form: SourceItem field by field,
// the decimals as their raw integers (value x 10000).
struct invoiceItemSQL {
  int64_t ID = 0;              // record ID
  int64_t InvoiceID = 0;       // ID of the invoice in invoices
  int64_t PID = 0;             // participant record ID
  int64_t EntryFeeID = 0;      // entry-fee rule
  std::string EntryFeeName;    // its name
  int64_t Multiplication = 0;  // multiplier, raw decimal
  int64_t Amount = 0;          // amount, raw decimal
  int64_t TaxRate = 0;         // tax rate in percent, raw decimal
  bool Credit = false;         // a credit item

  // A new SourceItem from the row.
  invoice::SourceItem model() const;
};

// The row of an invoice source item.
invoiceItemSQL newInvoiceItemSQL(const invoice::SourceItem& item);

// The columns in load order; the upsert writes all but ID in this order.
inline constexpr std::array<Column<invoiceItemSQL>, 9> kInvoiceItemColumns = {{
    {"ID", &invoiceItemSQL::ID},
    {"InvoiceID", &invoiceItemSQL::InvoiceID},
    {"PID", &invoiceItemSQL::PID},
    {"EntryFeeID", &invoiceItemSQL::EntryFeeID},
    {"EntryFeeName", &invoiceItemSQL::EntryFeeName},
    {"Multiplication", &invoiceItemSQL::Multiplication},
    {"Amount", &invoiceItemSQL::Amount},
    {"TaxRate", &invoiceItemSQL::TaxRate},
    {"Credit", &invoiceItemSQL::Credit},
}};

inline constexpr Table<invoiceItemSQL> kInvoiceItemsTable{
    "invoiceSourceItems", kInvoiceItemColumns, {}, "", "ID"};

}  // namespace omnix::sqlite
