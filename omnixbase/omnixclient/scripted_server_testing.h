// A scripted event server for the area tests that keep state: it answers the change-counter
// jobs of the connection itself, hands every other job to the test's
// handler and records it, and pushes new settings counters on request.
#pragma once

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "omnixbase/job/job.h"
#include "omnixbase/omnixconn/fake_server_testing.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient::testing {

using omnixconn::testing::Peer;
using omnixconn::testing::RawRequest;

// What the handler answers.
struct Reply {
  int64_t code = 0;        // the result code
  std::string body;        // the body
  double waitingTime = 0;  // the WaitingTime header, seconds
};

// One recorded job.
struct Seen {
  std::string route;  // the event API route with its query, or "category/sub"
  RawRequest raw;     // the request as it came
};

// A job result with the waiting time given.
inline std::string ResultFrame(int64_t jobID, const Reply& r) {
  return "HTTP/1.1 200 OK\r\nJobID:" + std::to_string(jobID) +
         "\r\nServerID:1\r\nWaitingTime:" + std::to_string(r.waitingTime) +
         "\r\nExecutionTime:0.001\r\nResult:" + std::to_string(r.code) +
         "\r\nContent-Length:" + std::to_string(r.body.size()) + "\r\n\r\n" + r.body;
}

class ScriptedServer {
 public:
  using Handler = std::function<Reply(const Seen&)>;

  explicit ScriptedServer(Handler h) : handler_(std::move(h)) {}

  int Port() const { return server_.Port(); }
  // Every job other than the connection's own counter jobs, in order.
  std::vector<Seen> Jobs() {
    std::lock_guard lock(mu_);
    return jobs_;
  }
  std::vector<std::string> Routes() {
    std::vector<std::string> out;
    for (const Seen& s : Jobs()) out.push_back(s.route);
    return out;
  }
  // Raises the settings counter; the push goes out before the next answer.
  void MoveSettingsCounter() {
    std::lock_guard lock(mu_);
    ++settingsCounter_;
    pushPending_ = true;
  }
  // A connected client connection.
  std::shared_ptr<omnixconn::OmnixConn> Dial() {
    auto c = omnixconn::OmnixConn::New();
    if (c->Connect("127.0.0.1", Port(), 0)) return nullptr;
    return c;
  }

 private:
  static constexpr int64_t kTriggerID = 5;

  void serve(Peer& p) {
    RawRequest r;
    while (p.Read(r, std::chrono::milliseconds(5000))) {
      Seen s{"", r};
      const std::string path = r.line.substr(r.line.find('/') + 1);
      const std::string catSub = path.substr(0, path.find(' '));
      s.route = catSub == "21/1" ? job::decodeParam(r.headers["Param0"]) : catSub;
      std::string pushes;
      Reply reply;
      {
        std::lock_guard lock(mu_);
        if (pushPending_) {
          pushes = omnixconn::testing::Push(kTriggerID, "1;" + std::to_string(settingsCounter_));
          pushPending_ = false;
        }
        if (s.route == "file/modjobids") {
          reply.code = 1;
          reply.body = "1;" + std::to_string(settingsCounter_);
        } else if (s.route.rfind("trigger/create?type=8", 0) == 0) {
          reply.code = 1;
          reply.body = std::to_string(kTriggerID);
        }
      }
      if (reply.body.empty()) {
        reply = handler_(s);
        std::lock_guard lock(mu_);
        jobs_.push_back(s);
      }
      p.Send(pushes + ResultFrame(r.jobID, reply));
    }
  }

  Handler handler_;              // answers the jobs
  std::mutex mu_;                // guards what follows
  std::vector<Seen> jobs_;       // recorded jobs
  int64_t settingsCounter_ = 1;  // the settings counter now
  bool pushPending_ = false;     // a counter push waits for the next answer
  omnixconn::testing::FakeServer server_{[this](Peer& p) { serve(p); }};
};

}  // namespace omnix::omnixclient::testing
