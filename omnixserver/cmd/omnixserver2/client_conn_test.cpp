// The client connection of the job protocol against the real program: many
// tasks on one connection, and a long list streamed to its reader.
#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "lib/helpers/channel.h"
#include "model/variant/variant.h"
#include "model/variant/variant_map.h"
#include "omnixbase/omnixclient/triggers/triggers.h"
#include "omnixbase/omnixconn/omnixconn.h"
#include "omnixserver/cmd/omnixserver2/route_testing.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/command/data/data_testing.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::omnixserver2 {
namespace {

using testclient::Answer;
using testclient::URI;

void MakeEvent(const std::string& path, int extraParticipants) {
  sqlite::SQLite maker;
  maker.filename = path;
  ASSERT_EQ(maker.Create(), nullptr);
  auto [e, err] = engine::NewOmnixFile(
      path, [](const errors::Error& err) { ADD_FAILURE() << "fatal: " << errors::Text(err); });
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  data::testing::AddContestsAndParticipants(*e);
  for (int i = 0; i < extraParticipants; ++i) {
    auto [pid, aerr] = e->Participants->Add(100 + i, 1, "test");
    ASSERT_EQ(aerr, nullptr) << errors::Text(aerr);
    const std::string name = "Name" + std::to_string(i) + std::string(400, 'x');
    participants::FieldChanges changes{{participant::FldLastName, variant::RString(name)}};
    ASSERT_EQ(e->Participants->UpdateParticipant(pid, changes, true, true, job::OmnixJob{}),
              nullptr);
  }
  e->Close(false);
}

// Connects a client connection and opens the test's event on it.
std::shared_ptr<omnixconn::OmnixConn> Open(int port) {
  auto c = omnixconn::OmnixConn::New();
  c->SetConnName("ClientConnTest");
  EXPECT_EQ(c->Connect("127.0.0.1", port, 0), nullptr);
  omnixconn::ExecResult r = c->ExecCommand2(job::CatFile, 1, {"race.omnix", "", "", "", "1"}, "");
  EXPECT_EQ(r.err, nullptr) << errors::Text(r.err);
  // The event's ID comes as the answer's text, whatever the code.
  EXPECT_FALSE(omnixconn::ReadAll(r.data.get()).value.empty());
  return c;
}

class ClientConnSmallEventTest : public testclient::RouteTest {
 protected:
  void Prepare(const std::string& path) override { MakeEvent(path, 0); }
};

TEST_F(ClientConnSmallEventTest, EightTasksShareOneConnection) {
  constexpr int kThreads = 8, kEach = 500;
  auto c = Open(port_);
  std::atomic<int> matched{0};
  std::vector<std::thread> ts;
  for (int t = 0; t < kThreads; ++t) {
    ts.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        // Bibs 1 to 4: the count tells which job the answer belongs to.
        const int k = (t + i) % 5;
        auto [code, body, err] =
            c->Request("data/count").String("filter", "[Bib]<=" + std::to_string(k)).Exec("");
        if (err) continue;
        if (omnixconn::ReadAll(body.get()).value == std::to_string(k)) ++matched;
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(matched.load(), kThreads * kEach);
  EXPECT_EQ(c->JobsRunning(), 0);
  EXPECT_EQ(c->Close(), nullptr);
}

TEST_F(ClientConnSmallEventTest, ServerErrorsCarryTheirCode) {
  auto c = Open(port_);
  auto [code, body, err] = c->Exec("no/such/route", "");
  ASSERT_NE(err, nullptr);
  EXPECT_LT(code, 0);
  EXPECT_EQ(errors::No(err), code < -255 ? code : 0);
  EXPECT_FALSE(err->Error().empty());
  EXPECT_EQ(c->Close(), nullptr);
}

TEST_F(ClientConnSmallEventTest, StartConnectOpensInsideTheEventFolderOnly) {
  omnixconn::SetEventServerPort(port_);
  auto c = omnixconn::OmnixConn::New();
  omnixconn::StartResult r = c->StartConnectOpen((dir_ / "events" / "race.omnix").string());
  ASSERT_EQ(r.err, nullptr) << errors::Text(r.err);
  EXPECT_FALSE(r.text.empty());
  EXPECT_EQ(r.pid, 0);
  EXPECT_TRUE(c->Connected());
  c->Close();

  // A file outside the event folder: the server's refusal, and the
  // connection is closed again.
  auto d = omnixconn::OmnixConn::New();
  omnixconn::StartResult out = d->StartConnectOpen((dir_ / "race.omnix").string());
  ASSERT_NE(out.err, nullptr);
  EXPECT_FALSE(d->Connected());

  // Creating a file that exists without overwriting it: the server's error.
  auto e = omnixconn::OmnixConn::New();
  omnixconn::StartResult dup = e->StartConnectNew((dir_ / "events" / "race.omnix").string(), false);
  ASSERT_NE(dup.err, nullptr);
  EXPECT_FALSE(e->Connected());
  omnixconn::SetEventServerPort(1023);
}

TEST_F(ClientConnSmallEventTest, SettingsSavedElsewhereArePushedHere) {
  auto c = Open(port_);
  const int64_t before = c->ModJobIDSettings();
  auto t = omnixclient::triggers::New(c);
  auto values = std::make_shared<helpers::Channel<variant::VariantMap>>(100);
  auto [id, err] = t->CreateSettingsTrigger({"ClientConnTest"}, values);
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  ASSERT_GT(id, 0);

  // Another connection (the fixture's raw client) saves the setting.
  Answer a = Call(URI("settings/savesetting", {{"name", "ClientConnTest"}, {"value", "v2"}}));
  ASSERT_GE(a.result, 0) << a.data;

  auto got = values->ReceiveFor(std::chrono::seconds(30));
  ASSERT_TRUE(got.has_value());
  ASSERT_EQ(got->count("ClientConnTest"), 1u);
  EXPECT_EQ(variant::ToString(got->at("ClientConnTest")), "v2");
  // The counters moved without a job of this connection.
  for (int i = 0; i < 3000 && c->ModJobIDSettings() == before; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));  // the push is on its way
  }
  EXPECT_GT(c->ModJobIDSettings(), before);
  t->Close();
  EXPECT_EQ(c->Close(), nullptr);
}

// The process whose command line holds the text, or 0.
pid_t FindProcess(const std::string& part) {
  for (const auto& e : std::filesystem::directory_iterator("/proc")) {
    const std::string name = e.path().filename().string();
    if (name.find_first_not_of("0123456789") != std::string::npos) continue;
    std::string cmd = testclient::FileBytes(e.path() / "cmdline");
    for (char& ch : cmd) {
      if (ch == '\0') ch = ' ';
    }
    if (cmd.find(part) != std::string::npos && cmd.find(OMNIX_SERVER_EXE) != std::string::npos) {
      return static_cast<pid_t>(std::stol(name));
    }
  }
  return 0;
}

TEST(ClientConnStartTest, StartsTheRealServerOnTheDialledPort) {
  namespace fs = std::filesystem;
  const fs::path root =
      fs::temp_directory_path() / ("omnix_connstart_" + std::to_string(::getpid()));
  fs::remove_all(root);
  fs::create_directories(root / "work");
  fs::create_directories(root / "events");
  fs::create_directories(root / "OmnixServer2");
  MakeEvent((root / "events" / "a.omnix").string(), 0);
  const int port = testclient::FreePort();
  // The program at the first place: the real server, kept on the loopback
  // interface and in the test's folder as every test server is.
  const fs::path exe = root / "OmnixServer2" / "OmnixServer2";
  {
    std::ofstream out(exe);
    out << "#!/bin/sh\ncd '" << root.string() << "' || exit 1\nexec '" << OMNIX_SERVER_EXE
        << "' \"$@\" -address=127.0.0.1 '-workingDir=" << root.string() << "'\n";
  }
  fs::permissions(exe, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  omnixconn::SetStartBaseDir((root / "work").string());
  omnixconn::SetEventServerPort(port);

  auto c = omnixconn::OmnixConn::New();
  omnixconn::StartResult r = c->StartConnectOpen((root / "events" / "a.omnix").string());
  // A sanitizer build may need more than the one second the start waits.
  pid_t pid = 0;
  for (int i = 0; i < 600 && !pid; ++i) {
    pid = FindProcess("-port=" + std::to_string(port));
    if (!pid) std::this_thread::sleep_for(std::chrono::milliseconds(100));  // it starts apart
  }
  ASSERT_NE(pid, 0);
  const std::string cmd =
      testclient::FileBytes(fs::path("/proc") / std::to_string(pid) / "cmdline");
  EXPECT_NE(cmd.find("-eventDir=" + (root / "events").string()), std::string::npos);
  if (r.err) {
    // Too slow for the one second: it still came up where it was dialled.
    EXPECT_EQ(errors::Text(r.err).rfind("error dialing 127.0.0.1", 0), 0u) << errors::Text(r.err);
    auto d = omnixconn::OmnixConn::New();
    bool up = false;
    for (int i = 0; i < 600 && !up; ++i) {
      up = d->Connect("127.0.0.1", port, 0) == nullptr;
      if (!up) std::this_thread::sleep_for(std::chrono::milliseconds(100));  // still starting
    }
    EXPECT_TRUE(up);
    d->Close();
  } else {
    EXPECT_FALSE(r.text.empty());
    EXPECT_EQ(r.pid, 0);
    c->Close();
  }
  ::kill(pid, SIGTERM);
  for (int i = 0; i < 300 && fs::exists(fs::path("/proc") / std::to_string(pid)); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));  // shutting down
  }
  omnixconn::SetStartBaseDir("");
  omnixconn::SetEventServerPort(1023);
  fs::remove_all(root);
}

class ClientConnLongListTest : public testclient::RouteTest {
 protected:
  void Prepare(const std::string& path) override { MakeEvent(path, 1200); }
};

TEST_F(ClientConnLongListTest, LongListStreamsInSteps) {
  const std::string uri =
      URI("data/list", {{"fields", "Bib,LastName"}, {"sort", "Bib"}, {"listformat", "csv"}});
  Answer raw = Call(uri);
  ASSERT_EQ(raw.result, 2);
  ASSERT_GT(raw.data.size(), 400000u);

  auto c = Open(port_);
  auto [res, err] = c->ExecHTTP(uri, "");
  ASSERT_EQ(err, nullptr) << errors::Text(err);
  EXPECT_EQ(res->Result, 2);
  EXPECT_EQ(res->ContentLength, static_cast<int64_t>(raw.data.size()));
  std::string got;
  std::vector<char> buf(64 * 1024);
  for (;;) {
    auto [n, rerr] = res->Data->Read(buf.data(), buf.size());
    got.append(buf.data(), n);
    if (rerr) {
      EXPECT_TRUE(errors::Is(rerr, job::ErrEOF)) << errors::Text(rerr);
      break;
    }
  }
  EXPECT_EQ(got, raw.data);
  EXPECT_EQ(c->Close(), nullptr);
}

}  // namespace
}  // namespace omnix::omnixserver2
