// What the typed client's tests talk to:
//   - EventServer: the real event server program on a free port of
//     127.0.0.1 with an event folder of its own, handing out connections
//     bound to fresh events;
//   - ServerTest: a GoogleTest fixture holding one EventServer and one
//     connection to a fresh event ("test.omnix");
//   - RecordingServer: a fake event server that notes every route and body
//     and answers each job from a queue of canned answers.
//
// The test target defines OMNIX_SERVER_EXE (the program's path) to use
// EventServer and ServerTest.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <deque>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "omnixbase/job/job.h"
#include "omnixbase/omnixconn/fake_server_testing.h"
#include "omnixbase/omnixconn/omnixconn.h"
#include "omnixserver/cmd/omnixserver2/test_client.h"

namespace omnix::omnixclient::testing {

#ifdef OMNIX_SERVER_EXE

// The real event server in a temporary folder of its own; it is stopped and
// the folder removed when the object goes.
class EventServer {
 public:
  EventServer() {
    static std::atomic<int> serial{0};
    dir_ = std::filesystem::temp_directory_path() /
           ("omnix_client_" + std::to_string(::getpid()) + "_" + std::to_string(++serial));
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_ / "events");
    port_ = testclient::FreePort();
    program_ = std::make_unique<testclient::Program>(
        OMNIX_SERVER_EXE,
        std::vector<std::string>{"-port=" + std::to_string(port_), "-address=127.0.0.1",
                                 "-eventDir=" + (dir_ / "events").string(),
                                 "-workingDir=" + dir_.string()},
        dir_.string());
    if (!program_->WaitListening(port_)) {
      failure_ = "the event server did not start: " + Stderr();
    }
  }
  ~EventServer() {
    if (program_ && !program_->Exited(std::chrono::milliseconds(0))) {
      program_->Signal(SIGTERM);
      if (!program_->Exited(std::chrono::seconds(30))) program_->Signal(SIGKILL);
    }
    program_.reset();
    std::error_code ec;
    std::filesystem::remove_all(dir_, ec);
  }
  EventServer(const EventServer&) = delete;
  EventServer& operator=(const EventServer&) = delete;

  // Empty when the program runs; else why it does not.
  const std::string& Failure() const { return failure_; }
  int Port() const { return port_; }
  const std::filesystem::path& Dir() const { return dir_; }
  std::filesystem::path EventDir() const { return dir_ / "events"; }
  // What the program wrote to its error output so far.
  std::string Stderr() const {
    std::ifstream in(dir_ / "stderr.txt", std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // The exit code after Stop; -1 while it runs.
  int ExitCode() const { return program_ ? program_->code : -1; }
  // Stops the program (SIGTERM) and waits for its end; false when it did
  // not end within 30 s.
  bool Stop() {
    if (!program_) return false;
    if (program_->Exited(std::chrono::milliseconds(0))) return true;
    program_->Signal(SIGTERM);
    return program_->Exited(std::chrono::seconds(30));
  }

  // A connection under the user and connection name given; nullptr (and
  // the reason in *why) when it fails.
  std::shared_ptr<omnixconn::OmnixConn> Connect(std::string* why = nullptr,
                                                const std::string& user = "tester",
                                                const std::string& connName = "ClientTest") {
    auto c = omnixconn::OmnixConn::New();
    c->SetUserName(user);
    c->SetConnName(connName);
    if (errors::Error err = c->Connect("127.0.0.1", port_, 0)) {
      if (why) *why = "connect: " + errors::Text(err);
      return nullptr;
    }
    return c;
  }
  // A connection bound to a new, empty event with that file name in the
  // event folder (an existing file is overwritten).
  std::shared_ptr<omnixconn::OmnixConn> NewEvent(const std::string& fileName,
                                                 std::string* why = nullptr) {
    auto c = Connect(why);
    if (!c) return nullptr;
    auto [id, err] = c->FileNew(fileName, true);
    if (err) {
      if (why) *why = "new event: " + errors::Text(err) + " " + Stderr();
      c->Close();
      return nullptr;
    }
    return c;
  }
  // A further connection bound to an event of the event folder.
  std::shared_ptr<omnixconn::OmnixConn> OpenEvent(const std::string& fileName,
                                                  std::string* why = nullptr) {
    auto c = Connect(why);
    if (!c) return nullptr;
    auto [id, err] = c->FileOpenByFileName(fileName);
    if (err || id.empty()) {
      if (why) *why = "open event: " + errors::Text(err) + " " + id;
      c->Close();
      return nullptr;
    }
    return c;
  }

 private:
  std::filesystem::path dir_;                     // private folder: program output, events/
  int port_ = 0;                                  // the program's port on 127.0.0.1
  std::unique_ptr<testclient::Program> program_;  // the running program
  std::string failure_;                           // why it did not start; empty when it runs
};

// One real event server per test with a connection to a fresh event
// "test.omnix" in conn_.
class ServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    server_ = std::make_unique<EventServer>();
    ASSERT_EQ(server_->Failure(), "");
    std::string why;
    conn_ = server_->NewEvent("test.omnix", &why);
    ASSERT_NE(conn_, nullptr) << why;
  }
  void TearDown() override {
    if (conn_) conn_->Close();
    conn_.reset();
    if (server_) {
      EXPECT_TRUE(server_->Stop());
      EXPECT_EQ(server_->ExitCode(), 0) << server_->Stderr();
    }
    server_.reset();
  }

  std::unique_ptr<EventServer> server_;         // the running program
  std::shared_ptr<omnixconn::OmnixConn> conn_;  // bound to the test's event
};

#endif  // OMNIX_SERVER_EXE

// A fake event server for checking what a call sends: it notes every job's
// route (the first parameter, decoded) and body, and answers each with the
// next canned answer (result code and body), or with the default answer once
// the queue is empty. One connection.
class RecordingServer {
 public:
  // One job as it came.
  struct Seen {
    std::string route;                   // the first parameter, decoded: the route with its query
    std::string body;                    // the job's body
    omnixconn::testing::RawRequest raw;  // the whole request
  };
  // One answer to give.
  struct Canned {
    int64_t code = 1;  // the result code
    std::string body;  // the answer's body
  };

  explicit RecordingServer(Canned fallback = {1, ""})
      : fallback_(std::move(fallback)),
        server_([this](omnixconn::testing::Peer& p) { serve(p); }) {}

  int Port() const { return server_.Port(); }
  // Queues answers for the next jobs, in order.
  void Answer(int64_t code, std::string body) {
    std::lock_guard lock(mu_);
    queue_.push_back({code, std::move(body)});
  }
  // Every job so far, in order.
  std::vector<Seen> Jobs() {
    std::lock_guard lock(mu_);
    return seen_;
  }
  // The routes of every job so far, in order.
  std::vector<std::string> Routes() {
    std::lock_guard lock(mu_);
    std::vector<std::string> out;
    for (const Seen& s : seen_) out.push_back(s.route);
    return out;
  }
  // The last job; an empty one when none came.
  Seen Last() {
    std::lock_guard lock(mu_);
    return seen_.empty() ? Seen{} : seen_.back();
  }
  // A connection to this fake.
  std::shared_ptr<omnixconn::OmnixConn> Connect() {
    auto c = omnixconn::OmnixConn::New();
    if (c->Connect("127.0.0.1", Port(), 0)) return nullptr;
    return c;
  }

 private:
  void serve(omnixconn::testing::Peer& p) {
    omnixconn::testing::RawRequest r;
    while (p.Read(r, std::chrono::milliseconds(5000))) {
      Canned a;
      {
        std::lock_guard lock(mu_);
        auto it = r.headers.find("Param0");
        seen_.push_back({it == r.headers.end() ? "" : job::decodeParam(it->second), r.body, r});
        if (queue_.empty()) {
          a = fallback_;
        } else {
          a = std::move(queue_.front());
          queue_.pop_front();
        }
      }
      p.Send(omnixconn::testing::Result(r.jobID, a.code, a.body));
    }
  }

  std::mutex mu_;                          // guards seen_ and queue_
  std::vector<Seen> seen_;                 // every job, in order
  std::deque<Canned> queue_;               // answers still to give
  Canned fallback_;                        // the answer once the queue is empty
  omnixconn::testing::FakeServer server_;  // last: its thread uses the members above
};

}  // namespace omnix::omnixclient::testing
