#include "omnixserver/pkg/database/sqlite/timingpointrules.h"

namespace omnix::sqlite {

timingPointRuleSQL newTimingPointRuleSQL(const model::TimingPointRule& r) {
  timingPointRuleSQL s;
  s.ID = r.ID;
  s.DecoderID = r.DecoderID;
  s.DecoderName = r.DecoderName;
  s.LoopID = ByteToInt64(r.LoopID);
  s.ChannelID = ByteToInt64(r.ChannelID);
  s.OrderID = r.OrderID;
  s.MinTime = r.MinTime.raw;
  s.MaxTime = r.MaxTime.raw;
  s.OrderPos = r.OrderPos;
  s.TimingPoint = r.TimingPoint;
  return s;
}

model::TimingPointRule timingPointRuleSQL::model() const {
  model::TimingPointRule r;
  r.ID = ID;
  r.DecoderID = DecoderID;
  r.DecoderName = DecoderName;
  r.LoopID = ByteFromInt64(LoopID);
  r.ChannelID = ByteFromInt64(ChannelID);
  r.OrderID = OrderID;
  r.MinTime = decimal::Decimal(MinTime);
  r.MaxTime = decimal::Decimal(MaxTime);
  r.OrderPos = OrderPos;
  r.TimingPoint = TimingPoint;
  return r;
}

}  // namespace omnix::sqlite
