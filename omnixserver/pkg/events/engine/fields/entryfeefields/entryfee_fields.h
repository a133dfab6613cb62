// The entry fee of each participant as the event's fee rules compute it: the
// fee to pay ("EntryFee"), the basic fee ("BasicFee") and the amount the
// voucher takes off ("Voucher.Amount"). Nothing is computed here; every value
// comes from one CalculateFees call of the entry fees entity per list.
//
// The handler stands after the derived values and before the voucher
// handler, so "Voucher.Amount" is answered here.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/entryfees/entry_fees.h"
#include "omnixserver/pkg/events/engine/fields/kindframe/kind_field.h"

namespace omnix::entryfeefields {

enum subFieldEntryFees : int { sfEntryFee = 0, sfBasicFee = 1, sfVoucherAmount = 2 };

class Field final : public kindframe::KindField {
 public:
  Field(subFieldEntryFees subField, std::shared_ptr<engine::EntryFees> entryfees)
      : SubField(subField), entryfees_(std::move(entryfees)) {}

  const subFieldEntryFees SubField;  // which amount

  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  std::string ToString(bool, int) const override;

 private:
  std::shared_ptr<engine::EntryFees> entryfees_;  // computes the amounts
};

class EntryFeeFields final : public fields::Handler {
 public:
  explicit EntryFeeFields(std::shared_ptr<engine::EntryFees> entryFees)
      : EntryFees(std::move(entryFees)) {}

  // "ENTRYFEE", "BASICFEE", "VOUCHERAMOUNT", "VOUCHER.AMOUNT" in any case;
  // names of fewer than 8 or more than 20 bytes are declined unread.
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;

  const std::shared_ptr<engine::EntryFees> EntryFees;  // the event's entry fees
};

}  // namespace omnix::entryfeefields
