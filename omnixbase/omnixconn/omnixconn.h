// OmnixConn: a client connection to another event server over the job
// protocol, as the forwarding and live backup links use it.
//
//   auto c = omnixconn::OmnixConn::New();
//   c->SetConnName("LiveBackup");
//   if (auto err = c->Connect("backup.local", 1023, 0)) ...;
//   auto [isPublic, err] = c->IsPublicServer();
//   c->ForwardJob(vj);   // written now, its answer read and dropped
//   c->Close();
//
// Requests made on the connection's own behalf (IsPublicServer, login, file
// jobs, ExecHTTP) are numbered and their answers awaited, 60 s at most;
// ForwardJob writes a job without waiting. One receiver task per connection
// reads every answer; answers nobody waits for are dropped. When the peer
// or the network ends the connection, the disconnect callback runs on the
// receiver task; Close never runs it.
//
// A host is a name or an IP address, optionally followed by ":" and a port
// (an IPv6 address then in brackets), which replaces the port argument.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "lib/log/errors/errors.h"
#include "omnixbase/job/job.h"

typedef struct ssl_st SSL;
typedef struct ssl_ctx_st SSL_CTX;

namespace omnix::omnixconn {

// How long an awaited request may take.
inline constexpr std::chrono::seconds kRequestTimeout{60};
// How long connecting may take.
inline constexpr std::chrono::seconds kDialTimeout{12};

// An answer of the other server.
struct Answer {
  int64_t Result = 0;  // the result code
  std::string Data;    // the body
};

// Host and port of a host text with an optional ":port" (see above).
struct HostPort {
  std::string host;  // without brackets
  int port = 0;      // 0 when the text names none
};
HostPort SplitHostPort(const std::string& hostText);

class OmnixConn : public std::enable_shared_from_this<OmnixConn> {
 public:
  static std::shared_ptr<OmnixConn> New();
  ~OmnixConn();
  OmnixConn(const OmnixConn&) = delete;
  OmnixConn& operator=(const OmnixConn&) = delete;

  // Plain TCP; altPort 0 means no second attempt.
  errors::Error Connect(const std::string& host, int port, int altPort);
  // TLS with the server's certificate checked against the system's trust
  // store and the host name.
  errors::Error ConnectTLS(const std::string& host, int port);

  void SetConnName(std::string name);
  // Runs on the receiver task when the peer or the network ends the
  // connection.
  void SetOnDisconnect(std::function<void()> cb);

  // Whether the peer is a public server (asked once per connection).
  errors::Result<bool> IsPublicServer();
  // Logs in with the token; the token is not kept.
  errors::Error LoginAuthToken(const std::string& token, const std::string& language);
  errors::Error FileOpenByEventID(const std::string& eventID);
  errors::Result<std::string> FileNew(const std::string& fileName, bool overwrite);
  // An event API route; a negative result is no error here.
  errors::Result<Answer> ExecHTTP(const std::string& route, const std::string& body);
  // Writes the job now; its answer is not awaited.
  errors::Error ForwardJob(job::VOmnixJob& j);

  // Ends the connection without running the disconnect callback.
  errors::Error Close();
  bool IsConnected() const { return connected_.load(); }

  uint32_t BytesSent() const { return bytesSent_.load(); }
  uint32_t BytesReceived() const { return bytesReceived_.load(); }

 private:
  OmnixConn() = default;

  errors::Error dial(const std::string& host, int port, bool tls);
  // An awaited request; a negative result becomes an error.
  errors::Result<Answer> execCommand2(job::VOmnixJob& j);
  // An awaited request; the answer as it came.
  errors::Result<Answer> exec(job::VOmnixJob& j);
  errors::Error writeAll(std::string_view data);
  // One read of at most n bytes: the count, 0 at the end, -1 after a
  // failure or a close.
  ssize_t readSome(char* p, size_t n);
  void receive();
  void endConnection(bool notify);

  int fd_ = -1;             // the socket
  SSL_CTX* ctx_ = nullptr;  // with TLS
  SSL* ssl_ = nullptr;      // with TLS
  std::mutex ioMu_;         // one TLS call at a time
  std::mutex writeMu_;      // one request written at a time
  std::thread receiver_;    // reads the answers
  std::atomic<bool> connected_{false};
  std::atomic<bool> closing_{false};
  std::atomic<uint32_t> bytesSent_{0};
  std::atomic<uint32_t> bytesReceived_{0};

  std::mutex mu_;                                       // guards the members below
  std::condition_variable answered_;                    // an awaited answer arrived or the end
  std::map<int64_t, std::unique_ptr<Answer>> waiting_;  // job number -> answer once there
  int64_t nextJobID_ = 0;                               // numbers of awaited requests
  std::string connName_;                                // ConnName of own requests
  std::function<void()> onDisconnect_;                  // see SetOnDisconnect
  int isPublic_ = -1;                                   // -1 not asked, else 0 or 1
  bool ended_ = false;                                  // the receiver has finished
};

}  // namespace omnix::omnixconn
