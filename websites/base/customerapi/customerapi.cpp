#include "websites/base/customerapi/customerapi.h"

#include "lib/hxbase/httpclient/httpclient.h"

namespace omnix::customerapi {
namespace {

httpclient::StringSetting& Server() {
  static httpclient::StringSetting s(kDefaultServer);
  return s;
}

}  // namespace

std::string DefaultServer() { return Server().Get(); }
void SetDefaultServer(std::string server) { Server().Set(std::move(server)); }

API NewAPI(const std::vector<data::genapi::Option>& opts) {
  data::genapi::Options o;
  data::genapi::WithServer(DefaultServer())(o);
  for (const data::genapi::Option& opt : opts) {
    if (opt) opt(o);
  }
  return API(std::move(o));
}

errors::Result<customerapi::Info> API::Info() const {
  customerapi::Info out;
  errors::Error err = RequestObject("GET", "/info", nullptr, data::genapi::Body(), out);
  return {std::move(out), std::move(err)};
}

}  // namespace omnix::customerapi
