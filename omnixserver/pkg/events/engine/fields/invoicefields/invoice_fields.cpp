#include "omnixserver/pkg/events/engine/fields/invoicefields/invoice_fields.h"

#include <charconv>
#include <map>

#include "model/invoice/invoice.h"
#include "omnixserver/pkg/events/engine/fields/customfieldfields/customfield_fields.h"

namespace omnix::invoicefields {

namespace {

using decimal::Decimal;

constexpr std::string_view kPrefix = "INVOICE.";

struct Spelling {
  std::string_view spelling;  // upper-case, after "INVOICE."
  subFieldEvent sf;
};
constexpr Spelling kSpellings[] = {
    {"NUMBER", sfNumber},
    {"RECEIVERREFERENCE", sfReceiverReference},
    {"DATE", sfDate},
    {"PERFORMANCEDATE", sfPerformanceDate},
    {"LEGALNOTES", sfLegalNotes},
    {"CURRENCY", sfCurrency},
    {"RECEIVER", sfReceiver},
    {"RECEIVER.COMPANY", sfReceiverCompany},
    {"RECEIVER.NAME", sfReceiverName},
    {"RECEIVER.ADDRESSLINE1", sfReceiverAddressLine1},
    {"RECEIVER.ADDRESSLINE2", sfReceiverAddressLine2},
    {"RECEIVER.ZIP", sfReceiverZIP},
    {"RECEIVER.CITY", sfReceiverCity},
    {"RECEIVER.STATE", sfReceiverState},
    {"RECEIVER.COUNTRY", sfReceiverCountry},
    {"RECEIVER.TAXID", sfReceiverTaxID},
    {"RECEIVER.VATID", sfReceiverVATID},
    {"ISSUER", sfIssuer},
    {"ISSUER.COMPANY", sfIssuerCompany},
    {"ISSUER.NAME", sfIssuerName},
    {"ISSUER.ADDRESSLINE1", sfIssuerAddressLine1},
    {"ISSUER.ADDRESSLINE2", sfIssuerAddressLine2},
    {"ISSUER.ZIP", sfIssuerZIP},
    {"ISSUER.CITY", sfIssuerCity},
    {"ISSUER.STATE", sfIssuerState},
    {"ISSUER.COUNTRY", sfIssuerCountry},
    {"ISSUER.TAXID", sfIssuerTaxID},
    {"ISSUER.VATID", sfIssuerVATID},
    {"NETAMOUNT.DECIMAL", sfNetAmount},
    {"NETAMOUNT", sfNetAmountText},
    {"NETAMOUNT.TEXT", sfNetAmountText},
    {"GROSSAMOUNT.DECIMAL", sfGrossAmount},
    {"GROSSAMOUNT", sfGrossAmountText},
    {"GROSSAMOUNT.TEXT", sfGrossAmountText},
    {"AMOUNT.DECIMAL", sfAmount},
    {"AMOUNT", sfAmountText},
    {"AMOUNT.TEXT", sfAmountText},
    {"TAX.DECIMAL", sfTax},
    {"TAX", sfTaxText},
    {"TAX.TEXT", sfTaxText},
    {"PAYMENT.METHOD", sfPaymentTermsMethod},
    {"PAYMENT.ACCOUNTOWNER", sfPaymentTermsAccountOwner},
    {"PAYMENT.IBAN", sfPaymentTermsIBAN},
    {"PAYMENT.BIC", sfPaymentTermsBIC},
    {"PAYMENT.ACCOUNTNO", sfPaymentTermsAccountNo},
    {"PAYMENT.BRANCHNO", sfPaymentTermsBranchNo},
    {"PAYMENT.BANKNAME", sfPaymentTermsBankName},
    {"PAYMENT.DUEDAYS", sfPaymentTermsDueDays},
    {"PAYMENT.DUEDATE", sfPaymentTermsDueDate},
    {"PAYMENT.REFERENCE", sfPaymentTermsReference},
    {"PAYMENT.MANDATEID", sfPaymentTermsMandateID},
    {"PAYMENT.TERMS", sfPaymentTerms},
};

// Text forms of the plain sub-fields, by number (0 to 62; item and per-rate
// ones are built from their number or rate).
constexpr std::string_view kTextForms[] = {
    "Invoice.Number", "Invoice.ReceiverReference", "Invoice.Date", "Invoice.PerformanceDate",
    "Invoice.LegalNotes", "Invoice.Currency", "Invoice.Receiver", "Invoice.Receiver.Company",
    "Invoice.Receiver.Name", "Invoice.Receiver.AddressLine1", "Invoice.Receiver.AddressLine2",
    "Invoice.Receiver.ZIP", "Invoice.Receiver.City", "Invoice.Receiver.State",
    "Invoice.Receiver.Country", "Invoice.Receiver.TaxID", "Invoice.Receiver.VATID",
    "Invoice.Issuer", "Invoice.Issuer.Company", "Invoice.Issuer.Name",
    "Invoice.Issuer.AddressLine1", "Invoice.Issuer.AddressLine2", "Invoice.Issuer.ZIP",
    "Invoice.Issuer.City", "Invoice.Issuer.State", "Invoice.Issuer.Country", "Invoice.Issuer.TaxID",
    "Invoice.Issuer.VATID",
    // 28-38: item suffixes
    ".Position", ".Qty", ".Description", ".UnitPrice.Decimal", ".UnitPrice", ".Price.Decimal",
    ".Price", ".TaxRate.Decimal", ".TaxRate", ".Tax.Decimal", ".Tax",
    // 39-46
    "Invoice.NetAmount.Decimal", "Invoice.NetAmount", "Invoice.GrossAmount.Decimal",
    "Invoice.GrossAmount", "Invoice.Amount.Decimal", "Invoice.Amount", "Invoice.Tax.Decimal",
    "Invoice.Tax",
    // 47-50: per rate
    "", "", "", "",
    // 51-62
    "Invoice.Payment.Method", "Invoice.Payment.AccountOwner", "Invoice.Payment.IBAN",
    "Invoice.Payment.BIC", "Invoice.Payment.AccountNo", "Invoice.Payment.BranchNo",
    "Invoice.Payment.BankName", "Invoice.Payment.DueDays", "Invoice.Payment.DueDate",
    "Invoice.Payment.Reference", "Invoice.Payment.MandateID", "Invoice.Payment.Terms"};

struct ItemSpelling {
  std::string_view spelling;
  subFieldEvent sf;
};
constexpr ItemSpelling kItemSpellings[] = {
    {"POSITION", sfItemPosition},       {"QTY", sfItemQty},
    {"DESCRIPTION", sfItemDescription}, {"UNITPRICE.DECIMAL", sfItemUnitPrice},
    {"UNITPRICE", sfItemUnitPriceText}, {"UNITPRICE.TEXT", sfItemUnitPriceText},
    {"PRICE.DECIMAL", sfItemPrice},     {"PRICE", sfItemPriceText},
    {"PRICE.TEXT", sfItemPriceText},    {"TAXRATE.DECIMAL", sfItemTaxRate},
    {"TAXRATE", sfItemTaxRateText},     {"TAXRATE.TEXT", sfItemTaxRateText},
    {"TAX.DECIMAL", sfItemTax},         {"TAX", sfItemTaxText},
    {"TAX.TEXT", sfItemTaxText},
};

// A whole decimal number, 0 for anything that is not one.
int64_t atoi0(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return 0;
  return v;
}

bool endsWith(std::string_view s, std::string_view suffix) {
  return s.size() >= suffix.size() && s.substr(s.size() - suffix.size()) == suffix;
}

// "<number>[.TEXT|.DECIMAL]" after "TAX" or "NETAMOUNT": the rate as a raw
// fraction and whether the decimal form is meant; ok false when the number
// does not read.
struct Rate {
  int64_t raw = 0;
  bool decimalForm = false;
  bool ok = false;
};
Rate readRate(std::string_view t) {
  Rate r;
  if (endsWith(t, ".TEXT")) t.remove_suffix(5);
  if (endsWith(t, ".DECIMAL")) {
    t.remove_suffix(8);
    r.decimalForm = true;
  }
  auto [d, err] = Decimal::FromString(t);
  if (err) return r;
  r.raw = d.raw / 100;  // the percentage as a fraction, cut toward zero
  r.ok = true;
  return r;
}

// The address block of a party.
std::string addressBlock(const invoice::Party& p) {
  std::vector<std::string> lines;
  for (const std::string* s : {&p.Company, &p.Name, &p.AddressLine1, &p.AddressLine2}) {
    if (!s->empty()) lines.push_back(*s);
  }
  auto trim = [](std::string s) {
    const size_t b = s.find_first_not_of(" \t\r\n");
    if (b == std::string::npos) return std::string();
    const size_t e = s.find_last_not_of(" \t\r\n");
    return s.substr(b, e - b + 1);
  };
  if (!p.City.empty() || !p.ZIP.empty()) {
    if (!p.State.empty()) {
      lines.push_back(trim(p.City + ", " + p.State + " " + p.ZIP));
    } else {
      lines.push_back(trim(p.ZIP + " " + p.City));
    }
  }
  std::string out;
  for (size_t i = 0; i < lines.size(); ++i) {
    if (i > 0) out += '\n';
    out += lines[i];
  }
  return out;
}

Decimal byRate(const invoice::AmountsByTaxRate& m, Decimal rate) {
  Decimal sum;
  if (auto it = m.find(rate); it != m.end()) sum = sum + it->second;
  if (rate.raw != 0) {
    if (auto it = m.find(-rate); it != m.end()) sum = sum + it->second;
  }
  return sum;
}

}  // namespace

std::string InvoiceFields::formatAmount(Decimal amount, std::string_view currency,
                                        gen::GetValueEnv* env) const {
  std::string sep;
  if (fieldEventDeciSep_) {
    const variant::Variant v = fieldEventDeciSep_->GetValue(0, env);
    if (!v.IsEmpty()) sep = v.toString();
  }
  return customfieldfields::AmountText(amount, currency, sep);
}

fields::FieldPtr InvoiceFields::newField(subFieldEvent sf, int64_t itemIndex) const {
  std::string name;
  if (sf >= sfItemPosition && sf <= sfItemTaxText) {
    name = "Invoice.Item" + std::to_string(itemIndex) + std::string(kTextForms[sf]);
  } else if (sf >= sfTaxRateAmount && sf <= sfNetAmountByTaxRateText) {
    const bool tax = sf == sfTaxRateAmount || sf == sfTaxRateAmountText;
    const bool dec = sf == sfTaxRateAmount || sf == sfNetAmountByTaxRate;
    name = std::string(tax ? "Invoice.Tax" : "Invoice.NetAmount") + Decimal(itemIndex).ToString() +
           (dec ? ".Decimal" : "");
  } else {
    name = std::string(kTextForms[sf]);
  }
  return std::make_shared<Field>(sf, itemIndex, this, std::move(name));
}

fields::HandlerResult InvoiceFields::parseItemField(std::string_view subField, int64_t item) const {
  const std::string up = kindframe::Upper(subField);
  for (const ItemSpelling& s : kItemSpellings) {
    if (up == s.spelling) return {newField(s.sf, item), true};
  }
  return {};
}

fields::HandlerResult InvoiceFields::parseField(std::string_view name) const {
  if (name.size() < kPrefix.size() || !kindframe::HasPrefixFold(name, kPrefix)) return {};
  const std::string up = kindframe::Upper(name);
  const std::string_view rest = std::string_view(up).substr(kPrefix.size());
  for (const Spelling& s : kSpellings) {
    if (rest == s.spelling) return {newField(s.sf, 0), true};
  }
  auto country = [&](std::string_view prefix, subFieldEvent sf) -> fields::HandlerResult {
    if (!countryfields_) return {};
    return countryfields_->GetFieldWithSource(newField(sf, 0), rest.substr(prefix.size()));
  };
  if (rest.starts_with("RECEIVER.COUNTRY.")) return country("RECEIVER.COUNTRY.", sfReceiverCountry);
  if (rest.starts_with("ISSUER.COUNTRY.")) return country("ISSUER.COUNTRY.", sfIssuerCountry);
  if (rest.starts_with("TAX")) {
    const Rate r = readRate(rest.substr(3));
    if (r.ok && r.raw > 0) {
      return {newField(r.decimalForm ? sfTaxRateAmount : sfTaxRateAmountText, r.raw), true};
    }
  }
  if (rest.starts_with("NETAMOUNT")) {
    const Rate r = readRate(rest.substr(9));
    if (r.ok) {
      return {newField(r.decimalForm ? sfNetAmountByTaxRate : sfNetAmountByTaxRateText, r.raw),
              true};
    }
  }
  if (rest.starts_with("ITEM")) {
    const std::string_view t = rest.substr(4);
    const size_t dot = t.find('.');
    if (dot == std::string_view::npos || dot == 0) return {};
    const int64_t item = atoi0(t.substr(0, dot));
    if (item <= 0) return {};
    return parseItemField(t.substr(dot + 1), item);
  }
  return {};
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  const invoice::WithDetails* d =
      env != nullptr && env->Invoice && env->Invoice->Invoice ? env->Invoice.get() : nullptr;
  if (SubField == sfItemDescription) {
    variant::StringList out(n);
    if (d == nullptr || ItemIndex < 1 || ItemIndex > static_cast<int64_t>(d->Items.size())) {
      return out;
    }
    const std::string& s = d->Items[static_cast<size_t>(ItemIndex - 1)].EntryFeeName;
    for (size_t i = 0; i < n; ++i) out[i] = s;
    return out;
  }
  variant::VariantList out(n);
  if (d == nullptr) return out;
  const invoice::Invoice& inv = *d->Invoice;
  auto fill = [&](const variant::Variant& v) {
    for (size_t i = 0; i < n; ++i) out[i] = v;
    return out;
  };
  auto text = [&](const std::string& s) { return fill(variant::RString(s)); };
  auto amount = [&](Decimal a) {
    return fill(variant::RString(handler_->formatAmount(a, inv.Currency, env)));
  };
  auto dec = [&](Decimal a) { return fill(variant::RDecimal(a)); };

  if (SubField >= sfItemPosition && SubField <= sfItemTaxText) {
    if (ItemIndex < 1 || ItemIndex > static_cast<int64_t>(d->Items.size())) return out;
    const invoice::Item& it = d->Items[static_cast<size_t>(ItemIndex - 1)];
    switch (SubField) {
      case sfItemPosition: {
        const size_t width = std::to_string(d->Items.size()).size();
        std::string s = std::to_string(ItemIndex);
        if (s.size() < width) s.insert(0, width - s.size(), '0');
        return text(s);
      }
      case sfItemQty:
        return dec(it.Count);
      case sfItemUnitPrice:
        return dec(it.UnitPrice);
      case sfItemUnitPriceText:
        return amount(it.UnitPrice);
      case sfItemPrice:
        return dec(it.UnitPrice.Mult(it.Count));
      case sfItemPriceText:
        return amount(it.UnitPrice.Mult(it.Count));
      case sfItemTaxRate:
        return dec(it.TaxRate);
      case sfItemTaxRateText: {
        Decimal pct = it.TaxRate.MultInt(100);
        if (pct.raw < 0) pct = -pct;
        return text(pct.ToString() + "%");
      }
      case sfItemTax:
        return dec(it.Tax);
      case sfItemTaxText:
        return amount(it.Tax);
      default:
        return out;
    }
  }
  const invoice::PaymentTerms& pt = inv.PaymentTerms;
  switch (SubField) {
    case sfNumber:
      return text(inv.Number);
    case sfReceiverReference:
      return text(inv.ReceiverReference);
    case sfDate:
      return fill(variant::RDate(inv.Date));
    case sfPerformanceDate:
      return fill(variant::RDate(inv.PerformanceDate));
    case sfLegalNotes:
      return text(inv.LegalNotes);
    case sfCurrency:
      return text(inv.Currency);
    case sfReceiver:
      return text(addressBlock(inv.Receiver));
    case sfReceiverCompany:
      return text(inv.Receiver.Company);
    case sfReceiverName:
      return text(inv.Receiver.Name);
    case sfReceiverAddressLine1:
      return text(inv.Receiver.AddressLine1);
    case sfReceiverAddressLine2:
      return text(inv.Receiver.AddressLine2);
    case sfReceiverZIP:
      return text(inv.Receiver.ZIP);
    case sfReceiverCity:
      return text(inv.Receiver.City);
    case sfReceiverState:
      return text(inv.Receiver.State);
    case sfReceiverCountry:
      return fill(variant::RInt(inv.Receiver.Country));
    case sfReceiverTaxID:
      return text(inv.Receiver.TaxID);
    case sfReceiverVATID:
      return text(inv.Receiver.VATID);
    case sfIssuer:
      return text(addressBlock(inv.Issuer));
    case sfIssuerCompany:
      return text(inv.Issuer.Company);
    case sfIssuerName:
      return text(inv.Issuer.Name);
    case sfIssuerAddressLine1:
      return text(inv.Issuer.AddressLine1);
    case sfIssuerAddressLine2:
      return text(inv.Issuer.AddressLine2);
    case sfIssuerZIP:
      return text(inv.Issuer.ZIP);
    case sfIssuerCity:
      return text(inv.Issuer.City);
    case sfIssuerState:
      return text(inv.Issuer.State);
    case sfIssuerCountry:
      return fill(variant::RInt(inv.Issuer.Country));
    case sfIssuerTaxID:
      return text(inv.Issuer.TaxID);
    case sfIssuerVATID:
      return text(inv.Issuer.VATID);
    case sfNetAmount:
      return dec(d->NetSum);
    case sfNetAmountText:
      return amount(d->NetSum);
    case sfGrossAmount:
      return dec(d->GrossSum);
    case sfGrossAmountText:
      return amount(d->GrossSum);
    case sfAmount:
      return dec(d->Sum);
    case sfAmountText:
      return amount(d->Sum);
    case sfTax:
      return dec(d->TaxSum);
    case sfTaxText:
      return amount(d->TaxSum);
    case sfTaxRateAmount:
      return dec(byRate(d->TaxesByTaxRate, Decimal(ItemIndex)));
    case sfTaxRateAmountText:
      return amount(byRate(d->TaxesByTaxRate, Decimal(ItemIndex)));
    case sfNetAmountByTaxRate:
      return dec(byRate(d->NetByTaxRate, Decimal(ItemIndex)));
    case sfNetAmountByTaxRateText:
      return amount(byRate(d->NetByTaxRate, Decimal(ItemIndex)));
    case sfPaymentTermsMethod:
      return fill(variant::RInt(pt.Method));
    case sfPaymentTermsAccountOwner:
      return text(pt.AccountOwner);
    case sfPaymentTermsIBAN:
      return text(pt.IBAN);
    case sfPaymentTermsBIC:
      return text(pt.BIC);
    case sfPaymentTermsAccountNo:
      return text(pt.AccountNo);
    case sfPaymentTermsBranchNo:
      return text(pt.BranchNo);
    case sfPaymentTermsBankName:
      return text(pt.BankName);
    case sfPaymentTermsDueDays:
      return fill(variant::RInt(pt.DueDays));
    case sfPaymentTermsDueDate:
      return fill(variant::RDate(inv.Date.AddDate(0, 0, static_cast<int>(pt.DueDays))));
    case sfPaymentTermsReference:
      return text(pt.Reference);
    case sfPaymentTermsMandateID:
      return text(pt.MandateID);
    case sfPaymentTerms:
      return text(pt.Terms);
    default:
      return out;
  }
}

}  // namespace omnix::invoicefields
