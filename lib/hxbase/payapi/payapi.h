// The client of the online payment service's public interface, as the event
// server uses it: capturing the payment of an online registration when the
// registration is saved.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/hxbase/genapi/genapi.h"
#include "lib/log/errors/errors.h"
#include "model/pay/pay.h"

namespace omnix::payapi {

// The base address of the payment service until SetDefaultServer names
// another. The real service's address is a deployment setting; this one
// belongs to a reserved domain and reaches nobody.
inline constexpr std::string_view kDefaultServer = "https://pay.omnix.invalid";

// The setting of the payment service's base address (scheme and host, no
// trailing slash) that NewPublicAPI starts from. Safe from any thread.
std::string DefaultServer();
void SetDefaultServer(std::string server);

// A client of the payment service; it offers the generic client's calls.
class PublicAPI : public genapi::API {
 public:
  using genapi::API::API;

  // Captures the payment of a registration: GET "/capture2" with the
  // parameters "dataToken", "paymentToken" and "changePIDs" (the record IDs
  // in their order, joined by ","; empty when there are none). changePIDs
  // holds, per request record in order, the record's existing ID or the one
  // reserved for the new participant. Errors are those of the generic
  // client; for an answer other than 200 the error number is the status and
  // the message the service's.
  errors::Result<pay::CaptureResponse> Capture2(std::string_view dataToken,
                                                std::string_view paymentToken,
                                                std::span<const int64_t> changePIDs) const;
};

// A client at DefaultServer, then the caller's options in order (so one may
// still name another server). Without options it sends no credentials: the
// Authorization header is empty. Never fails.
PublicAPI NewPublicAPI(const std::vector<genapi::Option>& opts = {});

}  // namespace omnix::payapi
