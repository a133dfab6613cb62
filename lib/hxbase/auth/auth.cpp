#include "lib/hxbase/auth/auth.h"

#include <atomic>

#include "lib/helpers/general/json_text.h"
#include "lib/helpers/query.h"

namespace omnix::auth {
namespace {

std::atomic<date::Time (*)()> g_now{nullptr};  // the replaced clock, if any

httpclient::StringSetting& Server() {
  static httpclient::StringSetting s(kDefaultServer);
  return s;
}

// The address with "?aud=" and the audience when there is one.
std::string WithAudience(std::string url, std::string_view aud) {
  if (aud.empty()) return url;
  url.append("?aud=");
  helpers::AppendQueryEscaped(url, aud);
  return url;
}

template <class F>
Option Setter(std::string v, F field) {
  return [v = std::move(v), field](Options& o) { o.*field = v; };
}

}  // namespace

date::Time TimeNow() {
  if (auto* now = g_now.load()) return now();
  return date::Now();
}

void SetTimeNow(date::Time (*now)()) { g_now.store(now); }

bool Token::Expired() const {
  if (Expiry.IsZero()) return false;
  return Expiry.Add(-std::chrono::duration_cast<date::Duration>(kExpiryDelta)).Before(TimeNow());
}

bool Token::Valid() const { return !AccessToken.empty() && !Expired(); }

std::string DefaultServer() { return Server().Get(); }
void SetDefaultServer(std::string server) { Server().Set(std::move(server)); }

Option WithUser(std::string v) { return Setter(std::move(v), &Options::User); }
Option WithPW(std::string v) { return Setter(std::move(v), &Options::PW); }
Option WithSignInAs(std::string v) { return Setter(std::move(v), &Options::SignInAs); }
Option WithTOTP(std::string v) { return Setter(std::move(v), &Options::TOTP); }
Option WithTrustToken(std::string v) { return Setter(std::move(v), &Options::TrustToken); }
Option WithApiKey(std::string v) { return Setter(std::move(v), &Options::ApiKey); }
Option WithHXUserToken(std::string v) { return Setter(std::move(v), &Options::HXUserToken); }
Option WithHash(std::string v) { return Setter(std::move(v), &Options::Hash); }
Option WithAud(std::string v) { return Setter(std::move(v), &Options::Aud); }
Option WithHTTPClient(std::shared_ptr<httpclient::Client> c) {
  return [c = std::move(c)](Options& o) { o.HTTPClient = c; };
}

errors::Result<std::string> TokenCache::Get(const Fetch& fetch) {
  std::lock_guard lock(mu_);
  if (!token_ || !token_->Valid()) {
    auto [t, err] = fetch();
    if (err) {
      token_.reset();
      return {std::string(), std::move(err)};
    }
    token_ = std::move(t);
  }
  return {token_->TokenType + " " + token_->AccessToken, nullptr};
}

errors::Result<std::string> PostForm(const httpclient::Client& client, const std::string& url,
                                     const std::map<std::string, std::string, std::less<>>& form) {
  using R = errors::Result<std::string>;
  auto [resp, err] = client.Do("POST", url, {"Content-Type: application/x-www-form-urlencoded"},
                               httpclient::FormEncode(form));
  if (err) return R{std::string(), std::move(err)};
  if (resp.Status != 200) {
    return R{std::string(),
             errors::New(helpers::ParseJSONError(resp.Body), errors::ErrNo(resp.Status))};
  }
  return R{std::move(resp.Body), nullptr};
}

namespace {

errors::Result<Token> DecodeToken(errors::Result<std::string> answer) {
  if (answer.err) return {Token(), std::move(answer.err)};
  Token t;
  if (errors::Error err = json::Unmarshal(answer.value, t)) return {Token(), std::move(err)};
  return {std::move(t), nullptr};
}

}  // namespace

errors::Result<Token> GetNewToken(const std::vector<Option>& opts) {
  Options o;
  for (const Option& opt : opts) {
    if (opt) opt(o);
  }
  std::shared_ptr<httpclient::Client> client = o.HTTPClient;
  if (!client) {
    httpclient::Settings s;
    s.MaxIdleConns = 1;
    s.IdleConnTimeout = std::chrono::seconds(15);
    s.ResponseHeaderTimeout = std::chrono::seconds(30);
    s.Timeout = std::chrono::seconds(30);
    client = httpclient::NewClient(s);
  }
  return DecodeToken(PostForm(*client, WithAudience(DefaultServer() + "/token/get", o.Aud),
                              {{"user", o.User},
                               {"pw", o.PW},
                               {"signinas", o.SignInAs},
                               {"totp", o.TOTP},
                               {"trusttoken", o.TrustToken},
                               {"apikey", o.ApiKey},
                               {"hxuser_token", o.HXUserToken},
                               {"hash", o.Hash}}));
}

errors::Result<Token> RefreshToken(std::string_view refreshToken, std::string_view audience) {
  const auto client = httpclient::NewClient(httpclient::DefaultTransport(std::chrono::seconds(10)));
  return DecodeToken(PostForm(*client, WithAudience(DefaultServer() + "/token/refresh", audience),
                              {{"refresh_token", std::string(refreshToken)}}));
}

errors::Result<std::string> TokenTrustToken(std::string_view user, std::string_view pw,
                                            std::string_view totp) {
  const auto client = httpclient::NewClient(httpclient::DefaultTransport(std::chrono::seconds(10)));
  return PostForm(
      *client, DefaultServer() + "/token/trusttoken",
      {{"user", std::string(user)}, {"pw", std::string(pw)}, {"totp", std::string(totp)}});
}

}  // namespace omnix::auth
