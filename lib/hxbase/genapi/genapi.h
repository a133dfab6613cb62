// The generic client of the maker's online services. Every call to one of
// them goes through it: it holds the service's base address and token, turns
// a parameter map into the query, sends an optional body, and turns the
// answer into bytes, a decoded record or an error whose error number is the
// HTTP status.
//
// Contract of a call (Request, RequestObject), first failure wins:
//   1. The body: none, a text or bytes as they are, anything else as JSON
//      (Body::Of); a value without JSON form fails here.
//   2. The address: Server + uri + "?" + the parameters, always with the "?".
//      Parameters are written with their keys in ascending order, form
//      encoded (a blank as "+"); absent values are left out; a value of a
//      kind ParamText does not know fails with "unsupport param type" before
//      anything is sent.
//   3. The header Authorization is the client's token (GetToken), sent also
//      when empty. No Content-Type is set, also not for JSON.
//   4. The transport: 2 idle connections kept for 15 s, 30 s for the
//      answer's header and for the whole request. A transport failure is
//      returned wrapped; a body that breaks off or passes MaxAnswerBytes is
//      "error reading response body: " and the cause; any status but 200 is
//      an error with the service's message (the "Error" member of its JSON
//      answer, else the whole body) and the status as error number. Nothing
//      is retried.
//   5. RequestObject decodes the 200 answer as JSON into the destination.
//
// Tokens (GetToken): a fixed Token option is used as it is; without User, PW
// and ApiKey the header is empty; otherwise one token is fetched from the
// authentication service with those three and cached, under a lock so that
// concurrent callers wait for one fetch, until it counts as expired (10 s
// before its expiry); then a new one is fetched with the full credentials.
//
// One API may serve several threads at once; it is not changed after it is
// made. The transport (libcurl) stays out of this header.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lib/hxbase/httpclient/httpclient.h"
#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"

namespace omnix::genapi {

// The longest a call waits for its answer, header and body together: the
// services answer at once or not at all, and a registration must not hang.
inline constexpr std::chrono::seconds kRequestTimeout{30};
// The longest a call waits for the answer's header.
inline constexpr std::chrono::seconds kResponseHeaderTimeout{30};
// Idle connections kept per client, and for how long.
inline constexpr int kMaxIdleConns = 2;
inline constexpr std::chrono::seconds kIdleConnTimeout{15};

// The largest answer body read by default.
inline constexpr int64_t kDefaultMaxAnswerBytes = httpclient::kDefaultMaxAnswerBytes;

// The settings of one client.
struct Options {
  std::string User;    // user name for the token service
  std::string PW;      // its password
  std::string ApiKey;  // an API key for the token service
  // A ready value for the Authorization header (a token type, a blank and an
  // access token); empty: requests carry an empty Authorization header.
  std::string Token;
  std::string Server;  // base address: scheme and host, no trailing slash
  std::string Host;    // carried for the callers; no call reads it
  int64_t MaxAnswerBytes = kDefaultMaxAnswerBytes;  // largest answer body read, bytes
};

// Edits Options; a client is built from a list of them, applied in order, so
// a later one overrides an earlier one.
using Option = std::function<void(Options&)>;

Option WithUser(std::string user);
Option WithPW(std::string pw);
Option WithApiKey(std::string key);
Option WithServer(std::string server);
Option WithHost(std::string host);
Option WithToken(std::string token);
Option WithMaxAnswerBytes(int64_t bytes);

// Query parameters: name to value of any kind; an empty std::any is an
// absent value and leaves its key out.
using Params = std::map<std::string, std::any, std::less<>>;

// The query text of one parameter value:
//   std::string, std::string_view, const char*  unchanged
//   integers (not bool, not char)               decimal
//   bool                                        "true" or "false"
//   double                                      shortest plain decimal that
//                                               reads back as the same value,
//                                               never in exponent form
//   decimal::Decimal                            its canonical text
//   date::Time                                  RFC 3339 to the whole second,
//                                               zone as "Z" or ±hh:mm
//   std::vector of integers                     decimals joined by ","
//   std::vector<bool>                           1 and 0 joined by ","
// Empty for an absent value; any other kind fails with "unsupport param type".
errors::Result<std::optional<std::string>> ParamText(const std::any& value);

// The parameters form encoded with the keys in ascending order ("a=1&b=x+y");
// fails as ParamText does, on the first value it cannot write.
errors::Result<std::string> EncodeParams(const Params& params);

// The body of a request: none, or the bytes to send.
class Body {
 public:
  // No body.
  Body() = default;

  // A text or bytes are sent as they are, anything else as its JSON; an empty
  // optional or pointer, or nullptr, sends no body. A value without JSON form
  // keeps its error, which the call then returns.
  template <class T>
  static Body Of(const T& v);

  bool Present() const { return bytes_.has_value(); }
  const std::string& Bytes() const { return *bytes_; }
  const errors::Error& Err() const { return err_; }

 private:
  std::optional<std::string> bytes_;  // what is sent; absent: no body
  errors::Error err_;                 // the JSON writer's error
};

class API {
 public:
  explicit API(Options opts);

  const Options& GetOptions() const { return opts_; }

  // The value of the Authorization header (see Tokens above): the fixed
  // token, empty without credentials, else the cached token's type, a blank
  // and its access token. A failed fetch empties the cache and is returned
  // as the token service gave it.
  errors::Result<std::string> GetToken() const;

  // The address a call with these arguments goes to (step 2 of the contract).
  errors::Result<std::string> URL(std::string_view uri, const Params& params) const;

  // Sends one request; the answer body with status 200. method is an HTTP
  // method ("GET", "POST"), uri the path below Server, starting with "/".
  errors::Result<std::string> Request(std::string_view method, std::string_view uri,
                                      const Params& params, const Body& body) const;

  // Request, then the answer decoded as JSON into dest (the codec's rules);
  // a decoding error is returned wrapped.
  template <class T>
  errors::Error RequestObject(std::string_view method, std::string_view uri, const Params& params,
                              const Body& body, T& dest) const {
    auto [answer, err] = Request(method, uri, params, body);
    if (err) return err;
    if (errors::Error decodeErr = json::Unmarshal(answer, dest)) return errors::Wrap(decodeErr);
    return nullptr;
  }

 private:
  struct State;
  Options opts_;                  // never changed after construction
  std::shared_ptr<State> state_;  // transport and token cache, shared by copies
};

// A client with the options applied in order to default Options. Never fails.
API NewAPI(const std::vector<Option>& opts = {});

// ---- Implementation --------------------------------------------------------------

namespace detail {
template <class T>
struct IsOptional : std::false_type {};
template <class T>
struct IsOptional<std::optional<T>> : std::true_type {};
template <class T>
struct IsSmartPointer : std::false_type {};
template <class T>
struct IsSmartPointer<std::shared_ptr<T>> : std::true_type {};
template <class T, class D>
struct IsSmartPointer<std::unique_ptr<T, D>> : std::true_type {};
}  // namespace detail

template <class T>
Body Body::Of(const T& v) {
  if constexpr (std::is_same_v<T, std::nullptr_t>) {
    return Body();
  } else if constexpr (detail::IsOptional<T>::value || detail::IsSmartPointer<T>::value ||
                       (std::is_pointer_v<T> && !std::is_same_v<T, const char*> &&
                        !std::is_same_v<T, char*>)) {
    return v ? Of(*v) : Body();
  } else {
    Body b;
    if constexpr (std::is_convertible_v<const T&, std::string_view>) {
      b.bytes_.emplace(std::string_view(v));
    } else if constexpr (std::is_same_v<T, std::vector<uint8_t>> ||
                         std::is_same_v<T, std::vector<char>>) {
      b.bytes_.emplace(v.begin(), v.end());
    } else {
      auto [text, err] = json::Marshal(v);
      if (err) {
        b.err_ = std::move(err);
      } else {
        b.bytes_ = std::move(text);
      }
    }
    return b;
  }
}

}  // namespace omnix::genapi
