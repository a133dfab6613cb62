// The state of a participant's online payment as fields: the entry fees, the
// amount to pay, the amount received, the balance, the date and each single
// payment ("OP.Payment2.Amount", "OP.Payment-1.Method" for the last one).
// Everything is read from the participant's "OPJSON" column, decoded anew on
// every evaluation; nothing is computed from the fee rules.
//
// Amount texts use the event's currency and decimal separator for the whole
// record and the payment's own currency for a payment's amounts; only the
// "OPJSON" column is a dependency.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/fields/kindframe/kind_field.h"
#include "omnixserver/pkg/events/engine/settings.h"

namespace omnix::onlinepaymentfields {

enum subField : int {
  fldBalance = 0,
  fldProcessed = 1,
  fldReceived = 2,
  fldDate = 3,
  fldEntryFees = 4,
  fldPayments = 5,
  fldLegacyPaymentFee = 6,
  fldPaymentID = 7,
  fldPaymentMethod = 8,
  fldPaymentCreated = 9,
  fldPaymentReference = 10,
  fldPaymentCurrency = 11,
  fldPaymentAmount = 12,
  fldPaymentFees = 13,
  fldPaymentReceived = 14,
  fldPaymentBalance = 15,
  fldPaymentComment = 16,
  fldPaymentCanceled = 17,
};

enum fieldFormat : int { fmtDefault = 0, fmtText = 1, fmtDecimal = 2 };

class OnlinePaymentFields;

class Field final : public kindframe::KindField {
 public:
  Field(subField sf, int64_t itemIndex, fieldFormat format, const OnlinePaymentFields* handler);

  const subField SubField;   // the value kind
  const int64_t ItemIndex;   // payment index of per-payment kinds (1 first, -1 last)
  const fieldFormat Format;  // text or decimal form of amounts

  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  std::string ToString(bool, int) const override { return fieldName_; }

 private:
  const OnlinePaymentFields* handler_;  // the owning handler (lives as long as the engine)
  std::string fieldName_;               // the canonical name
};

class OnlinePaymentFields final : public fields::Handler {
 public:
  OnlinePaymentFields(std::shared_ptr<engine::Settings> settings, fields::FieldPtr fieldOPJSON,
                      fields::FieldPtr fieldEventCurrency, fields::FieldPtr fieldEventDeciSep)
      : settings_(std::move(settings)),
        fieldOPJSON_(std::move(fieldOPJSON)),
        fieldEventCurrency_(std::move(fieldEventCurrency)),
        fieldEventDeciSep_(std::move(fieldEventDeciSep)) {}

  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;
  // The field of the name, or null when the name is none of this kind.
  fields::FieldPtr parseField(std::string_view name) const;

 private:
  friend class Field;

  std::shared_ptr<engine::Settings> settings_;  // the event time zone
  fields::FieldPtr fieldOPJSON_;                // participant column "OPJSON"
  fields::FieldPtr fieldEventCurrency_;         // "EVENT.CURRENCY"
  fields::FieldPtr fieldEventDeciSep_;          // "EVENT.DECISEP"
};

}  // namespace omnix::onlinepaymentfields
