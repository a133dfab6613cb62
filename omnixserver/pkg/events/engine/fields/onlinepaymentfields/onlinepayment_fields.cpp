#include "omnixserver/pkg/events/engine/fields/onlinepaymentfields/onlinepayment_fields.h"

#include <charconv>
#include <optional>
#include <vector>

#include "lib/json/codec.h"
#include "model/records/commerce.h"
#include "omnixserver/pkg/events/engine/fields/customfieldfields/customfield_fields.h"

namespace omnix::onlinepaymentfields {

namespace {

using decimal::Decimal;

// Fixed forms of the name after "OP".
struct Fixed {
  std::string_view rest;
  subField sf;
  int64_t index;
  fieldFormat format;
};
constexpr Fixed kFixed[] = {
    {"ID", fldPaymentID, 1, fmtDefault},
    {".DATE", fldDate, 0, fmtDefault},
    {"TOPAY", fldProcessed, 0, fmtDecimal},
    {"METHOD", fldPaymentMethod, -1, fmtDefault},
    {"BALANCE", fldBalance, 0, fmtDecimal},
    {".BALANCE", fldBalance, 0, fmtText},
    {"CURRENCY", fldPaymentCurrency, -1, fmtDefault},
    {"ENTRYFEE", fldProcessed, 0, fmtDecimal},
    {".PAYMENTS", fldPayments, 0, fmtDefault},
    {".RECEIVED", fldReceived, 0, fmtText},
    {"REFERENCE", fldPaymentReference, -1, fmtDefault},
    {".ENTRYFEES", fldEntryFees, 0, fmtText},
    {".PROCESSED", fldProcessed, 0, fmtText},
    {"PAYMENTFEE", fldLegacyPaymentFee, 0, fmtDecimal},
    {"BALANCEDATE", fldDate, 0, fmtDecimal},
    {".BALANCE.TEXT", fldBalance, 0, fmtText},
    {".RECEIVED.TEXT", fldReceived, 0, fmtText},
    {".ENTRYFEES.TEXT", fldEntryFees, 0, fmtText},
    {".PROCESSED.TEXT", fldProcessed, 0, fmtText},
    {".BALANCE.DECIMAL", fldBalance, 0, fmtDecimal},
    {".RECEIVED.DECIMAL", fldReceived, 0, fmtDecimal},
    {".ENTRYFEES.DECIMAL", fldEntryFees, 0, fmtDecimal},
    {".PROCESSED.DECIMAL", fldProcessed, 0, fmtDecimal},
};

// Sub-fields of "OP.Payment<n>.".
struct PaymentSub {
  std::string_view name;
  subField sf;
  fieldFormat format;
};
constexpr PaymentSub kPaymentSubs[] = {
    {"ID", fldPaymentID, fmtDefault},
    {"METHOD", fldPaymentMethod, fmtDefault},
    {"CREATED", fldPaymentCreated, fmtDefault},
    {"REFERENCE", fldPaymentReference, fmtDefault},
    {"CURRENCY", fldPaymentCurrency, fmtDefault},
    {"COMMENT", fldPaymentComment, fmtDefault},
    {"CANCELED", fldPaymentCanceled, fmtDefault},
    {"AMOUNT", fldPaymentAmount, fmtText},
    {"AMOUNT.TEXT", fldPaymentAmount, fmtText},
    {"AMOUNT.DECIMAL", fldPaymentAmount, fmtDecimal},
    {"FEES", fldPaymentFees, fmtText},
    {"FEES.TEXT", fldPaymentFees, fmtText},
    {"FEES.DECIMAL", fldPaymentFees, fmtDecimal},
    {"RECEIVED", fldPaymentReceived, fmtText},
    {"RECEIVED.TEXT", fldPaymentReceived, fmtText},
    {"RECEIVED.DECIMAL", fldPaymentReceived, fmtDecimal},
    {"BALANCE", fldPaymentBalance, fmtText},
    {"BALANCE.TEXT", fldPaymentBalance, fmtText},
    {"BALANCE.DECIMAL", fldPaymentBalance, fmtDecimal},
};

// A signed decimal whole number; 0 for anything else.
int64_t atoi0(std::string_view s) {
  if (!s.empty() && s[0] == '+') s.remove_prefix(1);
  int64_t v = 0;
  const auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (s.empty() || ec != std::errc() || p != s.data() + s.size()) return 0;
  return v;
}

std::string canonicalName(subField sf, int64_t index, fieldFormat format) {
  const bool dec = format == fmtDecimal;
  auto whole = [&](std::string_view base) {
    std::string s(base);
    if (dec) s += ".Decimal";
    return s;
  };
  const std::string pay = "OP.Payment" + std::to_string(index);
  switch (sf) {
    case fldBalance:
      return whole("OP.Balance");
    case fldProcessed:
      return whole("OP.Processed");
    case fldReceived:
      return whole("OP.Received");
    case fldDate:
      return "OP.Date";
    case fldEntryFees:
      return whole("OP.EntryFees");
    case fldPayments:
      return "OP.Payments";
    case fldLegacyPaymentFee:
      return "OPPaymentFee";
    case fldPaymentID:
      return pay + ".ID";
    case fldPaymentMethod:
      return pay + ".Method";
    case fldPaymentCreated:
      return pay + ".Created";
    case fldPaymentReference:
      return pay + ".Reference";
    case fldPaymentCurrency:
      return pay + ".Currency";
    case fldPaymentAmount:
      return pay + (dec ? ".Amount.Decimal" : ".Amount");
    case fldPaymentFees:
      return pay + (dec ? ".Fees.Decimal" : ".Fees");
    case fldPaymentReceived:
      return pay + (dec ? ".Received.Decimal" : ".Received");
    case fldPaymentBalance:
      return pay + (dec ? ".Balance.Decimal" : ".Balance");
    case fldPaymentComment:
      return pay + ".Comment";
    case fldPaymentCanceled:
      return pay + ".Canceled";
  }
  return {};
}

// The payment at index k (1 first, -1 last) or null.
const model::OPDataPayment* getPayment(const std::optional<model::OPData>& rec, int64_t k) {
  if (!rec) return nullptr;
  const auto n = static_cast<int64_t>(rec->Payments.size());
  if (k >= 1 && n >= k) return &rec->Payments[static_cast<size_t>(k - 1)];
  if (k <= -1 && n >= -k) return &rec->Payments[static_cast<size_t>(n + k)];
  return nullptr;
}

}  // namespace

Field::Field(subField sf, int64_t itemIndex, fieldFormat format, const OnlinePaymentFields* handler)
    : SubField(sf),
      ItemIndex(itemIndex),
      Format(format),
      handler_(handler),
      fieldName_(canonicalName(sf, itemIndex, format)) {}

void Field::AddDependency(dependency::Dependency& d) const {
  if (handler_->fieldOPJSON_) handler_->fieldOPJSON_->AddDependency(d);
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  const OnlinePaymentFields& h = *handler_;

  // The records, decoded anew on every call.
  std::vector<std::optional<model::OPData>> recs(n);
  if (h.fieldOPJSON_) {
    const variant::StringList texts = h.fieldOPJSON_->GetValueMulti(pids, env).ToString();
    for (size_t i = 0; i < n && i < texts.size(); ++i) {
      if (texts[i].empty()) continue;
      model::OPData d;
      if (json::Unmarshal(texts[i], d) == nullptr) recs[i] = std::move(d);
    }
  }

  auto text = [&](const fields::FieldPtr& f) {
    if (!f) return std::string();
    return f->GetValue(0, env).toString();
  };
  const bool asText = Format != fmtDecimal;
  std::string deciSep;
  std::string eventCurrency;
  if (asText) {
    deciSep = text(h.fieldEventDeciSep_);
    eventCurrency = text(h.fieldEventCurrency_);
  }
  auto zone = [&] { return h.settings_ ? h.settings_->TimeZone() : date::Location::Local(); };

  // Whole-record amounts.
  auto wholeAmount = [&](auto get) -> variant::RList {
    if (asText) {
      variant::StringList out(n);
      for (size_t i = 0; i < n; ++i) {
        if (recs[i]) out[i] = customfieldfields::AmountText(get(*recs[i]), eventCurrency, deciSep);
      }
      return out;
    }
    variant::DecimalList out(n);
    for (size_t i = 0; i < n; ++i) {
      if (recs[i]) out[i] = get(*recs[i]);
    }
    return out;
  };
  // Per-payment amounts.
  auto paymentAmount = [&](auto get) -> variant::RList {
    if (asText) {
      variant::StringList out(n);
      for (size_t i = 0; i < n; ++i) {
        if (const model::OPDataPayment* p = getPayment(recs[i], ItemIndex)) {
          out[i] = customfieldfields::AmountText(get(*p), p->Currency, deciSep);
        }
      }
      return out;
    }
    variant::VariantList out(n);
    for (size_t i = 0; i < n; ++i) {
      if (const model::OPDataPayment* p = getPayment(recs[i], ItemIndex)) {
        out[i] = variant::RDecimal(get(*p));
      }
    }
    return out;
  };
  // Other per-payment values.
  auto paymentValue = [&](auto get) -> variant::RList {
    variant::VariantList out(n);
    for (size_t i = 0; i < n; ++i) {
      if (const model::OPDataPayment* p = getPayment(recs[i], ItemIndex)) out[i] = get(*p);
    }
    return out;
  };
  auto inZone = [&](const date::Time& t) {
    return variant::RDateTime(datetime::DateTime(t.IsZero() ? t : t.In(zone()), true));
  };

  switch (SubField) {
    case fldBalance:
      return wholeAmount([](const model::OPData& d) { return d.Received - d.Processed; });
    case fldProcessed:
      return wholeAmount([](const model::OPData& d) { return d.Processed; });
    case fldReceived:
      return wholeAmount([](const model::OPData& d) { return d.Received; });
    case fldEntryFees:
      return wholeAmount([](const model::OPData& d) { return d.EntryFees; });
    case fldDate: {
      variant::VariantList out(n);
      for (size_t i = 0; i < n; ++i) {
        if (recs[i]) out[i] = inZone(recs[i]->Date);
      }
      return out;
    }
    case fldPayments: {
      variant::IntList out(n);
      for (size_t i = 0; i < n; ++i) {
        if (recs[i]) out[i] = static_cast<int64_t>(recs[i]->Payments.size());
      }
      return out;
    }
    case fldLegacyPaymentFee: {
      variant::DecimalList out(n);
      for (size_t i = 0; i < n; ++i) {
        if (!recs[i]) continue;
        Decimal sum;
        for (const model::OPDataPayment& p : recs[i]->Payments) sum = sum + p.Fees;
        out[i] = sum;
      }
      return out;
    }
    case fldPaymentID:
      return paymentValue([](const model::OPDataPayment& p) { return variant::RInt(p.ID); });
    case fldPaymentMethod:
      return paymentValue([](const model::OPDataPayment& p) { return variant::RInt(p.Method); });
    case fldPaymentCreated:
      return paymentValue([&](const model::OPDataPayment& p) { return inZone(p.Created); });
    case fldPaymentReference:
      return paymentValue(
          [](const model::OPDataPayment& p) { return variant::RString(p.Reference); });
    case fldPaymentCurrency:
      return paymentValue(
          [](const model::OPDataPayment& p) { return variant::RString(p.Currency); });
    case fldPaymentAmount:
      return paymentAmount([](const model::OPDataPayment& p) { return p.Amount; });
    case fldPaymentFees:
      return paymentAmount([](const model::OPDataPayment& p) { return p.Fees; });
    case fldPaymentReceived:
      return paymentAmount([](const model::OPDataPayment& p) { return p.Received; });
    case fldPaymentBalance:
      return paymentAmount([](const model::OPDataPayment& p) { return p.Received - p.Amount; });
    case fldPaymentComment: {
      variant::StringList out(n);
      for (size_t i = 0; i < n; ++i) {
        if (const model::OPDataPayment* p = getPayment(recs[i], ItemIndex)) out[i] = p->Comment;
      }
      return out;
    }
    case fldPaymentCanceled: {
      variant::BoolList out(n);
      for (size_t i = 0; i < n; ++i) {
        if (const model::OPDataPayment* p = getPayment(recs[i], ItemIndex)) out[i] = p->Canceled;
      }
      return out;
    }
  }
  return variant::NewVariantList(n);
}

fields::HandlerResult OnlinePaymentFields::GetField(std::string_view name, fields::IsFieldMode,
                                                    fields::GetFieldEnv*) {
  fields::FieldPtr f = parseField(name);
  if (!f) return {};
  return {std::move(f), true};
}

fields::FieldPtr OnlinePaymentFields::parseField(std::string_view name) const {
  if (name.size() < 2 || !kindframe::HasPrefixFold(name, "OP")) return nullptr;
  const std::string r = kindframe::Upper(name.substr(2));
  for (const Fixed& f : kFixed) {
    if (r == f.rest) return std::make_shared<Field>(f.sf, f.index, f.format, this);
  }
  constexpr std::string_view kPayment = ".PAYMENT";
  if (r.size() <= 7 || !r.starts_with(kPayment)) return nullptr;
  // ".PAYMENT<n>.<sub>": three parts at the first two dots.
  const size_t dot = r.find('.', 1);
  if (dot == std::string::npos) return nullptr;
  const int64_t index = atoi0(std::string_view(r).substr(kPayment.size(), dot - kPayment.size()));
  if (index == 0) return nullptr;
  const std::string_view sub = std::string_view(r).substr(dot + 1);
  for (const PaymentSub& p : kPaymentSubs) {
    if (sub == p.name) return std::make_shared<Field>(p.sf, index, p.format, this);
  }
  return nullptr;
}

}  // namespace omnix::onlinepaymentfields
