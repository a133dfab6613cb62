#include "devices/devices/decoder/decoder.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "devices/devices/json_testing.h"
#include "lib/json/codec.h"
#include "lib/log/testing.h"

namespace omnix::decoder {
namespace {

// The passing of the decoder's own examples.
Passing ExamplePassing() {
  Passing p;
  p.PassingNo = 17;
  p.TranspCode = "ABC7734";
  p.TimeUnparsed = "10:11:12.345";
  p.Hits = 3;
  p.MaxRSSI = -62;
  p.DeviceName = "D1";
  p.FileNumber = 4;
  p.MaxRSSIAntenna = 2;
  p.DeviceID = "D-40711";
  return p;
}

TEST(PassingTest, LinePerVersion) {
  const Passing p = ExamplePassing();
  const std::string base = "17;ABC7734;10:11:12.345;0;3;-62;;0;0;0;0;0;0.0;0;0;D1";
  EXPECT_EQ(p.ToBytes(2.4f), base + "\r\n");
  EXPECT_EQ(p.ToBytes(2.5f), base + ";4\r\n");
  EXPECT_EQ(p.ToBytes(2.6f), base + ";4;2;D-40711\r\n");
  EXPECT_EQ(p.ToBytes(3.0f), base + ";4;2;D-40711\r\n");
  // A version stored as a 32-bit float compares as that float.
  float stored = 0;
  ASSERT_EQ(json::Unmarshal("2.6", stored), nullptr);
  EXPECT_EQ(p.ToBytes(stored), base + ";4;2;D-40711\r\n");
  EXPECT_EQ(p.ToBytes(2.49f), base + "\r\n");
}

TEST(PassingTest, LineFields) {
  struct Case {
    int64_t battery;
    std::string_view text;
  };
  for (const Case& c : {Case{7, "0.7"}, Case{-5, "-0.5"}, Case{35, "3.5"}, Case{0, "0.0"}}) {
    Passing p = ExamplePassing();
    p.Battery = c.battery;
    const std::string line = p.ToBytes(2.4f);
    EXPECT_NE(line.find(std::string(";") + std::string(c.text) + ";"), std::string::npos) << line;
  }
  Passing p = ExamplePassing();
  p.IsActive = true;
  p.LoopOnly = true;
  p.Channel = 5;
  p.LoopID = 9;
  p.WakeupCounter = 1234;
  p.Temperature = 21;
  p.InternalActiveData = 8;
  p.OrderID = 77;
  p.InternalData = "xy";
  EXPECT_EQ(p.ToBytes(2.4f), "17;ABC7734;10:11:12.345;77;3;-62;xy;1;5;9;1;1234;0.0;21;8;D1\r\n");
}

TEST(PassingTest, TextsKeepTheFields) {
  Passing p = ExamplePassing();
  p.DeviceName = "Finish;A\r\nB";
  p.TranspCode = "A;B";
  p.DeviceID = "X\nY";
  const std::string line = p.ToBytes(2.6f);
  EXPECT_EQ(line, "17;A B;10:11:12.345;0;3;-62;;0;0;0;0;0;0.0;0;0;Finish A  B;4;2;X Y\r\n");
  EXPECT_EQ(std::count(line.begin(), line.end(), ';'), 18);
}

TEST(ErrorMsgsTest, Flags) {
  EXPECT_EQ(ErrorMsgs(17),
            (std::vector<std::string>{"UHF module reports an error", "Active loop error"}));
  for (uint32_t f : {0u, 2u, 4u, 8u, 128u}) EXPECT_TRUE(ErrorMsgs(f).empty()) << f;
  EXPECT_EQ(ErrorMsgs(0xFFFFFFFF).size(), 7u);
  StatusData s;
  s.ErrorFlags = 0x600;
  EXPECT_EQ(s.ErrorMsgs(), (std::vector<std::string>{"GPS communication error warning",
                                                     "Active time sync error"}));
}

TEST(NetworkInterfaceTest, Text) {
  EXPECT_EQ((NetworkInterface{"eth0", true, 3}).ToString(), "eth0,1,3");
  EXPECT_EQ((NetworkInterface{"wlan0", false, 0}).ToString(), "wlan0,0,0");
}

class ParseTimeTest : public ::testing::Test {
 protected:
  void SetUp() override { setenv("TZ", "UTC", 1); }
};

TEST_F(ParseTimeTest, Values) {
  auto berlin = date::LoadLocation("Europe/Berlin");
  ASSERT_EQ(berlin.err, nullptr);
  const date::Location b = berlin.value;
  struct Case {
    std::string_view text;
    std::optional<date::Location> loc;
    date::Time want;
  };
  const date::Location utc = date::Location::UTC();
  for (const Case& c : {
           Case{"2024-05-01;10:11:12.5", std::nullopt,
                date::MakeTime(2024, 5, 1, 10, 11, 12, 500'000'000, utc)},
           Case{"2024-05-01;10:11:12,5", std::nullopt,
                date::MakeTime(2024, 5, 1, 10, 11, 12, 500'000'000, utc)},
           Case{"0-0-0;01:00:00", b, date::MakeTime(1, 1, 1, 1, 0, 0, 0, b)},
           Case{"0-0-3;00:00:00", b, date::MakeTime(1, 1, 4, 0, 0, 0, 0, b)},
           Case{"2024-05-01;-00:00:01", std::nullopt,
                date::MakeTime(2024, 4, 30, 23, 59, 59, 0, utc)},
           // Days are calendar days in the zone: after the change to summer
           // time 10:00 is still 10:00.
           Case{"2024-04-15;10:00:00", b, date::MakeTime(2024, 4, 15, 10, 0, 0, 0, b)},
           Case{"2024-05-01;10:00:00.9999999999", std::nullopt,
                date::MakeTime(2024, 5, 1, 10, 0, 0, 999'999'999, utc)},
           Case{"2024-05-01;10:00:00.", std::nullopt, date::MakeTime(2024, 5, 1, 10, 0, 0, 0, utc)},
           Case{"2024-05-01-7;25:61:61.5.9", std::nullopt,
                date::MakeTime(2024, 5, 2, 2, 2, 1, 500'000'000, utc)},
           Case{"+2024-05-01;10:00:00", std::nullopt, date::MakeTime(2024, 5, 1, 10, 0, 0, 0, utc)},
       }) {
    auto [t, err] = ParseTime(c.text, c.loc);
    ASSERT_EQ(err, nullptr) << c.text << ": " << errors::Text(err);
    EXPECT_TRUE(t.Equal(c.want)) << c.text << " gave " << t.String() << ", want "
                                 << c.want.String();
  }
  auto [t, err] = ParseTime("2024-04-15;10:00:00", b);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(t.Format(date::RFC3339), "2024-04-15T10:00:00+02:00");
}

TEST_F(ParseTimeTest, Errors) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  for (const Case& c : {
           Case{"2024-05-01",
                "invalid time format 2024-05-01: should contain exactly one semicolon"},
           Case{"a;b;c", "invalid time format a;b;c: should contain exactly one semicolon"},
           Case{"2024-05-01;10:00", "error parsing time: 10:00: invalid time: 10:00"},
           Case{"2024-05-01;-10:00", "error parsing time: -10:00: invalid time: 10:00"},
           Case{"2024-05-01;", "error parsing time: : invalid time: (empty)"},
           Case{"2024-05-01;10:00:00.12a",
                "error parsing time: 10:00:00.12a: invalid fraction of seconds: 12a"},
           Case{"2024-05-01;1x:00:00",
                R"(error parsing time: 1x:00:00: strconv.ParseInt: parsing "1x": invalid syntax)"},
           // The time is read before the date, so a bad time wins.
           Case{"x;10:00", "error parsing time: 10:00: invalid time: 10:00"},
       }) {
    auto [t, err] = ParseTime(c.text);
    ASSERT_NE(err, nullptr) << c.text;
    EXPECT_EQ(errors::Text(err), c.error) << c.text;
  }
}

TEST_F(ParseTimeTest, BadDateIsLogged) {
  struct Case {
    std::string_view text;
    std::string_view error;
  };
  for (const Case& c : {Case{"x;10:00:00", "invalid date: x"},
                        Case{"2024-y-01;10:00:00", R"(parsing \"y\": invalid syntax)"}}) {
    // A writer at debug level shows the error's text too.
    log::testhook::Capture capture(log::DebugLevel);
    auto [t, err] = ParseTime(c.text);
    ASSERT_EQ(err, nullptr) << c.text;
    EXPECT_TRUE(t.Equal(date::MakeTime(1, 1, 1, 10, 0, 0, 0, date::Location::UTC()))) << t.String();
    const std::string logged = capture.text();
    EXPECT_EQ(capture.count("error parsing decoder date"), 1u) << logged;
    EXPECT_EQ(capture.count(R"("log_level":"error")"), 1u) << logged;
    EXPECT_EQ(capture.count(R"("category":"timing.ParseTime.Error")"), 1u) << logged;
    EXPECT_EQ(capture.count(R"("location":"UTC")"), 1u) << logged;
    EXPECT_EQ(capture.count(c.error), 1u) << logged;
  }
  log::testhook::Capture capture(log::ErrorLevel);
  ParseTime("x;10:00:00");
  EXPECT_EQ(capture.count(R"("timestr":"x")"), 1u) << capture.text();
}

using devices::testing::ExpectGolden;

const date::Time kAt = date::MakeTime(2024, 5, 1, 10, 11, 12, 345'000'000, date::Location::UTC());

TEST(DecoderJSONTest, Passing) {
  Passing p = ExamplePassing();
  p.Time = kAt;
  p.Received = kAt.Add(std::chrono::milliseconds(655));
  p.IsActive = true;
  p.Position = devices::Position(devices::PositionMoving, 47.5, 11.25, 520);
  p.Battery = 35;
  p.Temperature = 21;
  p.WakeupCounter = 1234;
  p.LoopID = 9;
  p.Channel = 5;
  p.InternalData = "x<y";
  p.InternalActiveData = 8;
  p.OrderID = 77;
  p.Customer = 4711;
  ExpectGolden(p,
               R"({"PassingNo":17,"Code":"ABC7734","TimeUnparsed":"10:11:12.345",)"
               R"("Time":"2024-05-01T10:11:12.345Z","Received":"2024-05-01T10:11:13Z",)"
               R"("IsActive":true,"LoopOnly":false,)"
               R"("Position":{"Flag":"M","Latitude":47.5,"Longitude":11.25,"Altitude":520},)"
               R"("Hits":3,"RSSI":-62,"Battery":35,"Temp":21,"WUC":1234,"LoopID":9,"Channel":5,)"
               R"("InternalData":"x\u003cy","InternalActiveData":8,"DeviceID":"D-40711",)"
               R"("DeviceName":"D1","OrderID":77,"Customer":4711,"FileNo":4,"MaxRSSIAntenna":2})");
  ExpectGolden(Passing{},
               R"({"PassingNo":0,"Code":"","TimeUnparsed":"","Time":"0001-01-01T00:00:00Z",)"
               R"("Received":"0001-01-01T00:00:00Z","IsActive":false,"LoopOnly":false,)"
               R"("Position":{"Flag":"","Latitude":0,"Longitude":0,"Altitude":0},)"
               R"("Hits":0,"RSSI":0,"Battery":0,"Temp":0,"WUC":0,"LoopID":0,"Channel":0,)"
               R"("InternalData":"","InternalActiveData":0,"DeviceID":"","DeviceName":"",)"
               R"("OrderID":0,"Customer":0,"FileNo":0,"MaxRSSIAntenna":0})");
}

TEST(DecoderJSONTest, Status) {
  Status s;
  s.Customer = 4711;
  s.DecoderID = "D-40711";
  s.DecoderName = "Finish";
  s.Firmware = "5.1";
  s.RecordsCount = 120;
  s.Time = kAt;
  s.UtcOffset = 120;
  s.TimeZone = "Europe/Berlin";
  s.Antennas = "1111";
  s.DeadTime = 5;
  s.ReactionTime = 1;
  s.Notification = "ok";
  s.FileNumber = 4;
  s.Position = devices::Position(devices::PositionStationary, 47.5, 11.25);
  s.BatteryCharge = 80;
  s.BoardTemperature = 31.5f;
  s.ReaderTemperature = 0.1f;
  s.UHFFrequency = 2;
  s.UHFFrequencyRegion = "EU";
  s.UHFFrequencyOptions = {{10, "866.3"}, {2, "865.7"}};
  s.NetworkInterfaces = {{"eth0", true, 3}};
  s.ActiveExtChannel = 7;
  s.ActiveExtLoopID = 3;
  s.ActiveExtLoopPower = "80%";
  s.TimeSource = 1;
  activebox::Beacon box;
  box.ID = 12;
  box.Tick = 99;  // not in JSON
  box.FwVersion = 2.6f;
  box.Connected = true;
  box.LastSeen = kAt;
  box.SinceLastSeen = devices::Duration(int64_t{1'500'000'000});
  s.ActiveExtension = box;
  s.Boxes = {box};
  s.Protocol = 2.6f;
  s.External12Volt = 12.1f;
  s.ErrorFlags = 17;
  s.HasPower = true;
  s.TimeIsRunning = true;
  s.BatteryVolt = 3.7f;
  s.BatteryHours = 5;
  s.DeviceTimeAtRequest = kAt;
  s.Received = kAt;
  s.ConnStatus = devices::BadConnection;
  const std::string boxJSON =
      R"({"ID":12,"LoopStatus":0,"LoopPower":0,"Channel":0,"LoopID":0,"PowerConn":0,)"
      R"("PowerStatus":0,"BeaconIndex":0,"IsActiveExt":false,"Mode":0,"NoiseAvg":0,)"
      R"("NoisePeak":0,"TransLQI":0,"TransRSSI":0,"BeaconLQI":0,"BeaconRSSI":0,)"
      R"("BeaconTimestamp":"","ChannelSwitchingMode":"","BeaconSuccessRate":0,)"
      R"("FWVersion":2.6,"BoxType":0,"BoxMode":0,"Temperature":0,"BufferOverflow":false,)"
      R"("BufferFillState":0,"AvgTransponderRetries":0,"AvgRepeatRetries":0,)"
      R"("Connected":true,"LastSeen":"2024-05-01T10:11:12.345Z","SinceLastSeen":1.500})";
  ExpectGolden(s,
               R"({"Customer":4711,"ID":"D-40711","DeviceName":"Finish","Firmware":"5.1",)"
               R"("RecordsCount":120,"Time":"2024-05-01T10:11:12.345Z","TimeZoneOffset":120,)"
               R"("TimeZone":"Europe/Berlin","Antennas":"1111","DeadTime":5,"ReactionTime":1,)"
               R"("Notification":"ok","FileNumber":4,)"
               R"("Position":{"Flag":"S","Latitude":47.5,"Longitude":11.25,"Altitude":0},)"
               R"("BatteryCharge":80,"BoardTemperature":31.5,"ReaderTemperature":0.1,)"
               R"("UHFFrequency":2,"UHFFrequencyRegion":"EU",)"
               R"("UHFFrequencyOptions":{"10":"866.3","2":"865.7"},)"
               R"("NetworkInterfaces":[{"Name":"eth0","Active":true,"Status":3}],)"
               R"("ActiveExtChannel":7,"ActiveExtLoopID":3,"ActiveExtLoopPower":"80%",)"
               R"("TimeSource":1,"ActiveExtension":)" +
                   boxJSON + R"(,"Boxes":[)" + boxJSON +
                   R"(],"Protocol":2.6,"External12Volt":12.1,"ErrorFlags":17,"HasPower":true,)"
                   R"("IsInTimingMode":false,"ReaderIsHealthy":false,"ActiveExtConnected":false,)"
                   R"("ActiveExtLoopConnected":false,"ActiveExtLoopUnderPower":false,)"
                   R"("TimeIsRunning":true,"AutomaticStandbyEnabled":false,"IsInStandby":false,)"
                   R"("BatteryVolt":3.7,"BatteryHours":5,)"
                   R"("DeviceTimeAtRequest":"2024-05-01T10:11:12.345Z",)"
                   R"("Received":"2024-05-01T10:11:12.345Z","ConnStatus":2})");
  EXPECT_EQ(s.DeviceID(), "D-40711");
  EXPECT_EQ(s.DeviceType(), "Decoder");
  const devices::StatusData& any = s;
  EXPECT_EQ(any.DeviceType(), "Decoder");

  ExpectGolden(
      Status{},
      R"({"Customer":0,"ID":"","DeviceName":"","Firmware":"","RecordsCount":0,)"
      R"("Time":"0001-01-01T00:00:00Z","TimeZoneOffset":0,"TimeZone":"","Antennas":"",)"
      R"("DeadTime":0,"ReactionTime":0,"Notification":"","FileNumber":0,)"
      R"("Position":{"Flag":"","Latitude":0,"Longitude":0,"Altitude":0},"BatteryCharge":0,)"
      R"("BoardTemperature":0,"ReaderTemperature":0,"UHFFrequency":0,"UHFFrequencyRegion":"",)"
      R"("UHFFrequencyOptions":null,"NetworkInterfaces":null,"ActiveExtChannel":0,)"
      R"("ActiveExtLoopID":0,"ActiveExtLoopPower":"","TimeSource":0,"ActiveExtension":null,)"
      R"("Boxes":null,"Protocol":0,"External12Volt":0,"ErrorFlags":0,"HasPower":false,)"
      R"("IsInTimingMode":false,"ReaderIsHealthy":false,"ActiveExtConnected":false,)"
      R"("ActiveExtLoopConnected":false,"ActiveExtLoopUnderPower":false,)"
      R"("TimeIsRunning":false,"AutomaticStandbyEnabled":false,"IsInStandby":false,)"
      R"("BatteryVolt":0,"BatteryHours":0,"DeviceTimeAtRequest":"0001-01-01T00:00:00Z",)"
      R"("Received":"0001-01-01T00:00:00Z","ConnStatus":0})");
}

TEST(DecoderJSONTest, ReadsWhatTheProxySends) {
  // The box's tick is not part of the JSON form, in either direction.
  activebox::Beacon b;
  ASSERT_EQ(json::Unmarshal(R"({"ID":3,"Tick":77,"FWVersion":2.5,"SinceLastSeen":0.25})", b),
            nullptr);
  EXPECT_EQ(b.ID, 3);
  EXPECT_EQ(b.Tick, 0u);
  EXPECT_EQ(b.FwVersion, 2.5f);
  EXPECT_EQ(b.SinceLastSeen.ns, 250'000'000);
  Passing p;
  EXPECT_NE(json::Unmarshal(R"({"PassingNo":"x","Hits":4})", p), nullptr);
  EXPECT_EQ(p.Hits, 4);
}

}  // namespace
}  // namespace omnix::decoder
