#include "omnixserver/pkg/database/sqlite/entryfees.h"

namespace omnix::sqlite {

entryFeeSQL newEntryFeeSQL(const model::EntryFee& f) {
  entryFeeSQL r;
  r.ID = f.ID;
  r.Name = f.Name;
  r.Contest = f.Contest;
  r.DoBFrom = DateToInstant(f.DateStart);
  r.DoBTo = DateToInstant(f.DateEnd);
  r.RegFrom = DateToInstant(f.RegStart);
  r.RegTo = DateToInstant(f.RegEnd);
  r.Field = f.Field;
  r.Operator = f.Operator;
  r.Value = f.Value;
  r.Fee = f.Fee.raw;
  r.ShowAsBasicFee = f.ShowAsBasicFee;
  r.IsMultiplicator = f.IsMultiplicator;
  r.Multiplication = f.Multiplication;
  r.Category = f.Category;
  r.Tax = f.Tax.raw;
  r.OrderPos = f.OrderPos;
  return r;
}

model::EntryFee entryFeeSQL::model() const {
  model::EntryFee f;
  f.ID = ID;
  f.Name = Name;
  f.Contest = Contest;
  f.DateStart = InstantToDate(DoBFrom);
  f.DateEnd = InstantToDate(DoBTo);
  f.RegStart = InstantToDate(RegFrom);
  f.RegEnd = InstantToDate(RegTo);
  f.Field = Field;
  f.Operator = Operator;
  f.Value = Value;
  f.Fee = decimal::Decimal(Fee);
  f.ShowAsBasicFee = ShowAsBasicFee;
  f.IsMultiplicator = IsMultiplicator;
  f.Multiplication = Multiplication;
  f.Category = Category;
  f.Tax = decimal::Decimal(Tax);
  f.OrderPos = OrderPos;
  return f;
}

}  // namespace omnix::sqlite
