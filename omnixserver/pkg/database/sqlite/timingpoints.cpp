#include "omnixserver/pkg/database/sqlite/timingpoints.h"

namespace omnix::sqlite {

timingPointSQL newTimingPointSQL(const model::TimingPoint& tp) {
  timingPointSQL r;
  r.Name = tp.Name;
  r.Type = tp.Type;
  r.DDT = tp.DDT;
  r.IgnoreIfTimeIn = tp.IgnoreIfTimeIn;
  r.IgnoreBefore = tp.IgnoreBefore.raw;
  r.IgnoreAfter = tp.IgnoreAfter.raw;
  r.Position = tp.Position;
  r.OrderPos = tp.OrderPos;
  r.SubtractT0 = tp.SubtractT0;
  r.IgnorePS = tp.IgnorePS;
  r.Color = tp.Color;
  return r;
}

model::TimingPoint timingPointSQL::model() const {
  model::TimingPoint tp;
  tp.Name = Name;
  tp.Type = Type;
  tp.DDT = DDT;
  tp.IgnoreIfTimeIn = IgnoreIfTimeIn;
  tp.IgnoreBefore = decimal::Decimal(IgnoreBefore);
  tp.IgnoreAfter = decimal::Decimal(IgnoreAfter);
  tp.Position = Position;
  tp.OrderPos = OrderPos;
  tp.SubtractT0 = SubtractT0;
  tp.IgnorePS = IgnorePS;
  tp.Color = Color;
  return tp;
}

}  // namespace omnix::sqlite
