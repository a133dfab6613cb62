#include "omnixserver/pkg/database/sqlite/times.h"

namespace omnix::sqlite {

timeSQL newTimeSQL(const model::Time& t) {
  timeSQL r;
  r.PID = t.PID;
  r.ResultID = t.Result;
  r.Decimal = t.DecimalTime.raw;
  r.InfoText = t.InfoText;
  return r;
}

model::Time timeSQL::model() const {
  model::Time t;
  t.PID = PID;
  t.Result = ResultID;
  t.DecimalTime = decimal::Decimal(Decimal);
  t.InfoText = InfoText;
  return t;
}

}  // namespace omnix::sqlite
