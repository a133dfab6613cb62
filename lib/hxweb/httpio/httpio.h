// The HTTP exchange as the web handlers see it, free of any HTTP library:
// the incoming request, the response writer with its header map, the route
// parameters and the router on which handlers are registered.
//
// The server code fills an HTTPRequest and implements ResponseWriter (the
// Beast implementation is beast_writer.h, included only by server code), so
// that widely included handler headers never pull in Boost.Beast or Asio.
#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::httpio {

// Header fields in the order they were added; names compare without regard
// to case. A name may occur several times.
class HeaderMap {
 public:
  // The first value of the name; empty when it is missing.
  std::string Get(std::string_view name) const;
  // Whether the name occurs.
  bool Has(std::string_view name) const;
  // Every value of the name, in order.
  std::vector<std::string> Values(std::string_view name) const;
  // Replaces every value of the name by this one.
  void Set(std::string_view name, std::string_view value);
  // Adds one more value of the name.
  void Add(std::string_view name, std::string_view value);
  // Removes every value of the name.
  void Del(std::string_view name);
  // All fields, in order.
  const std::vector<std::pair<std::string, std::string>>& Fields() const { return fields_; }

 private:
  std::vector<std::pair<std::string, std::string>> fields_;  // name and value, in order
};

// One incoming HTTP request. The server has read the body already, bounded
// by the request body limit.
struct HTTPRequest {
  std::string Method;      // "GET", "POST", ...
  std::string Target;      // escaped path, then "?" and the raw query when there is one
  HeaderMap Header;        // the request's header fields
  std::string Body;        // the body as it came (not decompressed)
  std::string RemoteAddr;  // the connection's peer: "host:port", "[v6 host]:port"

  // The escaped path: Target up to "?".
  std::string_view Path() const;
  // The raw query: Target after the first "?"; empty when there is none.
  std::string_view RawQuery() const;
  // Replaces the path and keeps the query.
  void SetPath(std::string_view path);
};

// The HTTP answer under construction. Fields set in Header() before the
// status is sent go out with it; a body of known length is announced by a
// Content-Length field set before the first write, any other is sent in
// chunks as it comes.
class ResponseWriter {
 public:
  virtual ~ResponseWriter() = default;
  // The answer's header fields.
  virtual HeaderMap& Header() = 0;
  // Sends the status line and the header fields; later calls are ignored.
  virtual void WriteHeader(int status) = 0;
  // Sends body bytes, after status 200 when no status was sent yet; gives
  // the count of bytes accepted.
  virtual errors::Result<size_t> Write(std::string_view bytes) = 0;
};

// The values that the router took from the path pattern.
class Params {
 public:
  Params() = default;
  explicit Params(std::vector<std::pair<std::string, std::string>> p) : p_(std::move(p)) {}
  // The value of the named parameter; empty when there is none.
  std::string ByName(std::string_view name) const;
  const std::vector<std::pair<std::string, std::string>>& All() const { return p_; }

 private:
  std::vector<std::pair<std::string, std::string>> p_;  // name and value, in pattern order
};

// A handler as the router calls it.
using Handler = std::function<void(ResponseWriter&, HTTPRequest&, const Params&)>;

// Where handlers are registered. Patterns are paths whose segments may be
// ":name" (one segment) or, as the last one, "*name" (the rest of the path,
// with its leading "/").
class Router {
 public:
  virtual ~Router() = default;
  virtual void Handle(std::string_view method, std::string_view pattern, Handler handler) = 0;
};

// Matches a path against a pattern; the parameters go to params.
bool MatchPattern(std::string_view pattern, std::string_view path,
                  std::vector<std::pair<std::string, std::string>>* params);

// Case-insensitive comparison of ASCII texts, as header names compare.
bool EqualFold(std::string_view a, std::string_view b);

}  // namespace omnix::httpio
