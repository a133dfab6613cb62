// The HTTP transport under every client of the maker's online services, on
// libcurl: one Client holds a connection pool and its time-outs and sends
// whole requests, reading whole answers. The clients above it decide what a
// status means; this layer only reports what came back.
//
// Contract of Do:
//   - method must be an HTTP token; anything else fails before sending.
//   - headers are sent as given ("Name: value"; "Name;" sends an empty one).
//     libcurl's own Content-Type and Expect headers are never added (a
//     Content-Type of the caller's is sent).
//   - A transport failure (connect, TLS, a time-out before the answer's
//     header is complete) is an error whose text is the method, the address
//     without its query, and the cause: the query and the body may carry
//     secrets and stay out of error texts.
//   - A body that breaks off or grows past MaxAnswerBytes is "error reading
//     response body: " and the cause.
//   - Any complete answer, whatever its status, is a Response.
//
// A Client may serve several threads at once. libcurl stays out of this
// header.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::httpclient {

// The largest answer body read by default. The services answer with small
// records; anything near this is a fault, and it is read into memory whole.
inline constexpr int64_t kDefaultMaxAnswerBytes = 64 << 20;

// The settings of one client's transport.
struct Settings {
  int MaxIdleConns = 0;                     // idle connections kept; 0: libcurl's default
  std::chrono::seconds IdleConnTimeout{0};  // idle connections older are closed; 0: default
  std::chrono::milliseconds ResponseHeaderTimeout{0};  // longest wait for the header; 0: none
  std::chrono::milliseconds Timeout{0};                // longest a whole request may take; 0: none
  int64_t MaxAnswerBytes = kDefaultMaxAnswerBytes;     // largest answer body read, bytes
};

// The settings of a transport without a pool of its own and with one time-out
// for the whole request, as the token and release calls use.
Settings DefaultTransport(std::chrono::milliseconds timeout);

// One complete answer.
struct Response {
  long Status = 0;   // HTTP status code
  std::string Body;  // the whole answer body
};

class Client {
 public:
  explicit Client(Settings s);
  ~Client();
  Client(const Client&) = delete;
  Client& operator=(const Client&) = delete;

  const Settings& GetSettings() const { return settings_; }

  // Sends one request to url and reads the whole answer (see the contract
  // above). body absent: none; with a body the method is sent as given.
  errors::Result<Response> Do(std::string_view method, const std::string& url,
                              const std::vector<std::string>& headers,
                              const std::optional<std::string>& body) const;

 private:
  struct Pool;
  Settings settings_;           // never changed after construction
  std::unique_ptr<Pool> pool_;  // the shared connection cache
};

// A client with these settings. Never fails.
std::shared_ptr<Client> NewClient(Settings s);

// Whether m is an HTTP method token (RFC 9110), the only text that may go
// into a request line.
bool ValidMethod(std::string_view m);

// The form (or query) text of the values: keys in ascending byte order,
// every key present also with an empty value ("a=1&b=&c=x+y").
std::string FormEncode(const std::map<std::string, std::string, std::less<>>& values);

// A text setting safe from any thread: a base address or a shared value that
// a program sets at start and the clients read on every call.
class StringSetting {
 public:
  explicit StringSetting(std::string_view def) : value_(def) {}
  std::string Get() const {
    std::lock_guard lock(mu_);
    return value_;
  }
  void Set(std::string v) {
    std::lock_guard lock(mu_);
    value_ = std::move(v);
  }

 private:
  mutable std::mutex mu_;  // guards value_
  std::string value_;      // the current value
};

}  // namespace omnix::httpclient
