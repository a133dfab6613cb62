#include "omnixserver/pkg/events/engine/fields/entryfeefields/entryfee_fields.h"

namespace omnix::entryfeefields {

namespace {
constexpr size_t kMinNameLen = 8;
constexpr size_t kMaxNameLen = 20;
}  // namespace

void Field::AddDependency(dependency::Dependency& d) const { entryfees_->AddDependency(d); }

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  engine::CalculatedFees fees = entryfees_->CalculateFees(pids, SubField == sfBasicFee, env);
  std::vector<decimal::Decimal>& src =
      SubField == sfVoucherAmount ? fees.voucherAmount : fees.amount;
  variant::DecimalList out(pids.size());
  for (size_t i = 0; i < pids.size() && i < src.size(); ++i) out[i] = src[i];
  return out;
}

std::string Field::ToString(bool, int) const {
  switch (SubField) {
    case sfEntryFee:
      return "EntryFee";
    case sfBasicFee:
      return "BasicFee";
    case sfVoucherAmount:
      return "Voucher.Amount";
  }
  return {};
}

fields::HandlerResult EntryFeeFields::GetField(std::string_view name, fields::IsFieldMode,
                                               fields::GetFieldEnv*) {
  if (name.size() < kMinNameLen || name.size() > kMaxNameLen) return {};
  const std::string up = kindframe::Upper(name);
  subFieldEntryFees sf;
  if (up == "ENTRYFEE") {
    sf = sfEntryFee;
  } else if (up == "BASICFEE") {
    sf = sfBasicFee;
  } else if (up == "VOUCHERAMOUNT" || up == "VOUCHER.AMOUNT") {
    sf = sfVoucherAmount;
  } else {
    return {};
  }
  return {std::make_shared<Field>(sf, EntryFees), true};
}

}  // namespace omnix::entryfeefields
