#include "data/base/mainapi/mainapi.h"

#include "lib/hxbase/httpclient/httpclient.h"

namespace omnix::data::mainapi {
namespace {

httpclient::StringSetting& Server() {
  static httpclient::StringSetting s(kDefaultServer);
  return s;
}

}  // namespace

std::string DefaultServer() { return Server().Get(); }
void SetDefaultServer(std::string server) { Server().Set(std::move(server)); }

API NewAPI(const std::vector<genapi::Option>& opts) {
  genapi::Options o;
  genapi::WithServer(DefaultServer())(o);
  for (const genapi::Option& opt : opts) {
    if (opt) opt(o);
  }
  return API(std::move(o));
}

errors::Error API::EventsErrorReport(int64_t eventID,
                                     const basedata::EventErrorReport& report) const {
  const genapi::Params params = {{"eventID", eventID}};
  return Request("POST", "/events/errorreport", &params, genapi::Body::Of(report)).err;
}

}  // namespace omnix::data::mainapi
