// Access tokens of the maker's authentication service: a token for a user
// (with a one-time code, a trust token or on behalf of another account), for
// an API key or a user token; renewal with a refresh token; and a trust token
// for a browser or device.
//
// Every call is one POST of a form (keys in ascending order, every key of
// the call present also when empty), not retried:
//   - a transport failure is returned as it is;
//   - a body that breaks off is "error reading response body: " and the cause;
//   - status 200: the token calls decode the body as a Token (a decoding
//     error as it is), the trust-token call returns the body itself;
//   - any other status: the service's message (the "Error" member of a JSON
//     body, else the body text) with the status as error number. A login that
//     needs a one-time code answers "totp code needed".
// Nothing is cached here and no state is kept: calls may run in parallel.
#pragma once

#include <chrono>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

#include "lib/hxbase/httpclient/httpclient.h"
#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/date/time.h"

namespace omnix::auth {

// An access token of the authentication services.
struct Token {
  std::string AccessToken;   // the token itself
  std::string TokenType;     // its type, such as "Bearer"; may be empty
  std::string RefreshToken;  // renews the token; may be empty
  date::Time Expiry;         // when it expires; the zero instant: never

  // Expired from 10 s before Expiry on (by TimeNow), so that a token is not
  // sent that runs out on the way; a token without expiry never expires.
  bool Expired() const;
  // Not expired and with an access token.
  bool Valid() const;

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("access_token", &Token::AccessToken),
                      json::Field("token_type", &Token::TokenType, json::OmitEmpty),
                      json::Field("refresh_token", &Token::RefreshToken, json::OmitEmpty),
                      json::Field("expiry", &Token::Expiry)};
  }
};

// How long before its expiry a token counts as expired.
inline constexpr std::chrono::seconds kExpiryDelta{10};

// The clock of the expiry rule: the current instant unless a test replaced it.
date::Time TimeNow();
// Replaces the clock; nullptr restores the real one. Safe from any thread.
void SetTimeNow(date::Time (*now)());

// The base address of the authentication service until SetDefaultServer
// names another. The real address is a deployment setting; this one belongs
// to a reserved domain and reaches nobody.
inline constexpr std::string_view kDefaultServer = "https://auth.omnix.invalid";
// The setting of the service's base address (scheme and host, no trailing
// slash). Safe from any thread.
std::string DefaultServer();
void SetDefaultServer(std::string server);

// The request of GetNewToken.
struct Options {
  std::string User;                                // user name
  std::string PW;                                  // password
  std::string SignInAs;                            // the account to act for
  std::string TOTP;                                // one-time code
  std::string TrustToken;                          // a trust token of this browser or device
  std::string ApiKey;                              // an API key
  std::string HXUserToken;                         // a user token
  std::string Hash;                                // a hash the service checks
  std::shared_ptr<httpclient::Client> HTTPClient;  // transport; absent: one of its own
  std::string Aud;  // the audience the token is for; empty: the service's default
};

// Edits Options; applied in order to an empty record.
using Option = std::function<void(Options&)>;
Option WithUser(std::string v);
Option WithPW(std::string v);
Option WithSignInAs(std::string v);
Option WithTOTP(std::string v);
Option WithTrustToken(std::string v);
Option WithApiKey(std::string v);
Option WithHXUserToken(std::string v);
Option WithHash(std::string v);
Option WithHTTPClient(std::shared_ptr<httpclient::Client> c);
Option WithAud(std::string v);

// A new token: POST "/token/get" (with "?aud=" and the audience when one is
// given) with the keys "apikey", "hash", "hxuser_token", "pw", "signinas",
// "totp", "trusttoken" and "user". Without HTTPClient it uses a transport of
// its own: 1 idle connection, 15 s idle, 30 s for the header and the whole.
errors::Result<Token> GetNewToken(const std::vector<Option>& opts);

// A renewed token: POST "/token/refresh" (with "?aud=" when audience is not
// empty) with the key "refresh_token"; 10 s time-out.
errors::Result<Token> RefreshToken(std::string_view refreshToken, std::string_view audience);

// A trust token for this browser or device: POST "/token/trusttoken" with
// "pw", "totp" and "user"; the answer body as it is. 10 s time-out.
errors::Result<std::string> TokenTrustToken(std::string_view user, std::string_view pw,
                                            std::string_view totp);

// One cached token of a client, shared by its callers: Get fetches a new one
// when there is none or it is no longer Valid, holding the lock through the
// fetch so that concurrent callers wait for one fetch and then share its
// token. A failed fetch empties the cache and is returned as it came.
class TokenCache {
 public:
  using Fetch = std::function<errors::Result<Token>()>;
  // The Authorization value: the token's type, a blank and its access token.
  errors::Result<std::string> Get(const Fetch& fetch);

 private:
  std::mutex mu_;               // guards token_; held through a fetch
  std::optional<Token> token_;  // the cached token; absent at first
};

// The common step of the token services' calls (also of the data
// authentication service): POSTs the form to url and gives the body of a 200
// answer, else the errors above.
errors::Result<std::string> PostForm(const httpclient::Client& client, const std::string& url,
                                     const std::map<std::string, std::string, std::less<>>& form);

}  // namespace omnix::auth
