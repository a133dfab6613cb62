// The TCP server of the job protocol.
//
// Every accepted socket becomes a connection with one reader task and one
// sender task. The reader reads the jobs in the order they arrive and starts
// a task for each on the job pool, so a slow job never holds up the answers
// to later quick ones; each answer carries its job's number, and answers
// leave in the order the jobs finish. The jobs that arrived together are
// handed to the pool together, with one wake-up. Answers and pushed trigger
// messages are written whole and in queue order, one write at a time: a
// lone answer at once by the thread that made it, answers that come in a
// stream by the sender, which writes all that are ready in one write.
//
// A connection is bound to at most one open event of the registry: opening
// or creating a file binds it, opening another file moves it, the end of the
// connection lets it go, and the last connection to let go closes the event.
// File jobs that concern the connection (open, new file, file list, server
// identity) are handled here; every other job goes to the bound event.
//
// Limits: the number of connections, and the jobs in flight per connection
// (read and not yet answered), are bounded; past a limit the job is answered
// with an error and nothing else is lost. Connections do not share threads
// for reading or writing, so a slow or dead client stalls only itself.
// Answers a client leaves unread are bounded in bytes: past the bound its
// connection neither reads nor starts jobs until the client reads (the jobs
// already running still answer), and the send timeout ends a client that
// never reads again.
//
// The job pool serves connections in turn, one job each, so a client that
// pipelines a long burst holds up another client's job by about one of its
// jobs; the jobs of one connection that change the event run in the order
// they were sent.
//
// The socket layer lies in the .cpp, so this header brings no Asio with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/helpers/channel.h"
#include "lib/log/errors/errors.h"
#include "omnixbase/job/request.h"

namespace omnix::events {
class Event;
}

namespace omnix::connections {

// Connections served at once by default; each one holds two threads.
inline constexpr size_t kDefaultMaxConnections = 2000;
// Jobs of one connection read and not yet answered, by default: far above
// what a client pipelines, low enough that one client cannot fill memory.
inline constexpr int64_t kDefaultMaxJobsInFlight = 1000;
// TCP keep-alive period of client sockets.
inline constexpr std::chrono::seconds kKeepAlivePeriod{20};
// How long sent data may stay unacknowledged before a client counts as
// gone: a dead client's connection ends instead of holding its answers.
inline constexpr std::chrono::seconds kSendTimeout{60};

// Answer bytes a client may leave unread before its connection waits for
// it: room for many ordinary answers, far below what would hurt the server.
inline constexpr size_t kDefaultMaxUnreadBytes = size_t{64} << 20;

struct Limits {
  size_t maxConnections = kDefaultMaxConnections;     // connections served at once
  int64_t maxJobsInFlight = kDefaultMaxJobsInFlight;  // per connection
  size_t maxUnreadBytes = kDefaultMaxUnreadBytes;     // queued answer bytes per connection
  job::ParserLimits parser;                           // bounds of one request
};

// What other parts read of a connection (a copy).
struct ConnectionData {
  int64_t ID = 0;                                   // connection ID, from 1
  std::string Host;                                 // remote address and port
  std::string Name;                                 // the connection name last given
  int64_t Jobs = 0;                                 // jobs read
  int64_t JobsDone = 0;                             // jobs whose answer was queued
  std::chrono::system_clock::time_point OpenSince;  // when it was accepted
  std::string EventID;  // bound event after the last open/new file; "nil" without file

  // {"ID","Host","Name","Jobs","JobsDone","OpenSince","EventID"}
  std::string MarshalJSON() const;
  // hours:minutes:seconds of OpenSince.
  std::string OpenSinceFormatted() const;
  // "JobsDone/Jobs".
  std::string JobsFormatted() const;
};

// What the window's job view shows of a received job (a copy without the
// job's body, which may be a whole uploaded file).
struct JobInfo {
  int64_t ID = 0;                  // the server's job number
  int64_t Category = 0;            // first path segment
  int64_t SubCategory = 0;         // second path segment
  std::vector<std::string> Param;  // parameters, unescaped
};

// Capacity of the job-information channel: jobs offered while it is full
// are dropped, so a slow window never holds up a reader.
inline constexpr size_t kJobInfoCapacity = 10;

class Connections {
 public:
  // address: the listening address; empty means all interfaces.
  Connections(int port, int64_t rndServerID, Limits limits = {}, std::string address = "");
  ~Connections();
  Connections(const Connections&) = delete;
  Connections& operator=(const Connections&) = delete;

  // Opens the listener; the error when the port cannot be opened.
  errors::Error Listen();
  // The accept loop; returns after ShutDown. Listens first when Listen was
  // not called; a failure there is returned.
  errors::Error Run();

  std::vector<ConnectionData> GetConnections() const;
  size_t GetConnectionCount() const;
  int Port() const;
  // The channel that every job read from now on is offered to, made on the
  // first call; closed by ShutDown. Without a call no job is copied.
  std::shared_ptr<helpers::Channel<JobInfo>> GetJobInfoChannel();
  // Closes the listener and every connection.
  void ShutDown();
  // Closes every connection bound to the event.
  void OnFatalError(events::Event* event, const errors::Error& err);

  class Impl;

 private:
  std::shared_ptr<Impl> impl_;
};

}  // namespace omnix::connections
