#include "lib/hxweb/request/request.h"

#include <sys/time.h>

#include <algorithm>
#include <atomic>
#include <boost/json/stream_parser.hpp>
#include <cctype>
#include <chrono>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>

#include "lib/helpers/strconv.h"
#include "lib/helpers/strconv_float.h"
#include "lib/hxweb/request/gzip.h"
#include "lib/log/log.h"

namespace omnix::request {

namespace {

// Answers up to this many bytes are never compressed: gzip would not pay.
constexpr size_t kMinGzipSize = 1024;

std::atomic<size_t> g_maxBodySize{32u << 20};
std::atomic<std::shared_ptr<const std::vector<std::string>>> g_trustedProxies{
    std::make_shared<const std::vector<std::string>>()};

std::string_view Trim(std::string_view s) {
  auto sp = [](char c) { return std::isspace(static_cast<unsigned char>(c)) != 0; };
  while (!s.empty() && sp(s.front())) s.remove_prefix(1);
  while (!s.empty() && sp(s.back())) s.remove_suffix(1);
  return s;
}

std::string Lower(std::string_view s) {
  std::string out(s);
  for (auto& c : out) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return out;
}

int HexVal(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Form decoding of one key or value: "+" is a blank, "%XX" a byte. False on
// a broken escape.
bool Unescape(std::string_view s, std::string& out) {
  out.clear();
  for (size_t i = 0; i < s.size(); ++i) {
    if (s[i] == '+') {
      out.push_back(' ');
    } else if (s[i] == '%') {
      if (i + 2 >= s.size()) return false;
      int hi = HexVal(s[i + 1]), lo = HexVal(s[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out.push_back(static_cast<char>(hi * 16 + lo));
      i += 2;
    } else {
      out.push_back(s[i]);
    }
  }
  return true;
}

int64_t ParseIntText(std::string_view s) {
  auto [v, err] = helpers::ParseInt(Trim(s), 10, 64);
  return err ? 0 : v;
}

decimal::Decimal ParseDecimalText(std::string_view s) {
  auto [v, err] = decimal::Decimal::FromString(Trim(s));
  return err ? decimal::Decimal() : v;
}

// The host of "host:port" or "[v6]:port"; a bare IPv6 address stays whole.
std::string HostOf(std::string_view addr) {
  if (!addr.empty() && addr.front() == '[') {
    size_t e = addr.find(']');
    return std::string(e == std::string_view::npos ? addr : addr.substr(1, e - 1));
  }
  size_t c = addr.find(':');
  if (c != std::string_view::npos && addr.find(':', c + 1) == std::string_view::npos) {
    return std::string(addr.substr(0, c));
  }
  return std::string(addr);
}

struct ErrorBody {
  std::string Error;  // the message of the failed request
  static constexpr auto JsonFields() { return std::tuple{json::Field("Error", &ErrorBody::Error)}; }
};

bool ClientWentAway(const errors::Error& err) {
  std::string t = Lower(errors::Text(err));
  return t.find("broken pipe") != std::string::npos || t.find("reset by peer") != std::string::npos;
}

// The compressing writer of GetGZipResponseWriter.
class gzipResponseWriter final : public httpio::ResponseWriter {
 public:
  explicit gzipResponseWriter(httpio::ResponseWriter& w) : w_(w), gz_(w) {}
  httpio::HeaderMap& Header() override { return w_.Header(); }
  void WriteHeader(int status) override {
    if (wroteHeader_) return;
    wroteHeader_ = true;
    w_.WriteHeader(status);
  }
  errors::Result<size_t> Write(std::string_view bytes) override {
    if (!wroteHeader_) WriteHeader(200);
    return gz_.Write(bytes);
  }
  errors::Error Close() { return gz_.Close(); }

 private:
  httpio::ResponseWriter& w_;  // the answer underneath
  GzipWriter gz_;              // the gzip stream over it
  bool wroteHeader_ = false;   // a status went out through this writer
};

}  // namespace

errors::Error ErrCanceled() {
  static const errors::Error e = errors::Foreign("context canceled");
  return e;
}

void SetMaxBodySize(size_t bytes) { g_maxBodySize.store(bytes); }
size_t MaxBodySize() { return g_maxBodySize.load(); }

void SetTrustedProxies(std::vector<std::string> proxies) {
  g_trustedProxies.store(std::make_shared<const std::vector<std::string>>(std::move(proxies)));
}

httpio::Handler HandleAsRequest(HandlerFunc handler) {
  return [handler = std::move(handler)](httpio::ResponseWriter& w, httpio::HTTPRequest& r,
                                        const httpio::Params& p) {
    Request req(w, r, p);
    if (auto err = handler(req)) req.ReturnErr(err);
  };
}

Request::Request(httpio::ResponseWriter& w, httpio::HTTPRequest& r, httpio::Params p)
    : W(w), R(r), P(std::move(p)), requestURI_(r.Target) {
  CacheControl(0);
}

// ---- Query ----------------------------------------------------------------------

std::pair<std::string, bool> Request::qry(std::string_view key) {
  if (!queryParsed_) {
    queryParsed_ = true;
    std::string_view q = R.RawQuery();
    std::string k, v;
    while (!q.empty()) {
      size_t amp = q.find('&');
      std::string_view piece = q.substr(0, amp);
      q = amp == std::string_view::npos ? std::string_view() : q.substr(amp + 1);
      // Pieces with ";" and broken escapes are dropped, as form decoders do.
      if (piece.empty() || piece.find(';') != std::string_view::npos) continue;
      size_t eq = piece.find('=');
      std::string_view rawK = piece.substr(0, eq);
      std::string_view rawV = eq == std::string_view::npos ? "" : piece.substr(eq + 1);
      if (!Unescape(rawK, k) || !Unescape(rawV, v)) continue;
      query_[k].push_back(v);
    }
  }
  if (auto it = query_.find(std::string(key)); it != query_.end() && !it->second.empty()) {
    return {it->second.front(), true};
  }
  for (const auto& [k, vals] : query_) {
    if (!vals.empty() && httpio::EqualFold(k, key)) return {vals.front(), true};
  }
  return {"", false};
}

std::string Request::QryString(std::string_view key) { return qry(key).first; }
bool Request::QryHas(std::string_view key) { return qry(key).second; }

bool Request::QryBool(std::string_view key) {
  const std::string v = qry(key).first;
  auto t = Trim(v);
  return t == "1" || httpio::EqualFold(t, "true");
}

int64_t Request::QryInt(std::string_view key) { return ParseIntText(qry(key).first); }
decimal::Decimal Request::QryDecimal(std::string_view key) {
  return ParseDecimalText(qry(key).first);
}

double Request::QryFloat(std::string_view key) {
  const std::string text = qry(key).first;
  auto v = helpers::TryParseFloat(Trim(text));
  return v ? *v : 0;
}

date::Time Request::QryTime(std::string_view key) {
  const std::string text = qry(key).first;
  return detail::ParseRFC3339(Trim(text));
}

std::vector<int64_t> Request::QryIntList(std::string_view key) {
  std::vector<int64_t> out;
  auto v = qry(key).first;
  if (v.empty()) return out;
  for (const auto& p : detail::SplitComma(v)) out.push_back(ParseIntText(p));
  return out;
}

std::vector<decimal::Decimal> Request::QryDecimalList(std::string_view key) {
  std::vector<decimal::Decimal> out;
  auto v = qry(key).first;
  if (v.empty()) return out;
  for (const auto& p : detail::SplitComma(v)) out.push_back(ParseDecimalText(p));
  return out;
}

std::vector<bool> Request::qryBoolList(std::string_view key) {
  std::vector<bool> out;
  auto v = qry(key).first;
  if (v.empty()) return out;
  for (const auto& p : detail::SplitComma(v)) {
    auto t = Trim(p);
    out.push_back(t == "1" || t == "true");
  }
  return out;
}

namespace detail {

std::vector<std::string> SplitComma(std::string_view s) {
  std::vector<std::string> out;
  for (;;) {
    size_t c = s.find(',');
    out.emplace_back(s.substr(0, c));
    if (c == std::string_view::npos) break;
    s = s.substr(c + 1);
  }
  return out;
}

date::Time ParseRFC3339(std::string_view s) {
  date::Time t;
  if (!date::TryParseTime(date::RFC3339, s, &t)) return date::Time();
  return t;
}

errors::Error WrapParseError(const errors::Error& err) {
  return errors::Wrap(err, errors::Msg("error parsing request body"), errors::ErrNo(400));
}

}  // namespace detail

// ---- Other readers ----------------------------------------------------------------

std::string Request::AuthHeader() const { return R.Header.Get("Authorization"); }

std::string Request::GetLang() {
  if (auto l = qry("lang").first; !l.empty()) return Lower(l);
  std::string v = R.Header.Get("Accept-Language");
  v = v.substr(0, v.find(','));
  v = v.substr(0, v.find('-'));
  return Lower(v);
}

std::string Request::RemoteAddr() const {
  const std::string peer = HostOf(R.RemoteAddr);
  auto proxies = g_trustedProxies.load();
  if (std::find(proxies->begin(), proxies->end(), peer) != proxies->end()) {
    // Only a proxy of our own says who the caller was.
    for (const char* h : {"X-Forwarded-For", "X-Client-IP"}) {
      std::string v(Trim(R.Header.Get(h)));
      if (!v.empty()) return v.find(',') != std::string::npos ? v : HostOf(v);
    }
  }
  return peer;
}

errors::Result<std::string> Request::ReadBody() {
  const size_t limit = MaxBodySize();
  if (R.Body.size() > limit && R.Header.Get("Content-Encoding") != "gzip") {
    return {"", errors::New("request body too large", errors::ErrNo(413))};
  }
  if (R.Header.Get("Content-Encoding") != "gzip") return {R.Body, nullptr};
  Inflated in = InflateGzip(R.Body, limit);
  switch (in.fault) {
    case InflateFault::kNone:
      return {std::move(in.data), nullptr};
    case InflateFault::kHeader:
      return {"",
              errors::New(in.text, errors::Msg("error creating gzip reader"), errors::ErrNo(400))};
    case InflateFault::kData:
      return {"", errors::New(in.text, errors::Msg("could not read body"), errors::ErrNo(400))};
    case InflateFault::kTooLarge:
      break;
  }
  return {"", errors::New("request body too large", errors::ErrNo(413))};
}

errors::Error Request::decodeFirstJSON(
    std::string_view body, const std::function<errors::Error(std::string_view)>& decode) {
  if (body.empty()) return detail::WrapParseError(errors::Foreign("EOF"));
  boost::json::stream_parser p;
  boost::system::error_code ec;
  size_t n = p.write_some(body.data(), body.size(), ec);
  if (!ec && !p.done()) p.finish(ec);
  if (ec) return detail::WrapParseError(errors::Foreign(ec.message()));
  return detail::WrapParseError(decode(body.substr(0, n)));
}

// ---- Writers ------------------------------------------------------------------------

void Request::CacheControl(int64_t maxAgeSeconds) {
  W.Header().Set("Cache-Control", "max-age=" + std::to_string(maxAgeSeconds) + ", must-revalidate");
}

void Request::WriteHeader(int status) {
  headerWritten_ = true;
  W.WriteHeader(status);
}

void Request::runOnBeforeWrite() {
  if (OnBeforeWrite) {
    auto f = std::move(OnBeforeWrite);
    OnBeforeWrite = nullptr;
    f();
  }
}

bool Request::useGZip() const {
  if (GZipMode == 2 || headerWritten_) return false;
  if (R.Header.Get("Accept-Encoding").find("gzip") == std::string::npos) return false;
  const std::string ct = W.Header().Get("Content-Type");
  for (std::string_view p :
       {"application/json", "text/", "image/svg", "application/xml", "application/x-protobuf"}) {
    if (std::string_view(ct).starts_with(p)) return true;
  }
  return false;
}

std::string Request::compressData(std::string_view bytes) {
  if (bytes.size() <= kMinGzipSize) return std::string(bytes);
  auto [z, err] = GzipCompress(bytes);
  if (err) return std::string(bytes);
  W.Header().Set("Content-Encoding", "gzip");
  return std::move(z);
}

errors::Result<size_t> Request::WriteBytes(std::string_view bytes) {
  runOnBeforeWrite();
  std::string compressed;
  if (useGZip() && bytes.size() > kMinGzipSize) {
    compressed = compressData(bytes);
    bytes = compressed;
  }
  W.Header().Set("Content-Length", std::to_string(bytes.size()));
  return W.Write(bytes);
}

errors::Result<int64_t> Request::WriteReader(
    const std::function<errors::Result<std::string>(bool* more)>& read) {
  runOnBeforeWrite();
  int64_t total = 0;
  bool more = true;
  while (more) {
    auto [piece, err] = read(&more);
    if (!piece.empty()) {
      auto [n, werr] = W.Write(piece);
      total += static_cast<int64_t>(n);
      if (werr) return {total, werr};
    }
    if (err) return {total, err};
  }
  return {total, nullptr};
}

errors::Error Request::writeJSONText(std::string text) {
  W.Header().Set("Content-Type", "application/json");
  errors::Error err;
  if (useGZip()) {
    W.Header().Set("Content-Encoding", "gzip");
    GzipWriter gz(W);
    err = gz.Write(text).err;
    // The stream is finished on every path.
    auto cerr = gz.Close();
    if (!err) err = cerr;
  } else {
    err = W.Write(text).err;
  }
  if (err && ClientWentAway(err)) return nullptr;
  return err;
}

size_t Request::ReturnErr(const errors::Error& err) {
  int64_t no = errors::No(err);
  return WriteErr(static_cast<int>(no < 0 ? -no : no), err, "");
}

size_t Request::WriteErr(int status, const errors::Error& err, std::string_view userText) {
  std::string msg = !userText.empty() ? std::string(userText) : errors::Text(err);
  auto [body, jerr] = json::Marshal(ErrorBody{msg});
  if (status < 200 || status > 500) status = 500;
  const bool canceled = err && errors::Is(err, ErrCanceled());
  auto entry = status == 500 && !canceled ? log::Error() : log::Debug();
  entry.StatusCode(status).Category("http.error").String("request", requestURI_).Err(err, msg);
  W.Header().Set("Content-Type", "application/json");
  W.Header().Set("Content-Length", std::to_string(body.size()));
  WriteHeader(status);
  return WriteBytes(body).value;
}

std::pair<httpio::ResponseWriter*, std::function<errors::Error()>>
Request::GetGZipResponseWriter() {
  if (R.Header.Get("Accept-Encoding").find("gzip") == std::string::npos || headerWritten_) {
    return {&W, [] { return errors::Error(); }};
  }
  W.Header().Set("Content-Encoding", "gzip");
  auto gw = std::make_unique<gzipResponseWriter>(W);
  auto* raw = gw.get();
  gzipWriter_ = std::move(gw);
  return {raw, [raw] { return raw->Close(); }};
}

void Request::LogRequest(const std::string& fileName, std::string_view suffix) {
  std::error_code ec;
  auto dir = std::filesystem::path(fileName).parent_path();
  if (!dir.empty()) std::filesystem::create_directories(dir, ec);
  std::ofstream f(fileName, std::ios::app | std::ios::binary);
  if (!f) return;
  auto now = std::chrono::system_clock::now();
  std::time_t secs = std::chrono::system_clock::to_time_t(now);
  auto ms =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  std::tm tm{};
  localtime_r(&secs, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%d %H:%M:%S", &tm);
  char full[40];
  std::snprintf(full, sizeof full, "%s.%03d", stamp, static_cast<int>(ms));
  f << "[" << full << "] " << requestURI_ << suffix << "\r\n";
}

}  // namespace omnix::request
