// A scripted event server on 127.0.0.1 for the connection's tests: it
// accepts one connection at a time and hands it to a script that reads the
// requests byte for byte and writes whatever answers the test needs.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace omnix::omnixconn::testing {

// One request as it came.
struct RawRequest {
  std::string raw;                             // head and body, byte for byte
  std::string line;                            // the request line
  std::map<std::string, std::string> headers;  // name -> value
  int64_t jobID = -1;                          // the JobID header
  std::string body;                            // the body
};

// One accepted connection.
class Peer {
 public:
  explicit Peer(int fd) : fd_(fd) {}
  ~Peer() { Close(); }

  // The next request; false when the client ended the connection (or
  // nothing came within the limit).
  bool Read(RawRequest& r, std::chrono::milliseconds limit = std::chrono::milliseconds(10000)) {
    size_t headEnd;
    while ((headEnd = buf_.find("\r\n\r\n")) == std::string::npos) {
      if (!fill(limit)) return false;
    }
    r = RawRequest{};
    std::string head = buf_.substr(0, headEnd + 4);
    r.line = head.substr(0, head.find("\r\n"));
    size_t pos = head.find("\r\n") + 2;
    while (pos < headEnd) {
      size_t end = head.find("\r\n", pos);
      std::string l = head.substr(pos, end - pos);
      size_t colon = l.find(':');
      if (colon != std::string::npos) r.headers[l.substr(0, colon)] = l.substr(colon + 1);
      pos = end + 2;
    }
    if (r.headers.count("JobID")) r.jobID = std::stoll(r.headers["JobID"]);
    size_t len = r.headers.count("Content-Length") ? std::stoull(r.headers["Content-Length"]) : 0;
    while (buf_.size() < headEnd + 4 + len) {
      if (!fill(limit)) return false;
    }
    r.body = buf_.substr(headEnd + 4, len);
    r.raw = buf_.substr(0, headEnd + 4 + len);
    buf_.erase(0, headEnd + 4 + len);
    return true;
  }
  // Whether any byte arrives within the time.
  bool Quiet(std::chrono::milliseconds limit) { return buf_.empty() && !fill(limit); }
  void Send(const std::string& bytes) {
    size_t off = 0;
    while (off < bytes.size()) {
      ssize_t n = ::send(fd_, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
      if (n <= 0) return;
      off += static_cast<size_t>(n);
    }
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  // Bytes received and not yet taken by Read.
  const std::string& Pending() const { return buf_; }

 private:
  bool fill(std::chrono::milliseconds limit) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, static_cast<int>(limit.count())) <= 0) return false;
    char b[65536];
    ssize_t n = ::recv(fd_, b, sizeof b, 0);
    if (n <= 0) return false;
    buf_.append(b, static_cast<size_t>(n));
    return true;
  }

  int fd_;           // the accepted socket
  std::string buf_;  // received bytes not yet taken
};

// A job result as the event server writes it.
inline std::string Result(int64_t jobID, int64_t code, const std::string& body,
                          const std::string& extra = "") {
  return "HTTP/1.1 200 OK\r\nJobID:" + std::to_string(jobID) +
         "\r\nServerID:1\r\nWaitingTime:0\r\nExecutionTime:0.001\r\nResult:" +
         std::to_string(code) + "\r\n" + extra + "Content-Length:" + std::to_string(body.size()) +
         "\r\n\r\n" + body;
}

// A pushed trigger as the event server writes it.
inline std::string Push(int64_t triggerID, const std::string& body) {
  return "HTTP/1.1 200 OK\r\nTriggerID:" + std::to_string(triggerID) +
         "\r\nContent-Length:" + std::to_string(body.size()) + "\r\n\r\n" + body;
}

class FakeServer {
 public:
  using Script = std::function<void(Peer&)>;

  // Listens on a free port of 127.0.0.1 and runs the script on the first
  // connection (then on the next, for scripts that expect reconnects).
  explicit FakeServer(Script script, int connections = 1, const char* address = "127.0.0.1",
                      int port = 0)
      : script_(std::move(script)) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    int one = 1;
    ::setsockopt(fd_, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    ::inet_pton(AF_INET, address, &a.sin_addr);
    a.sin_port = htons(static_cast<uint16_t>(port));
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 16);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    thread_ = std::thread([this, connections] {
      for (int i = 0; i < connections; ++i) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, 20000) <= 0) return;
        int c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
        if (c < 0) return;
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        Peer peer(c);
        script_(peer);
      }
    });
  }
  ~FakeServer() {
    Join();
    ::close(fd_);
  }
  // Waits until the script has finished.
  void Join() {
    if (thread_.joinable()) thread_.join();
  }
  int Port() const { return port_; }

 private:
  Script script_;       // what the server does with a connection
  int fd_ = -1;         // the listening socket
  int port_ = 0;        // its port
  std::thread thread_;  // runs the script
};

}  // namespace omnix::omnixconn::testing
