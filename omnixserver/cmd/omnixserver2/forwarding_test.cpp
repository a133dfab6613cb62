// Archive, chat, live backup and forwarding over TCP: the routes answered by
// the real program, and the event mirrored onto a second server process.
#include "omnixserver/pkg/events/command/forwarding/forwarding.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "omnixserver/cmd/omnixserver2/test_client.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/command/timing_points.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/engine/settings.h"

namespace omnix::omnixserver2 {
namespace {

namespace fs = std::filesystem;
using testclient::Answer;
using testclient::Client;
using testclient::Job;
using testclient::Program;

const std::string kExe = OMNIX_SERVER_EXE;
// How long a mirrored change may take to reach the other server.
constexpr auto kMirrorLimit = std::chrono::seconds(60);

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

bool Contains(const std::string& s, const std::string& part) {
  return s.find(part) != std::string::npos;
}

// One server process in a folder of its own.
struct Server {
  fs::path dir;
  int port = 0;
  std::unique_ptr<Program> program;

  void Start() {
    port = testclient::FreePort();
    program = std::make_unique<Program>(
        kExe,
        std::vector<std::string>{"-port=" + std::to_string(port), "-address=127.0.0.1",
                                 "-eventDir=" + (dir / "events").string(),
                                 "-workingDir=" + dir.string()},
        dir.string());
    ASSERT_TRUE(program->WaitListening(port)) << FileBytes(dir / "stderr.txt");
  }
  void Stop() {
    if (program && !program->Exited(std::chrono::milliseconds(0))) {
      program->Signal(SIGTERM);
      EXPECT_TRUE(program->Exited(std::chrono::seconds(30)));
      EXPECT_EQ(program->code, 0) << FileBytes(dir / "stderr.txt");
    }
    program.reset();
  }
};

class MirrorServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    base_ = fs::temp_directory_path() /
            ("omnix_mirror_test_" + std::to_string(::getpid()) + "_" +
             ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(base_);
    a_.dir = base_ / "a";
    b_.dir = base_ / "b";
    fs::create_directories(a_.dir / "events");
    fs::create_directories(b_.dir / "events");
  }
  void TearDown() override {
    a_.Stop();
    b_.Stop();
    fs::remove_all(base_);
  }
  static void MakeEvent(const fs::path& path) {
    sqlite::SQLite s;
    s.filename = path.string();
    ASSERT_EQ(s.Create(), nullptr);
  }
  static void Bind(Client& c, const std::string& name) {
    Answer a = c.Call(Job{1, 1, 1, {name}, "", ""});
    ASSERT_EQ(a.result, 0) << a.data;
  }
  Answer API(Client& c, const std::string& uri, const std::string& body = "") {
    return c.Call(Job{21, 1, ++jobID_, {uri}, body, ""});
  }
  // Asks until the answer passes the check or the limit is reached; the
  // last answer.
  Answer Await(Client& c, const std::string& uri, const std::function<bool(const Answer&)>& ok) {
    auto end = std::chrono::steady_clock::now() + kMirrorLimit;
    Answer a;
    for (;;) {
      a = API(c, uri);
      if (ok(a) || std::chrono::steady_clock::now() > end) return a;
      // The other server applies mirrored jobs on its own tasks; nothing
      // here can wait on them, so the state is asked again.
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  fs::path base_;
  Server a_, b_;
  int64_t jobID_ = 100;
};

std::string IntegrityCheck(const fs::path& file) {
  sqlite3* db = nullptr;
  std::string out;
  if (sqlite3_open_v2(file.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    sqlite3_close(db);
    return "cannot open";
  }
  sqlite3_stmt* st = nullptr;
  if (sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &st, nullptr) == SQLITE_OK) {
    while (sqlite3_step(st) == SQLITE_ROW) {
      out += reinterpret_cast<const char*>(sqlite3_column_text(st, 0));
    }
  }
  sqlite3_finalize(st);
  sqlite3_close(db);
  return out;
}

TEST_F(MirrorServerTest, ChatRoutes) {
  MakeEvent(a_.dir / "events" / "race.omnix");
  a_.Start();
  Client c(a_.port);
  Bind(c, "race.omnix");

  Answer r = API(c, "chat/postmessage");
  EXPECT_EQ(r.result, -400);
  EXPECT_TRUE(Contains(r.data, "no message given")) << r.data;
  r = API(c, "chat/postmessage", "hello");
  EXPECT_EQ(r.result, -400);
  EXPECT_TRUE(Contains(r.data, "no username given")) << r.data;
  ASSERT_EQ(API(c, "chat/postmessage?username=anna", "hello").result, 0);
  ASSERT_EQ(API(c, "chat/postmessage?username=ben", "back at 5").result, 0);

  r = API(c, "chat/getmessages");
  ASSERT_EQ(r.result, 1) << r.data;
  EXPECT_TRUE(Contains(r.data, R"("i":1,"u":"anna")")) << r.data;
  EXPECT_TRUE(Contains(r.data, R"("m":"back at 5")")) << r.data;
  r = API(c, "chat/getmessages?minid=2");
  EXPECT_FALSE(Contains(r.data, "anna")) << r.data;
  r = API(c, "chat/getmessages?minid=3");
  EXPECT_EQ(r.data, "null");

  EXPECT_EQ(API(c, "chat/getusers").result, -400);
  ASSERT_EQ(API(c, "chat/getusers?username=ben").data, R"(["ben"])");
  EXPECT_EQ(API(c, "chat/getusers?username=anna").data, R"(["anna","ben"])");
}

TEST_F(MirrorServerTest, ArchiveRoutes) {
  MakeEvent(a_.dir / "events" / "race.omnix");
  a_.Start();
  Client c(a_.port);
  Bind(c, "race.omnix");

  Answer r = API(c, "archives/getmatches");
  EXPECT_EQ(r.result, -400);
  EXPECT_TRUE(Contains(r.data, "no prefix given")) << r.data;
  r = API(c, "archives/getentry?id=0&regNo=");
  EXPECT_EQ(r.result, -400);
  EXPECT_TRUE(Contains(r.data, "no id or regNo given")) << r.data;
  r = API(c, "archives/import", "{nope");
  EXPECT_EQ(r.result, -500);
  EXPECT_TRUE(Contains(r.data, "no valid archiv file")) << r.data;

  std::string archive = R"({"Participants":[)";
  for (int i = 1; i <= 10; ++i) {
    archive += (i > 1 ? "," : "") + std::string(R"({"ID":)") + std::to_string(i) +
               R"(,"Lastname":"Berg","Firstname":"P)" + std::to_string(i) + R"(","RegNo":")" +
               std::to_string(100 + i) + R"(","DateOfBirth":"1980-01-01"})";
  }
  archive += R"(],"Events":[]})";
  ASSERT_EQ(API(c, "archives/import", archive).result, 0);
  r = API(c, "archives/getmatches?prefix=berg");
  ASSERT_EQ(r.result, 1) << r.data;
  EXPECT_TRUE(Contains(r.data, R"("ID":8,)")) << r.data;
  EXPECT_FALSE(Contains(r.data, R"("ID":9,)")) << r.data;
  EXPECT_TRUE(Contains(r.data, R"("Year":1980)")) << r.data;
  r = API(c, "archives/getentry?regNo=105");
  ASSERT_EQ(r.result, 1) << r.data;
  EXPECT_TRUE(Contains(r.data, R"("Firstname":"P5")")) << r.data;
  r = API(c, "archives/getentry?regNo=999");
  EXPECT_EQ(r.result, -400);
  EXPECT_TRUE(Contains(r.data, "entry not found")) << r.data;
  // Registration numbers continue after the archive's highest.
  EXPECT_EQ(API(c, "archives/createnewregno").data, "111");

  r = API(c, "archives/getparticipations");
  EXPECT_EQ(r.result, -400);
  EXPECT_TRUE(Contains(r.data, "neither bib nor pid given")) << r.data;
  ASSERT_EQ(API(c, "archives/write").result, 0);
  ASSERT_EQ(API(c, "archives/remove").result, 0);
  EXPECT_EQ(API(c, "archives/download").data, "null");
  EXPECT_EQ(API(c, "archives/getmatches?prefix=b").data, "null");
  ASSERT_EQ(API(c, "archives/create").result, 0);
  EXPECT_EQ(API(c, "archives/download").data, R"({"Participants":null,"Events":null})");
}

TEST_F(MirrorServerTest, LiveBackupToASecondServer) {
  MakeEvent(a_.dir / "events" / "main.omnix");
  a_.Start();
  b_.Start();
  Client c(a_.port);
  Bind(c, "main.omnix");
  ASSERT_EQ(API(c, "timingpoints/save", R"({"Name":"Before"})").result, 0);

  EXPECT_EQ(API(c, "backup/active").data, "false");
  EXPECT_EQ(API(c, "backup/info").data, R"({"BytesSent":0,"BytesReceived":0})");
  // The open file itself is no backup target, also not through another name.
  for (const std::string& target :
       {std::string("main.omnix"), (a_.dir / "events" / "main.omnix").string(),
        (a_.dir / "events" / "." / "main.omnix").string()}) {
    Answer r = API(
        c, "backup/start?hostname=127.0.0.1:" + std::to_string(a_.port) + "&filename=" + target);
    EXPECT_EQ(r.result, -400) << target;
    EXPECT_TRUE(Contains(r.data, "backup file cannot be the same as event engine")) << r.data;
  }
  // Nobody listens there.
  const int closedPort = testclient::FreePort();
  Answer r = API(
      c, "backup/start?hostname=127.0.0.1:" + std::to_string(closedPort) + "&filename=copy.omnix");
  EXPECT_EQ(r.result, -44) << r.data;

  r = API(c, "backup/start?hostname=127.0.0.1:" + std::to_string(b_.port) + "&filename=copy.omnix");
  ASSERT_EQ(r.result, 0) << r.data;
  EXPECT_EQ(API(c, "backup/active").data, "true");

  // The copy on the second server holds what was written before the start...
  Client cb(b_.port);
  Bind(cb, "copy.omnix");
  Answer got = Await(cb, "timingpoints/get",
                     [](const Answer& a) { return Contains(a.data, R"("Name":"Before")"); });
  ASSERT_TRUE(Contains(got.data, R"("Name":"Before")")) << got.data;
  // ... and follows later writes.
  ASSERT_EQ(API(c, "timingpoints/save", R"({"Name":"Later"})").result, 0);
  ASSERT_EQ(API(c, "archives/create").result, 0);
  got = Await(cb, "timingpoints/get",
              [](const Answer& a) { return Contains(a.data, R"("Name":"Later")"); });
  EXPECT_TRUE(Contains(got.data, R"("Name":"Later")")) << got.data;
  got = Await(cb, "archives/download", [](const Answer& a) { return a.result == 1; });
  EXPECT_EQ(got.data, R"({"Participants":null,"Events":null})");

  r = API(c, "backup/info");
  EXPECT_FALSE(Contains(r.data, R"("BytesSent":0,)")) << r.data;
  ASSERT_EQ(API(c, "backup/stop").result, 0);
  EXPECT_EQ(API(c, "backup/active").data, "false");
  EXPECT_EQ(API(c, "backup/info").data, R"({"BytesSent":0,"BytesReceived":0})");
  // A write after the stop stays here.
  ASSERT_EQ(API(c, "timingpoints/save", R"({"Name":"Alone"})").result, 0);

  cb.Close();
  b_.Stop();
  const fs::path copy = b_.dir / "events" / "copy.omnix";
  EXPECT_EQ(IntegrityCheck(copy), "ok");
  std::string bytes = FileBytes(copy);
  EXPECT_TRUE(Contains(bytes, "Later"));
  EXPECT_FALSE(Contains(bytes, "Alone"));
}

TEST_F(MirrorServerTest, ForwardingRoutes) {
  MakeEvent(a_.dir / "events" / "main.omnix");
  a_.Start();
  b_.Start();
  Client c(a_.port);
  Bind(c, "main.omnix");
  EXPECT_EQ(API(c, "forwarding/active").data, "false");
  EXPECT_EQ(API(c, "forwarding/info").data, R"({"BytesSent":0,"BytesReceived":0})");
  // The forwarding link speaks TLS; a plain server cannot complete it.
  Answer r =
      API(c, "forwarding/start?hostname=127.0.0.1:" + std::to_string(b_.port) + "&eventid=x");
  EXPECT_EQ(r.result, -44) << r.data;
  EXPECT_EQ(API(c, "forwarding/active").data, "false");
  r = API(c, "forwarding/restart");
  EXPECT_EQ(r.result, -44) << r.data;
  EXPECT_EQ(API(c, "forwarding/stop").result, 0);
  EXPECT_EQ(API(c, "forwarding/info").data, R"({"BytesSent":0,"BytesReceived":0})");

  // A token given in the query is used but never logged, also when the
  // start fails and the failed job is logged.
  const int closedPort = testclient::FreePort();
  r = API(c, "forwarding/start?hostname=127.0.0.1:" + std::to_string(closedPort) +
                 "&eventid=x&authToken=query-secret-7");
  EXPECT_EQ(r.result, -44) << r.data;
  c.Close();
  a_.Stop();
  for (const fs::path& f : {a_.dir / "stdout.txt", a_.dir / "stderr.txt"}) {
    const std::string logged = FileBytes(f);
    EXPECT_FALSE(Contains(logged, "query-secret-7")) << f;
  }
  EXPECT_TRUE(Contains(FileBytes(a_.dir / "stdout.txt") + FileBytes(a_.dir / "stderr.txt"),
                       "authToken=***"));
}

// The hub's view of an engine whose forwarding link talks plain TCP.
class plainForwardingEngine final : public command::Engine {
 public:
  explicit plainForwardingEngine(engine::Engine& e) : e_(e) {}
  std::shared_ptr<database::FileLifecycle> DB() override { return e_.memDB->DB(); }
  dependencies::Dependencies& Dependencies() override { return *e_.Dependencies; }
  engine::ModJobIDs& ModJobIDs() override { return *e_.ModJobIDs; }
  triggers::Triggers& Triggers() override { return *e_.Triggers; }
  std::shared_ptr<command::ForwardLink> NewForwardLink(jobsync::Sync& sync,
                                                       bool isBackup) override {
    return std::make_shared<forwarding::Forwarding>(e_, sync, isBackup,
                                                    forwarding::Options{.forwardingTLS = false});
  }

 private:
  engine::Engine& e_;
};

TEST_F(MirrorServerTest, ForwardingOfWriteJobsToASecondServer) {
  // The event here, a copy of it (same event ID) open on the second server.
  const fs::path here = base_ / "here.omnix";
  const std::string eventID = "mirror-test-event";
  MakeEvent(here);
  auto fatal = [](const errors::Error& ferr) { ADD_FAILURE() << "fatal: " << errors::Text(ferr); };
  {
    auto [first, ferr] = engine::NewOmnixFile(here.string(), fatal);
    ASSERT_EQ(ferr, nullptr) << errors::Text(ferr);
    ASSERT_EQ(first->Settings->EventIDUpdate(eventID), nullptr);
    first->Close(false);
  }
  fs::copy_file(here, b_.dir / "events" / "online.omnix");
  auto [e, err] = engine::NewOmnixFile(here.string(), fatal);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  std::unique_ptr<command::Commands> hub =
      command::NewCommands(std::make_shared<plainForwardingEngine>(*e));
  ASSERT_EQ(e->Settings->EventID(), eventID);
  model::TimingPoint uploaded;
  uploaded.Name = "Uploaded";
  ASSERT_EQ(e->TimingPoints->InsertChange("", uploaded), nullptr);

  b_.Start();
  Client cb(b_.port);
  Bind(cb, "online.omnix");

  command::ForwardLink& link = *hub->Forwarding();
  ASSERT_EQ(link.Start("127.0.0.1:" + std::to_string(b_.port), eventID, "secret-token"), nullptr);
  EXPECT_TRUE(link.IsRunning());
  Answer got = Await(cb, "timingpoints/get",
                     [](const Answer& a) { return Contains(a.data, R"("Name":"Uploaded")"); });
  ASSERT_TRUE(Contains(got.data, R"("Name":"Uploaded")")) << got.data;

  // A write job of the event goes to the other server as it came.
  job::OmnixJob jb = job::NewOmnixJob();
  jb.Category = job::CatHTTP;
  jb.SubCategory = 1;
  jb.Param = {"timingpoints/save", "1"};
  jb.DataBytes = R"({"Name":"Forwarded"})";
  jb.AuthToken = "token-of-the-client";
  model::TimingPoint tp;
  tp.Name = "Forwarded";
  ASSERT_EQ(command::TimingPoints(*e, hub->Sync()).Save("", jb, tp), nullptr);
  got = Await(cb, "timingpoints/get",
              [](const Answer& a) { return Contains(a.data, R"("Name":"Forwarded")"); });
  EXPECT_TRUE(Contains(got.data, R"("Name":"Forwarded")")) << got.data;
  EXPECT_GT(link.Info().BytesSent, 0);

  hub->Close();
  EXPECT_FALSE(link.IsRunning());
  EXPECT_EQ(link.Info().BytesSent, 0);
  e->Close(false);
  // No token reached a log of this process or of the other server.
  for (const fs::path& f : {b_.dir / "stdout.txt", b_.dir / "stderr.txt"}) {
    EXPECT_FALSE(Contains(FileBytes(f), "secret-token")) << f;
    EXPECT_FALSE(Contains(FileBytes(f), "token-of-the-client")) << f;
  }
}

}  // namespace
}  // namespace omnix::omnixserver2
