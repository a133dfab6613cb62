// A scripted event server for the tests of the cached areas: it answers
// every route from a table the test fills, notes the routes it was sent
// (besides the change-counter set-up) and pushes new change counters on
// demand.
#pragma once

#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <tuple>
#include <vector>

#include "omnixbase/omnixclient/cache/cache.h"
#include "omnixbase/omnixconn/fake_server_testing.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient::testing {

using omnixconn::testing::FakeServer;
using omnixconn::testing::Peer;
using omnixconn::testing::RawRequest;

class FakeEvent {
 public:
  // The ID of the change-counter trigger the fake hands out.
  static constexpr int64_t kTriggerID = 77;

  // The counters start at "1;5": settings counter 5.
  FakeEvent() {
    server_ = std::make_unique<FakeServer>([this](Peer& p) { serve(p); });
    conn = omnixconn::OmnixConn::New();
    connectErr = conn->Connect("127.0.0.1", server_->Port(), 0);
    cache = cache::NewCache(cache::FromConn(conn));
  }
  ~FakeEvent() {
    cache->Close();
    conn->Close();
    server_.reset();
  }

  // The answer to a route: matched by the whole route first, then by the
  // part before "?". Unknown routes answer code 0 with an empty body.
  void Answer(const std::string& route, std::string body, int64_t code = 0) {
    std::lock_guard lock(mu_);
    answers_[route] = {code, std::move(body)};
  }
  // The jobs sent so far, without those that set up the change counters.
  std::vector<RawRequest> Jobs() {
    std::lock_guard lock(mu_);
    return jobs_;
  }
  std::vector<std::string> Routes() {
    std::vector<std::string> out;
    for (const RawRequest& r : Jobs()) out.push_back(r.headers.at("Param0"));
    return out;
  }
  void ClearJobs() {
    std::lock_guard lock(mu_);
    jobs_.clear();
  }
  // Pushes the counters "1;settings"; whether the client had them within
  // a few seconds.
  bool PushSettingsCounter(int64_t settings) {
    conn->ModJobIDSettings();  // the change trigger exists before its push
    {
      std::lock_guard lock(sendMu_);
      if (peer_ == nullptr) return false;
      peer_->Send(omnixconn::testing::Push(kTriggerID, "1;" + std::to_string(settings)));
    }
    for (int i = 0; i < 1000 && conn->ModJobIDSettings() != settings; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return conn->ModJobIDSettings() == settings;
  }

  std::shared_ptr<omnixconn::OmnixConn> conn;  // the client's connection
  std::shared_ptr<cache::Cache> cache;         // the client's cache
  errors::Error connectErr;                    // the error of connecting, if any

 private:
  void serve(Peer& p) {
    {
      std::lock_guard lock(sendMu_);
      peer_ = &p;
    }
    RawRequest r;
    while (p.Read(r, std::chrono::minutes(2))) {
      const std::string route = r.headers["Param0"];
      int64_t code = 0;
      std::string body;
      if (route == "file/modjobids") {
        body = "1;5";
      } else if (route.rfind("trigger/create", 0) == 0) {
        body = std::to_string(kTriggerID);
      } else {
        std::lock_guard lock(mu_);
        jobs_.push_back(r);
        auto it = answers_.find(route);
        if (it == answers_.end()) it = answers_.find(route.substr(0, route.find('?')));
        if (it != answers_.end()) std::tie(code, body) = it->second;
      }
      std::lock_guard lock(sendMu_);
      p.Send(omnixconn::testing::Result(r.jobID, code, body));
    }
    std::lock_guard lock(sendMu_);
    peer_ = nullptr;
  }

  std::unique_ptr<FakeServer> server_;                              // the scripted server
  std::mutex mu_;                                                   // guards answers_ and jobs_
  std::map<std::string, std::pair<int64_t, std::string>> answers_;  // route -> code and body
  std::vector<RawRequest> jobs_;                                    // the jobs as they came
  std::mutex sendMu_;                                               // one writer on the socket
  Peer* peer_ = nullptr;  // the connection being served, under sendMu_
};

}  // namespace omnix::omnixclient::testing
