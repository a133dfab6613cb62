// Access tokens of the maker's data authentication service: a token for a
// user or an API key, and a trust token for a browser or device. The calls,
// their answers and errors follow those of the authentication service
// (lib/hxbase/auth), whose Token record and expiry rule they share; each
// call uses a transport of its own with a 10 s time-out.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/hxbase/auth/auth.h"
#include "lib/log/errors/errors.h"

namespace omnix::data::authapi {

using Token = auth::Token;

// The base address of the data authentication service until
// SetDefaultServer names another; a reserved domain that reaches nobody.
inline constexpr std::string_view kDefaultServer = "https://dataauth.omnix.invalid";
std::string DefaultServer();
void SetDefaultServer(std::string server);

// The request of TokenGet.
struct Options {
  std::string User;        // user name
  std::string PW;          // password
  std::string TOTP;        // one-time code
  std::string TrustToken;  // a trust token of this browser or device
  std::string ApiKey;      // an API key
};

using Option = std::function<void(Options&)>;
Option WithUser(std::string v);
Option WithPW(std::string v);
Option WithTOTP(std::string v);
Option WithTrustToken(std::string v);
Option WithApiKey(std::string v);

// A new token: POST "/token/get" with "apikey", "pw", "totp", "trusttoken"
// and "user".
errors::Result<Token> TokenGet(const std::vector<Option>& opts);

// A trust token: POST "/token/trusttoken" with "pw", "totp" and "user"; the
// answer body as it is.
errors::Result<std::string> TokenTrustToken(std::string_view user, std::string_view pw,
                                            std::string_view totp);

}  // namespace omnix::data::authapi
