#include "devices/devices/roamlet/roamlet.h"

namespace omnix::roamlet {

log::Entry StatusData::AugmentLog(log::Entry e) const {
  e.DeviceID(RoamletID)
      .Customer(Customer)
      .Int("Protocol", Protocol)
      .String("BoxType", BoxType)
      .String("BoxName", BoxName)
      .Int("BatteryCharge", BatteryCharge)
      .String("BoxPower", BoxPower)
      .String("Cell", Cell)
      .Int("Channel", Channel)
      .String("LAC", LAC)
      .Int("MemoryLeft", MemoryLeft)
      .String("NetProvider", NetProvider)
      .Int("NetSignal", NetSignal)
      .Int("Noise", Noise)
      .Int("PLMN", PLMN)
      .Position(Position)
      .String("ReaderStatus", ReaderStatus)
      .Int("RecordsCount", RecordsCount)
      .Int("Satellites", Satellites)
      .String("Session", Session)
      .Float64("Temperature", Temperature)
      .String("BoxError", BoxError);
  return e;
}

}  // namespace omnix::roamlet
