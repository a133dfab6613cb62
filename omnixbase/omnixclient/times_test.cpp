// The detection records' JSON form, the times routes as sent, and batches of
// detections handed to the real event server.
#include "omnixbase/omnixclient/times.h"

#include <gtest/gtest.h>

#include "model/records/codec.h"
#include "omnixbase/omnixclient/areas_testing.h"
#include "omnixbase/omnixclient/participants.h"
#include "omnixbase/omnixclient/server_testing.h"

namespace omnix::omnixclient {
namespace {

using testing::RecordingServer;

decimal::Decimal D(std::string_view s) { return decimal::Decimal::FromString(s).value; }

model::PassingToProcess Detection(int64_t bib, std::string_view time, std::string chip = "") {
  model::PassingToProcess p;
  p.Bib = bib;
  p.TimingPoint = "Finish";
  p.Time = D(time);
  p.Passing.Vodiruvizad = std::move(chip);
  return p;
}

TEST(PassingJSON, EveryFieldIsWrittenZeroValuesIncluded) {
  model::PassingToProcess p = Detection(5, "45296.1234");
  p.Passing.WakeupCounter = 7;
  auto [text, err] = json::Marshal(p);
  ASSERT_EQ(err, nullptr);
  EXPECT_EQ(text,
            R"({"Bib":5,"TimingPoint":"Finish","ResultID":0,"Time":45296.1234,"InfoText":"",)"
            R"("Passing":{"Vodiruvizad":"","Position":{"Latitude":0,"Longitude":0,"Altitude":0,)"
            R"("Flag":""},"Hits":0,"RSSI":0,"Battery":0,"Temperature":0,"WUC":7,"LoopID":0,)"
            R"("Channel":0,"InternalData":"","StatusFlags":0,"DeviceID":"","DeviceName":"",)"
            R"("OrderID":0,"Port":0,"IsMarker":false,"FileNo":0,"PassingNo":0,"Customer":0,)"
            R"("Received":"0001-01-01T00:00:00Z","UTCTime":"0001-01-01T00:00:00Z"}})");

  // 00:00:01 of the next day.
  EXPECT_NE(json::Marshal(Detection(5, "86401")).value.find(R"("Time":86401,)"), std::string::npos);
}

TEST(PassingJSON, ReadsDecimalsQuotedOrNotAndInstantsWithOffsets) {
  for (const char* battery : {"3.1", "\"3.1\""}) {
    model::Passing p;
    ASSERT_EQ(json::Unmarshal(std::string(R"({"Battery":)") + battery +
                                  R"(,"WUC":9,"UTCTime":"2024-05-01T10:00:00.5+02:00"})",
                              p),
              nullptr)
        << battery;
    EXPECT_EQ(p.Battery, D("3.1"));
    EXPECT_EQ(p.WakeupCounter, 9);
    EXPECT_EQ(json::Marshal(p.UTCTime).value, R"("2024-05-01T10:00:00.5+02:00")");
  }
}

TEST(TimesRoutes, GetAndAddSendTheirQueries) {
  RecordingServer fake({1, "null"});
  fake.Answer(1, R"([{"PID":1,"Result":3,"DecimalTime":12.5,"TimeText":"12.5","InfoText":""}])");
  auto c = fake.Connect();
  ASSERT_NE(c, nullptr);
  Times t(c);
  auto [times, err] = t.Get(PID(12), 3);
  ASSERT_EQ(err, nullptr);
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times[0].DecimalTime, D("12.5"));

  ASSERT_EQ(t.Add({Detection(5, "1")}, {}, 0).err, nullptr);
  ASSERT_EQ(t.Add({Detection(5, "1")}, {"Bib", "Contest"}, 0).err, nullptr);
  ASSERT_EQ(t.Add({}, {}, 7).err, nullptr);
  c->Close();
  auto jobs = fake.Jobs();
  ASSERT_EQ(jobs.size(), 4u);
  EXPECT_EQ(jobs[0].route, "times/get?pid=12&result=3");
  EXPECT_EQ(jobs[1].route, "times/add?contestFilter=0");
  EXPECT_EQ(jobs[1].body, json::Marshal(std::vector{Detection(5, "1")}).value);
  EXPECT_EQ(jobs[2].route,
            "times/add?contestFilter=0&returnfields=%5B%22Bib%22%2C%22Contest%22%5D");
  EXPECT_EQ(jobs[3].route, "times/add?contestFilter=7");
}

TEST(TimesRoutes, UnencodableDetectionSendsNothing) {
  RecordingServer fake;
  auto c = fake.Connect();
  ASSERT_NE(c, nullptr);
  model::PassingToProcess p = Detection(5, "1");
  p.Passing.Received = date::FromUnix(int64_t{400000000000}, 0, date::Location::UTC());
  auto [items, err] = Times(c).Add({p}, {}, 0);
  EXPECT_NE(err, nullptr);
  EXPECT_TRUE(items.empty());
  c->Close();
  EXPECT_TRUE(fake.Jobs().empty());
}

TEST(TimesRoutes, ErrorsAndBadAnswersGiveNoItems) {
  RecordingServer fake;
  fake.Answer(-500, R"({"error":"disk full"})");
  fake.Answer(1, R"({"Status":0})");
  auto c = fake.Connect();
  ASSERT_NE(c, nullptr);
  Times t(c);
  auto failed = t.Add({Detection(5, "1")}, {}, 0);
  ASSERT_NE(failed.err, nullptr);
  EXPECT_NE(errors::Text(failed.err).find("disk full"), std::string::npos);
  auto bad = t.Add({Detection(5, "1")}, {}, 0);
  EXPECT_NE(bad.err, nullptr);
  EXPECT_TRUE(bad.value.empty());
  c->Close();
}

class TimesServerTest : public testing::ServerTest {};

TEST_F(TimesServerTest, BatchAnswersOneItemPerDetectionInOrder) {
  testing::AddFinishLine(conn_);
  Participants parts(conn_);
  for (int64_t bib : {12, 13}) ASSERT_EQ(parts.New(bib, 1, false).err, nullptr);

  Times t(conn_);
  auto [items, err] =
      t.Add({Detection(12, "3600.5"), Detection(0, "3650", "UNKNOWN-CHIP"), Detection(13, "3700")},
            {"Bib"}, 0);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_EQ(items.size(), 3u);
  EXPECT_EQ(items[0].Time, D("3600.5"));
  EXPECT_EQ(items[1].Time, D("3650"));
  EXPECT_EQ(items[2].Time, D("3700"));
  EXPECT_EQ(items[0].Status, 0);  // stored
  EXPECT_EQ(items[1].Status, 1);  // participant created for the chip
  EXPECT_EQ(items[2].Status, 0);
  EXPECT_EQ(items[0].ResultName, "Lap1");
  EXPECT_EQ(variant::ToString(items[2].Fields["Bib"]), "13");
  EXPECT_GT(items[0].RawDataID, 0);
  EXPECT_GT(items[1].RawDataID, items[0].RawDataID);
  EXPECT_GT(items[2].RawDataID, items[1].RawDataID);

  auto [times, gerr] = t.Get(Bib(12), 1);
  ASSERT_EQ(gerr, nullptr) << errors::Text(gerr);
  ASSERT_EQ(times.size(), 1u);
  EXPECT_EQ(times[0].Result, 1);
  EXPECT_EQ(times[0].DecimalTime, D("3600.5"));

  auto [none, nerr] = t.Add({}, {}, 0);
  EXPECT_EQ(nerr, nullptr) << errors::Text(nerr);
  EXPECT_TRUE(none.empty());
}

}  // namespace
}  // namespace omnix::omnixclient
