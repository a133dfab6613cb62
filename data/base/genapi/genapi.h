// The generic client of the maker's data services (information, main data,
// customers). It has the shape of the service client (lib/hxbase/genapi) and
// shares its parameter texts, body kinds and escaping; it differs in these:
//   - the transport keeps 3 idle connections for 15 s and waits 60 s for the
//     answer's header and for the whole request;
//   - parameters may also be lists of Decimal and of texts (joined by ",");
//   - the address is Server + uri, followed by "?" (or "&" when uri already
//     holds a "?") and the parameters only when there are any;
//   - a body may also be a byte stream, sent as it is (FromStream);
//   - RequestObject decodes the first JSON value of the answer and ignores
//     what follows it; its decoding error is returned as it is;
//   - tokens come from the data authentication service.
// A status other than 200 is an error with the service's message and the
// status as error number; nothing is retried.
#pragma once

#include <any>
#include <chrono>
#include <cstdint>
#include <functional>
#include <istream>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "lib/hxbase/genapi/genapi.h"
#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/date/time.h"

namespace omnix::data::genapi {

using Params = omnix::genapi::Params;
using Body = omnix::genapi::Body;

inline constexpr int kMaxIdleConns = 3;                            // idle connections kept
inline constexpr std::chrono::seconds kIdleConnTimeout{15};        // how long they are kept
inline constexpr std::chrono::seconds kResponseHeaderTimeout{60};  // wait for the header
inline constexpr std::chrono::seconds kRequestTimeout{60};         // wait for the whole answer

// A cache in front of a call: key, parameters and the fetch that yields the
// answer. Carried for the callers; no call of the client uses it.
using CacheFunc = std::function<errors::Result<std::string>(
    std::string_view key, const Params& params,
    const std::function<errors::Result<std::string>()>& fetch)>;

// The settings of one client.
struct Options {
  std::string User;    // user name for the token service
  std::string PW;      // its password
  std::string ApiKey;  // an API key for the token service
  std::string Token;   // a ready Authorization value; empty: from the credentials or none
  std::string Server;  // base address: scheme and host, no trailing slash
  CacheFunc Cache;     // carried; see CacheFunc
  int64_t MaxAnswerBytes = omnix::genapi::kDefaultMaxAnswerBytes;  // largest answer read, bytes
};

using Option = std::function<void(Options&)>;
Option WithUser(std::string v);
Option WithPW(std::string v);
Option WithApiKey(std::string v);
Option WithToken(std::string v);
Option WithServer(std::string v);
Option WithCacheFunc(CacheFunc f);
Option WithMaxAnswerBytes(int64_t bytes);

// The query text of one value: the service client's kinds, and lists of
// Decimal and of texts joined by ","; absent for an absent value; any other
// kind (a nested Params among them) fails with "unsupport param type".
errors::Result<std::optional<std::string>> ParamText(const std::any& value);

// The parameters as form values (absent values left out); fails as
// ParamText does.
errors::Result<std::map<std::string, std::string, std::less<>>> ToURLValues(const Params& params);

// A body of the bytes a stream yields, sent as they are.
Body FromStream(std::istream& in);

// The fields of a record (its codec field list, in order) as parameters under
// their keys; a member that is itself a record becomes a nested Params (which
// ToURLValues refuses), an instant stays an instant.
template <class T>
Params ParamsFromStruct(const T& record);

class API {
 public:
  explicit API(Options opts);

  const Options& GetOptions() const { return opts_; }

  // The Authorization value: the fixed Token; empty without User, PW and
  // ApiKey; else the cached token of the data authentication service,
  // fetched again from 10 s before its expiry.
  errors::Result<std::string> GetToken() const;

  // The address of a call (see the rule above).
  errors::Result<std::string> URL(std::string_view uri, const Params* params) const;

  // One request; the answer body with status 200. params may be null.
  errors::Result<std::string> Request(std::string_view method, std::string_view uri,
                                      const Params* params, const Body& body) const;

  // Request, then the first JSON value of the answer decoded into dest.
  template <class T>
  errors::Error RequestObject(std::string_view method, std::string_view uri, const Params* params,
                              const Body& body, T& dest) const {
    auto [answer, err] = requestStream(method, uri, params, body);
    if (err) return err;
    auto [first, firstErr] = FirstValue(answer);
    if (firstErr) return firstErr;
    return json::Unmarshal(first, dest);
  }

  // The core of both calls: the whole answer of a 200 status.
  errors::Result<std::string> requestStream(std::string_view method, std::string_view uri,
                                            const Params* params, const Body& body) const;

  // The text of the first JSON value of data (white space before it
  // allowed), or the JSON reader's error.
  static errors::Result<std::string_view> FirstValue(std::string_view data);

 private:
  struct State;
  Options opts_;                  // never changed after construction
  std::shared_ptr<State> state_;  // transport and token cache, shared by copies
};

// A client with the options applied in order. Never fails.
API NewAPI(const std::vector<Option>& opts = {});

// ---- Implementation --------------------------------------------------------------

namespace detail {
template <class M>
std::any FieldParam(const M& v) {
  if constexpr (json::detail::Record<M> && !std::is_same_v<M, date::Time>) {
    return ParamsFromStruct(v);
  } else {
    return std::any(v);
  }
}
}  // namespace detail

template <class T>
Params ParamsFromStruct(const T& record) {
  if constexpr (std::is_pointer_v<T>) {
    return ParamsFromStruct(*record);
  } else {
    Params out;
    std::apply(
        [&](const auto&... fields) {
          auto one = [&](const auto& s) {
            using S = std::decay_t<decltype(s)>;
            if constexpr (requires { s.member; }) {
              out.insert_or_assign(std::string(s.key), detail::FieldParam(record.*(s.member)));
            } else {
              static_assert(sizeof(S) == 0, "ParamsFromStruct takes no embedded records");
            }
          };
          (one(fields), ...);
        },
        T::JsonFields());
    return out;
  }
}

}  // namespace omnix::data::genapi
