// A stand-in for an online service in tests: a small blocking HTTP server on
// 127.0.0.1 and a free port that records every request and answers each with
// a canned answer or one a handler makes from the request. One connection
// per request, closed after the answer.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

namespace omnix::httpclient::testing {

// One request as the service saw it.
struct Received {
  std::string method;                                        // request method
  std::string target;                                        // path and query
  std::vector<std::pair<std::string, std::string>> headers;  // in order, as sent
  std::string body;                                          // the body, Content-Length bytes

  // The value of the header (name without regard to case); absent when not sent.
  std::optional<std::string> Header(std::string_view name) const {
    for (const auto& [k, v] : headers) {
      if (std::equal(k.begin(), k.end(), name.begin(), name.end(), [](char a, char b) {
            return std::tolower(static_cast<unsigned char>(a)) ==
                   std::tolower(static_cast<unsigned char>(b));
          })) {
        return v;
      }
    }
    return std::nullopt;
  }
  // The query part of the target, without the "?".
  std::string Query() const {
    const size_t q = target.find('?');
    return q == std::string::npos ? std::string() : target.substr(q + 1);
  }
};

// A whole answer with the status, a Content-Length and the body.
inline std::string Reply(int status, std::string_view body) {
  return "HTTP/1.1 " + std::to_string(status) +
         " Status\r\nContent-Length: " + std::to_string(body.size()) +
         "\r\nConnection: close\r\n\r\n" + std::string(body);
}

class FakeService {
 public:
  FakeService() {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    if (fd_ < 0) std::abort();
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    addr.sin_port = 0;  // the system picks a free port
    socklen_t len = sizeof addr;
    if (::bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd_, 16) != 0 ||
        ::getsockname(fd_, reinterpret_cast<sockaddr*>(&addr), &len) != 0) {
      std::abort();
    }
    port_ = ntohs(addr.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~FakeService() {
    stop_ = true;
    thread_.join();
    ::close(fd_);
  }
  FakeService(const FakeService&) = delete;
  FakeService& operator=(const FakeService&) = delete;

  // The base address: "http://127.0.0.1:<port>".
  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  int Port() const { return port_; }

  // The raw bytes sent back to every following request.
  void Answer(std::string raw) {
    std::lock_guard lock(mu_);
    answer_ = std::move(raw);
  }
  // Answers every following request with what the handler makes of it (the
  // raw bytes, as Reply gives them); it runs on the server's thread.
  void OnRequest(std::function<std::string(const Received&)> handler) {
    std::lock_guard lock(mu_);
    handler_ = std::move(handler);
  }
  std::vector<Received> Requests() const {
    std::lock_guard lock(mu_);
    return received_;
  }

 private:
  void Serve() {
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const int c = ::accept(fd_, nullptr, nullptr);
      if (c < 0) continue;
      timeval tv{5, 0};  // a broken client must not hang the test
      ::setsockopt(c, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
      Handle(c);
      ::close(c);
    }
  }

  void Handle(int c) {
    std::string in;
    char buf[4096];
    size_t headEnd;
    while ((headEnd = in.find("\r\n\r\n")) == std::string::npos) {
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) return;
      in.append(buf, static_cast<size_t>(n));
    }
    Received r;
    std::string_view head(in.data(), headEnd);
    size_t eol = head.find("\r\n");
    const std::string_view requestLine = head.substr(0, eol);
    const size_t sp1 = requestLine.find(' ');
    const size_t sp2 = requestLine.rfind(' ');
    r.method = std::string(requestLine.substr(0, sp1));
    r.target = std::string(requestLine.substr(sp1 + 1, sp2 - sp1 - 1));
    size_t contentLength = 0;
    while (eol != std::string_view::npos) {
      head.remove_prefix(eol + 2);
      eol = head.find("\r\n");
      const std::string_view line = head.substr(0, eol);
      const size_t colon = line.find(':');
      if (colon == std::string_view::npos) continue;
      std::string_view value = line.substr(colon + 1);
      while (!value.empty() && value.front() == ' ') value.remove_prefix(1);
      std::string name(line.substr(0, colon));
      std::string lower = name;
      for (char& ch : lower) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
      if (lower == "content-length") contentLength = std::stoul(std::string(value));
      r.headers.emplace_back(std::move(name), std::string(value));
    }
    r.body = in.substr(headEnd + 4);
    while (r.body.size() < contentLength) {
      const ssize_t n = ::recv(c, buf, sizeof buf, 0);
      if (n <= 0) break;
      r.body.append(buf, static_cast<size_t>(n));
    }
    std::string answer;
    std::function<std::string(const Received&)> handler;
    {
      std::lock_guard lock(mu_);
      received_.push_back(r);
      answer = answer_;
      handler = handler_;
    }
    if (handler) answer = handler(r);
    size_t sent = 0;
    while (sent < answer.size()) {
      const ssize_t n = ::send(c, answer.data() + sent, answer.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) break;
      sent += static_cast<size_t>(n);
    }
    ::shutdown(c, SHUT_WR);
  }

  int fd_ = -1;                                          // listening socket
  int port_ = 0;                                         // its port
  std::atomic<bool> stop_{false};                        // ends the serving loop
  std::thread thread_;                                   // serves the connections one by one
  mutable std::mutex mu_;                                // guards answer_ and received_
  std::string answer_ = Reply(200, "{}");                // sent to every request
  std::vector<Received> received_;                       // the requests so far
  std::function<std::string(const Received&)> handler_;  // makes the answer when set
};

}  // namespace omnix::httpclient::testing
