#include "lib/hxbase/genapi/genapi.h"

#include <array>
#include <charconv>
#include <cmath>
#include <cstdlib>
#include <mutex>

#include "lib/helpers/format/format.h"
#include "lib/helpers/general/json_text.h"
#include "lib/helpers/query.h"
#include "lib/hxbase/auth/auth.h"
#include "model/date/time.h"
#include "model/decimal/decimal.h"

namespace omnix::genapi {

Option WithUser(std::string user) {
  return [user = std::move(user)](Options& o) { o.User = user; };
}

Option WithPW(std::string pw) {
  return [pw = std::move(pw)](Options& o) { o.PW = pw; };
}

Option WithApiKey(std::string key) {
  return [key = std::move(key)](Options& o) { o.ApiKey = key; };
}

Option WithHost(std::string host) {
  return [host = std::move(host)](Options& o) { o.Host = host; };
}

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

// What copies of one client share: the transport with its connection pool
// and the cached token.
struct API::State {
  std::shared_ptr<httpclient::Client> http;  // the transport
  auth::TokenCache token;                    // the cached token
};

API::API(Options opts) : opts_(std::move(opts)), state_(std::make_shared<State>()) {
  httpclient::Settings s;
  s.MaxIdleConns = kMaxIdleConns;
  s.IdleConnTimeout = kIdleConnTimeout;
  s.ResponseHeaderTimeout = kResponseHeaderTimeout;
  s.Timeout = kRequestTimeout;
  s.MaxAnswerBytes = opts_.MaxAnswerBytes;
  state_->http = httpclient::NewClient(s);
}

API NewAPI(const std::vector<Option>& opts) {
  Options o;
  for (const Option& opt : opts) {
    if (opt) opt(o);
  }
  return API(std::move(o));
}

errors::Result<std::string> API::GetToken() const {
  using R = errors::Result<std::string>;
  if (!opts_.Token.empty()) return R{opts_.Token, nullptr};
  if (opts_.User.empty() && opts_.PW.empty() && opts_.ApiKey.empty()) return R{"", nullptr};
  // A refresh token is never used: the full credentials are at hand.
  return state_->token.Get([this] {
    return auth::GetNewToken(
        {auth::WithUser(opts_.User), auth::WithPW(opts_.PW), auth::WithApiKey(opts_.ApiKey)});
  });
}

errors::Result<std::string> API::URL(std::string_view uri, const Params& params) const {
  auto [query, err] = EncodeParams(params);
  if (err) return {std::string(), std::move(err)};
  std::string url;
  url.reserve(opts_.Server.size() + uri.size() + 1 + query.size());
  url.append(opts_.Server).append(uri).append("?").append(query);
  return {std::move(url), nullptr};
}

errors::Result<std::string> API::Request(std::string_view method, std::string_view uri,
                                         const Params& params, const Body& body) const {
  using R = errors::Result<std::string>;
  if (body.Err()) return R{std::string(), errors::Wrap(body.Err())};
  auto [url, urlErr] = URL(uri, params);
  if (urlErr) return R{std::string(), std::move(urlErr)};
  if (!httpclient::ValidMethod(method)) {
    return R{std::string(), errors::Errorf("invalid method %q", std::string(method))};
  }
  auto [token, tokenErr] = GetToken();
  if (tokenErr) return R{std::string(), std::move(tokenErr)};
  // "Name;" is curl's way to send a header without a value.
  const std::string auth =
      token.empty() ? std::string("Authorization;") : "Authorization: " + token;
  std::optional<std::string> bytes;
  if (body.Present()) bytes = body.Bytes();
  auto [resp, err] = state_->http->Do(method, url, {auth}, bytes);
  if (err) return R{std::string(), errors::Wrap(err)};
  if (resp.Status != 200) {
    return R{std::string(),
             errors::New(helpers::ParseJSONError(resp.Body), errors::ErrNo(resp.Status))};
  }
  return R{std::move(resp.Body), nullptr};
}

}  // namespace omnix::genapi
