#include "omnixserver/pkg/database/sqlite/vouchers.h"

#include "lib/log/log.h"

namespace omnix::sqlite {

namespace {

// A validity instant as the file holds it: a zero value (1899-12-30 or the
// zero instant) as the zero instant, any other as its instant in its own
// offset.
date::Time ValidityToInstant(const datetime::DateTime& dt) {
  if (dt.IsZero()) return date::Time();
  return static_cast<const date::Time&>(dt);
}

}  // namespace

voucherSQL newVoucherSQL(const model::Voucher& v) {
  voucherSQL r;
  r.ID = v.ID;
  r.Type = ByteToInt64(v.Type);
  r.Code = v.Code;
  r.Remark = v.Remark;
  r.Amount = v.Amount.raw;
  r.UseCounter = static_cast<int32_t>(v.UseCounter);
  r.Reusable = static_cast<int32_t>(v.Reusable);
  r.Category = v.Category;
  r.ValidUntil = ValidityToInstant(v.ValidUntil);
  r.ValidFrom = ValidityToInstant(v.ValidFrom);
  r.Contest = 0;
  r.Contests = IntsToText(v.Contests);
  r.OrderPos = v.OrderPos;
  r.Tax = v.Tax.raw;
  return r;
}

model::Voucher voucherSQL::model() const {
  model::Voucher v;
  v.ID = ID;
  v.Type = ByteFromInt64(Type);
  v.Code = Code;
  v.Remark = Remark;
  v.Amount = decimal::Decimal(Amount);
  v.UseCounter = UseCounter;
  v.Reusable = Reusable;
  v.Category = Category;
  v.ValidUntil = datetime::DateTime(ValidUntil, false);
  v.ValidFrom = datetime::DateTime(ValidFrom, false);
  // A list another program wrote badly costs this voucher its contests, not
  // the whole table its load.
  auto [contests, err] = IntsFromText(Contests);
  if (err) {
    log::Error().Int("voucherID", ID).Err(err, "parsing contests for voucher");
  } else {
    v.Contests = std::move(contests);
  }
  v.OrderPos = OrderPos;
  v.Tax = decimal::Decimal(Tax);
  return v;
}

}  // namespace omnix::sqlite
