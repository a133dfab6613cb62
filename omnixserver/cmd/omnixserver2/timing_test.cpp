// The timing road over TCP: passings sent to the real program as TAB lines
// and JSON become raw data and times, subscribed connections receive them,
// and the timing configuration routes answer.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "omnixserver/cmd/omnixserver2/test_client.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"

namespace omnix::omnixserver2 {
namespace {

namespace fs = std::filesystem;
using testclient::Answer;
using testclient::Client;
using testclient::Job;
using testclient::Program;

const std::string kExe = OMNIX_SERVER_EXE;

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

std::vector<std::string> Split(const std::string& s, const std::string& sep) {
  std::vector<std::string> out;
  size_t start = 0;
  for (;;) {
    size_t at = s.find(sep, start);
    out.push_back(s.substr(start, at == std::string::npos ? at : at - start));
    if (at == std::string::npos) return out;
    start = at + sep.size();
  }
}

class TimingServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("omnix_timing_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_ / "events");
  }
  void TearDown() override {
    if (program_ && !program_->Exited(std::chrono::milliseconds(0))) {
      program_->Signal(SIGTERM);
      EXPECT_TRUE(program_->Exited(std::chrono::seconds(30)));
      EXPECT_EQ(program_->code, 0) << FileBytes(dir_ / "stderr.txt");
    }
    program_.reset();
    fs::remove_all(dir_);
  }
  // An event file made before the server starts, with integer settings.
  void MakeEvent(const std::string& name, std::vector<std::pair<std::string, int64_t>> settings) {
    sqlite::SQLite s;
    s.filename = (dir_ / "events" / name).string();
    ASSERT_EQ(s.Create(), nullptr);
    if (settings.empty()) return;
    sqlite::SQLite w;
    w.filename = s.filename;
    ASSERT_EQ(w.Open(), nullptr);
    for (const auto& [n, v] : settings) {
      dbmodel::Setting row;
      row.Name = n;
      row.Type = 2;  // a number
      row.Value = std::to_string(v);
      ASSERT_EQ(w.SettingCreateOrUpdate(row).err, nullptr);
    }
    w.Close();
  }
  void Start() {
    port_ = testclient::FreePort();
    program_ = std::make_unique<Program>(
        kExe,
        std::vector<std::string>{"-port=" + std::to_string(port_), "-address=127.0.0.1",
                                 "-eventDir=" + (dir_ / "events").string(),
                                 "-workingDir=" + dir_.string()},
        dir_.string());
    ASSERT_TRUE(program_->WaitListening(port_)) << FileBytes(dir_ / "stderr.txt");
  }
  // Opens the event on the connection.
  void Bind(Client& c, const std::string& name) {
    Answer a = c.Call(Job{1, 1, 1, {name}, "", ""});
    ASSERT_EQ(a.result, 0) << a.data;
  }
  Answer API(Client& c, const std::string& uri, const std::string& body = "") {
    return c.Call(Job{21, 1, ++jobID_, {uri}, body, ""});
  }

  fs::path dir_;
  int port_ = 0;
  int64_t jobID_ = 100;
  std::unique_ptr<Program> program_;
};

TEST_F(TimingServerTest, PassingsBecomeTimesAndReachSubscribers) {
  MakeEvent("race.omnix", {});
  Start();
  Client c(port_);
  Bind(c, "race.omnix");
  Client sub(port_);
  Bind(sub, "race.omnix");

  // Configuration: a finish with a five-second dead time.
  Answer a = API(c, "timingpoints/save", R"({"Name":"Finish","Type":0,"DDT":5})");
  ASSERT_EQ(a.result, 0) << a.data;
  a = API(c, "timingpoints/get");
  EXPECT_EQ(a.result, 1);
  EXPECT_NE(a.data.find("\"Name\":\"Finish\""), std::string::npos) << a.data;
  a = API(c, "timingpoints/save", "{nope");
  EXPECT_EQ(a.result, -400);
  EXPECT_NE(a.data.find("could not unmarshall JSON"), std::string::npos) << a.data;

  // The subscriber asks for every new raw data record.
  a = API(sub, "trigger/create?type=4");
  ASSERT_EQ(a.result, 1) << a.data;
  const std::string triggerID = a.data;

  // An unknown bib creates its participant; the answer line carries the raw ID.
  a = API(c, "times/addnew", "Finish\t0\t7\t\t100");
  ASSERT_EQ(a.result, 2) << a.data;
  std::vector<std::string> cols = Split(a.data, "\t");
  ASSERT_EQ(cols.size(), 5u) << a.data;
  EXPECT_EQ(cols[0], "2");  // a participant and a result were created
  EXPECT_EQ(cols[1], "100");
  EXPECT_EQ(cols[2], "1");
  EXPECT_EQ(cols[3], "Dummy Finish");
  const std::string firstRaw = cols[4];
  // The subscriber receives the passing.
  Answer push = sub.Read();
  EXPECT_EQ(push.headers["TriggerID"], triggerID);
  EXPECT_EQ(push.headers["RawDataID"], firstRaw);

  // Now a known bib: its line, with the timing point instead of the raw ID (tpm=1).
  a = API(c, "times/addnew?tpm=1", "Finish\t0\t7\t\t200");
  ASSERT_EQ(a.result, 2) << a.data;
  cols = Split(a.data, "\t");
  ASSERT_EQ(cols.size(), 5u);
  EXPECT_EQ(cols[4], "Finish");
  sub.Read();

  // A short line refuses the whole request.
  a = API(c, "times/addnew", "Finish\t0\t7\t\t300\r\nFinish\t0\t7");
  EXPECT_EQ(a.result, -400);
  EXPECT_NE(a.data.find("line too short"), std::string::npos) << a.data;

  // Two passings within the dead time in one batch.
  a = API(c, "times/addnew", "Finish\t0\t7\t\t1000\r\nFinish\t0\t7\t\t1002");
  ASSERT_EQ(a.result, 2) << a.data;
  std::vector<std::string> lines = Split(a.data, "\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Split(lines[1], "\t")[0], "3") << a.data;
  sub.Read();
  sub.Read();

  // An unknown transponder creates participant 50001.
  a = API(c, "times/addnew?returnfields=Bib,Lastname", "Finish\t0\t0\tCHIP9\t500");
  ASSERT_EQ(a.result, 2) << a.data;
  cols = Split(a.data, "\t");
  ASSERT_EQ(cols.size(), 7u) << a.data;
  EXPECT_EQ(cols[5], "50001");
  EXPECT_EQ(cols[6], "50001");
  sub.Read();

  // The same passing twice as JSON: one raw data record.
  const std::string body =
      R"([{"Bib":0,"TimingPoint":"Finish","Time":"700","Passing":{"Vodiruvizad":"CHIP9"}}])";
  a = API(c, "times/add", body);
  ASSERT_EQ(a.result, 1) << a.data;
  Answer again = API(c, "times/add", body);
  ASSERT_EQ(again.result, 1) << again.data;
  auto rawID = [](const std::string& json) {
    size_t at = json.find("\"RawDataID\":");
    return json.substr(at + 12, json.find(',', at) - at - 12);
  };
  EXPECT_EQ(rawID(a.data), rawID(again.data)) << a.data << again.data;
  EXPECT_EQ(API(c, "times/add", "[]").data, "null");
  EXPECT_EQ(API(c, "times/add", "{").result, -400);
  sub.Read();

  // Raw data paging from the end: the last two records in normal order.
  a = API(c, "data/count");
  EXPECT_EQ(a.data, "2");
  a = API(c, "rawdata/count");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, "6");
  a = API(c, "rawdata/get?firstRow=-2&sortby=id");
  ASSERT_EQ(a.result, 1) << a.data;
  size_t p1 = a.data.find("\"Time\":\"500\"");
  if (p1 == std::string::npos) p1 = a.data.find("\"Time\":500");
  size_t p2 = a.data.find("\"Time\":\"700\"");
  if (p2 == std::string::npos) p2 = a.data.find("\"Time\":700");
  ASSERT_NE(p1, std::string::npos) << a.data;
  ASSERT_NE(p2, std::string::npos) << a.data;
  EXPECT_LT(p1, p2);
  EXPECT_EQ(a.data.find("\"Time\":100"), std::string::npos);
  a = API(c, "rawdata/get?bib=7&filter=%5BBib%5D%3D999");
  EXPECT_EQ(a.data, "null");

  // Per contest the earliest and the latest time.
  a = API(c, "rawdata/getintervals?timingpoint=Finish");
  EXPECT_EQ(a.data, "[[0,100,1002]]");

  // A late subscriber replays what it missed: six records.
  Client late(port_);
  Bind(late, "race.omnix");
  a = API(late, "trigger/create?type=4&replayFrom=1");
  ASSERT_EQ(a.result, 1) << a.data;
  std::vector<std::string> replayed;
  for (int i = 0; i < 6; ++i) replayed.push_back(late.Read().headers["RawDataID"]);
  EXPECT_EQ(replayed.front(), firstRaw);

  // Subscriptions belong to their connection.
  a = API(c, "trigger/replay?id=" + triggerID);
  EXPECT_EQ(a.result, -400);
  EXPECT_EQ(a.data, R"({"error":"trigger ID unknown"})");
  EXPECT_EQ(API(c, "trigger/delete?id=0").data, R"({"error":"no id given"})");
  EXPECT_EQ(API(sub, "trigger/delete?id=" + triggerID).result, 0);

  // The times of the participants.
  a = API(c, "times/count?bib=7");
  EXPECT_EQ(a.result, 1);
  EXPECT_EQ(a.data, "3");
  a = API(c, "times/get?format=CSV&bib=7&result=1");
  EXPECT_EQ(a.result, 2);
  EXPECT_NE(a.data.find("\",\"1\",\"100\","), std::string::npos) << a.data;
  a = API(c, "times/delete?bib=7&pid=1");
  EXPECT_EQ(a.data, R"({"error":"both bib and pid given"})");
  a = API(c, "times/swap?bib1=7");
  EXPECT_EQ(a.data, R"({"error":"neither bib nor pid given"})");

  // Vouchers and web hooks answer through their commands.
  EXPECT_EQ(API(c, "vouchers/delete", "3;x;;5").data, R"({"error":"voucher 3 not found"})");
  EXPECT_EQ(API(c, "webhooks/get").data, "null");
}

TEST_F(TimingServerTest, UnknownTranspondersAreRefusedWithTheSetting) {
  MakeEvent("closed.omnix", {{"TimingDontCreateNotExisting", 1}});
  Start();
  Client c(port_);
  Bind(c, "closed.omnix");
  Answer a = API(c, "times/addnew", "Finish\t0\t0\tCHIP1\t100\r\nFinish\t0\t33\t\t101");
  ASSERT_EQ(a.result, 2) << a.data;
  std::vector<std::string> lines = Split(a.data, "\r\n");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(Split(lines[0], "\t")[0], "7");
  EXPECT_EQ(Split(lines[1], "\t")[0], "7");
  EXPECT_EQ(API(c, "data/count").data, "0");
  EXPECT_EQ(API(c, "rawdata/count").data, "2");
}

TEST_F(TimingServerTest, ConfigurationRoutes) {
  MakeEvent("conf.omnix", {});
  Start();
  Client c(port_);
  Bind(c, "conf.omnix");
  Answer a =
      API(c, "timingpointrules/save",
          R"([{"DecoderID":"D1","TimingPoint":"Finish"},{"OrderPos":0,"TimingPoint":"Start"}])");
  ASSERT_EQ(a.result, 1) << a.data;
  EXPECT_EQ(a.data, "[1,2]");
  a = API(c, "timingpointrules/get?id=2");
  EXPECT_NE(a.data.find("\"OrderPos\":200"), std::string::npos) << a.data;
  a = API(c, "timingpointrules/get?id=9");
  EXPECT_EQ(a.result, -404);
  EXPECT_EQ(a.data, R"({"error":"timing point rule 9 not found"})");
  EXPECT_EQ(API(c, "timingpointrules/delete").data, R"({"error":"no id given"})");
  EXPECT_EQ(API(c, "timingpointrules/delete?id=1").result, 0);

  a = API(c, "userdefinedfields/set", R"([{"Name":"Age2"},{"Name":"age2"}])");
  EXPECT_EQ(a.result, -400);
  EXPECT_EQ(a.data, R"({"error":"name \"age2\" not unique"})");
  a = API(c, "userdefinedfields/set", R"([{"Name":"Double","Expression":"[Bib]*2"}])");
  EXPECT_EQ(a.result, 0) << a.data;
  a = API(c, "userdefinedfields/get");
  EXPECT_NE(a.data.find("\"Double\""), std::string::npos) << a.data;
  EXPECT_EQ(API(c, "timingpoints/delete").data, R"({"error":"no name given"})");
}

}  // namespace
}  // namespace omnix::omnixserver2
