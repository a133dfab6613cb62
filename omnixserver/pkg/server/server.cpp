#include "omnixserver/pkg/server/server.h"

#include <fstream>
#include <random>
#include <sstream>

#include "lib/log/log.h"
#include "omnixserver/pkg/events/registry.h"
#include "omnixserver/pkg/server/debug_handler.h"

namespace omnix::server {

namespace {

int64_t DrawServerID() {
  std::random_device rd;
  std::mt19937_64 rng((static_cast<uint64_t>(rd()) << 32) ^ rd());
  return static_cast<int64_t>(rng() >> 1);  // non-negative, 63 bits
}

// A number from /proc/self/status ("VmRSS:", "Threads:").
int64_t ProcStatus(const std::string& key) {
  std::ifstream in("/proc/self/status");
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(key, 0) == 0) {
      std::istringstream rest(line.substr(key.size()));
      int64_t n = 0;
      rest >> n;
      return n;
    }
  }
  return 0;
}

}  // namespace

Server::Server(Options opts)
    : opts_(std::move(opts)),
      rndServerID_(DrawServerID()),
      connections_(std::make_unique<connections::Connections>(opts_.port, rndServerID_,
                                                              opts_.limits, opts_.address)) {
  if (opts_.debugPort != 0) {
    debugHandler_ = std::make_unique<DebugHandler>(
        opts_.debugAddress, opts_.debugPort, opts_.apiKey, opts_.logFileName, connections_.get(),
        opts_.version, opts_.debugLimits);
  }
}

Server::~Server() {
  {
    std::lock_guard lock(stopMu_);
    stop_ = true;
  }
  stopCv_.notify_all();
  connections_->ShutDown();
  if (acceptTask_.joinable()) acceptTask_.join();
  if (statusTask_.joinable()) statusTask_.join();
  debugHandler_.reset();
}

std::pair<StartFailure, errors::Error> Server::Start() {
  if (auto err = connections_->Listen()) return {StartFailure::JobPort, err};
  if (debugHandler_) {
    if (auto err = debugHandler_->Listen()) return {StartFailure::DebugPort, err};
    debugHandler_->Start();
  }
  acceptTask_ = std::thread([this] { connections_->Run(); });
  statusTask_ = std::thread([this] { statusLog(); });
  return {StartFailure::None, nullptr};
}

std::string Server::StatusLine() const {
  int64_t memMB = ProcStatus("VmRSS:") / 1024;  // kB -> MiB
  int64_t threads = std::max<int64_t>(1, ProcStatus("Threads:"));
  return std::to_string(memMB) + " MB mem used, " + std::to_string(threads) + " threads running, " +
         std::to_string(events::Events().GetEventCount()) + " events running, " +
         std::to_string(connections_->GetConnectionCount()) + " connections open";
}

void Server::statusLog() {
  std::unique_lock lock(stopMu_);
  while (!stopCv_.wait_for(lock, kStatusPeriod, [this] { return stop_; })) {
    log::Info().Msg(StatusLine());
  }
}

void Server::ShutDown() {
  connections_->ShutDown();
  auto start = std::chrono::steady_clock::now();
  for (;;) {
    {
      std::unique_lock lock(stopMu_);
      // Wakes early only when the server object goes away.
      stopCv_.wait_for(lock, std::chrono::seconds(1), [this] { return stop_; });
    }
    if (events::Events().GetEventCount() == 0) return;
    if (std::chrono::steady_clock::now() - start > kShutDownWait) return;
  }
}

}  // namespace omnix::server
