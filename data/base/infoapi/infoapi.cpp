#include "data/base/infoapi/infoapi.h"

#include "lib/hxbase/httpclient/httpclient.h"

namespace omnix::data::infoapi {
namespace {

httpclient::StringSetting& Server() {
  static httpclient::StringSetting s(kDefaultServer);
  return s;
}

template <class T>
errors::Result<T> Get(const PublicAPI& api, std::string_view uri, const genapi::Params& params) {
  T out;
  if (errors::Error err = api.RequestObject("GET", uri, &params, genapi::Body(), out)) {
    return {T(), std::move(err)};
  }
  return {std::move(out), nullptr};
}

}  // namespace

std::string DefaultServer() { return Server().Get(); }
void SetDefaultServer(std::string server) { Server().Set(std::move(server)); }

PublicAPI NewPublicAPI() {
  genapi::Options o;
  o.Server = DefaultServer();
  return PublicAPI(std::move(o));
}

errors::Result<BankCheckResult> PublicAPI::BankingCheckSEPA(std::string_view iban,
                                                            std::string_view bic) const {
  return Get<BankCheckResult>(*this, "/banking/checkSEPA",
                              {{"iban", std::string(iban)}, {"bic", std::string(bic)}});
}

errors::Result<BankCheckResult> PublicAPI::BankingCheckIBAN(std::string_view iban) const {
  return Get<BankCheckResult>(*this, "/banking/checkIBAN", {{"iban", std::string(iban)}});
}

errors::Result<BankCheckResult> PublicAPI::BankingCheckBIC(std::string_view bic) const {
  return Get<BankCheckResult>(*this, "/banking/checkBIC", {{"bic", std::string(bic)}});
}

errors::Result<GeoLocation> PublicAPI::GeoLocationValidated(const basedata::Address& a) const {
  return Get<GeoLocation>(*this, "/geolocateValidated", genapi::ParamsFromStruct(a));
}

}  // namespace omnix::data::infoapi
