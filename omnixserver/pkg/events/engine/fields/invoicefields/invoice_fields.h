// The contents of one invoice as fields ("Invoice.Number",
// "Invoice.Issuer.Company", "Invoice.Item3.Price", "Invoice.Tax19", ...).
//
// The values come from the calculation context, never from a table: the
// invoice detail request puts the detail view of the invoice into the
// context's Invoice member. Everywhere else the context carries no invoice,
// and every invoice field is empty for every participant. Within one
// evaluation every row gets the same value. The field objects hold no
// invoice data, so the registry may cache them and serve any invoice.
//
// Amount texts use the event's decimal separator and the invoice's currency.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/fields/countryfields/country_fields.h"
#include "omnixserver/pkg/events/engine/fields/kindframe/kind_field.h"

namespace omnix::invoicefields {

// The sub-fields in their fixed numbering.
enum subFieldEvent : int {
  sfNumber = 0,
  sfReceiverReference = 1,
  sfDate = 2,
  sfPerformanceDate = 3,
  sfLegalNotes = 4,
  sfCurrency = 5,
  sfReceiver = 6,
  sfReceiverCompany = 7,
  sfReceiverName = 8,
  sfReceiverAddressLine1 = 9,
  sfReceiverAddressLine2 = 10,
  sfReceiverZIP = 11,
  sfReceiverCity = 12,
  sfReceiverState = 13,
  sfReceiverCountry = 14,
  sfReceiverTaxID = 15,
  sfReceiverVATID = 16,
  sfIssuer = 17,
  sfIssuerCompany = 18,
  sfIssuerName = 19,
  sfIssuerAddressLine1 = 20,
  sfIssuerAddressLine2 = 21,
  sfIssuerZIP = 22,
  sfIssuerCity = 23,
  sfIssuerState = 24,
  sfIssuerCountry = 25,
  sfIssuerTaxID = 26,
  sfIssuerVATID = 27,
  sfItemPosition = 28,
  sfItemQty = 29,
  sfItemDescription = 30,
  sfItemUnitPrice = 31,
  sfItemUnitPriceText = 32,
  sfItemPrice = 33,
  sfItemPriceText = 34,
  sfItemTaxRate = 35,
  sfItemTaxRateText = 36,
  sfItemTax = 37,
  sfItemTaxText = 38,
  sfNetAmount = 39,
  sfNetAmountText = 40,
  sfGrossAmount = 41,
  sfGrossAmountText = 42,
  sfAmount = 43,
  sfAmountText = 44,
  sfTax = 45,
  sfTaxText = 46,
  sfTaxRateAmount = 47,
  sfTaxRateAmountText = 48,
  sfNetAmountByTaxRate = 49,
  sfNetAmountByTaxRateText = 50,
  sfPaymentTermsMethod = 51,
  sfPaymentTermsAccountOwner = 52,
  sfPaymentTermsIBAN = 53,
  sfPaymentTermsBIC = 54,
  sfPaymentTermsAccountNo = 55,
  sfPaymentTermsBranchNo = 56,
  sfPaymentTermsBankName = 57,
  sfPaymentTermsDueDays = 58,
  sfPaymentTermsDueDate = 59,
  sfPaymentTermsReference = 60,
  sfPaymentTermsMandateID = 61,
  sfPaymentTerms = 62,
};

class InvoiceFields;

class Field final : public kindframe::KindField {
 public:
  Field(subFieldEvent subField, int64_t itemIndex, const InvoiceFields* handler,
        std::string fieldName)
      : SubField(subField),
        ItemIndex(itemIndex),
        handler_(handler),
        fieldName_(std::move(fieldName)) {}

  const subFieldEvent SubField;  // the sub-field
  // Item number (from 1) of the item sub-fields, the raw tax rate of the
  // per-rate sub-fields, else 0.
  const int64_t ItemIndex;

  // Depends on no table.
  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  std::string ToString(bool, int) const override { return fieldName_; }

 private:
  const InvoiceFields* handler_;  // the handler (lives as long as the engine)
  std::string fieldName_;         // the text form
};

class InvoiceFields final : public fields::Handler {
 public:
  InvoiceFields(fields::FieldPtr fieldEventDeciSep,
                std::shared_ptr<countryfields::CountryFields> countryfields)
      : fieldEventDeciSep_(std::move(fieldEventDeciSep)),
        countryfields_(std::move(countryfields)) {}

  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode,
                                 fields::GetFieldEnv*) override {
    return parseField(name);
  }
  fields::HandlerResult parseField(std::string_view name) const;
  fields::HandlerResult parseItemField(std::string_view subField, int64_t item) const;
  fields::FieldPtr newField(subFieldEvent subField, int64_t itemIndex) const;

  // The amount as printed: the event's separator, two decimals cut, the
  // invoice's currency.
  std::string formatAmount(decimal::Decimal amount, std::string_view currency,
                           gen::GetValueEnv* env) const;

 private:
  fields::FieldPtr fieldEventDeciSep_;                           // "Event.DeciSep"
  std::shared_ptr<countryfields::CountryFields> countryfields_;  // country sub-fields
};

}  // namespace omnix::invoicefields
