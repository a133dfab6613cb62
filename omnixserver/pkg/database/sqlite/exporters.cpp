#include "omnixserver/pkg/database/sqlite/exporters.h"

namespace omnix::sqlite {

exporterSQL newExporterSQL(const model::Exporter& e) {
  exporterSQL r;
  r.ID = e.ID;
  r.Name = e.Name;
  r.Filter = e.Filter;
  r.TriggerTimingPoint = e.TriggerTimingPoint;
  r.TriggerResultID = e.TriggerResultID;
  r.TriggerSplit = e.TriggerSplit;
  r.DestinationType = e.DestinationType;
  r.Destination = e.Destination;
  r.Data = e.Data;
  r.OrderPos = e.OrderPos;
  r.MTB = e.MTB;
  r.MQL = e.MQL;
  r.ProcessingDelay = e.ProcessingDelay;
  r.LineEnding = e.LineEnding;
  r.StartPaused = e.StartPaused;
  r.IgnoreBefore = e.IgnoreBefore.raw;
  r.IgnoreAfter = e.IgnoreAfter.raw;
  r.Encoding = e.Encoding;
  r.ConnectMsg = e.ConnectMsg;
  return r;
}

model::Exporter exporterSQL::model() const {
  model::Exporter e;
  e.ID = ID;
  e.Name = Name;
  e.Filter = Filter;
  e.TriggerTimingPoint = TriggerTimingPoint;
  e.TriggerResultID = TriggerResultID;
  e.TriggerSplit = TriggerSplit;
  e.DestinationType = DestinationType;
  e.Destination = Destination;
  e.Data = Data;
  e.OrderPos = OrderPos;
  e.MTB = MTB;
  e.MQL = MQL;
  e.ProcessingDelay = ProcessingDelay;
  e.LineEnding = LineEnding;
  e.StartPaused = StartPaused;
  e.IgnoreBefore = decimal::Decimal(IgnoreBefore);
  e.IgnoreAfter = decimal::Decimal(IgnoreAfter);
  e.Encoding = Encoding;
  e.ConnectMsg = ConnectMsg;
  return e;
}

}  // namespace omnix::sqlite
