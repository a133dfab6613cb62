#include "lib/hxbase/genapi/genapi.h"

#include <curl/curl.h>

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "lib/helpers/format/format.h"
#include "lib/helpers/general/json_text.h"
#include "lib/helpers/query.h"
#include "model/date/time.h"
#include "model/decimal/decimal.h"

namespace omnix::genapi {

Option WithServer(std::string server) {
  return [server = std::move(server)](Options& o) { o.Server = server; };
}

Option WithToken(std::string token) {
  return [token = std::move(token)](Options& o) { o.Token = token; };
}

Option WithMaxAnswerBytes(int64_t bytes) {
  return [bytes](Options& o) { o.MaxAnswerBytes = bytes; };
}

// ---- Parameters -----------------------------------------------------------------

namespace {

errors::Error UnsupportedParam() { return errors::New("unsupport param type"); }

template <class I>
bool IntegerText(const std::any& a, std::string& out) {
  const I* p = std::any_cast<I>(&a);
  if (!p) return false;
  out = std::to_string(*p);
  return true;
}

template <class I>
bool IntegerListText(const std::any& a, std::string& out) {
  const auto* p = std::any_cast<std::vector<I>>(&a);
  if (!p) return false;
  out.clear();
  for (size_t i = 0; i < p->size(); ++i) {
    if (i > 0) out.push_back(',');
    out += std::to_string((*p)[i]);
  }
  return true;
}

// The shortest digits that read back as f, in plain notation.
std::string PlainFloat(double f) {
  if (std::isnan(f)) return "NaN";
  if (std::isinf(f)) return f > 0 ? "+Inf" : "-Inf";
  // Plain notation of the extremes needs 309 digits before the point or 324
  // after it.
  std::array<char, 400> buf;
  const auto [end, ec] =
      std::to_chars(buf.data(), buf.data() + buf.size(), f, std::chars_format::fixed);
  (void)ec;  // the buffer holds every double in plain notation
  return std::string(buf.data(), end);
}

}  // namespace

errors::Result<std::optional<std::string>> ParamText(const std::any& a) {
  using R = errors::Result<std::optional<std::string>>;
  if (!a.has_value()) return R{std::nullopt, nullptr};
  std::string out;
  if (const auto* s = std::any_cast<std::string>(&a)) return R{*s, nullptr};
  if (const auto* s = std::any_cast<std::string_view>(&a)) return R{std::string(*s), nullptr};
  if (const auto* s = std::any_cast<const char*>(&a)) {
    return R{std::string(*s ? *s : ""), nullptr};
  }
  if (const auto* b = std::any_cast<bool>(&a)) return R{*b ? "true" : "false", nullptr};
  if (const auto* f = std::any_cast<double>(&a)) return R{PlainFloat(*f), nullptr};
  if (const auto* d = std::any_cast<decimal::Decimal>(&a)) return R{d->ToString(), nullptr};
  if (const auto* t = std::any_cast<date::Time>(&a)) {
    return R{t->Format(date::RFC3339), nullptr};
  }
  if (const auto* l = std::any_cast<std::vector<bool>>(&a)) {
    for (size_t i = 0; i < l->size(); ++i) {
      if (i > 0) out.push_back(',');
      out.push_back((*l)[i] ? '1' : '0');
    }
    return R{std::move(out), nullptr};
  }
  if (IntegerText<short>(a, out) || IntegerText<int>(a, out) || IntegerText<long>(a, out) ||
      IntegerText<long long>(a, out) || IntegerText<unsigned short>(a, out) ||
      IntegerText<unsigned>(a, out) || IntegerText<unsigned long>(a, out) ||
      IntegerText<unsigned long long>(a, out)) {
    return R{std::move(out), nullptr};
  }
  if (IntegerListText<short>(a, out) || IntegerListText<int>(a, out) ||
      IntegerListText<long>(a, out) || IntegerListText<long long>(a, out) ||
      IntegerListText<unsigned short>(a, out) || IntegerListText<unsigned>(a, out) ||
      IntegerListText<unsigned long>(a, out) || IntegerListText<unsigned long long>(a, out)) {
    return R{std::move(out), nullptr};
  }
  return R{std::nullopt, UnsupportedParam()};
}

errors::Result<std::string> EncodeParams(const Params& params) {
  // The map keeps its keys in ascending byte order, which is the order of
  // the encoding.
  std::string out;
  for (const auto& [key, value] : params) {
    auto [text, err] = ParamText(value);
    if (err) return {std::string(), std::move(err)};
    if (!text) continue;
    if (!out.empty()) out.push_back('&');
    helpers::AppendQueryEscaped(out, key);
    out.push_back('=');
    helpers::AppendQueryEscaped(out, *text);
  }
  return {std::move(out), nullptr};
}

// ---- The client -----------------------------------------------------------------

API::API(Options opts) : opts_(std::move(opts)) {}

API NewAPI(const std::vector<Option>& opts) {
  Options o;
  for (const Option& opt : opts) {
    if (opt) opt(o);
  }
  return API(std::move(o));
}

errors::Result<std::string> API::GetToken() const { return {opts_.Token, nullptr}; }

errors::Result<std::string> API::URL(std::string_view uri, const Params& params) const {
  auto [query, err] = EncodeParams(params);
  if (err) return {std::string(), std::move(err)};
  std::string url;
  url.reserve(opts_.Server.size() + uri.size() + 1 + query.size());
  url.append(opts_.Server).append(uri).append("?").append(query);
  return {std::move(url), nullptr};
}

namespace {

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// An HTTP method is a token (RFC 9110): it goes into the request line as it
// is, so nothing else may pass.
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

// What one transfer has received so far.
struct Transfer {
  std::string body;          // the answer body
  int64_t limit = 0;         // largest body accepted, bytes
  bool overLimit = false;    // the body grew beyond limit
  long status = 0;           // status of the last status line seen
  bool headersDone = false;  // the final answer's header is complete: the body is being read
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

errors::Result<std::string> API::Request(std::string_view method, std::string_view uri,
                                         const Params& params, const Body& body) const {
  using R = errors::Result<std::string>;
  if (body.Err()) return R{std::string(), errors::Wrap(body.Err())};
  auto [url, urlErr] = URL(uri, params);
  if (urlErr) return R{std::string(), std::move(urlErr)};
  if (!ValidMethod(method)) {
    return R{std::string(), errors::Errorf("invalid method %q", std::string(method))};
  }
  auto [token, tokenErr] = GetToken();
  if (tokenErr) return R{std::string(), std::move(tokenErr)};

  GlobalInit();
  std::unique_ptr<CURL, CurlDeleter> h(curl_easy_init());
  if (!h) return R{std::string(), errors::New("cannot make an HTTP request")};
  CURL* c = h.get();

  // Errors name the address without its query: the query may carry tokens.
  const std::string address = opts_.Server + std::string(uri);
  const std::string methodText(method);
  const std::string noProxy = NoProxyList();
  char errbuf[CURL_ERROR_SIZE] = {};
  Transfer t;
  t.limit = opts_.MaxAnswerBytes;

  // The header is sent also when the token is empty: "Name;" is curl's way
  // to send a header without a value. "Content-Type:" and "Expect:" drop the
  // headers curl would add on its own.
  std::unique_ptr<curl_slist, SlistDeleter> headers;
  auto add = [&](const std::string& line) {
    headers.reset(curl_slist_append(headers.release(), line.c_str()));
  };
  add(token.empty() ? std::string("Authorization;") : "Authorization: " + token);
  add("Content-Type:");
  add("Expect:");
  if (!headers) return R{std::string(), errors::New("cannot make an HTTP request")};

  curl_easy_setopt(c, CURLOPT_URL, url.c_str());
  curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(kRequestTimeout.count() * 1000));
  curl_easy_setopt(c, CURLOPT_NOPROXY, noProxy.c_str());
  curl_easy_setopt(c, CURLOPT_ERRORBUFFER, errbuf);
  curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
  curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, &OnBody);
  curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, &OnHeader);
  curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
  if (body.Present()) {
    curl_easy_setopt(c, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(body.Bytes().size()));
    curl_easy_setopt(c, CURLOPT_POSTFIELDS, body.Bytes().data());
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
    const std::string detail = errbuf[0] ? std::string(errbuf) : curl_easy_strerror(rc);
    if (t.headersDone) {
      errors::Error cause =
          t.overLimit ? errors::Errorf("answer body longer than %d bytes", opts_.MaxAnswerBytes)
                      : errors::Foreign(detail);
      return R{std::string(), errors::WithMsg(cause, "error reading response body")};
    }
    return R{
        std::string(),
        errors::Wrap(errors::Foreign(helpers::Sprintf("%s %q: %s", methodText, address, detail)))};
  }
  long status = 0;
  curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
  if (status != 200) {
    return R{std::string(), errors::New(helpers::ParseJSONError(t.body), errors::ErrNo(status))};
  }
  return R{std::move(t.body), nullptr};
}

}  // namespace omnix::genapi
