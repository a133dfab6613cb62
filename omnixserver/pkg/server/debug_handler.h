// The diagnostic HTTP interface (see server.h). Built on Boost.Beast, kept
// out of every header.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>

#include "lib/log/errors/errors.h"

namespace omnix::connections {
class Connections;
}

namespace omnix::server {

// Largest request body the diagnostic interface reads (its routes take none).
inline constexpr uint64_t kDebugBodyLimit = 64 * 1024;
// Requests served at once by default: outside tools ask one thing at a time,
// and every request holds a thread.
inline constexpr int kDefaultDebugConnections = 32;
// How long a request may take to arrive by default: a tool sends it at once.
inline constexpr std::chrono::seconds kDefaultDebugReadTimeout{10};
// How long an answer may take to leave before the caller counts as gone.
inline constexpr std::chrono::seconds kDebugWriteTimeout{60};

// Bounds of the diagnostic interface: a caller past them is refused or
// dropped and holds nothing.
struct DebugLimits {
  int maxConnections = kDefaultDebugConnections;  // requests served at once
  std::chrono::milliseconds readTimeout =
      kDefaultDebugReadTimeout;  // head and body must arrive within
};

class DebugHandler {
 public:
  DebugHandler(std::string address, int port, std::string apiKey, std::string logFileName,
               connections::Connections* connections, std::string version, DebugLimits limits = {});
  ~DebugHandler();
  DebugHandler(const DebugHandler&) = delete;
  DebugHandler& operator=(const DebugHandler&) = delete;

  // Opens the listener.
  errors::Error Listen();
  // Serves requests on a task of its own until the handler is destroyed.
  void Start();

  // Answers one request: status, content type, body and extra header lines
  // ("Location", "Allow"); exposed for tests.
  struct Answer {
    int status = 200;
    std::string contentType = "text/plain; charset=utf-8";
    std::string body;
    std::string location;  // a redirect's target
    std::string allow;     // the methods of the path (OPTIONS, 405)
  };
  Answer Handle(const std::string& method, const std::string& target, const std::string& apiKey);

  class Impl;

 private:
  std::unique_ptr<Impl> impl_;
};

}  // namespace omnix::server
