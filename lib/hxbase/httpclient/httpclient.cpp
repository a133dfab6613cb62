#include "lib/hxbase/httpclient/httpclient.h"

#include <curl/curl.h>
#include <strings.h>

#include <array>
#include <charconv>
#include <cstdlib>

#include "lib/helpers/format/format.h"
#include "lib/helpers/query.h"

namespace omnix::httpclient {

Settings DefaultTransport(std::chrono::milliseconds timeout) {
  Settings s;
  s.Timeout = timeout;
  return s;
}

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

bool ValidMethod(std::string_view m) {
  if (m.empty()) return false;
  for (const char ch : m) {
    const auto c = static_cast<unsigned char>(ch);
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    std::string_view("!#$%&'*+-.^_`|~").find(ch) != std::string_view::npos;
    if (!ok) return false;
  }
  return true;
}

namespace {

// What one transfer has received so far.
struct Transfer {
  std::string body;             // the answer body
  int64_t limit = 0;            // largest body accepted, bytes
  bool overLimit = false;       // the body grew beyond limit
  long status = 0;              // status of the last status line seen
  bool headersDone = false;     // the final answer's header is complete: the body is being read
  bool headerTimedOut = false;  // the header did not come within its time-out
  std::chrono::steady_clock::time_point start;  // when the transfer began
  std::chrono::milliseconds headerTimeout{0};   // longest wait for the header; 0: none
};

size_t OnBody(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const size_t n = size * count;
  if (static_cast<int64_t>(t->body.size() + n) > t->limit) {
    t->overLimit = true;
    return 0;  // makes the transfer fail
  }
  t->body.append(data, n);
  return n;
}

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  const std::string_view line(data, size * count);
  if (line.starts_with("HTTP/")) {
    t->headersDone = false;
    const size_t sp = line.find(' ');
    long code = 0;
    if (sp != std::string_view::npos) {
      std::from_chars(line.data() + sp + 1, line.data() + line.size(), code);
    }
    t->status = code;
  } else if (line == "\r\n" || line == "\n") {
    // An interim answer (1xx) is followed by another header.
    t->headersDone = t->status >= 200;
  }
  return size * count;
}

// libcurl has no time-out of its own for the answer's header alone; its
// progress callback runs at least once a second and ends a transfer whose
// header is overdue.
int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* t = static_cast<Transfer*>(user);
  if (t->headersDone || t->headerTimeout.count() <= 0) return 0;
  if (std::chrono::steady_clock::now() - t->start > t->headerTimeout) {
    t->headerTimedOut = true;
    return 1;
  }
  return 0;
}

// Requests to this machine never go through a proxy, as with the platforms
// the services were first written for; the environment's list is kept.
std::string NoProxyList() {
  std::string list = "localhost,127.0.0.1,::1";
  for (const char* name : {"no_proxy", "NO_PROXY"}) {
    if (const char* v = std::getenv(name); v && *v) {
      list.append(",").append(v);
      break;
    }
  }
  return list;
}

struct CurlDeleter {
  void operator()(CURL* h) const { curl_easy_cleanup(h); }
};
struct SlistDeleter {
  void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

}  // namespace

// The connection cache shared by every request of one client. libcurl calls
// the lock functions around each use of shared data; one mutex per kind.
struct Client::Pool {
  CURLSH* share = nullptr;                          // the share handle
  std::array<std::mutex, CURL_LOCK_DATA_LAST> mus;  // one per kind of shared data

  static void Lock(CURL*, curl_lock_data data, curl_lock_access, void* user) {
    static_cast<Pool*>(user)->mus[static_cast<size_t>(data)].lock();
  }
  static void Unlock(CURL*, curl_lock_data data, void* user) {
    static_cast<Pool*>(user)->mus[static_cast<size_t>(data)].unlock();
  }

  Pool() {
    share = curl_share_init();
    if (!share) return;
    curl_share_setopt(share, CURLSHOPT_LOCKFUNC, &Pool::Lock);
    curl_share_setopt(share, CURLSHOPT_UNLOCKFUNC, &Pool::Unlock);
    curl_share_setopt(share, CURLSHOPT_USERDATA, this);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_CONNECT);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_DNS);
    curl_share_setopt(share, CURLSHOPT_SHARE, CURL_LOCK_DATA_SSL_SESSION);
  }
  ~Pool() {
    if (share) curl_share_cleanup(share);
  }
};

Client::Client(Settings s) : settings_(s) {
  GlobalInit();
  pool_ = std::make_unique<Pool>();
}

Client::~Client() = default;

std::shared_ptr<Client> NewClient(Settings s) { return std::make_shared<Client>(s); }

errors::Result<Response> Client::Do(std::string_view method, const std::string& url,
                                    const std::vector<std::string>& headerLines,
                                    const std::optional<std::string>& body) const {
  using R = errors::Result<Response>;
  if (!ValidMethod(method)) {
    return R{Response(), errors::Errorf("invalid method %q", std::string(method))};
  }
  std::unique_ptr<CURL, CurlDeleter> h(curl_easy_init());
  if (!h) return R{Response(), errors::New("cannot make an HTTP request")};
  CURL* c = h.get();

  // Errors name the address without its query: the query may carry tokens.
  const std::string address = url.substr(0, url.find('?'));
  const std::string methodText(method);
  const std::string noProxy = NoProxyList();
  char errbuf[CURL_ERROR_SIZE] = {};
  Transfer t;
  t.limit = settings_.MaxAnswerBytes;
  t.headerTimeout = settings_.ResponseHeaderTimeout;
  t.start = std::chrono::steady_clock::now();

  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto add = [&](const std::string& line) {
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
    return headers != nullptr;
  };
  bool ownContentType = false;  // the caller names the body's type
  for (const std::string& line : headerLines) {
    if (line.size() >= 13 && strncasecmp(line.c_str(), "Content-Type:", 13) == 0) {
      ownContentType = true;
    }
    if (!add(line)) return R{Response(), errors::New("cannot make an HTTP request")};
  }
  // Empty values drop the headers curl would add on its own.
  if ((!ownContentType && !add("Content-Type:")) || !add("Expect:")) {
    return R{Response(), errors::New("cannot make an HTTP request")};
  }

  if (pool_->share) curl_easy_setopt(c, CURLOPT_SHARE, pool_->share);
  if (settings_.MaxIdleConns > 0) {
    curl_easy_setopt(c, CURLOPT_MAXCONNECTS, static_cast<long>(settings_.MaxIdleConns));
  }
  if (settings_.IdleConnTimeout.count() > 0) {
    curl_easy_setopt(c, CURLOPT_MAXAGE_CONN, static_cast<long>(settings_.IdleConnTimeout.count()));
  }
  if (settings_.Timeout.count() > 0) {
    curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(settings_.Timeout.count()));
  }
  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_NOPROXY, noProxy.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, &OnProgress);
  curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
  curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
  if (body) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body->size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body->data());
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, methodText.c_str());
  } else if (methodText == "GET") {
    curl_easy_setopt(c, CURLOPT_HTTPGET, 1L);
  } else if (methodText == "HEAD") {
    curl_easy_setopt(c, CURLOPT_NOBODY, 1L);
  } else {
    if (methodText == "POST" || methodText == "PUT" || methodText == "PATCH") {
      // An explicit empty body: servers may refuse these methods without a
      // Content-Length.
      curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(0));
      curl_easy_setopt(c, CURLOPT_POSTFIELDS, "");
    }
    curl_easy_setopt(c, CURLOPT_CUSTOMREQUEST, methodText.c_str());
  }

  const CURLcode rc = curl_easy_perform(c);
  if (rc != CURLE_OK) {
    std::string detail = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);
    if (t.headerTimedOut) detail = "timeout awaiting response headers";
    if (t.headersDone) {
      errors::Error cause =
          t.overLimit ? errors::Errorf("answer body longer than %d bytes", settings_.MaxAnswerBytes)
                      : errors::Foreign(detail);
      return R{Response(), errors::WithMsg(cause, "error reading response body")};
    }
    return R{Response(),
             errors::Foreign(helpers::Sprintf("%s %q: %s", methodText, address, detail))};
  }
  Response resp;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &resp.Status);
  resp.Body = std::move(t.body);
  return R{std::move(resp), nullptr};
}

std::string FormEncode(const std::map<std::string, std::string, std::less<>>& values) {
  std::string out;
  for (const auto& [key, value] : values) {
    if (!out.empty()) out.push_back('&');
    helpers::AppendQueryEscaped(out, key);
    out.push_back('=');
    helpers::AppendQueryEscaped(out, value);
  }
  return out;
}

}  // namespace omnix::httpclient
