#include "devices/devices/roamlet/roamlet.h"

#include <gtest/gtest.h>

#include "devices/devices/json_testing.h"
#include "lib/log/testing.h"

namespace omnix::roamlet {
namespace {

using devices::testing::ExpectGolden;

const date::Time kAt = date::MakeTime(2024, 5, 1, 10, 11, 12, 0, date::Location::UTC());

Status FilledStatus() {
  Status s;
  s.RoamletID = "R-17";
  s.Protocol = 3;
  s.Customer = 4711;
  s.FileNumber = 2;
  s.BoxName = "Bike 1";
  s.Channel = 4;
  s.Time = kAt;
  s.BatteryCharge = 90;
  s.MemoryLeft = 1000;
  s.Noise = 12;
  s.Position = devices::Position(devices::PositionMoving, 47.5, 11.25, 520);
  s.Cell = "C1";
  s.LAC = "L2";
  s.Satellites = 9;
  s.RecordsCount = 33;
  s.Session = "S";
  s.Temperature = 21.5f;
  s.BoxType = "T";
  s.BoxMode = "M";
  s.BoxPower = "P";
  s.ReaderStatus = "ok";
  s.PLMN = 26201;
  s.NetProvider = "N";
  s.NetSignal = -70;
  s.Watt = 1.25f;
  s.Volt = 12.5f;
  s.Acceleration = {1, -2, 3};
  s.Latency = 40;
  s.BoxHours = 100;
  s.ReaderPower = "high";
  s.BoxError = "none";
  s.Received = kAt;
  s.DeviceTimeAtRequest = kAt;
  s.ConnStatus = devices::Connected;
  return s;
}

TEST(RoamletJSONTest, Status) {
  const Status s = FilledStatus();
  ExpectGolden(s,
               R"({"ID":"R-17","Protocol":3,"CustomerID":4711,"FileNumber":2,)"
               R"("DeviceName":"Bike 1","Channel":4,"Time":"2024-05-01T10:11:12Z",)"
               R"("BatteryCharge":90,"MemoryLeft":1000,"Noise":12,)"
               R"("Position":{"Flag":"M","Latitude":47.5,"Longitude":11.25,"Altitude":520},)"
               R"("Cell":"C1","LAC":"L2","Satellites":9,"RecordsCount":33,"Session":"S",)"
               R"("Temperature":21.5,"BoxType":"T","BoxMode":"M","BoxPower":"P",)"
               R"("ReaderStatus":"ok","PLMN":26201,"NetProvider":"N","NetSignal":-70,)"
               R"("Watt":1.25,"Volt":12.5,"Acceleration":{"X":1,"Y":-2,"Z":3},"Latency":40,)"
               R"("BoxHours":100,"ReaderPower":"high","BoxError":"none",)"
               R"("Received":"2024-05-01T10:11:12Z","DeviceTimeAtRequest":"2024-05-01T10:11:12Z",)"
               R"("ConnStatus":1})");
  ExpectGolden(Status{},
               R"({"ID":"","Protocol":0,"CustomerID":0,"FileNumber":0,"DeviceName":"",)"
               R"("Channel":0,"Time":"0001-01-01T00:00:00Z","BatteryCharge":0,"MemoryLeft":0,)"
               R"("Noise":0,"Position":{"Flag":"","Latitude":0,"Longitude":0,"Altitude":0},)"
               R"("Cell":"","LAC":"","Satellites":0,"RecordsCount":0,"Session":"",)"
               R"("Temperature":0,"BoxType":"","BoxMode":"","BoxPower":"","ReaderStatus":"",)"
               R"("PLMN":0,"NetProvider":"","NetSignal":0,"Watt":0,"Volt":0,)"
               R"("Acceleration":{"X":0,"Y":0,"Z":0},"Latency":0,"BoxHours":0,)"
               R"("ReaderPower":"","BoxError":"","Received":"0001-01-01T00:00:00Z",)"
               R"("DeviceTimeAtRequest":"0001-01-01T00:00:00Z","ConnStatus":0})");
  EXPECT_EQ(s.DeviceID(), "R-17");
  EXPECT_EQ(s.DeviceType(), "Roamlet");
}

TEST(RoamletJSONTest, TrackPing) {
  TrackPing t;
  t.FileNumber = 2;
  t.Box.Version = 1;
  t.Box.Customer = 4711;
  t.Box.BoxID = "R-17";
  t.Box.BoxType = "T";
  t.Box.BoxName = "Bike 1";
  t.Box.BoxTime = kAt;
  t.Box.BoxPos = devices::Position(devices::PositionTraveling, 1.5, -2.25);
  t.Box.Cell = "C";
  t.Box.LAC = "L";
  t.Box.Count = 8;
  t.Box.Auth = "a";
  t.TrackpingNo = 5;
  t.TranspCode = "XY";
  t.Time = kAt;
  t.Received = kAt.Add(std::chrono::nanoseconds(1));
  t.RSSI = -60;
  t.Hits = 4;
  t.PeakIndex = 2;
  t.Position = devices::Position(devices::PositionInaccurate, 1.5, -2.25);
  t.MinTime = kAt;
  t.MinRSSI = -80;
  t.OrderID = 9;
  ExpectGolden(t, R"({"FileNumber":2,"Box":{"Version":1,"Customer":4711,"BoxID":"R-17",)"
                  R"("BoxType":"T","BoxName":"Bike 1","BoxTime":"2024-05-01T10:11:12Z",)"
                  R"("BoxPos":{"Flag":"T","Latitude":1.5,"Longitude":-2.25,"Altitude":0},)"
                  R"("Cell":"C","LAC":"L","Count":8,"Auth":"a"},"TrackpingNo":5,)"
                  R"("TranspCode":"XY","Time":"2024-05-01T10:11:12Z",)"
                  R"("Received":"2024-05-01T10:11:12.000000001Z","RSSI":-60,"Hits":4,)"
                  R"("PeakIndex":2,)"
                  R"("Position":{"Flag":"X","Latitude":1.5,"Longitude":-2.25,"Altitude":0},)"
                  R"("MinTime":"2024-05-01T10:11:12Z","MinRSSI":-80,"OrderID":9})");
  ExpectGolden(
      TrackPing{},
      R"({"FileNumber":0,"Box":{"Version":0,"Customer":0,"BoxID":"","BoxType":"","BoxName":"",)"
      R"("BoxTime":"0001-01-01T00:00:00Z",)"
      R"("BoxPos":{"Flag":"","Latitude":0,"Longitude":0,"Altitude":0},)"
      R"("Cell":"","LAC":"","Count":0,"Auth":""},"TrackpingNo":0,"TranspCode":"",)"
      R"("Time":"0001-01-01T00:00:00Z","Received":"0001-01-01T00:00:00Z","RSSI":0,"Hits":0,)"
      R"("PeakIndex":0,"Position":{"Flag":"","Latitude":0,"Longitude":0,"Altitude":0},)"
      R"("MinTime":"0001-01-01T00:00:00Z","MinRSSI":0,"OrderID":0})");
}

TEST(RoamletLogTest, AugmentLogInOrder) {
  log::testhook::Capture capture;
  const Status s = FilledStatus();
  log::Info().Augment(s).Msg("tracker");
  const std::string text = capture.text();
  const std::string want =
      R"("device":"R-17","customer":4711,"Protocol":3,"BoxType":"T","BoxName":"Bike 1",)"
      R"("BatteryCharge":90,"BoxPower":"P","Cell":"C1","Channel":4,"LAC":"L2",)"
      R"("MemoryLeft":1000,"NetProvider":"N","NetSignal":-70,"Noise":12,"PLMN":26201,)"
      R"("position":"47.5,11.25","ReaderStatus":"ok","RecordsCount":33,"Satellites":9,)"
      R"("Session":"S","Temperature":21.5,"BoxError":"none")";
  EXPECT_NE(text.find(want), std::string::npos) << text;
}

}  // namespace
}  // namespace omnix::roamlet
