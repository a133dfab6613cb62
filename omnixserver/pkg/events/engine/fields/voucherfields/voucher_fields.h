// The remark of the voucher a participant redeems ("Voucher.Remark"): the
// voucher whose code the participant's "VOUCHER" column holds and which is
// valid for the participant's contest. The amount is answered earlier in the
// chain by the entry-fee fields.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/fields/kindframe/kind_field.h"
#include "omnixserver/pkg/events/engine/vouchers/vouchers.h"

namespace omnix::voucherfields {

enum subFieldVoucher : int { sfRemark = 0 };

class Field final : public kindframe::KindField {
 public:
  Field(std::shared_ptr<engine::Vouchers> vouchers, fields::FieldPtr fieldContest,
        fields::FieldPtr fieldVoucher)
      : vouchers_(std::move(vouchers)),
        fieldContest_(std::move(fieldContest)),
        fieldVoucher_(std::move(fieldVoucher)) {}

  const subFieldVoucher SubField = sfRemark;  // the only kind

  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  std::string ToString(bool, int) const override { return "Voucher.Remark"; }

 private:
  std::shared_ptr<engine::Vouchers> vouchers_;  // the voucher table
  fields::FieldPtr fieldContest_;               // participant column "CONTEST"
  fields::FieldPtr fieldVoucher_;               // participant column "VOUCHER"
};

class VoucherFields final : public fields::Handler {
 public:
  VoucherFields(std::shared_ptr<engine::Vouchers> vouchers, fields::FieldPtr fieldContest,
                fields::FieldPtr fieldVoucher)
      : Vouchers(std::move(vouchers)),
        fieldContest_(std::move(fieldContest)),
        fieldVoucher_(std::move(fieldVoucher)) {}

  // "VOUCHERREMARK" and "VOUCHER.REMARK" in any case.
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;

  const std::shared_ptr<engine::Vouchers> Vouchers;  // the event's vouchers

 private:
  fields::FieldPtr fieldContest_;  // participant column "CONTEST"
  fields::FieldPtr fieldVoucher_;  // participant column "VOUCHER"
};

}  // namespace omnix::voucherfields
