// The server object of the event server: the listener of client
// connections, the server's random identity, a status line in the log every
// minute and, when an API key is configured, the diagnostic HTTP interface
// on the job port plus 10000.
//
// The diagnostic interface is for outside tools: open events, one event, an
// event API route run on an event (reading routes only), connections, the
// log file, the version and a few run-time figures. It listens on 127.0.0.1
// unless another address is configured, and every request must carry the
// API key (header "X-API-Key" or query value "apikey"), checked as soon as
// the request's head has arrived. It serves a bounded number of requests at
// once (a caller past the bound is told 503) and drops a request that has
// not arrived whole within its read timeout.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/server/connections/connections.h"
#include "omnixserver/pkg/server/debug_handler.h"

namespace omnix::server {

// The diagnostic port's distance from the job port.
inline constexpr int kDebugPortOffset = 10000;
// How long ShutDown waits at most for the open events to close.
inline constexpr std::chrono::seconds kShutDownWait{60};
// The period of the status line.
inline constexpr std::chrono::seconds kStatusPeriod{60};

struct Options {
  int port = 1023;                         // job port; 0 picks a free one
  std::string address;                     // job listening address; empty: all interfaces
  int debugPort = 0;                       // diagnostic port; 0: no diagnostic interface
  std::string debugAddress = "127.0.0.1";  // diagnostic listening address
  std::string apiKey;                      // required with every diagnostic request
  std::string logFileName;                 // the log file, possibly empty
  std::string version;                     // the release tag
  connections::Limits limits;              // client limits
  DebugLimits debugLimits;                 // diagnostic interface bounds
};

// Which listener could not be opened.
enum class StartFailure { None, JobPort, DebugPort };

class Server {
 public:
  // Draws the random identity; makes the connections and, with a
  // diagnostic port, the diagnostic interface.
  explicit Server(Options opts);
  ~Server();
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Opens the listeners and starts the diagnostic interface, the accept
  // task and the status log; returns at once. On failure nothing runs and
  // the failed listener is named.
  std::pair<StartFailure, errors::Error> Start();
  // Closes the listener and every connection, then waits (at least 1 s, at
  // most kShutDownWait) until no event is open.
  void ShutDown();

  connections::Connections& Connections() { return *connections_; }
  int64_t RndServerID() const { return rndServerID_; }
  // The status line as it is logged.
  std::string StatusLine() const;

 private:
  void statusLog();

  const Options opts_;
  const int64_t rndServerID_;                              // identity until the process ends
  std::unique_ptr<connections::Connections> connections_;  // the job listener
  std::unique_ptr<DebugHandler> debugHandler_;             // or none
  std::thread acceptTask_;                                 // Connections::Run
  std::thread statusTask_;                                 // statusLog
  std::mutex stopMu_;                                      // guards stop_
  std::condition_variable stopCv_;                         // ends the status log
  bool stop_ = false;                                      // the server object is going
};

}  // namespace omnix::server
