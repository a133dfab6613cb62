// The HTTP client of the web hooks: one POST over http or https with
// redirects, bounded by one overall time limit. The endpoint's addresses are
// resolved and checked here, and the transfer is pinned to the addresses
// that passed, so a name that resolves differently a moment later cannot lead
// the post elsewhere. Every redirect hop is checked again.

#include <curl/curl.h>

#include <atomic>
#include <boost/asio/io_context.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <exception>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "lib/helpers/netaddr.h"
#include "lib/helpers/strconv.h"
#include "omnixserver/pkg/events/engine/webhooks/webhooks.h"

namespace omnix::webhooks {

namespace asio = boost::asio;
using tcp = asio::ip::tcp;

namespace {

std::atomic<bool> gAllowLocal{false};  // SetAllowLocalTargets

// Redirects followed before giving up, as common HTTP clients do.
constexpr int kMaxRedirects = 10;

struct target {
  std::string host;  // name or address, without brackets
  std::string port;  // decimal
};

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return s;
}

// Checks an absolute http or https URL and gives its host and port. Other
// schemes and URLs with user information, blanks or control characters are
// refused.
errors::Result<target> parseURL(const std::string& url) {
  std::string scheme;
  for (const char* s : {"http://", "https://"}) {
    if (lower(url.substr(0, std::string(s).size())) == s) scheme = s;
  }
  if (scheme.empty()) {
    return {{}, errors::New("webhook URL must start with http:// or https://: " + url)};
  }
  for (char c : url) {
    if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) {
      return {{}, errors::New("webhook URL holds control characters or blanks")};
    }
  }
  const std::string rest = url.substr(scheme.size());
  const std::string authority = rest.substr(0, rest.find_first_of("/?#"));
  if (authority.empty() || authority.find('@') != std::string::npos) {
    return {{}, errors::New("webhook URL has no usable host: " + url)};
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
  if (t.port.empty()) t.port = scheme == "https://" ? "443" : "80";
  auto [p, perr] = helpers::ParseInt(t.port, 10, 64);
  if (perr || p <= 0 || p > 65535 || t.host.empty()) {
    return {{}, errors::New("webhook URL has a bad host or port: " + url)};
  }
  return {std::move(t), nullptr};
}

// The addresses the post may use, as the pin of a host name
// ("host:port:addr,addr", IPv6 addresses in brackets). A host that is an
// address itself needs no pin (libcurl does not look it up, and its pin
// syntax has no room for a bracketed host): the pin is empty then.
errors::Result<std::string> allowedAddresses(const target& t) {
  boost::system::error_code ec;
  const asio::ip::address literal = asio::ip::make_address(t.host, ec);
  if (!ec) {
    if (!gAllowLocal.load() && helpers::IsLocalMachineAddress(tcp::endpoint(literal, 0).data())) {
      return {{}, errors::New("webhook host " + t.host + " has no address that may be used")};
    }
    return {std::string(), nullptr};
  }
  asio::io_context ioc;
  tcp::resolver resolver(ioc);
  const auto results = resolver.resolve(t.host, t.port, ec);
  if (ec) return {{}, errors::New("webhook host " + t.host + ": " + ec.message())};
  std::string pin;
  for (const auto& r : results) {
    if (!gAllowLocal.load() && helpers::IsLocalMachineAddress(r.endpoint().data())) continue;
    const asio::ip::address a = r.endpoint().address();
    const std::string text = a.is_v6() ? "[" + a.to_string() + "]" : a.to_string();
    if (("," + pin + ",").find("," + text + ",") != std::string::npos) continue;
    pin += pin.empty() ? "" : ",";
    pin += text;
  }
  if (pin.empty()) {
    return {{}, errors::New("webhook host " + t.host + " has no address that may be used")};
  }
  return {t.host + ":" + t.port + ":" + pin, nullptr};
}

void globalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

size_t discard(char*, size_t size, size_t n, void*) { return size * n; }

struct curlDeleter {
  void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct slistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

struct outcome {
  errors::Error err;     // transport or address failure
  long status = 0;       // the final status code
  std::string redirect;  // the absolute URL of a redirect answer
};

outcome failed(errors::Error err) { return {std::move(err), 0, {}}; }

// One request without following redirects; the body of the answer is read
// and dropped.
outcome exchange(const std::string& url, const target& t, bool post, const std::string& body,
                 std::chrono::milliseconds left) {
  auto [pin, err] = allowedAddresses(t);
  if (err) return failed(err);
  std::unique_ptr<CURL, curlDeleter> c(curl_easy_init());
  if (!c) return failed(errors::New("webhook: cannot start an HTTP transfer"));
  std::unique_ptr<curl_slist, slistDeleter> resolve(
      pin.empty() ? nullptr : curl_slist_append(nullptr, pin.c_str()));
  std::unique_ptr<curl_slist, slistDeleter> headers(
      curl_slist_append(nullptr, "Content-Type: application/json"));
  CURL* h = c.get();
  curl_easy_setopt(h, CURLOPT_URL, url.c_str());
  curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 0L);
  if (resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, resolve.get());
  curl_easy_setopt(h, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(h, CURLOPT_USERAGENT, "OmnixServer2");
  curl_easy_setopt(h, CURLOPT_TIMEOUT_MS, static_cast<long>(std::max<int64_t>(1, left.count())));
  curl_easy_setopt(h, CURLOPT_WRITEFUNCTION, &discard);
  if (post) {
    curl_easy_setopt(h, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(h, CURLOPT_POSTFIELDS, body.data());
    curl_easy_setopt(h, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.size()));
  } else {
    curl_easy_setopt(h, CURLOPT_HTTPGET, 1L);
  }
  const CURLcode rc = curl_easy_perform(h);
  if (rc == CURLE_OPERATION_TIMEDOUT)
    return failed(errors::New("timeout sending webhook to " + url));
  if (rc != CURLE_OK) {
    return failed(errors::New("webhook post to " + url + ": " + curl_easy_strerror(rc)));
  }
  outcome o;
  curl_easy_getinfo(h, CURLINFO_RESPONSE_CODE, &o.status);
  if (o.status == 301 || o.status == 302 || o.status == 303 || o.status == 307 || o.status == 308) {
    char* loc = nullptr;
    if (curl_easy_getinfo(h, CURLINFO_REDIRECT_URL, &loc) == CURLE_OK && loc != nullptr) {
      o.redirect = loc;
    }
  }
  return o;
}

}  // namespace

void SetAllowLocalTargets(bool allow) { gAllowLocal.store(allow); }
bool AllowLocalTargets() { return gAllowLocal.load(); }

errors::Error PostJSON(const std::string& url, const std::string& body,
                       std::chrono::milliseconds timeout) {
  globalInit();
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  std::string current = url;
  bool post = true;
  for (int hop = 0;; ++hop) {
    auto [t, perr] = parseURL(current);
    if (perr) return perr;
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    if (left.count() <= 0) return errors::New("timeout sending webhook to " + url);
    outcome o = exchange(current, t, post, body, left);
    if (o.err) return o.err;
    if (!o.redirect.empty()) {
      if (hop + 1 > kMaxRedirects) return errors::New("stopped after 10 redirects");
      if (o.status == 301 || o.status == 302 || o.status == 303) post = false;
      current = o.redirect;
      continue;
    }
    if (o.status >= 500) return errors::New("http response code " + std::to_string(o.status));
    return nullptr;
  }
}

}  // namespace omnix::webhooks
