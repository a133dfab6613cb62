#include "lib/hxbase/payapi/payapi.h"

#include <mutex>

#include "lib/helpers/general/general.h"

namespace omnix::payapi {
namespace {

// The base-address setting, made on first use so that it is there also for
// callers during static initialisation.
struct ServerSetting {
  std::mutex mu;                      // guards value
  std::string value{kDefaultServer};  // scheme and host
};

ServerSetting& Setting() {
  static ServerSetting s;
  return s;
}

}  // namespace

std::string DefaultServer() {
  ServerSetting& s = Setting();
  std::lock_guard lock(s.mu);
  return s.value;
}

void SetDefaultServer(std::string server) {
  ServerSetting& s = Setting();
  std::lock_guard lock(s.mu);
  s.value = std::move(server);
}

PublicAPI NewPublicAPI(const std::vector<genapi::Option>& opts) {
  genapi::Options o;
  genapi::WithServer(DefaultServer())(o);
  for (const genapi::Option& opt : opts) {
    if (opt) opt(o);
  }
  return PublicAPI(std::move(o));
}

errors::Result<pay::CaptureResponse> PublicAPI::Capture2(
    std::string_view dataToken, std::string_view paymentToken,
    std::span<const int64_t> changePIDs) const {
  const genapi::Params params = {
      {"dataToken", std::string(dataToken)},
      {"paymentToken", std::string(paymentToken)},
      {"changePIDs", helpers::JoinInts(changePIDs, ",")},
  };
  pay::CaptureResponse resp;
  errors::Error err = RequestObject("GET", "/capture2", params, genapi::Body(), resp);
  if (err) return {pay::CaptureResponse(), std::move(err)};
  return {std::move(resp), nullptr};
}

}  // namespace omnix::payapi
