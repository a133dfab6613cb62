// The access token a session keeps, stored as its JSON text. It has the
// fields and JSON keys of the authentication services' token; the store
// only writes and reads it.
#pragma once

#include <string>
#include <tuple>

#include "lib/json/codec.h"
#include "model/date/time.h"
#include "model/records/codec.h"

namespace omnix::hxwsdb {

struct Token {
  std::string AccessToken;   // the token itself
  std::string TokenType;     // its type, such as "Bearer"; may be empty
  std::string RefreshToken;  // renews the token; may be empty
  date::Time Expiry;         // when it expires; the zero instant: never

  static constexpr auto JsonFields() {
    return std::tuple{json::Field("access_token", &Token::AccessToken),
                      json::Field("token_type", &Token::TokenType, json::OmitEmpty),
                      json::Field("refresh_token", &Token::RefreshToken, json::OmitEmpty),
                      json::Field("expiry", &Token::Expiry)};
  }
};

}  // namespace omnix::hxwsdb
