// The account client of the authentication service: which accounts a signed-in
// user may act for. It adds no call of its own; the login code asks
// GET "/signinas/options" through the generic client (SignInAsOptionsPath)
// and lets the user choose from a non-empty answer.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lib/hxbase/genapi/genapi.h"
#include "lib/json/codec.h"

namespace omnix::authapi {

// The path of the accounts a user may act for; the answer is a list of
// SignInAsOption.
inline constexpr std::string_view SignInAsOptionsPath = "/signinas/options";

// One account a user may act for.
struct SignInAsOption {
  int64_t ID = 0;    // account number
  std::string Name;  // account name

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("ID", &SignInAsOption::ID),
                      json::Field("Name", &SignInAsOption::Name)};
  }
};

// The base address: the authentication service's (auth::DefaultServer).
std::string DefaultServer();

// A client of the authentication service; it offers the generic client's calls.
class API : public genapi::API {
 public:
  using genapi::API::API;
};

// A client at DefaultServer, then the caller's options (callers set Token to
// the user's token type, a blank and the access token). Never fails.
API NewAPI(const std::vector<genapi::Option>& opts = {});

}  // namespace omnix::authapi
