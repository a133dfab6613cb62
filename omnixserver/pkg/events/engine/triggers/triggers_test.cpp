#include "omnixserver/pkg/events/engine/triggers/triggers.h"

#include <gtest/gtest.h>

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "lib/log/testing.h"
#include "model/datetime/datetime.h"
#include "model/variant/list.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/fields/expressions/expressions_testing.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/memdb.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::triggers {
namespace {

using Strings = std::vector<std::string>;

// Bibs are ten times the participant number; numbers above 9 are unknown.
class fakeParticipants final : public gen::Participants {
 public:
  errors::Result<int64_t> BibByPID(gen::PartID pid) override {
    if (pid <= 0 || pid > 9) return {0, errors::New("pid not found")};
    return {pid * 10, nullptr};
  }
  errors::Result<int64_t> IDByPID(gen::PartID pid) override { return {pid, nullptr}; }
};

// Participant 1 reached "Km5" with the time 3600.5, participant 2 "Finish"
// with any time.
class fakeSplits final : public SplitNameFinder {
 public:
  std::string GetSplitNameByRawDataTime(gen::PartID pid, decimal::Decimal t) override {
    if (pid == 1 && t == decimal::Decimal::FromString("3600.5").value) return "Km5";
    if (pid == 2) return "Finish";
    return "";
  }
};

// The messages a connection received, in order.
class inbox {
 public:
  job::TriggerSenderFunc Sender() {
    return [this](std::unique_ptr<job::Message> m) {
      auto* t = dynamic_cast<job::TriggerResult*>(m.get());
      ASSERT_NE(t, nullptr);
      std::lock_guard lk(mu_);
      msgs_.push_back(t->CreateHTTP());
      cv_.notify_all();
    };
  }
  Strings Take() {
    std::lock_guard lk(mu_);
    Strings out;
    out.swap(msgs_);
    return out;
  }
  // Waits until n messages arrived or the deadline passed.
  bool WaitFor(size_t n, std::chrono::seconds limit) {
    std::unique_lock lk(mu_);
    return cv_.wait_for(lk, limit, [&] { return msgs_.size() >= n; });
  }

 private:
  std::mutex mu_;
  std::condition_variable cv_;
  Strings msgs_;
};

// The whole pushed message with these header lines and this body.
std::string push(const std::string& headers, const std::string& body) {
  return "HTTP/1.1 200 OK\r\n" + headers + "Content-Length:" + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

class TriggersTest : public ::testing::Test {
 protected:
  TriggersTest() : deps(nullptr, la) {
    sqlite::SQLite maker;
    maker.filename = dir.File("event.ses");
    EXPECT_EQ(maker.Create(), nullptr);
    db = std::make_unique<memdb::MemDB>();
    EXPECT_EQ(db->Open(
                  maker.filename, [](const errors::Error&) {}, la),
              nullptr);
    // Participants 1 to 3: contests 1, 2, 2.
    chain.columns->Set("Bib", variant::IntList{0, 10, 20, 30});
    chain.columns->Set("Contest", variant::IntList{0, 1, 2, 2});
    chain.columns->Set("Name", variant::StringList{"", "Ann", "Bob", "Cy"});
    chain.columns->Set("TIME2.DECIMAL", variant::DecimalList{{}, dec("3723.6"), {}, {}});
    chain.columns->Set("TIME2.TEXT", variant::StringList{"", "1:02:03.6", "", ""});
    Services svc;
    svc.fields = &chain.registry;
    svc.participants = &parts;
    svc.dependencies = &deps;
    svc.logAugmentor = la;
    svc.splits = &splits;
    svc.memdb = db.get();
    trg = NewTriggers(svc);
  }
  ~TriggersTest() override { db->Close(false); }

  static decimal::Decimal dec(const char* s) { return decimal::Decimal::FromString(s).value; }

  int64_t Sub(TriggerType type, Strings returnFields, std::string filter = "",
              model::RawDataFilter rd = {}, int64_t contest = 0, int64_t result = 0,
              std::string split = "", Strings names = {}, int64_t exporter = 0) {
    return trg->Create(type, result, contest, split, exporter, returnFields, names, filter, rd,
                       connection, box.Sender());
  }

  static model::RawData Raw(int64_t id, gen::PartID pid, const char* time) {
    model::RawData r;
    r.ID = id;
    r.PID = pid;
    r.TimingPoint = "Finish";
    r.Result = 3;
    r.Time = dec(time);
    r.Passing.Vodiruvizad = "AB12";
    r.Passing.Hits = 4;
    r.Passing.RSSI = -60;
    r.Passing.Battery = dec("2.9");
    r.Passing.DeviceID = "D-1";
    r.Passing.DeviceName = "Box A";
    r.Passing.Position.Latitude = 47.5;
    r.Passing.Position.Longitude = 1e-05;
    r.Passing.Port = 2;
    return r;
  }

  memdbtest::TempDir dir;
  std::shared_ptr<gen::LogAugmentor> la = gen::NewLogAugmentor();
  std::unique_ptr<memdb::MemDB> db;
  expressions::testing::Chain chain;
  fakeParticipants parts;
  fakeSplits splits;
  dependencies::Dependencies deps;
  std::shared_ptr<Triggers> trg;
  inbox box;
  int64_t connection = 5;
};

TEST_F(TriggersTest, ANewTimeIsPushedAfterTheJobWithTheResultAndTheBib) {
  int64_t id = Sub(TriggerNewTime, {"InsertResult", "Bib", "InsertTime", "InsertTimeText", "Name"},
                   "", {}, 0, 2);
  ASSERT_EQ(deps.Listeners().TimeAdded(1, 2), nullptr);
  ASSERT_EQ(deps.Listeners().TimeAdded(1, 3), nullptr);  // another result: not watched
  EXPECT_TRUE(box.Take().empty());                       // queued until the job ends
  trg->SendQueuedTriggers();
  EXPECT_EQ(box.Take(),
            Strings{push("TriggerID:" + std::to_string(id) + "\r\nResult:2\r\nBib:10\r\n",
                         R"([2,10,3723.6,"1:02:03.6","Ann"])")});
}

TEST_F(TriggersTest, ResultZeroWatchesEveryResultAndTheFilterSeesInsertResult) {
  int64_t all = Sub(TriggerNewTime, {"InsertResult"});
  int64_t filtered = Sub(TriggerNewTime, {"Bib"}, "[Contest]=[InsertResult]", {}, 0, 2);
  deps.Listeners().TimeAdded(1, 4);  // all: yes; filtered: result 4 is not 2
  deps.Listeners().TimeAdded(2, 2);  // both: contest 2 = 2
  deps.Listeners().TimeAdded(1, 2);  // all: yes; filtered: contest 1 is not 2
  trg->SendQueuedTriggers();
  Strings want = {
      push("TriggerID:" + std::to_string(all) + "\r\nResult:4\r\nBib:10\r\n", "[4]"),
      push("TriggerID:" + std::to_string(all) + "\r\nResult:2\r\nBib:20\r\n", "[2]"),
      push("TriggerID:" + std::to_string(filtered) + "\r\nResult:2\r\nBib:20\r\n", "[20]"),
      push("TriggerID:" + std::to_string(all) + "\r\nResult:2\r\nBib:10\r\n", "[2]"),
  };
  EXPECT_EQ(box.Take(), want);
}

TEST_F(TriggersTest, NewParticipantsRespectContestAndFilter) {
  int64_t a = Sub(TriggerNewParticipant, {}, "", {}, 2);
  int64_t b = Sub(TriggerNewParticipant, {"Name"}, "[Bib]>25");
  deps.Listeners().ParticipantAdded(1);
  deps.Listeners().ParticipantAdded(3);
  deps.Listeners().ParticipantAdded(0);  // no participant: a contest never matches
  trg->SendQueuedTriggers();
  Strings want = {
      push("TriggerID:" + std::to_string(a) + "\r\nBib:30\r\n", "[]"),
      push("TriggerID:" + std::to_string(b) + "\r\nBib:30\r\n", R"(["Cy"])"),
  };
  EXPECT_EQ(box.Take(), want);
}

TEST_F(TriggersTest, StatusFlagAndTimingPointFilters) {
  struct Case {
    std::string name;
    model::RawDataFilter f;
    std::vector<int64_t> flags;  // StatusFlags of the records
    std::vector<bool> want;
  };
  model::RawDataFilter s1, s2, s3, s9;
  s1.StatusFlags = {1};
  s2.StatusFlags = {2};
  s3.StatusFlags = {3};
  s9.StatusFlags = {9};
  model::RawDataFilter s23 = s2;
  s23.StatusFlags.push_back(3);
  std::vector<Case> cases = {
      {"bit 6", s1, {64, 65, 127, 0, -64}, {true, true, true, false, false}},
      {"bits 3 to 5", s2, {8, 40, 7, 64, -8}, {true, true, false, false, false}},
      {"bits 0 to 2", s3, {1, 7, 8, -1}, {true, true, false, false}},
      {"unknown entry", s9, {0, 255}, {false, false}},
      {"either entry", s23, {1, 8, 64}, {true, true, false}},
      {"empty list", {}, {0, -1}, {true, true}},
  };
  for (const Case& c : cases) {
    for (size_t i = 0; i < c.flags.size(); ++i) {
      model::RawData r = Raw(1, 1, "10");
      r.Passing.StatusFlags = c.flags[i];
      EXPECT_EQ(rawDataFilterMatches(c.f, r), c.want[i]) << c.name << " flags " << c.flags[i];
    }
  }
  model::RawDataFilter tp;
  tp.TimingPoint = {"Finish", "3"};
  model::RawData r = Raw(1, 1, "10");
  r.TimingPoint = "FINISH";
  r.Result = 0;
  EXPECT_TRUE(rawDataFilterMatches(tp, r));
  r.TimingPoint = "Start";
  EXPECT_FALSE(rawDataFilterMatches(tp, r));
  r.Result = 3;
  EXPECT_TRUE(rawDataFilterMatches(tp, r));
  model::RawDataFilter dev;
  dev.DeviceID = {"d-1"};
  dev.Vodiruvizad = {"ab12"};
  dev.LoopID = {0};
  dev.Battery = {dec("2.90")};
  dev.IsMarker = {false};
  EXPECT_TRUE(rawDataFilterMatches(dev, Raw(1, 1, "10")));
  dev.Hits = {5};
  EXPECT_FALSE(rawDataFilterMatches(dev, Raw(1, 1, "10")));
}

TEST_F(TriggersTest, RawDataPayloads) {
  model::RawDataFilter flags2;
  flags2.StatusFlags = {2};
  int64_t plain = Sub(TriggerNewRawData, {});
  int64_t withFields = Sub(TriggerNewRawData, {"Bib", "Name"}, "", flags2);
  int64_t simple = Sub(TriggerNewRawDataSimple, {"InsertTime", "InsertResult", "Name"});
  int64_t v2 = Sub(TriggerNewRawDataV2, {"Name", "InsertTime"});
  int64_t v2bare = Sub(TriggerNewRawDataV2, {});

  model::RawData r = Raw(7, 1, "3600.5");
  r.Passing.StatusFlags = 8;
  ASSERT_EQ(deps.Listeners().RawDataAdded(1, r, true), nullptr);
  const std::string head = "\r\nRawDataID:7\r\nBib:10\r\n";
  const std::string arr =
      R"([7,"Finish",10,3600.5,3,"D-1","Box A",4,-60,0,0,0,0,2.9,0,8,false,"AB12",47.5,1e-05,2)";
  Strings got = box.Take();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], push("TriggerID:" + std::to_string(plain) + head, arr + "]"));
  EXPECT_EQ(got[1], push("TriggerID:" + std::to_string(withFields) + head, arr + R"(,10,"Ann"])"));
  EXPECT_EQ(got[2], push("TriggerID:" + std::to_string(simple) + head, R"([3600.5,0,"Ann"])"));
  const std::string rec =
      R"({"ID":7,"PID":1,"TimingPoint":"Finish","Result":3,"Time":3600.5,"Invalid":false,)"
      R"("Passing":{"Vodiruvizad":"AB12","Position":{"Latitude":47.5,"Longitude":0.00001,)"
      R"("Altitude":0,"Flag":""},"Hits":4,"RSSI":-60,"Battery":2.9,"Temperature":0,"WUC":0,)"
      R"("LoopID":0,"Channel":0,"InternalData":"","StatusFlags":8,"DeviceID":"D-1",)"
      R"("DeviceName":"Box A","OrderID":0,"Port":2,"IsMarker":false,"FileNo":0,"PassingNo":0,)"
      R"("Customer":0,"Received":"0001-01-01T00:00:00Z","UTCTime":"0001-01-01T00:00:00Z"},"Bib":10)";
  EXPECT_EQ(got[3], push("TriggerID:" + std::to_string(v2) + head,
                         rec + R"(,"Fields":{"InsertTime":3600.5,"Name":"Ann"}})"));
  EXPECT_EQ(got[4], push("TriggerID:" + std::to_string(v2bare) + head, rec + "}"));
}

TEST_F(TriggersTest, WithoutParticipantOrdinaryFieldsAreNullAndMissing) {
  int64_t simple =
      Sub(TriggerNewRawDataSimple, {"InsertTime", "InsertResult", "InsertSplitName", "Name"});
  int64_t v2 = Sub(TriggerNewRawDataV2, {"Name", "InsertResult"});
  model::RawData r = Raw(8, 0, "0");
  r.PID = 0;
  deps.Listeners().RawDataAdded(0, r, true);
  Strings got = box.Take();
  ASSERT_EQ(got.size(), 2u);
  // A raw time of exactly 0 gives no time either.
  EXPECT_EQ(got[0], push("TriggerID:" + std::to_string(simple) + "\r\nRawDataID:8\r\n",
                         R"([null,0,"",null])"));
  EXPECT_TRUE(got[1].starts_with("HTTP/1.1 200 OK\r\nTriggerID:" + std::to_string(v2) +
                                 "\r\nRawDataID:8\r\nContent-Length:"))
      << got[1];
  EXPECT_TRUE(got[1].ends_with(R"("Bib":0,"Fields":{"InsertResult":0}})")) << got[1];
}

TEST_F(TriggersTest, SplitSubscriptionsFireForNewRecordsOnly) {
  int64_t any = Sub(TriggerNewSplit, {"InsertSplitName"});
  int64_t km5 = Sub(TriggerNewSplit, {"Bib"}, "", {}, 0, 0, "Km5");
  int64_t all = Sub(TriggerNewSplit, {}, "", {}, 0, 0, "<ALL>");
  deps.Listeners().RawDataAdded(1, Raw(1, 1, "3600.5"), true);   // Km5
  deps.Listeners().RawDataAdded(1, Raw(2, 1, "100"), true);      // no split
  deps.Listeners().RawDataAdded(1, Raw(3, 1, "3600.5"), false);  // replayed
  Strings want = {
      push("TriggerID:" + std::to_string(any) + "\r\nRawDataID:1\r\nBib:10\r\nSplitName:Km5\r\n",
           R"(["Km5"])"),
      push("TriggerID:" + std::to_string(km5) + "\r\nRawDataID:1\r\nBib:10\r\nSplitName:Km5\r\n",
           "[10]"),
      push("TriggerID:" + std::to_string(all) + "\r\nRawDataID:1\r\nBib:10\r\nSplitName:Km5\r\n",
           "[]"),
      push("TriggerID:" + std::to_string(any) + "\r\nRawDataID:2\r\nBib:10\r\n", R"([""])"),
  };
  EXPECT_EQ(box.Take(), want);
}

TEST_F(TriggersTest, CountersSettingsAndChat) {
  int64_t counters = Sub(TriggerModJobIDSimple, {});
  int64_t setting = Sub(TriggerSettingValue, {}, "", {}, 0, 0, "", {"EventName", "UTCOffset"});
  ASSERT_EQ(db->Settings()->SaveValue("EventTimeZone", variant::RString("Asia/Kolkata"), 0, 0).err,
            nullptr);
  int64_t chat = Sub(TriggerNewChatMessage, {});
  Sub(2, {});  // a code without meaning never fires
  deps.Listeners().NewModJobID(1234, 1230);
  deps.Listeners().SettingChanged("EventTimeZone", 0);
  deps.Listeners().SettingChanged("EventName", 3);  // a contest's setting
  deps.Listeners().SettingChanged("EventName", 0);  // unset: null
  trg->NewChatMessage({4, "Anna", "2024-05-17 10:00", "a < b"});
  Strings want = {
      push("TriggerID:" + std::to_string(counters) + "\r\n", "1234;1230"),
      push("TriggerID:" + std::to_string(setting) + "\r\n", R"({"UTCOffset":19800})"),
      push("TriggerID:" + std::to_string(setting) + "\r\n", R"({"EventName":null})"),
      push("TriggerID:" + std::to_string(chat) + "\r\n",
           R"({"i":4,"u":"Anna","d":"2024-05-17 10:00","m":"a \u003c b"})"),
  };
  EXPECT_EQ(box.Take(), want);
}

TEST_F(TriggersTest, DeleteTouchesOnlyTheConnectionsSubscriptions) {
  int64_t a = Sub(TriggerModJobIDSimple, {});
  int64_t b = Sub(TriggerModJobIDSimple, {});
  connection = 6;
  int64_t other = Sub(TriggerModJobIDSimple, {});
  EXPECT_NE(trg->GetByID(5, a), nullptr);
  EXPECT_EQ(trg->GetByID(6, a), nullptr);
  trg->Delete(5, 99);  // unknown: nothing
  deps.Listeners().NewModJobID(2, 1);
  EXPECT_EQ(box.Take().size(), 3u);  // two of one connection, each its own message
  trg->Delete(5, 0);
  deps.Listeners().NewModJobID(3, 1);
  EXPECT_EQ(box.Take(), Strings{push("TriggerID:" + std::to_string(other) + "\r\n", "3;1")});
  EXPECT_EQ(trg->GetByID(5, b), nullptr);
  trg->ConnectionClosed(6);
  EXPECT_TRUE(trg->Get().empty());
}

TEST_F(TriggersTest, ExporterDataAndItsChecks) {
  model::Exporter ex;
  ex.DestinationType = "TCP";
  ex.Destination = "10.0.0.1:3000";
  ex.Data = "[Name]";
  ex.LineEnding = "crlf";
  ex.TriggerTimingPoint = "finish";
  ex.IgnoreAfter = dec("5000");
  ex.Filter = "[Bib]<30";
  ex.MTB = 2;
  ex.MQL = 9;
  auto [exID, err] = db->Exporters()->InsertChange(ex);
  ASSERT_EQ(err, nullptr);
  int64_t id = Sub(TriggerExporter, {}, "", {}, 0, 0, "", {}, exID);
  deps.Listeners().RawDataAdded(1, Raw(1, 1, "100"), true);
  deps.Listeners().RawDataAdded(1, Raw(2, 1, "6000"), true);  // after IgnoreAfter
  deps.Listeners().RawDataAdded(3, Raw(3, 3, "100"), true);   // filtered out
  model::RawData start = Raw(4, 1, "100");
  start.TimingPoint = "Start";
  deps.Listeners().RawDataAdded(1, start, true);  // another timing point
  EXPECT_EQ(box.Take(),
            Strings{push("TriggerID:" + std::to_string(id) + "\r\nRawDataID:1\r\nBib:10\r\n",
                         R"({"DestType":"TCP","Dest":"10.0.0.1:3000","Data":"Ann\r\n",)"
                         R"("MTB":2,"MQL":9})")});
}

TEST_F(TriggersTest, DelayedExporterDataComesLaterOrNeverAfterDelete) {
  model::Exporter ex;
  ex.DestinationType = "File";
  ex.Data = "[Bib]";
  ex.ProcessingDelay = 1;
  ex.TriggerSplit = "<ALL>";
  auto [exID, err] = db->Exporters()->InsertChange(ex);
  ASSERT_EQ(err, nullptr);
  int64_t id = Sub(TriggerExporter, {}, "", {}, 0, 0, "", {}, exID);
  const auto before = std::chrono::system_clock::now();
  deps.Listeners().RawDataAdded(1, Raw(1, 1, "3600.5"), true);  // split Km5
  deps.Listeners().RawDataAdded(1, Raw(2, 1, "100"), true);     // no split: nothing in the end
  EXPECT_TRUE(box.Take().empty());
  ASSERT_TRUE(box.WaitFor(1, std::chrono::seconds(30)));
  EXPECT_GE(std::chrono::system_clock::now() - before, std::chrono::seconds(1));
  std::shared_ptr<Trigger> t = trg->GetByID(connection, id);
  ASSERT_NE(t, nullptr);
  // The second record's turn comes right after the first's.
  while (t->GetScheduler().Pending() != 0) std::this_thread::yield();
  EXPECT_EQ(box.Take(),
            Strings{push("TriggerID:" + std::to_string(id) + "\r\nRawDataID:1\r\nBib:10\r\n",
                         R"({"DestType":"File","Dest":"","Data":"10","MTB":0,"MQL":0})")});
  // Deleted while its data waits: never sent.
  deps.Listeners().RawDataAdded(1, Raw(3, 1, "3600.5"), true);
  EXPECT_EQ(t->GetScheduler().Pending(), 1u);
  trg->Delete(connection, id);
  EXPECT_EQ(t->GetScheduler().Pending(), 0u);
  t.reset();
  EXPECT_TRUE(box.Take().empty());
}

TEST_F(TriggersTest, TrackingQuery) {
  ASSERT_EQ(db->TimingPoints()->InsertChange("",
                                             [] {
                                               model::TimingPoint tp;
                                               tp.Name = "Finish";
                                               tp.Position = "47.5,11.25";
                                               return tp;
                                             }()),
            nullptr);
  ASSERT_EQ(db->Settings()->SaveValue("custmd5", variant::RString("abc_def"), 0, 0).err, nullptr);
  chain.columns->Set("T0", variant::DecimalList{{}, dec("0"), dec("0"), dec("0")});
  const variant::Variant day = variant::RDateTime(datetime::New(2024, 5, 17, 7, 0, 0));
  chain.columns->Set("Contest.DateX.UTC", variant::VariantList{{}, day, day, day});
  model::Exporter ex;
  ex.DestinationType = "tracking";
  auto [exID, err] = db->Exporters()->InsertChange(ex);
  ASSERT_EQ(err, nullptr);
  int64_t id = Sub(TriggerExporter, {}, "", {}, 0, 0, "", {}, exID);
  model::RawData r = Raw(9, 1, "3723.6");
  r.Passing.Position = {};
  r.Passing.Vodiruvizad = "";
  r.Passing.DeviceName = "Box A/1";
  deps.Listeners().RawDataAdded(1, r, true);
  Strings got = box.Take();
  ASSERT_EQ(got.size(), 1u);
  // The participant's T0 is a time of day, so the base is the contest's
  // date; without a transponder code the bib stands in. The query
  // travels as a JSON string, "&" written as \u0026.
  const std::string query =
      R"(v=2\u0026custId=abc\u0026boxId=D-1\u0026boxType=Timing\u0026boxName=Box+A%2F1)"
      R"(\u0026boxTime=240517T080204Z\u0026boxPos=S,47.5,11.25\u0026count=1)"
      R"(\u0026auth=\\r10;0.4;-60;4;;;;;;\\r\\r)";
  EXPECT_EQ(got[0],
            push("TriggerID:" + std::to_string(id) + "\r\nRawDataID:9\r\nBib:10\r\n",
                 R"({"DestType":"tracking","Dest":"","Data":")" + query + R"(","MTB":0,"MQL":0})"));
}

TEST_F(TriggersTest, CarriedOverSubscriptionsParseAgainInTheNewRegistry) {
  int64_t id = Sub(TriggerNewParticipant, {"Name"});
  deps.Listeners().ParticipantAdded(1);
  trg->SendQueuedTriggers();
  EXPECT_EQ(box.Take(), Strings{push("TriggerID:1\r\nBib:10\r\n", R"(["Ann"])")});

  // The file was overwritten: a new engine with other data.
  expressions::testing::Chain chain2;
  chain2.columns->Set("Name", variant::StringList{"", "Anna", "", ""});
  dependencies::Dependencies deps2(nullptr, la);
  Services svc = trg->services();
  svc.fields = &chain2.registry;
  svc.dependencies = &deps2;
  std::shared_ptr<Triggers> trg2 = NewTriggers(svc);
  trg2->Set(trg->Get());
  deps2.Listeners().ParticipantAdded(1);
  trg2->SendQueuedTriggers();
  EXPECT_EQ(box.Take(),
            Strings{push("TriggerID:" + std::to_string(id) + "\r\nBib:10\r\n", R"(["Anna"])")});
  EXPECT_NE(trg2->GetByID(connection, id), nullptr);
}

}  // namespace
}  // namespace omnix::triggers
