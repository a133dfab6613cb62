// The wrapper of one web request that every web handler works on: typed
// readers of the query and the body (JSON, gzip-aware), the caller's
// language and address, and writers of byte, stream, JSON and error answers
// that decide about gzip, set the standard headers and log failed requests.
//
// A Request belongs to the thread that serves its HTTP request; nothing in
// it locks. The settings below are set at start-up, before requests come.
#pragma once

#include <concepts>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>
#include <tuple>
#include <type_traits>
#include <vector>

#include "lib/hxweb/httpio/httpio.h"
#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/date/time.h"
#include "model/decimal/decimal.h"

namespace omnix::request {

// 2 switches compression of answers off; no other value has a meaning.
using GZipMode = int64_t;

// The error of a request whose caller went away before it was answered;
// WriteErr logs errors that wrap it at debug level only.
errors::Error ErrCanceled();

// ---- Settings -----------------------------------------------------------------

// The most bytes a request body may have after decompression (default 32 MiB).
void SetMaxBodySize(size_t bytes);
size_t MaxBodySize();
// The peers (IP addresses as text) whose forwarding headers are believed;
// empty by default, so that the connection's peer is the caller.
void SetTrustedProxies(std::vector<std::string> proxies);

class Request;

// A handler of a web route.
using HandlerFunc = std::function<errors::Error(Request&)>;

// Builds a Request per call, runs the handler and answers its error with ReturnErr.
httpio::Handler HandleAsRequest(HandlerFunc handler);

class Request {
 public:
  // Takes the request URI and sets Cache-Control to a maximum age of 0.
  Request(httpio::ResponseWriter& w, httpio::HTTPRequest& r, httpio::Params p);

  httpio::ResponseWriter& W;            // the HTTP answer
  httpio::HTTPRequest& R;               // the HTTP request
  httpio::Params P;                     // route parameters from the path
  request::GZipMode GZipMode = 0;       // 2: never compress answers
  std::function<void()> OnBeforeWrite;  // run once before the first body write, then cleared

  // ---- Query ----
  std::string QryString(std::string_view key);
  bool QryHas(std::string_view key);
  bool QryBool(std::string_view key);
  int64_t QryInt(std::string_view key);
  decimal::Decimal QryDecimal(std::string_view key);
  double QryFloat(std::string_view key);
  date::Time QryTime(std::string_view key);
  std::vector<int64_t> QryIntList(std::string_view key);
  std::vector<decimal::Decimal> QryDecimalList(std::string_view key);
  std::vector<bool> qryBoolList(std::string_view key);
  // Fills the record's members, as its JsonFields() lists them, from the
  // query keys of the same names (see the rules at QryField below).
  template <class T>
  void QryStruct(T& record);

  // ---- Other readers ----
  const std::string& RequestURI() const { return requestURI_; }
  std::string AuthHeader() const;
  std::string GetLang();
  std::string RemoteAddr() const;
  // The whole body, inflated when Content-Encoding is "gzip".
  errors::Result<std::string> ReadBody();
  // Decodes the body's first JSON value into target; an empty body is an error.
  template <class T>
  errors::Error ParseBody(T& target);
  // Decodes a body that is exactly one JSON value; an empty body is no error.
  template <class T>
  errors::Error ParseBodyIfNotEmpty(T& target);

  // ---- Writers ----
  void CacheControl(int64_t maxAgeSeconds);
  void WriteHeader(int status);
  errors::Result<size_t> WriteBytes(std::string_view bytes);
  errors::Result<size_t> WriteString(std::string_view s) { return WriteBytes(s); }
  // Copies what read gives (true: more may come) into the answer as it comes.
  errors::Result<int64_t> WriteReader(
      const std::function<errors::Result<std::string>(bool* more)>& read);
  template <class T>
  void WriteJSON(const T& value);
  template <class T>
  errors::Error WriteJSONStream(const T& value);
  template <class T>
  errors::Error WriteJSONorError(const T& value, const errors::Error& err) {
    if (err) return err;
    return WriteJSONStream(value);
  }
  size_t ReturnErr(const errors::Error& err);
  size_t WriteErr(int status, const errors::Error& err, std::string_view userText);
  // A writer that compresses when the caller accepts gzip, and the action
  // that finishes it after the last write.
  std::pair<httpio::ResponseWriter*, std::function<errors::Error()>> GetGZipResponseWriter();
  void LogRequest(const std::string& fileName, std::string_view suffix);

  // The query value of the key: exact key first, then without regard to case.
  std::pair<std::string, bool> qry(std::string_view key);

 private:
  bool useGZip() const;
  std::string compressData(std::string_view bytes);
  void runOnBeforeWrite();
  errors::Error writeJSONText(std::string text);
  errors::Error decodeFirstJSON(std::string_view body,
                                const std::function<errors::Error(std::string_view)>& decode);

  std::string requestURI_;                                 // path and raw query, at construction
  bool queryParsed_ = false;                               // query_ holds the parsed query
  std::map<std::string, std::vector<std::string>> query_;  // key to its values, in order
  bool headerWritten_ = false;                             // a status went out through us
  std::unique_ptr<httpio::ResponseWriter> gzipWriter_;     // of GetGZipResponseWriter
};

// ---- Template parts -------------------------------------------------------------

namespace detail {

// Splits at every comma, pieces not trimmed.
std::vector<std::string> SplitComma(std::string_view s);
// RFC 3339 date-time; the zero time when it is not one.
date::Time ParseRFC3339(std::string_view s);
errors::Error WrapParseError(const errors::Error& err);

template <class T>
struct IsVector : std::false_type {};
template <class E, class A>
struct IsVector<std::vector<E, A>> : std::true_type {};

}  // namespace detail

// The rule for one member: texts when not empty, flags always, numbers when
// not 0, times when not zero, lists when not empty; other types are left alone.
template <class M>
void QryField(Request& r, std::string_view key, M& m) {
  if constexpr (std::same_as<M, std::string>) {
    auto v = r.QryString(key);
    if (!v.empty()) m = std::move(v);
  } else if constexpr (std::same_as<M, bool>) {
    m = r.QryBool(key);
  } else if constexpr (std::integral<M>) {
    if (auto v = r.QryInt(key); v != 0) m = static_cast<M>(v);
  } else if constexpr (std::same_as<M, double>) {
    if (auto v = r.QryFloat(key); v != 0) m = v;
  } else if constexpr (std::same_as<M, decimal::Decimal>) {
    if (auto v = r.QryDecimal(key); v != decimal::Decimal()) m = v;
  } else if constexpr (std::same_as<M, date::Time>) {
    if (auto v = r.QryTime(key); !v.IsZero()) m = v;
  } else if constexpr (std::same_as<M, std::vector<std::string>>) {
    auto v = r.QryString(key);
    if (!v.empty()) m = detail::SplitComma(v);
  } else if constexpr (std::same_as<M, std::vector<int64_t>>) {
    if (auto v = r.QryIntList(key); !v.empty()) m = std::move(v);
  } else if constexpr (std::same_as<M, std::vector<decimal::Decimal>>) {
    if (auto v = r.QryDecimalList(key); !v.empty()) m = std::move(v);
  } else if constexpr (std::same_as<M, std::vector<bool>>) {
    if (auto v = r.qryBoolList(key); !v.empty()) m = std::move(v);
  } else if constexpr (std::same_as<M, std::vector<date::Time>>) {
    auto v = r.QryString(key);
    if (!v.empty()) {
      std::vector<date::Time> out;
      for (const auto& piece : detail::SplitComma(v)) out.push_back(detail::ParseRFC3339(piece));
      m = std::move(out);
    }
  }
}

template <class T>
void Request::QryStruct(T& record) {
  if constexpr (std::is_pointer_v<T>) {
    if (record) QryStruct(*record);
  } else {
    std::apply(
        [&](const auto&... spec) {
          auto one = [&](const auto& s) {
            if constexpr (requires { s.member; }) QryField(*this, s.key, record.*(s.member));
          };
          (one(spec), ...);
        },
        T::JsonFields());
  }
}

template <class T>
errors::Error Request::ParseBody(T& target) {
  auto [body, err] = ReadBody();
  if (err) return err;
  return decodeFirstJSON(body, [&](std::string_view v) { return json::Unmarshal(v, target); });
}

template <class T>
errors::Error Request::ParseBodyIfNotEmpty(T& target) {
  auto [body, err] = ReadBody();
  if (err) return err;
  if (body.empty()) return nullptr;
  return detail::WrapParseError(json::Unmarshal(body, target));
}

template <class T>
void Request::WriteJSON(const T& value) {
  auto [text, err] = json::Marshal(value);
  if (err) {
    ReturnErr(err);
    return;
  }
  W.Header().Set("Content-Type", "application/json");
  WriteBytes(text);
}

template <class T>
errors::Error Request::WriteJSONStream(const T& value) {
  if constexpr (std::integral<T> && !std::same_as<T, bool>) {
    // A bare number goes out as it is: no type, no compression.
    return W.Write(std::to_string(value)).err;
  } else {
    std::string text;
    if (auto err = json::AppendMarshal(text, value)) return err;
    text.push_back('\n');
    return writeJSONText(std::move(text));
  }
}

}  // namespace omnix::request
