#include "omnixserver/pkg/events/engine/fields/voucherfields/voucher_fields.h"

namespace omnix::voucherfields {

namespace {
constexpr size_t kMaxNameLen = 20;
}  // namespace

void Field::AddDependency(dependency::Dependency& d) const {
  if (d.HasEntityID(vouchers_->EntityID())) return;
  d.AddEntity(vouchers_->EntityID());
  if (fieldVoucher_) fieldVoucher_->AddDependency(d);
  if (fieldContest_) fieldContest_->AddDependency(d);
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  variant::StringList out(n);
  if (!fieldVoucher_ || !fieldContest_) return out;
  const variant::StringList codes = fieldVoucher_->GetValueMulti(pids, env).ToString();
  const variant::IntList contests = fieldContest_->GetValueMulti(pids, env).ToInt();
  std::vector<std::string> c(codes.begin(), codes.end());
  std::vector<int64_t> k(contests.begin(), contests.end());
  c.resize(n);
  k.resize(n);
  auto [vs, err] = vouchers_->GetByCodeAndContest(c, k);
  kindframe::WarnTableError(err, "could not get vouchers");
  for (size_t i = 0; i < n && i < vs.size(); ++i) {
    if (vs[i]) out[i] = vs[i]->Remark;
  }
  return out;
}

fields::HandlerResult VoucherFields::GetField(std::string_view name, fields::IsFieldMode,
                                              fields::GetFieldEnv*) {
  if (name.empty() || name.size() > kMaxNameLen) return {};
  if (name[0] != 'v' && name[0] != 'V') return {};
  const std::string up = kindframe::Upper(name);
  if (up != "VOUCHERREMARK" && up != "VOUCHER.REMARK") return {};
  return {std::make_shared<Field>(Vouchers, fieldContest_, fieldVoucher_), true};
}

}  // namespace omnix::voucherfields
