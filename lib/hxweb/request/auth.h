// The callers of web requests: users taken from signed access tokens in the
// Authorization header, the cookie "at" or the query key "access_token", and
// the handler wrapper of routes that need a user.
//
// The verification key (the authentication service's Ed25519 public key, one
// OpenSSH authorized-key line) is a setting given once at start-up.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

#include "lib/hxbase/auth/auth.h"
#include "lib/hxweb/httpio/httpio.h"
#include "lib/hxweb/request/request.h"
#include "lib/log/errors/errors.h"

namespace omnix::request {

// The caller a token names.
struct User {
  int64_t UserID = 0;     // the account
  int64_t SubUserID = 0;  // the account's sub-user; 0 when the token names none
};

// Sets the verification key from its setting. An empty setting logs one
// warning "error decoding public key" and leaves the key empty, so that
// every token check fails; a line that does not decode is an error, and the
// program stops on it rather than run with a key other than the one it was
// given.
errors::Error InitPublicKey(std::string_view line);

// The user of a token issued for the client.
errors::Result<User> GetUserFromToken(const auth::Token& token, std::string_view clientID);
// The client ID (audience) of a token.
errors::Result<std::string> GetClientIDFromToken(const auth::Token& token);

// The user of the Authorization header.
errors::Result<User> GetUserFromAuth(Request& r, std::string_view clientID);
// The user of the cookie "at" (type word, blank, token).
errors::Result<User> GetUserFromCookie(Request& r, std::string_view clientID);
// The user of the query key "access_token" (type word, blank, token).
errors::Result<User> GetUserFromQryParam(Request& r, std::string_view clientID);
// The client ID of the Authorization header's token.
errors::Result<std::string> GetClientFromAuth(Request& r);

// A handler of a route that needs a user.
using AuthHandlerFunc = std::function<errors::Error(Request&, const User&)>;
// Builds the Request, takes the user from the Authorization header and runs
// the handler; a failure on either side is answered with ReturnErr.
httpio::Handler HandleWithAuth(std::string clientID, AuthHandlerFunc handler);

}  // namespace omnix::request
