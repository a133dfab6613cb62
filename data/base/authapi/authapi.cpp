#include "data/base/authapi/authapi.h"

#include "lib/hxbase/httpclient/httpclient.h"

namespace omnix::data::authapi {
namespace {

httpclient::StringSetting& Server() {
  static httpclient::StringSetting s(kDefaultServer);
  return s;
}

template <class F>
Option Setter(std::string v, F field) {
  return [v = std::move(v), field](Options& o) { o.*field = v; };
}

std::shared_ptr<httpclient::Client> Transport() {
  return httpclient::NewClient(httpclient::DefaultTransport(std::chrono::seconds(10)));
}

}  // namespace

std::string DefaultServer() { return Server().Get(); }
void SetDefaultServer(std::string server) { Server().Set(std::move(server)); }

Option WithUser(std::string v) { return Setter(std::move(v), &Options::User); }
Option WithPW(std::string v) { return Setter(std::move(v), &Options::PW); }
Option WithTOTP(std::string v) { return Setter(std::move(v), &Options::TOTP); }
Option WithTrustToken(std::string v) { return Setter(std::move(v), &Options::TrustToken); }
Option WithApiKey(std::string v) { return Setter(std::move(v), &Options::ApiKey); }

errors::Result<Token> TokenGet(const std::vector<Option>& opts) {
  Options o;
  for (const Option& opt : opts) {
    if (opt) opt(o);
  }
  auto [body, err] = auth::PostForm(*Transport(), DefaultServer() + "/token/get",
                                    {{"user", o.User},
                                     {"pw", o.PW},
                                     {"totp", o.TOTP},
                                     {"trusttoken", o.TrustToken},
                                     {"apikey", o.ApiKey}});
  if (err) return {Token(), std::move(err)};
  Token t;
  if (errors::Error decodeErr = json::Unmarshal(body, t)) return {Token(), std::move(decodeErr)};
  return {std::move(t), nullptr};
}

errors::Result<std::string> TokenTrustToken(std::string_view user, std::string_view pw,
                                            std::string_view totp) {
  return auth::PostForm(
      *Transport(), DefaultServer() + "/token/trusttoken",
      {{"user", std::string(user)}, {"pw", std::string(pw)}, {"totp", std::string(totp)}});
}

}  // namespace omnix::data::authapi
