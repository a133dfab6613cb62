#include "omnixserver/pkg/database/sqlite/rawdatarules.h"

namespace omnix::sqlite {

rawDataRuleSQL newRawDataRuleSQL(const model::RawDataRule& r) {
  rawDataRuleSQL s;
  s.ID = r.ID;
  s.ResultID = r.ResultID;
  s.ContestID = r.ContestID;
  s.Mode = r.Mode;
  s.N = r.N;
  s.Min = r.Min;
  s.MinOffset = r.MinOffset.raw;
  s.Max = r.Max;
  s.MaxOffset = r.MaxOffset.raw;
  s.Ref = r.Ref;
  s.RefOffset = r.RefOffset.raw;
  return s;
}

model::RawDataRule rawDataRuleSQL::model() const {
  model::RawDataRule r;
  r.ID = ID;
  r.ResultID = ResultID;
  r.ContestID = ContestID;
  r.Mode = Mode;
  r.N = N;
  r.Min = Min;
  r.MinOffset = decimal::Decimal(MinOffset);
  r.Max = Max;
  r.MaxOffset = decimal::Decimal(MaxOffset);
  r.Ref = Ref;
  r.RefOffset = decimal::Decimal(RefOffset);
  return r;
}

}  // namespace omnix::sqlite
