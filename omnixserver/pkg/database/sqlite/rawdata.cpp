#include "omnixserver/pkg/database/sqlite/rawdata.h"

#include <utility>

namespace omnix::sqlite {

rawDataSQL newRawDataSQL(const model::RawData& r) {
  const model::Passing& p = r.Passing;
  rawDataSQL s;
  s.ID = r.ID;
  s.TimingPoint = r.TimingPoint;
  s.PID = r.PID;
  s.Time = r.Time.raw;
  s.DeviceID = p.DeviceID;
  s.DeviceName = p.DeviceName;
  s.Hits = p.Hits;
  s.RSSI = p.RSSI;
  s.LoopID = ByteToInt64(p.LoopID);
  s.ChannelID = ByteToInt64(p.Channel);
  s.OrderID = p.OrderID;
  s.WakeupCounter = p.WakeupCounter;
  s.Battery = p.Battery.raw;
  s.Temperature = p.Temperature;
  s.StatusFlags = p.StatusFlags;
  s.Result = r.Result;
  s.Invalid = r.Invalid;
  s.Vodiruvizad = p.Vodiruvizad;
  s.Latitude = p.Position.Latitude;
  s.Longitude = p.Position.Longitude;
  s.Port = p.Port;
  s.IsMarker = p.IsMarker;
  s.FileNo = p.FileNo;
  s.PassingNo = p.PassingNo;
  s.Customer = p.Customer;
  s.Received = p.Received;
  s.UTCTime = p.UTCTime;
  return s;
}

model::RawData rawDataSQL::model() && {
  model::RawData r;
  model::Passing& p = r.Passing;
  r.ID = ID;
  r.TimingPoint = std::move(TimingPoint);
  r.PID = PID;
  r.Time = decimal::Decimal(Time);
  p.DeviceID = std::move(DeviceID);
  p.DeviceName = std::move(DeviceName);
  p.Hits = Hits;
  p.RSSI = RSSI;
  p.LoopID = ByteFromInt64(LoopID);
  p.Channel = ByteFromInt64(ChannelID);
  p.OrderID = OrderID;
  p.WakeupCounter = WakeupCounter;
  p.Battery = decimal::Decimal(Battery);
  p.Temperature = Temperature;
  p.StatusFlags = StatusFlags;
  r.Result = Result;
  r.Invalid = Invalid;
  p.Vodiruvizad = std::move(Vodiruvizad);
  p.Position.Latitude = Latitude;
  p.Position.Longitude = Longitude;
  p.Port = Port;
  p.IsMarker = IsMarker;
  p.FileNo = FileNo;
  p.PassingNo = PassingNo;
  p.Customer = Customer;
  p.Received = Received;
  p.UTCTime = UTCTime;
  return r;
}

model::RawDataReduced rawDataReducedSQL::model() && {
  model::RawDataReduced r;
  r.TimingPoint = std::move(TimingPoint);
  r.PID = PID;
  r.Time = decimal::Decimal(Time);
  r.Invalid = Invalid;
  r.OrderID = OrderID;
  r.Result = Result;
  r.IsMarker = IsMarker;
  r.RSSI = RSSI;
  return r;
}

}  // namespace omnix::sqlite
