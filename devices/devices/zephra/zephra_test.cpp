#include "devices/devices/zephra/zephra.h"

#include <gtest/gtest.h>

#include "devices/devices/json_testing.h"

namespace omnix::zephra {
namespace {

using devices::testing::ExpectGolden;

const date::Time kAt = date::MakeTime(2024, 5, 1, 10, 11, 12, 250'000'000, date::Location::UTC());

TEST(ZephraJSONTest, Status) {
  StatusData s;
  s.Type = "ZephraOnline";  // not in JSON
  s.Customer = 4711;
  s.System = {"Z-1", "Start", "1.2.3", 38.5f};
  s.Time.Now = kAt;
  s.Time.DuringRequest = kAt;
  s.Time.Received = kAt;
  s.Time.Offset = -3;
  s.Position = devices::Position(devices::PositionStationary, 47.5, 11.25);
  s.Data = {4, 120, 9000};
  s.ActiveInternal.Connected = true;
  s.ActiveInternal.Channel = 2;
  s.ActiveInternal.LoopID = 5;
  s.ActiveInternal.LoopStatus = 1;
  s.ActiveInternal.LoopPower = 80;
  activebox::Beacon box;
  box.ID = 7;
  box.Mode = activebox::OPModeRepeat;
  s.ActiveInternal.Boxes = {box};
  s.Passive.Elements = {1, 2};
  s.Passive.ElementIDs = {"a", "b"};
  s.Passive.TransponderType = 1;
  s.Passive.Power = 30;
  s.Power.Source = 1;
  s.Power.Battery1 = {2, 300, 90, true};
  s.Settings = {5, 1};
  s.ConnStatus = devices::Connected;
  const std::string boxJSON =
      R"({"ID":7,"LoopStatus":0,"LoopPower":0,"Channel":0,"LoopID":0,"PowerConn":0,)"
      R"("PowerStatus":0,"BeaconIndex":0,"IsActiveExt":false,"Mode":3,"NoiseAvg":0,)"
      R"("NoisePeak":0,"TransLQI":0,"TransRSSI":0,"BeaconLQI":0,"BeaconRSSI":0,)"
      R"("BeaconTimestamp":"","ChannelSwitchingMode":"","BeaconSuccessRate":0,)"
      R"("FWVersion":0,"BoxType":0,"BoxMode":0,"Temperature":0,"BufferOverflow":false,)"
      R"("BufferFillState":0,"AvgTransponderRetries":0,"AvgRepeatRetries":0,)"
      R"("Connected":false,"LastSeen":"0001-01-01T00:00:00Z","SinceLastSeen":0.000})";
  ExpectGolden(
      s,
      R"({"Customer":4711,)"
      R"("System":{"DeviceID":"Z-1","DeviceName":"Start","Firmware":"1.2.3","Temperature":38.5},)"
      R"("Time":{"Time":"2024-05-01T10:11:12.25Z","DeviceTimeAtRequest":"2024-05-01T10:11:12.25Z",)"
      R"("Received":"2024-05-01T10:11:12.25Z","Offset":-3},)"
      R"("Position":{"Flag":"S","Latitude":47.5,"Longitude":11.25,"Altitude":0},)"
      R"("Data":{"FileNumber":4,"PassingNo":120,"PassingID":9000},)"
      R"("ActiveInternal":{"Connected":true,"Channel":2,"LoopID":5,"LoopStatus":1,)"
      R"("LoopPower":80,"Boxes":[)" +
          boxJSON +
          R"(]},"ActiveExternal":{"Connected":false,"Channel":0,"LoopID":0,"LoopStatus":0,)"
          R"("LoopPower":0,"Boxes":null},)"
          R"("Passive":{"Elements":[1,2],"ElementIDs":["a","b"],"TransponderType":1,"Power":30},)"
          R"("Power":{"Source":1,"Battery1":{"State":2,"Remaining":300,"Level":90,"Installed":true},)"
          R"("Battery2":{"State":0,"Remaining":0,"Level":0,"Installed":false}},)"
          R"("Settings":{"DeadTime":5,"ReactionTime":1},"ConnStatus":1})");
  EXPECT_EQ(s.DeviceID(), "Z-1");
  EXPECT_EQ(s.DeviceType(), "ZephraOnline");

  const StatusData empty;
  ExpectGolden(
      empty,
      R"({"Customer":0,"System":{"DeviceID":"","DeviceName":"","Firmware":"","Temperature":0},)"
      R"("Time":{"Time":"0001-01-01T00:00:00Z","DeviceTimeAtRequest":"0001-01-01T00:00:00Z",)"
      R"("Received":"0001-01-01T00:00:00Z"},)"
      R"("Position":{"Flag":"","Latitude":0,"Longitude":0,"Altitude":0},)"
      R"("Data":{"FileNumber":0,"PassingNo":0,"PassingID":0},)"
      R"("ActiveInternal":{"Connected":false,"Channel":0,"LoopID":0,"LoopStatus":0,)"
      R"("LoopPower":0,"Boxes":null},)"
      R"("ActiveExternal":{"Connected":false,"Channel":0,"LoopID":0,"LoopStatus":0,)"
      R"("LoopPower":0,"Boxes":null},)"
      R"("Passive":{"Elements":null,"ElementIDs":null,"TransponderType":0,"Power":0},)"
      R"("Power":{"Source":0,"Battery1":{"State":0,"Remaining":0,"Level":0,"Installed":false},)"
      R"("Battery2":{"State":0,"Remaining":0,"Level":0,"Installed":false}},)"
      R"("Settings":{"DeadTime":0,"ReactionTime":0},"ConnStatus":0})");
  // A status nobody typed reports the Zephra type.
  EXPECT_EQ(empty.DeviceType(), "Zephra");
  const devices::StatusData& any = empty;
  EXPECT_EQ(any.DeviceID(), "");
}

TEST(ZephraJSONTest, Passing) {
  Passing p;
  p.Id = 9001;
  p.No = {4, 121};
  p.Src = {"Z-1", "Start", "A", 2, 4711};
  p.Transp.ID = "ABC";
  p.Transp.Active = ActiveTransponder{10, 30, 0};
  p.Transp.Passive = PassiveTransponder{};
  p.Time = kAt;
  p.TimeOffset = 5;
  p.Hits = 3;
  p.Rssi = -60;
  p.Loc = Location{47.5, 0, 520};
  p.ActData = ActiveData{true, 0, 2, 0};
  p.Internal = "i";
  ExpectGolden(
      p, R"({"id":9001,"no":{"file":4,"no":121},)"
         R"("src":{"device_id":"Z-1","device_name":"Start","input":"A","no":2,"customer":4711},)"
         R"("transp":{"id":"ABC","active":{"wuc":10,"bat":30},"passive":{}},)"
         R"("time":"2024-05-01T10:11:12.25Z","time_offset":5,"hits":3,"rssi":-60,)"
         R"("loc":{"lat":47.5,"alt":520},"act_data":{"loop_only":true,"channel":2},)"
         R"("internal":"i"})");
  // Zeros and empty texts are left out, the customer and the time never.
  ExpectGolden(Passing{}, R"({"id":0,"no":{},"src":{"customer":0},"transp":{},)"
                          R"("time":"0001-01-01T00:00:00Z"})");
}

}  // namespace
}  // namespace omnix::zephra
