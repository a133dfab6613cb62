// The HTTP client of the web hooks: one POST with redirects, bounded by one
// overall time limit. Only plain http is spoken; the endpoint's addresses are
// checked before any connection is made.

// GCC 12 takes the coroutine frame allocator of Asio's awaitables for a
// mismatched new/delete pair (a known false positive of that compiler).
#pragma GCC diagnostic ignored "-Wmismatched-new-delete"

#include <atomic>
#include <boost/asio/co_spawn.hpp>
#include <boost/asio/connect.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <exception>
#include <optional>
#include <string>
#include <vector>

#include "lib/helpers/strconv.h"
#include "omnixserver/pkg/events/engine/webhooks/webhooks.h"

namespace omnix::webhooks {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
using tcp = asio::ip::tcp;

namespace {

std::atomic<bool> gAllowLocal{false};  // SetAllowLocalTargets

// Redirects followed before giving up, as common HTTP clients do.
constexpr int kMaxRedirects = 10;

struct target {
  std::string host;  // name or address, without brackets
  std::string port;  // decimal
  std::string path;  // path and query, at least "/"
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Splits an absolute http URL. Other schemes and URLs with user information
// are refused.
errors::Result<target> parseURL(const std::string& url) {
  const std::string scheme = "http://";
  if (url.size() < scheme.size() || lower(url.substr(0, scheme.size())) != scheme) {
    return {{}, errors::New("webhook URL must start with http://: " + url)};
  }
  const std::string rest = url.substr(scheme.size());
  const size_t end = rest.find_first_of("/?#");
  const std::string authority = rest.substr(0, end);
  std::string path = end == std::string::npos ? "/" : rest.substr(end);
  if (const size_t hash = path.find('#'); hash != std::string::npos) path.resize(hash);
  if (path.empty() || path[0] == '?') path = "/" + path;
  if (authority.empty() || authority.find('@') != std::string::npos) {
    return {{}, errors::New("webhook URL has no usable host: " + url)};
  }
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
      return {{}, errors::New("webhook URL holds control characters or blanks")};
    }
  }
  target t;
  std::string hostPort = authority;
  if (hostPort[0] == '[') {
    const size_t close = hostPort.find(']');
    if (close == std::string::npos) return {{}, errors::New("webhook URL has a bad host: " + url)};
    t.host = hostPort.substr(1, close - 1);
    hostPort = hostPort.substr(close + 1);
    if (!hostPort.empty() && hostPort[0] != ':') {
      return {{}, errors::New("webhook URL has a bad host: " + url)};
    }
    t.port = hostPort.empty() ? "" : hostPort.substr(1);
  } else {
    const size_t colon = hostPort.rfind(':');
    t.host = hostPort.substr(0, colon);
    t.port = colon == std::string::npos ? "" : hostPort.substr(colon + 1);
  }
  if (t.port.empty()) t.port = "80";
  auto [p, perr] = helpers::ParseInt(t.port, 10, 64);
  if (perr || p <= 0 || p > 65535 || t.host.empty()) {
    return {{}, errors::New("webhook URL has a bad host or port: " + url)};
  }
  t.path = std::move(path);
  return {std::move(t), nullptr};
}

// Loopback, link-local and unspecified addresses (IPv4, IPv6 and IPv4 in
// IPv6) reach this machine or its link only.
bool isLocal(const asio::ip::address& a) {
  if (a.is_v6()) {
    const asio::ip::address_v6 v6 = a.to_v6();
    if (v6.is_v4_mapped()) return isLocal(asio::ip::make_address_v4(asio::ip::v4_mapped, v6));
    return v6.is_loopback() || v6.is_link_local() || v6.is_unspecified();
  }
  const asio::ip::address_v4 v4 = a.to_v4();
  const uint32_t n = v4.to_uint();
  return v4.is_loopback() || v4.is_unspecified() || (n >> 16) == 0xA9FE;  // 169.254/16
}

struct outcome {
  errors::Error err;                    // transport or address failure
  unsigned status = 0;                  // the final status code
  std::optional<std::string> redirect;  // Location of a redirect answer
};

asio::awaitable<outcome> exchange(const target& t, http::verb method, const std::string& body) {
  auto ex = co_await asio::this_coro::executor;
  tcp::resolver resolver(ex);
  const auto results = co_await resolver.async_resolve(t.host, t.port, asio::use_awaitable);
  std::vector<tcp::endpoint> allowed;
  for (const auto& r : results) {
    if (gAllowLocal.load() || !isLocal(r.endpoint().address())) allowed.push_back(r.endpoint());
  }
  if (allowed.empty()) {
    co_return outcome{errors::New("webhook host " + t.host + " has no address that may be used"), 0,
                      std::nullopt};
  }
  beast::tcp_stream stream(ex);
  co_await stream.async_connect(allowed, asio::use_awaitable);
  http::request<http::string_body> req{method, t.path, 11};
  req.set(http::field::host, t.host);
  req.set(http::field::user_agent, "OmnixServer2");
  if (method == http::verb::post) {
    req.set(http::field::content_type, "application/json");
    req.body() = body;
  }
  req.prepare_payload();
  co_await http::async_write(stream, req, asio::use_awaitable);
  beast::flat_buffer buf;
  // Only the status and the headers matter; the body is left unread and the
  // connection closed.
  http::response_parser<http::empty_body> parser;
  co_await http::async_read_header(stream, buf, parser, asio::use_awaitable);
  beast::error_code ignored;
  stream.socket().shutdown(tcp::socket::shutdown_both, ignored);
  outcome o;
  o.status = parser.get().result_int();
  if (o.status == 301 || o.status == 302 || o.status == 303 || o.status == 307 || o.status == 308) {
    auto it = parser.get().find(http::field::location);
    if (it != parser.get().end()) o.redirect = std::string(it->value());
  }
  co_return o;
}

// The URL a Location value leads to, relative to the current one.
std::string resolveLocation(const target& cur, const std::string& loc) {
  if (lower(loc.substr(0, 7)) == "http://" || lower(loc.substr(0, 8)) == "https://") return loc;
  const std::string hostPart =
      "http://" + (cur.host.find(':') != std::string::npos ? "[" + cur.host + "]" : cur.host) +
      ":" + cur.port;
  if (!loc.empty() && loc[0] == '/') return hostPart + loc;
  const size_t slash = cur.path.rfind('/');
  return hostPart + cur.path.substr(0, slash + 1) + loc;
}

}  // namespace

void SetAllowLocalTargets(bool allow) { gAllowLocal.store(allow); }
bool AllowLocalTargets() { return gAllowLocal.load(); }

errors::Error PostJSON(const std::string& url, const std::string& body,
                       std::chrono::milliseconds timeout) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string current = url;
  http::verb method = http::verb::post;
  for (int hop = 0;; ++hop) {
    auto [t, perr] = parseURL(current);
    if (perr) return perr;
    asio::io_context ioc;
    std::optional<outcome> result;
    std::exception_ptr failure;
    asio::co_spawn(ioc, exchange(t, method, body), [&](std::exception_ptr e, outcome o) {
      if (e) {
        failure = e;
      } else {
        result = std::move(o);
      }
    });
    const auto left = deadline - std::chrono::steady_clock::now();
    if (left > std::chrono::nanoseconds(0)) ioc.run_for(left);
    if (!result && !failure) return errors::New("timeout sending webhook to " + url);
    if (failure) {
      try {
        std::rethrow_exception(failure);
      } catch (const std::exception& e) {
        return errors::New(std::string("webhook post to ") + url + ": " + e.what());
      }
    }
    if (result->err) return result->err;
    if (result->redirect) {
      if (hop + 1 > kMaxRedirects) return errors::New("stopped after 10 redirects");
      if (result->status == 301 || result->status == 302 || result->status == 303) {
        method = http::verb::get;
      }
      current = resolveLocation(t, *result->redirect);
      continue;
    }
    if (result->status >= 500) {
      return errors::New("http response code " + std::to_string(result->status));
    }
    return nullptr;
  }
}

}  // namespace omnix::webhooks
