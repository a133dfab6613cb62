// Starts the real program on 127.0.0.1 and talks to it over the job
// protocol and the diagnostic interface.
#include <gtest/gtest.h>

#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <fstream>
#include <set>
#include <thread>
#include <vector>

#include "lib/json/json.h"
#include "omnixserver/cmd/omnixserver2/test_client.h"

namespace omnix::omnixserver2 {
namespace {

namespace fs = std::filesystem;
namespace http = boost::beast::http;
using testclient::Client;
using testclient::Job;
using testclient::Program;

const std::string kExe = OMNIX_SERVER_EXE;
const std::string kKey = "test-key";

std::string FileBytes(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("omnix_server_test_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override {
    // Every server ends in order, and a sanitizer finding would show in its
    // exit code.
    if (program_ && !program_->Exited(std::chrono::milliseconds(0))) {
      program_->Signal(SIGTERM);
      EXPECT_TRUE(program_->Exited(std::chrono::seconds(15)));
      EXPECT_EQ(program_->code, 0) << FileBytes(dir_ / "stderr.txt");
    }
    program_.reset();
    fs::remove_all(dir_);
  }
  void Start(std::vector<std::string> extra = {}) {
    port_ = testclient::FreePort();
    std::vector<std::string> args = {"-port=" + std::to_string(port_), "-address=127.0.0.1",
                                     "-eventDir=" + (dir_ / "events").string(),
                                     "-workingDir=" + dir_.string(), "-crmSystemAPIKey=" + kKey};
    args.insert(args.end(), extra.begin(), extra.end());
    program_ = std::make_unique<Program>(kExe, args, dir_.string());
    ASSERT_TRUE(program_->WaitListening(port_)) << FileBytes(dir_ / "stderr.txt");
  }
  // GET on the diagnostic interface: status and body.
  std::pair<int, std::string> Get(const std::string& target, const std::string& key) {
    testclient::asio::io_context io;
    testclient::tcp::socket s(io);
    s.connect({testclient::asio::ip::make_address("127.0.0.1"),
               static_cast<unsigned short>(port_ + 10000)});
    http::request<http::empty_body> req{http::verb::get, target, 11};
    req.set(http::field::host, "127.0.0.1");
    if (!key.empty()) req.set("X-API-Key", key);
    http::write(s, req);
    boost::beast::flat_buffer buf;
    http::response<http::string_body> res;
    http::read(s, buf, res);
    return {res.result_int(), res.body()};
  }
  Job NewFile(const std::string& name, int64_t id, const std::string& overwrite = "0") {
    return Job{1, 8, id, {name, overwrite}, "", ""};
  }

  fs::path dir_;
  int port_ = 0;
  std::unique_ptr<Program> program_;
};

TEST_F(ServerTest, BadFlagExitsTwo) {
  for (std::vector<std::string> args :
       {std::vector<std::string>{"-nosuch=1"}, {"-port=abc"}, {"-help"}}) {
    Program p(kExe, args, dir_.string());
    ASSERT_TRUE(p.Exited(std::chrono::seconds(30)));
    EXPECT_EQ(p.code, 2) << args[0];
    EXPECT_NE(FileBytes(dir_ / "stderr.txt").find("-eventDir"), std::string::npos) << args[0];
  }
}

TEST_F(ServerTest, FileJobsApiAndUpload) {
  Start();
  Client c(port_);
  // A category-21 job before any file: -32 without data.
  auto a = c.Call(Job{21, 1, 1, {"data/count"}, "", ""});
  EXPECT_EQ(a.result, -32);
  EXPECT_EQ(a.data, "");

  a = c.Call(NewFile("race.omnix", 2));
  ASSERT_EQ(a.result, 0) << a.data;
  ASSERT_EQ(a.data.size(), 5u);
  const std::string id = a.data;
  EXPECT_TRUE(fs::exists(dir_ / "events" / "race.omnix"));

  struct Case {
    Job job;
    int64_t result;
    std::string data;
  } cases[] = {
      {{21, 1, 3, {"DATA/Count"}, "", ""}, 1, "0"},
      {{21, 1, 4, {"data/counter"}, "", ""}, 1, "0"},
      {{21, 1, 5, {"/data/count"}, "", ""}, -404, "command unknown"},
      {{21, 1, 6, {"nosuch/route"}, "", ""}, -404, "command unknown"},
      {{21, 1, 7, {}, "", ""}, -400, "no requestURI given"},
      {NewFile("race.omnix", 8), -400, "file existing"},
      {{16, 1, 9, {}, std::string(99, 'A'), ""}, -400, "no file given"},
      {NewFile("/etc/evil.omnix", 10, "1"), -400, "inside the event folder"},
      {NewFile("../evil.omnix", 11, "1"), -400, "inside the event folder"},
      {NewFile("evil.txt", 12, "1"), -400, "inside the event folder"},
      {{1, 1, 13, {}, "", ""}, -400, "parameters missing"},
      {{16, 4, 14, {}, "", ""}, 0, ""},
      {{1, 14, 15, {}, "", ""}, 0, ""},
      // The event file's content, as Base64 text of an SQLite file.
      {{1, 7, 16, {}, "", ""}, 0, "U1FMaXRlIGZvcm1hdCAz"},
  };
  for (const Case& k : cases) {
    a = c.Call(k.job);
    EXPECT_EQ(a.jobID, k.job.id);
    EXPECT_EQ(a.result, k.result) << k.job.id << " " << a.data;
    EXPECT_NE(a.data.find(k.data), std::string::npos) << k.job.id << " " << a.data;
  }
  EXPECT_FALSE(fs::exists(dir_ / "evil.omnix"));
  EXPECT_FALSE(fs::exists("/etc/evil.omnix"));

  // An event file to upload: made on a second connection and closed again.
  {
    Client c2(port_);
    ASSERT_EQ(c2.Call(NewFile("src.omnix", 1)).result, 0);
    c2.Close();
  }
  // The event closes once its connection is gone; its file is read only
  // after the file list no longer shows it, so the copy is never taken while
  // the server still writes it.
  bool closed = false;
  for (int i = 0; i < 500 && !closed; ++i) {
    a = c.Call(Job{1, 3, 100 + i, {}, "", ""});
    closed = a.data.find("src.omnix") == std::string::npos;
    if (!closed) std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_TRUE(closed);
  const std::string upload = FileBytes(dir_ / "events" / "src.omnix");
  ASSERT_GT(upload.size(), 100u);
  std::string b64;
  json::AppendBase64(b64, upload);
  a = c.Call(Job{16, 1, 20, {}, b64, ""});
  EXPECT_EQ(a.result, 0) << a.data;
  EXPECT_FALSE(fs::exists(dir_ / "events" / "race.omnix.old"));
  EXPECT_FALSE(fs::exists(dir_ / "events" / "race.omnix.new"));
  // The event keeps its ID and answers.
  a = c.Call(Job{1, 1, 21, {"race.omnix"}, "", ""});
  EXPECT_EQ(a.result, 0);
  EXPECT_EQ(a.data, id);
  EXPECT_EQ(c.Call(Job{21, 1, 22, {"data/count"}, "", ""}).data, "0");

  // The server identity is the same on every connection.
  Client c3(port_);
  auto s1 = c.Call(Job{1, 22, 30, {}, "", ""});
  auto s2 = c3.Call(Job{1, 22, 31, {}, "", ""});
  EXPECT_EQ(s1.result, 2);
  EXPECT_EQ(s1.data, s2.data);
  EXPECT_FALSE(s1.data.empty());

  // Two pipelined jobs, the first held back by the replacement it makes:
  // the second answers first, each with its own job ID.
  c.SendRaw(Job{16, 1, 40, {}, b64, ""}.Frame() + Job{1, 22, 41, {}, "", ""}.Frame());
  auto first = c.Read();
  auto second = c.Read();
  EXPECT_EQ(first.jobID, 41);
  EXPECT_EQ(first.data, s1.data);
  EXPECT_EQ(second.jobID, 40);
  EXPECT_EQ(second.result, 0) << second.data;

  // A held-back job in the middle of a burst holds up neither the quick job
  // before it nor the one after it.
  c.SendRaw(Job{1, 22, 42, {}, "", ""}.Frame() + Job{16, 1, 43, {}, b64, ""}.Frame() +
            Job{1, 22, 44, {}, "", ""}.Frame());
  std::vector<int64_t> order;
  for (int i = 0; i < 3; ++i) {
    auto a = c.Read();
    order.push_back(a.jobID);
    if (a.jobID == 43) {
      EXPECT_EQ(a.result, 0) << a.data;
    }
  }
  ASSERT_EQ(order.size(), 3u);
  EXPECT_EQ(order[2], 43);
  EXPECT_EQ(std::set<int64_t>(order.begin(), order.begin() + 2), (std::set<int64_t>{42, 44}));

  // The file list.
  a = c.Call(Job{1, 3, 50, {}, "", ""});
  EXPECT_EQ(a.result, 0);
  EXPECT_NE(a.data.find("\"ID\":\"" + id + "\""), std::string::npos) << a.data;

  // The diagnostic interface.
  EXPECT_EQ(Get("/version", "").first, 401);
  EXPECT_EQ(Get("/version", "wrong-key").first, 401);
  EXPECT_EQ(Get("/version?apikey=" + kKey, "").first, 200);
  EXPECT_EQ(Get("/events/ABCDE", kKey), (std::pair<int, std::string>{404, "event not found"}));
  EXPECT_EQ(Get("/events/" + id + "/data/count", kKey), (std::pair<int, std::string>{200, "0"}));
  EXPECT_EQ(Get("/events/" + id + "/contests/delete", kKey).first, 403);
  auto ev = Get("/events/" + id, kKey);
  EXPECT_EQ(ev.first, 200);
  EXPECT_NE(ev.second.find("\"FileID\":\"" + id + "\""), std::string::npos) << ev.second;
  auto conns = Get("/connections", kKey);
  EXPECT_NE(conns.second.find("\"EventID\":\"" + id + "\""), std::string::npos) << conns.second;
  EXPECT_EQ(Get("/Version", kKey).first, 301);
  EXPECT_EQ(Get("/nothing", kKey).first, 404);

  // SIGTERM: an orderly end with the log written.
  c.Close();
  c3.Close();
  program_->Signal(SIGTERM);
  ASSERT_TRUE(program_->Exited(std::chrono::seconds(12)));
  EXPECT_EQ(program_->code, 0);
  std::string log = FileBytes(dir_ / ("logfile" + std::to_string(port_) + ".txt"));
  EXPECT_NE(log.find("Omnix Server shutting down..."), std::string::npos);
  EXPECT_NE(log.find("Omnix Server closed"), std::string::npos);
  EXPECT_NE(log.find("Listening on port"), std::string::npos);
}

// The times of an answer are seconds from the job's reception: never
// negative, and small for answers given at once.
void ExpectSaneTimes(const testclient::Answer& a) {
  for (const char* h : {"WaitingTime", "ExecutionTime"}) {
    auto it = a.headers.find(h);
    ASSERT_NE(it, a.headers.end()) << h;
    const double v = std::stod(it->second);
    EXPECT_GE(v, 0) << h << " " << it->second;
    EXPECT_LT(v, 60) << h << " " << it->second;
  }
}

TEST_F(ServerTest, AHighJobPortLeavesRoomForTheDiagnosticPortOnlyWithAnAPIKey) {
  // A free port whose diagnostic port would pass 65535.
  int port = 0;
  for (int p = 65535; p > 65535 - 10000 && port == 0; --p) {
    testclient::asio::io_context io;
    testclient::tcp::acceptor a(io);
    boost::system::error_code ec;
    a.open(testclient::tcp::v4(), ec);
    a.bind({testclient::asio::ip::make_address("127.0.0.1"), static_cast<unsigned short>(p)}, ec);
    if (!ec) port = p;
  }
  ASSERT_NE(port, 0);
  const std::vector<std::string> args = {"-port=" + std::to_string(port), "-address=127.0.0.1",
                                         "-eventDir=" + (dir_ / "events").string(),
                                         "-workingDir=" + dir_.string()};
  {
    std::vector<std::string> withKey = args;
    withKey.push_back("-crmSystemAPIKey=" + kKey);
    Program p(kExe, withKey, dir_.string());
    ASSERT_TRUE(p.Exited(std::chrono::seconds(30)));
    EXPECT_EQ(p.code, 2);
    EXPECT_NE(FileBytes(dir_ / "stderr.txt").find("invalid value"), std::string::npos);
  }
  // Without a key no diagnostic port is opened: the job port is served.
  program_ = std::make_unique<Program>(kExe, args, dir_.string());
  ASSERT_TRUE(program_->WaitListening(port)) << FileBytes(dir_ / "stderr.txt");
  Client c(port);
  EXPECT_EQ(c.Call(Job{1, 22, 1, {}, "", ""}).result, 2);
}

TEST_F(ServerTest, OpeningAMissingFileNamesItAsTheClientGaveIt) {
  Start();
  Client c(port_);
  const auto start = std::chrono::steady_clock::now();
  auto a = c.Call(Job{1, 1, 1, {"sub/nothere.omnix"}, "", ""});
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_EQ(a.result, -404) << a.data;
  EXPECT_EQ(a.data, R"({"error":"File \"sub/nothere.omnix\" does not exist."})");
  EXPECT_EQ(a.data.find(dir_.string()), std::string::npos) << a.data;
  // Answered at once, not after a pause.
  EXPECT_LT(took, std::chrono::milliseconds(900));
  EXPECT_FALSE(fs::exists(dir_ / "events" / "sub" / "nothere.omnix"));
  // The connection goes on and opens what exists.
  ASSERT_EQ(c.Call(NewFile("there.omnix", 2)).result, 0);
  a = c.Call(Job{1, 1, 3, {"there.omnix"}, "", ""});
  EXPECT_EQ(a.result, 0) << a.data;
  EXPECT_EQ(a.data.size(), 5u);
}

TEST_F(ServerTest, LimitsAnswerWithErrors) {
  Start({"-maxConnections=1", "-maxJobsPerConnection=1"});
  // The start-up probe's connection may still be counted for a moment: the
  // first connection that is served is the one kept.
  std::unique_ptr<Client> kept;
  for (int i = 0; i < 1000 && !kept; ++i) {
    auto probe = std::make_unique<Client>(port_);
    if (probe->Call(Job{1, 22, 0, {}, "", ""}).result == 2) kept = std::move(probe);
  }
  ASSERT_TRUE(kept);
  Client& c = *kept;
  // The second job arrives while the first still runs.
  c.SendRaw(NewFile("limits.omnix", 1).Frame() + Job{1, 22, 2, {}, "", ""}.Frame());
  std::map<int64_t, testclient::Answer> got;
  for (int i = 0; i < 2; ++i) {
    auto a = c.Read();
    got[a.jobID] = a;
  }
  EXPECT_EQ(got[1].result, 0) << got[1].data;
  EXPECT_EQ(got[2].result, -429);
  EXPECT_NE(got[2].data.find("too many jobs in flight"), std::string::npos);
  ExpectSaneTimes(got[2]);
  // A second connection is turned away with its first job answered.
  Client c2(port_);
  auto a = c2.Call(Job{1, 22, 3, {}, "", ""});
  EXPECT_EQ(a.result, -503);
  EXPECT_NE(a.data.find("too many connections"), std::string::npos);
  ExpectSaneTimes(a);
  // The first connection goes on.
  EXPECT_EQ(c.Call(Job{21, 1, 4, {"data/count"}, "", ""}).data, "0");
  // A request past a limit of the job format is answered -400 by the layer.
  a = c.Call(Job{1, 22, 5, std::vector<std::string>(10002, "x"), "", ""});
  EXPECT_EQ(a.result, -400) << a.data;
  ExpectSaneTimes(a);
}

TEST_F(ServerTest, UploadOfAnInvalidFileRollsBack) {
  Start();
  Client c(port_);
  auto a = c.Call(NewFile("keep.omnix", 1));
  ASSERT_EQ(a.result, 0);
  std::string id = a.data;
  std::string junk;
  json::AppendBase64(junk, std::string(500, 'j'));
  a = c.Call(Job{16, 1, 2, {}, junk, ""});
  EXPECT_EQ(a.result, 0) << a.data;
  EXPECT_EQ(c.Call(Job{1, 1, 3, {"keep.omnix"}, "", ""}).data, id);
  EXPECT_EQ(c.Call(Job{21, 1, 4, {"data/count"}, "", ""}).data, "0");
  EXPECT_FALSE(fs::exists(dir_ / "events" / "keep.omnix.old"));
}

}  // namespace
}  // namespace omnix::omnixserver2
