#include "devices/devices/activebox/activebox.h"

#include <gtest/gtest.h>

#include "devices/devices/json_testing.h"

namespace omnix::activebox {
namespace {

using devices::testing::ExpectGolden;

TEST(BeaconTest, Names) {
  Beacon b;
  EXPECT_EQ(b.DeviceName(), "A0");
  b.ID = 12;
  EXPECT_EQ(b.DeviceName(), "A12");
}

TEST(BeaconTest, LoopTexts) {
  struct Case {
    int64_t status;
    std::vector<std::string> texts;
  };
  for (const Case& c : {
           Case{7, {"Loop fault", "Loop limit", "Loop overvoltage error"}},
           Case{8, {}},
           Case{0, {}},
           Case{LoopStatusLimit, {"Loop limit"}},
           Case{LoopStatusFault | LoopStatusOverVoltage | 8,
                {"Loop fault", "Loop overvoltage error"}},
       }) {
    Beacon b;
    b.LoopStatus = c.status;
    EXPECT_EQ(b.LoopStatusMsgs(), c.texts) << c.status;
  }
}

TEST(ActiveBoxTest, Numbers) {
  EXPECT_EQ(OPModeUSBTiming, OPModeActiveExtension);
  EXPECT_EQ(OPModeTrackingStop, 34);
  EXPECT_EQ(ConfFw26Format, 0xB3);
  EXPECT_EQ(InfoBatteryState, 7);
}

TEST(USBBoxJSONTest, Status) {
  const date::Time at = date::MakeTime(2024, 5, 1, 8, 0, 0, 0, date::FixedZone("", 7200));
  StatusData s;
  s.ID = 3;
  s.FirmwareVersion = 26;
  s.HardwareVersion = 2;
  s.BoxType = 1;
  s.BatteryVoltage = 4100;
  s.BatteryState = 1;
  s.BatteryLevel = 90;
  s.InternalTemperature = 25.25f;
  s.Tick = 18446744073709551615u;
  s.SupplyVoltage = 5000;
  s.Channel = 2;
  s.LoopStatus = 1;
  s.LoopID = 4;
  s.LoopPower = 80;
  s.BeepOut = 1;
  PassingInfo info;
  info.Count = 10;
  info.StartID = 4294967295u;
  info.StartTick = 5;
  info.StartTime = at;
  info.StartDayZeroTime = devices::Duration(std::chrono::hours(8));
  info.LastID = 10;
  info.LastTick = 6;
  info.LastTime = at;
  info.LastDayZeroTime = devices::Duration(std::chrono::milliseconds(28'800'125));
  s.PassingInfo = info;
  s.Mode = OPModeStore;
  ExpectGolden(s, R"({"ID":3,"FirmwareVersion":26,"HardwareVersion":2,"BoxType":1,)"
                  R"("BatteryVoltage":4100,"BatteryState":1,"BatteryLevel":90,)"
                  R"("InternalTemperature":25.25,"Tick":18446744073709551615,)"
                  R"("SupplyVoltage":5000,"Channel":2,"LoopStatus":1,"LoopID":4,"LoopPower":80,)"
                  R"("BeepOut":1,"Boxes":null,"PassingInfo":{"Count":10,"StartID":4294967295,)"
                  R"("StartTick":5,"StartTime":"2024-05-01T08:00:00+02:00",)"
                  R"("StartDayZeroTime":28800.000,"LastID":10,"LastTick":6,)"
                  R"("LastTime":"2024-05-01T08:00:00+02:00","LastDayZeroTime":28800.125},)"
                  R"("Mode":2})");
  StatusData back;
  ASSERT_EQ(json::Unmarshal(json::Marshal(s).value, back), nullptr);
  EXPECT_EQ(back, s);
  ExpectGolden(StatusData{}, R"({"ID":0,"FirmwareVersion":0,"HardwareVersion":0,"BoxType":0,)"
                             R"("BatteryVoltage":0,"BatteryState":0,"BatteryLevel":0,)"
                             R"("InternalTemperature":0,"Tick":0,"SupplyVoltage":0,"Channel":0,)"
                             R"("LoopStatus":0,"LoopID":0,"LoopPower":0,"BeepOut":0,"Boxes":null,)"
                             R"("PassingInfo":null,"Mode":0})");
}

}  // namespace
}  // namespace omnix::activebox
