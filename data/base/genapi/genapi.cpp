#include "data/base/genapi/genapi.h"

#include <boost/json/stream_parser.hpp>
#include <iterator>
#include <sstream>

#include "data/base/authapi/authapi.h"
#include "lib/helpers/general/json_text.h"
#include "lib/hxbase/httpclient/httpclient.h"
#include "lib/json/reader.h"
#include "model/decimal/decimal.h"

namespace omnix::data::genapi {

Option WithUser(std::string v) {
  return [v = std::move(v)](Options& o) { o.User = v; };
}
Option WithPW(std::string v) {
  return [v = std::move(v)](Options& o) { o.PW = v; };
}
Option WithApiKey(std::string v) {
  return [v = std::move(v)](Options& o) { o.ApiKey = v; };
}
Option WithToken(std::string v) {
  return [v = std::move(v)](Options& o) { o.Token = v; };
}
Option WithServer(std::string v) {
  return [v = std::move(v)](Options& o) { o.Server = v; };
}
Option WithCacheFunc(CacheFunc f) {
  return [f = std::move(f)](Options& o) { o.Cache = f; };
}
Option WithMaxAnswerBytes(int64_t bytes) {
  return [bytes](Options& o) { o.MaxAnswerBytes = bytes; };
}

errors::Result<std::optional<std::string>> ParamText(const std::any& a) {
  using R = errors::Result<std::optional<std::string>>;
  if (const auto* l = std::any_cast<std::vector<decimal::Decimal>>(&a)) {
    std::string out;
    for (size_t i = 0; i < l->size(); ++i) {
      if (i > 0) out.push_back(',');
      out += (*l)[i].ToString();
    }
    return R{std::move(out), nullptr};
  }
  if (const auto* l = std::any_cast<std::vector<std::string>>(&a)) {
    std::string out;
    for (size_t i = 0; i < l->size(); ++i) {
      if (i > 0) out.push_back(',');
      out += (*l)[i];
    }
    return R{std::move(out), nullptr};
  }
  return omnix::genapi::ParamText(a);
}

errors::Result<std::map<std::string, std::string, std::less<>>> ToURLValues(const Params& params) {
  std::map<std::string, std::string, std::less<>> out;
  for (const auto& [key, value] : params) {
    auto [text, err] = ParamText(value);
    if (err) return {{}, std::move(err)};
    if (text) out.emplace(key, std::move(*text));
  }
  return {std::move(out), nullptr};
}

Body FromStream(std::istream& in) {
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  return Body::Of(bytes);
}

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
  return state_->token.Get([this] {
    return authapi::TokenGet({authapi::WithUser(opts_.User), authapi::WithPW(opts_.PW),
                              authapi::WithApiKey(opts_.ApiKey)});
  });
}

errors::Result<std::string> API::URL(std::string_view uri, const Params* params) const {
  std::string url = opts_.Server + std::string(uri);
  if (!params) return {std::move(url), nullptr};
  auto [values, err] = ToURLValues(*params);
  if (err) return {std::string(), std::move(err)};
  const std::string query = httpclient::FormEncode(values);
  if (!query.empty()) {
    url.push_back(uri.find('?') == std::string_view::npos ? '?' : '&');
    url.append(query);
  }
  return {std::move(url), nullptr};
}

errors::Result<std::string> API::requestStream(std::string_view method, std::string_view uri,
                                               const Params* params, const Body& body) const {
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

errors::Result<std::string> API::Request(std::string_view method, std::string_view uri,
                                         const Params* params, const Body& body) const {
  return requestStream(method, uri, params, body);
}

errors::Result<std::string_view> API::FirstValue(std::string_view data) {
  // The stream parser stops at the end of the first complete value, as a
  // stream decoder does; what follows it is never looked at.
  boost::json::parse_options opt;
  opt.max_depth = json::kMaxNesting;
  opt.allow_invalid_utf8 = true;
  boost::json::stream_parser p(boost::json::storage_ptr(), opt);
  boost::json::error_code ec;
  const size_t n = p.write_some(data.data(), data.size(), ec);
  if (!ec && !p.done()) p.finish(ec);
  if (ec) {
    if (data.find_first_not_of(" \t\r\n") == std::string_view::npos)
      return {{}, errors::New("EOF")};
    return {{}, errors::New("json: " + ec.message())};
  }
  return {data.substr(0, n), nullptr};
}

}  // namespace omnix::data::genapi
