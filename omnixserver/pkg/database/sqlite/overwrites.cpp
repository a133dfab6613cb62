#include "omnixserver/pkg/database/sqlite/overwrites.h"

namespace omnix::sqlite {

overwriteSQL newOverwriteSQL(const model::Overwrite& o) {
  overwriteSQL r;
  r.ID = o.ID;
  r.PID = o.PID;
  r.ResultID = o.ResultID;
  r.Value = o.Value.raw;
  return r;
}

model::Overwrite overwriteSQL::model() const {
  model::Overwrite o;
  o.ID = ID;
  o.PID = PID;
  o.ResultID = ResultID;
  o.Value = decimal::Decimal(Value);
  return o;
}

}  // namespace omnix::sqlite
