#include "devices/devices/devices.h"

#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <thread>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/testing.h"

namespace omnix::devices {
namespace {

TEST(ConnStatusTest, UnboundedAndSwap) {
  ConnStatus s;
  EXPECT_EQ(s.Get(), Disconnected);
  s.Set(BadConnection);
  EXPECT_EQ(s.Increase(), 3);
  EXPECT_EQ(s.Get(), 3);
  s.Set(Disconnected);
  EXPECT_EQ(s.Decrease(), -1);
  EXPECT_EQ(s.MarshalJSON(), "-1");
  s.Set(Disconnected);
  EXPECT_EQ(s.Swap(Connected), Disconnected);
  EXPECT_EQ(s.Get(), Connected);
  // Reads give the lowest 8 bits of the word.
  for (int i = 0; i < 255; ++i) s.Increase();
  EXPECT_EQ(s.Get(), 0);
}

// The connection task changes the cell while status requests read it.
TEST(ConnStatusTest, ConcurrentChanges) {
  ConnStatus s;
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&s] {
      for (int i = 0; i < 1000; ++i) {
        s.Increase();
        (void)s.Get();
      }
    });
  }
  for (auto& th : threads) th.join();
  // 4000 in the word; its lowest 8 bits are 0xA0.
  EXPECT_EQ(s.Get(), static_cast<ConnectionStatus>(static_cast<uint8_t>(4000 & 0xFF)));
  EXPECT_EQ(s.Swap(Disconnected), static_cast<ConnectionStatus>(-96));
}

TEST(DurationTest, Texts) {
  struct Case {
    int64_t ns;
    std::string_view text;
    std::string_view json;
  };
  for (const Case& c : {
           Case{0, "00:00:00.000", "0.000"},
           Case{3'723'500'000'000, "01:02:03.500", "3723.500"},
           Case{-3'723'500'000'000, "-1:02:03.500", "-3723.500"},
           Case{59'999'600'000, "00:00:60.000", "60.000"},
           Case{-1'500'000'000, "00:00:01.500", "-1.500"},
       }) {
    const Duration d(c.ns);
    EXPECT_EQ(d.String(), c.text) << c.ns;
    EXPECT_EQ(d.MarshalJSON(), c.json) << c.ns;
  }
  EXPECT_EQ(Duration(int64_t{-12'900'000'000}).Int(), -12);
  EXPECT_DOUBLE_EQ(Duration(int64_t{1'250'000'000}).Decimal(), 1.25);
  EXPECT_EQ(Duration(INT64_MIN).String().substr(0, 9), "-2562047:");
}

TEST(DurationTest, FromJSON) {
  Duration d(int64_t{5});
  EXPECT_EQ(d.UnmarshalJSON("1.9"), nullptr);
  EXPECT_EQ(d.ns, 1'900'000'000);  // kept to the nanosecond, not cut to 1 s
  EXPECT_EQ(d.UnmarshalJSON("12"), nullptr);
  EXPECT_EQ(d.ns, 12'000'000'000);
  EXPECT_EQ(d.UnmarshalJSON("-3723.500"), nullptr);
  EXPECT_EQ(d.ns, -3'723'500'000'000);
  for (std::string_view bad : {"\"1\"", "null", "1e300", "NaN", ""}) {
    d.ns = 7;
    EXPECT_NE(d.UnmarshalJSON(bad), nullptr) << bad;
    EXPECT_EQ(d.ns, 7) << bad;
  }
  // A written duration reads back as it was.
  const Duration w(int64_t{3'723'456'000'000});
  Duration back;
  ASSERT_EQ(json::Unmarshal(w.MarshalJSON(), back), nullptr);
  EXPECT_EQ(back, w);
  EXPECT_NE(json::Unmarshal("\"1\"", back), nullptr);
}

TEST(PositionFlagTest, JSON) {
  PositionFlag f{'M'};
  EXPECT_EQ(f.UnmarshalJSON("\"\""), nullptr);
  EXPECT_EQ(f.letter, 'M');
  EXPECT_EQ(f.UnmarshalJSON("\"S\""), nullptr);
  EXPECT_EQ(f, PositionStationary);
  EXPECT_EQ(PositionFlag{}.MarshalJSON(), "\"\"");
  EXPECT_EQ(PositionTraveling.MarshalJSON(), "\"T\"");
}

TEST(PositionTest, Texts) {
  struct Case {
    Position p;
    std::string_view text;
    std::string_view coords;
  };
  for (const Case& c : {
           Case{Position(PositionUnknown, 0, 0), "U", "0,0"},
           Case{Position(), "", "0,0"},
           Case{Position(PositionMoving, 47.5, 11.25), "M,47.5,11.25", "47.5,11.25"},
           Case{Position(PositionMoving, 47.5, 11.25, 520), "M,47.5,11.25,520", "47.5,11.25"},
           Case{Position({}, 8, -0.1), ",8,-0.1", "8,-0.1"},
           Case{Position({}, 1e-7, 1e21), ",0.0000001,1000000000000000000000",
                "0.0000001,1000000000000000000000"},
       }) {
    EXPECT_EQ(c.p.ToString(), c.text);
    EXPECT_EQ(c.p.CoordsString(), c.coords);
  }
}

TEST(PositionTest, Missing) {
  const PositionRef missing(nullptr);
  EXPECT_EQ(missing.CoordsString(), "0,0");
  EXPECT_EQ(missing.GetLatitude(), 0);
  EXPECT_EQ(missing.GetLongitude(), 0);
  const Position p(PositionMoving, 47.5, 11.25);
  EXPECT_EQ(missing.GreatCircleDistance(&p), 0);
  EXPECT_EQ(p.GreatCircleDistance(&missing), 0);
  EXPECT_EQ(p.GreatCircleDistance(nullptr), 0);
  const PositionRef ref(&p);
  EXPECT_EQ(ref.CoordsString(), "47.5,11.25");
}

TEST(PositionTest, Distance) {
  const Position a({}, 0, 0);
  const Position b({}, 0, 1);
  EXPECT_NEAR(a.GreatCircleDistance(&b), 6371 * std::numbers::pi / 180, 1e-9);
  EXPECT_NEAR(a.GreatCircleDistance(&b), 111.195, 1e-3);
  EXPECT_EQ(b.GreatCircleDistance(&b), 0);
  const PositionRef ref(&b);
  EXPECT_NEAR(a.GreatCircleDistance(&ref), 111.195, 1e-3);
}

TEST(PositionTest, LogField) {
  log::testhook::Capture capture;
  const Position p(PositionMoving, 47.5, 11.25);
  log::Info().Position(p).Msg("here");
  EXPECT_EQ(capture.count(R"("position":"47.5,11.25")"), 1u) << capture.text();
}

TEST(RecordsTest, PositionAndFileJSON) {
  struct Case {
    std::string name;
    std::string json;
  };
  File f;
  f.Customer = 12;
  f.DeviceID = "D-1";
  f.FileNumber = 3;
  f.Count = 250;
  f.Created = date::FromUnix(1714558272, 500'000'000, date::FixedZone("", 7200));
  auto [text, err] = json::Marshal(f);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(text, R"({"Customer":12,"DeviceID":"D-1","FileNumber":3,"Count":250,)"
                  R"("Created":"2024-05-01T12:11:12.5+02:00","CountWasMissing":false})");
  File back;
  ASSERT_EQ(json::Unmarshal(text, back), nullptr);
  EXPECT_EQ(back, f);

  auto [empty, err2] = json::Marshal(File{});
  ASSERT_EQ(err2, nullptr);
  EXPECT_EQ(empty, R"({"Customer":0,"DeviceID":"","FileNumber":0,"Count":0,)"
                   R"("Created":"0001-01-01T00:00:00Z","CountWasMissing":false})");

  const Position p(PositionMoving, 47.5, 11.25, 520);
  auto [ptext, perr] = json::Marshal(p);
  ASSERT_EQ(perr, nullptr);
  EXPECT_EQ(ptext, R"({"Flag":"M","Latitude":47.5,"Longitude":11.25,"Altitude":520})");
  Position pback;
  ASSERT_EQ(json::Unmarshal(ptext, pback), nullptr);
  EXPECT_EQ(pback, p);
  EXPECT_EQ(json::Marshal(Position()).value,
            R"({"Flag":"","Latitude":0,"Longitude":0,"Altitude":0})");
}

TEST(DeviceTypeTest, Binary) {
  const DeviceType t(DeviceTypeZephraOnline);
  const std::vector<uint8_t> b = MarshalBinary(t);
  EXPECT_EQ(std::string(b.begin(), b.end()), "ZephraOnline");
}

}  // namespace
}  // namespace omnix::devices
