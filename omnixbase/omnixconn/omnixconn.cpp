#include "omnixbase/omnixconn/omnixconn.h"

#include <errno.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <openssl/err.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <charconv>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <mutex>
#include <shared_mutex>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/helpers/general/json_text.h"
#include "lib/helpers/query.h"
#include "lib/helpers/utf8.h"
#include "lib/log/log.h"
#include "model/decimal/decimal.h"
#include "model/variant/variant.h"
#include "model/variant/variant_map.h"
#include "omnixbase/omnixconn/pipe.h"

namespace omnix::omnixconn {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The receiver's read buffer: a memory page holds a whole result head.
constexpr size_t kReadBuffer = 4096;
// The most bytes of a result body read at once, each read one chunk of its
// pipe: large enough that a long body costs few reads and hand-overs.
constexpr size_t kBodyChunk = 64 * 1024;
// The longest line of a response head, and the most bytes of a whole head;
// results carry a handful of short lines, so more means a broken peer.
constexpr size_t kMaxHeadLine = 8 * 1024;
constexpr size_t kMaxHeadBytes = 64 * 1024;
// How often blocked socket calls look whether the connection was closed.
constexpr int kPollSliceMs = 200;
// How long one offer to the unclaimed-result or trigger queue lasts before
// the receiver looks whether the connection still stands.
constexpr auto kQueueOfferSlice = std::chrono::milliseconds(100);
// How long writing one request may stall on a peer that does not read.
constexpr auto kWriteTimeout = std::chrono::seconds(60);

std::string sysErr(int e) { return std::strerror(e); }

std::string sslErr() {
  unsigned long e = ERR_get_error();
  if (e == 0) return "TLS error";
  char buf[256];
  ERR_error_string_n(e, buf, sizeof buf);
  ERR_clear_error();
  return buf;
}

int msLeft(SteadyClock::time_point deadline) {
  auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
  return left.count() < 0 ? 0 : static_cast<int>(left.count());
}

// Waits until fd is ready for the events or the deadline passed.
bool waitFD(int fd, short events, SteadyClock::time_point deadline) {
  for (;;) {
    pollfd p{fd, events, 0};
    int r = ::poll(&p, 1, msLeft(deadline));
    if (r > 0) return true;
    if (r == 0) return false;
    if (errno != EINTR) return false;
  }
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

// A whole decimal integer, or nothing.
std::optional<int64_t> parseInt(std::string_view s) {
  s = trim(s);
  if (s.empty()) return std::nullopt;
  if (s.front() == '+') s.remove_prefix(1);
  int64_t v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
  return v;
}

double parseFloat(std::string_view s) {
  s = trim(s);
  double v = 0;
  auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
  if (ec != std::errc() || end != s.data() + s.size()) return 0;
  return v;
}

bool equalFold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

bool hasLineBreak(std::string_view s) { return s.find_first_of("\r\n") != std::string_view::npos; }

errors::Error invalidToken() { return errors::New("invalid auth token"); }

// The head of one response as the receiver needs it.
struct ResponseHead {
  std::optional<int64_t> jobID;      // JobID, when a whole number
  std::optional<int64_t> triggerID;  // TriggerID, when a whole number
  int64_t serverID = 0;              // ServerID
  double waitingTime = 0;            // WaitingTime, seconds
  double executionTime = 0;          // ExecutionTime, seconds
  int64_t result = 0;                // Result
  int64_t contentLength = 0;         // Content-Length, bytes
  int64_t rawDataID = 0;             // RawDataID
  int64_t bib = 0;                   // Bib
  std::string splitName;             // SplitName
};

// Reads a status line and header lines up to the empty line. An error ends
// the connection: the stream ended or failed, or the head is malformed.
errors::Error readHead(job::BufferedReader& br, ResponseHead& h) {
  std::string line;
  bool truncated = false;
  size_t total = 0;
  line.clear();
  if (auto err = br.AppendLine(line, kMaxHeadLine, truncated)) return err;
  if (truncated || line.rfind("HTTP/", 0) != 0) return errors::New("malformed response");
  total += line.size();
  for (;;) {
    line.clear();
    if (auto err = br.AppendLine(line, kMaxHeadLine, truncated)) {
      return errors::Is(err, job::ErrEOF) ? job::ErrUnexpectedEOF : err;
    }
    if (line.empty()) return nullptr;
    total += line.size();
    if (truncated || total > kMaxHeadBytes) return errors::New("response head too large");
    const size_t colon = line.find(':');
    if (colon == std::string::npos) return errors::New("malformed response header");
    std::string_view name = trim(std::string_view(line).substr(0, colon));
    std::string_view value = std::string_view(line).substr(colon + 1);
    auto num = [&] { return parseInt(value).value_or(0); };
    if (equalFold(name, "JobID")) {
      h.jobID = parseInt(value);
    } else if (equalFold(name, "TriggerID")) {
      h.triggerID = parseInt(value);
    } else if (equalFold(name, "ServerID")) {
      h.serverID = num();
    } else if (equalFold(name, "WaitingTime")) {
      h.waitingTime = parseFloat(value);
    } else if (equalFold(name, "ExecutionTime")) {
      h.executionTime = parseFloat(value);
    } else if (equalFold(name, "Result")) {
      h.result = num();
    } else if (equalFold(name, "Content-Length")) {
      h.contentLength = num();
      if (h.contentLength < 0) return errors::New("negative Content-Length");
    } else if (equalFold(name, "RawDataID")) {
      h.rawDataID = num();
    } else if (equalFold(name, "Bib")) {
      h.bib = num();
    } else if (equalFold(name, "SplitName")) {
      h.splitName = std::string(trim(value));
    }
  }
}

}  // namespace

// ---- The stream ---------------------------------------------------------------------

struct OmnixConn::Stream {
  int fd = -1;                    // the socket
  SSL_CTX* ctx = nullptr;         // with TLS
  SSL* ssl = nullptr;             // with TLS
  std::mutex ioMu;                // one TLS call at a time
  std::atomic<bool> down{false};  // shut down: blocked calls give up

  ~Stream() {
    if (ssl) SSL_free(ssl);
    if (ctx) SSL_CTX_free(ctx);
    if (fd >= 0) ::close(fd);
  }
  void Shutdown() {
    down = true;
    if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  }
  // One read of at most n bytes: the count, 0 at the end, -1 after a
  // failure, -2 when nothing is there yet.
  ssize_t ReadSome(char* p, size_t n) {
    if (ssl) {
      std::lock_guard lock(ioMu);
      int rc = SSL_read(ssl, p, static_cast<int>(std::min<size_t>(n, 1 << 30)));
      if (rc > 0) return rc;
      int e = SSL_get_error(ssl, rc);
      if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return -2;
      if (e == SSL_ERROR_ZERO_RETURN) return 0;
      ERR_clear_error();
      return -1;
    }
    ssize_t rc = ::recv(fd, p, n, MSG_DONTWAIT);
    if (rc >= 0) return rc;
    if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return -2;
    return -1;
  }
  bool Pending() {
    if (!ssl) return false;
    std::lock_guard lock(ioMu);
    return SSL_pending(ssl) > 0;
  }
};

namespace {

// The receiver's view of the stream as a job::Reader.
class StreamReader final : public job::Reader {
 public:
  using Stream = OmnixConn::Stream;
  explicit StreamReader(Stream& s) : s_(s) {}
  errors::Result<size_t> Read(char* p, size_t n) override {
    // The read is tried first: on a busy connection bytes are there, and
    // the poll would be a second system call for nothing.
    for (;;) {
      if (s_.down) return {0, job::ErrEOF};
      ssize_t k = s_.ReadSome(p, n);
      if (k > 0) return {static_cast<size_t>(k), nullptr};
      if (k == 0) return {0, job::ErrEOF};
      if (k == -1) return {0, errors::New("read failed")};
      for (;;) {
        if (s_.down) return {0, job::ErrEOF};
        if (s_.Pending()) break;
        pollfd pf{s_.fd, POLLIN, 0};
        int r = ::poll(&pf, 1, kPollSliceMs);
        if (r > 0) break;
        if (r < 0 && errno != EINTR) return {0, errors::New("read: " + sysErr(errno))};
      }
    }
  }

 private:
  Stream& s_;
};

}  // namespace

// ---- Helpers ------------------------------------------------------------------------

ModJobIDPair ParseModJobIDs(std::string_view text) {
  std::string s(text);
  s.push_back(';');
  int64_t counters[2] = {0, 0};
  size_t start = 0;
  for (int i = 0; i < 2; ++i) {
    size_t end = s.find(';', start);
    if (end == std::string::npos) break;
    counters[i] = parseInt(std::string_view(s).substr(start, end - start)).value_or(0);
    start = end + 1;
  }
  return {counters[0], counters[1]};
}

errors::Result<std::string> ReadAll(job::Reader* r) {
  std::string out;
  if (!r) return {std::move(out), nullptr};
  char buf[64 * 1024];
  for (;;) {
    auto [n, err] = r->Read(buf, sizeof buf);
    out.append(buf, n);
    if (err) {
      if (errors::Is(err, job::ErrEOF)) return {std::move(out), nullptr};
      return {std::move(out), err};
    }
  }
}

HostPort SplitHostPort(const std::string& hostText) {
  HostPort hp{hostText, 0};
  std::string_view s = hostText;
  if (!s.empty() && s.front() == '[') {
    size_t close = s.find(']');
    if (close == std::string_view::npos) return hp;
    hp.host = std::string(s.substr(1, close - 1));
    if (close + 1 < s.size() && s[close + 1] == ':')
      hp.port = static_cast<int>(parseInt(s.substr(close + 2)).value_or(0));
    return hp;
  }
  size_t colon = s.rfind(':');
  // More than one colon without brackets: an IPv6 address without a port.
  if (colon == std::string_view::npos || s.find(':') != colon) return hp;
  std::string_view port = s.substr(colon + 1);
  if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return hp;
  hp.host = std::string(s.substr(0, colon));
  hp.port = static_cast<int>(parseInt(port).value_or(0));
  return hp;
}

// ---- Request builder ----------------------------------------------------------------

Request::Request(std::shared_ptr<OmnixConn> client, std::string url)
    : url_(std::move(url)), client_(std::move(client)) {}

Request& Request::String(const std::string& name, std::string value) {
  values_[name] = {std::move(value)};
  return *this;
}
Request& Request::Int(const std::string& name, int64_t value) {
  return String(name, std::to_string(value));
}
Request& Request::Decimal(const std::string& name, const decimal::Decimal& value) {
  return String(name, value.ToString());
}
Request& Request::Bool(const std::string& name, bool value) {
  return String(name, value ? "1" : "0");
}
Request& Request::Variant(const std::string& name, const variant::Variant& value) {
  return String(name, variant::ToString(value));
}

std::string Request::BuildURL() const {
  if (values_.empty()) return url_;
  std::string out = url_;
  out.push_back('?');
  bool first = true;
  // The map keeps its names in ascending byte order.
  for (const auto& [name, list] : values_) {
    for (const std::string& v : list) {
      if (!first) out.push_back('&');
      first = false;
      helpers::AppendQueryEscaped(out, name);
      out.push_back('=');
      helpers::AppendQueryEscaped(out, v);
    }
  }
  return out;
}

ExecResult Request::Exec(std::string data) const {
  if (!client_) return {0, nullptr, errors::New("not connected")};
  return client_->Exec(BuildURL(), data);
}

// ---- Connecting and closing ---------------------------------------------------------

std::shared_ptr<OmnixConn> OmnixConn::New() { return std::shared_ptr<OmnixConn>(new OmnixConn()); }

OmnixConn::~OmnixConn() {
  connected_ = false;
  closing_ = true;
  if (stream_) stream_->Shutdown();
  joinReceiver();
}

void OmnixConn::joinReceiver() {
  std::lock_guard lock(receiverMu_);
  if (!receiver_.joinable()) return;
  if (receiver_.get_id() == std::this_thread::get_id()) {
    // The receiver task itself (its disconnect callback) let go: it touches
    // nothing of the connection once the callback has returned.
    receiver_.detach();
  } else {
    receiver_.join();
  }
}

int OmnixConn::JobsRunning() const {
  std::lock_guard lock(waitMu_);
  return static_cast<int>(receiveChans_.size());
}

void OmnixConn::SetConnName(std::string name) {
  std::unique_lock lock(dataMux_);
  connName_ = std::move(name);
}
std::string OmnixConn::GetConnName() const {
  std::shared_lock lock(dataMux_);
  return connName_;
}
void OmnixConn::SetUserName(std::string name) {
  std::unique_lock lock(dataMux_);
  userName_ = std::move(name);
}
void OmnixConn::SetAuthToken(std::string token) {
  std::unique_lock lock(dataMux_);
  authToken_ = std::move(token);
}
void OmnixConn::SetOnTriggerChan(std::shared_ptr<TriggerChan> ch) {
  std::unique_lock lock(mux_);
  onTrigger_ = std::move(ch);
}
void OmnixConn::SetOnJobResultChan(std::shared_ptr<JobResultChan> ch) {
  std::unique_lock lock(mux_);
  onJobResult_ = std::move(ch);
}
void OmnixConn::SetOnDisconnect(std::function<void()> cb) {
  std::lock_guard lock(cbMu_);
  onDisconnect_ = std::move(cb);
}

errors::Error OmnixConn::Connect(const std::string& host, int port, int altPort) {
  errors::Error err = dial(host, port, false);
  if (err && altPort != 0 && !Connected()) err = dial(host, altPort, false);
  return err;
}

errors::Error OmnixConn::ConnectTLS(const std::string& host, int port) {
  return dial(host, port, true);
}

errors::Error OmnixConn::dial(const std::string& hostText, int port, bool tls) {
  // The task of an earlier stream of this object ends on its own once the
  // stream has ended; it needs mux_ for that, so it is awaited first.
  if (!connected_) joinReceiver();
  std::unique_lock lock(mux_);
  if (connected_) return errors::New("already connected");
  HostPort hp = SplitHostPort(hostText);
  if (hp.port != 0) port = hp.port;
  auto fail = [&](const std::string& why) {
    return errors::New("error dialing " + hostText + ": " + why);
  };
  const auto deadline = SteadyClock::now() + kDialTimeout;

  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = SOCK_STREAM;
  addrinfo* res = nullptr;
  const std::string portText = std::to_string(port);
  if (int rc = ::getaddrinfo(hp.host.c_str(), portText.c_str(), &hints, &res); rc != 0) {
    return fail(gai_strerror(rc));
  }
  std::string last = "no address";
  int fd = -1;
  for (addrinfo* a = res; a && fd < 0; a = a->ai_next) {
    int s = ::socket(a->ai_family, a->ai_socktype | SOCK_NONBLOCK | SOCK_CLOEXEC, a->ai_protocol);
    if (s < 0) {
      last = sysErr(errno);
      continue;
    }
    int rc = ::connect(s, a->ai_addr, a->ai_addrlen);
    if (rc != 0 && errno == EINPROGRESS) {
      if (!waitFD(s, POLLOUT, deadline)) {
        last = "i/o timeout";
        ::close(s);
        continue;
      }
      int soErr = 0;
      socklen_t len = sizeof soErr;
      ::getsockopt(s, SOL_SOCKET, SO_ERROR, &soErr, &len);
      rc = soErr == 0 ? 0 : -1;
      errno = soErr;
    }
    if (rc != 0) {
      last = sysErr(errno);
      ::close(s);
      continue;
    }
    fd = s;
  }
  ::freeaddrinfo(res);
  if (fd < 0) return fail(last);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  auto stream = std::make_shared<Stream>();
  stream->fd = fd;
  if (tls) {
    stream->ctx = SSL_CTX_new(TLS_client_method());
    stream->ssl = stream->ctx ? SSL_new(stream->ctx) : nullptr;
    if (!stream->ssl) return fail(sslErr());
    SSL_CTX_set_default_verify_paths(stream->ctx);
    SSL_CTX_set_min_proto_version(stream->ctx, TLS1_2_VERSION);
    SSL* ssl = stream->ssl;
    SSL_set_verify(ssl, SSL_VERIFY_PEER, nullptr);
    SSL_set_tlsext_host_name(ssl, hp.host.c_str());
    X509_VERIFY_PARAM* param = SSL_get0_param(ssl);
    if (X509_VERIFY_PARAM_set1_ip_asc(param, hp.host.c_str()) != 1) {
      X509_VERIFY_PARAM_set1_host(param, hp.host.c_str(), 0);
    }
    SSL_set_fd(ssl, fd);
    for (;;) {
      int rc = SSL_connect(ssl);
      if (rc == 1) break;
      int e = SSL_get_error(ssl, rc);
      short ev = e == SSL_ERROR_WANT_READ ? POLLIN : e == SSL_ERROR_WANT_WRITE ? POLLOUT : 0;
      if (ev == 0) return fail(sslErr());
      if (!waitFD(fd, ev, deadline)) return fail("TLS handshake timeout");
    }
  }
  stream_ = stream;
  closing_ = false;
  connected_ = true;
  std::lock_guard rlock(receiverMu_);
  // Called from the old task's own disconnect callback: it may not wait
  // for itself, and ends right after the callback.
  if (receiver_.joinable()) receiver_.detach();
  receiver_ = std::thread([this, stream] { receive(stream); });
  return nullptr;
}

errors::Error OmnixConn::Close() {
  std::shared_ptr<Stream> s;
  {
    std::unique_lock lock(mux_);
    if (!connected_.exchange(false)) return nullptr;
    closing_ = true;
    s = stream_;
    if (s) s->Shutdown();
  }
  // Outside mux_: the receiver may hold it shared while it finishes a
  // hand-over. Inside the disconnect callback the receiver is this thread.
  joinReceiver();
  return nullptr;
}

// ---- Sending ------------------------------------------------------------------------

errors::Error OmnixConn::writeAll(Stream& s, std::string_view data, bool count) {
  const auto deadline = SteadyClock::now() + kWriteTimeout;
  while (!data.empty()) {
    if (s.down || !connected_) return errors::New("not connected");
    const std::string_view piece = data.substr(0, kWritePiece);
    ssize_t n;
    short waitFor = POLLOUT;
    if (s.ssl) {
      std::lock_guard lock(s.ioMu);
      int rc = SSL_write(s.ssl, piece.data(), static_cast<int>(piece.size()));
      if (rc > 0) {
        n = rc;
      } else {
        int e = SSL_get_error(s.ssl, rc);
        if (e != SSL_ERROR_WANT_WRITE && e != SSL_ERROR_WANT_READ) return errors::New(sslErr());
        if (e == SSL_ERROR_WANT_READ) waitFor = POLLIN;
        n = 0;
      }
    } else {
      n = ::send(s.fd, piece.data(), piece.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          return errors::New(sysErr(errno));
        }
        n = 0;
      }
    }
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      if (count) bytesSent_.fetch_add(n);
      continue;
    }
    if (SteadyClock::now() >= deadline) return errors::New("i/o timeout");
    waitFD(s.fd, waitFor,
           std::min(deadline, SteadyClock::now() + std::chrono::milliseconds(kPollSliceMs)));
  }
  return nullptr;
}

errors::Result<OmnixConn::Sent> OmnixConn::sendCommand(job::Category category, int64_t sub,
                                                       const std::vector<std::string>& params,
                                                       std::string_view data,
                                                       const std::string* tokenOverride) {
  job::VOmnixJob j;
  {
    std::shared_lock lock(dataMux_);
    j.UserNameForHistory = userName_;
    j.ConnectionName = connName_;
    j.AuthToken = tokenOverride ? *tokenOverride : authToken_;
  }
  // A line break in the token would start header lines of its own.
  if (hasLineBreak(j.AuthToken)) return {{}, invalidToken()};
  Sent sent;
  sent.id = lastJobID_.fetch_add(1) + 1;
  sent.waiting = std::make_shared<Waiting>();
  {
    std::lock_guard lock(waitMu_);
    receiveChans_[sent.id] = sent.waiting;
  }
  errors::Error err;
  {
    std::shared_lock lock(mux_);
    if (!connected_ || !stream_) {
      err = errors::New("not connected");
    } else {
      j.Category = category;
      j.SubCategory = sub;
      j.Param = params;
      j.ContentLength = static_cast<int64_t>(data.size());
      j.ForeignID = sent.id;
      std::string msg = j.CreateHTTP();
      msg.append(data);
      if (errors::Error werr = writeRequest(*stream_, std::move(msg), sent.waiting)) {
        err = errors::New("error sending message: " + werr->Error());
      }
    }
  }
  if (err) {
    removeWaiting(sent.id);
    return {{}, err};
  }
  return {std::move(sent), nullptr};
}

errors::Error OmnixConn::writeRequest(Stream& s, std::string msg,
                                      const std::shared_ptr<Waiting>& w) {
  {
    std::lock_guard lock(pendingMu_);
    pending_.push_back({std::move(msg), w});
    if (writing_) return nullptr;  // the writing task takes it along
    writing_ = true;
  }
  // The writing task writes until nothing is queued; it ends soon, as the
  // others queue again only once their results came.
  std::lock_guard wlock(writeMux_);
  errors::Error mine;
  for (;;) {
    writeBatch_.clear();
    {
      std::lock_guard lock(pendingMu_);
      if (pending_.empty()) {
        writing_ = false;
        break;
      }
      writeBatch_.swap(pending_);
    }
    errors::Error err;
    if (writeBatch_.size() == 1) {
      err = writeAll(s, writeBatch_[0].bytes, true);
    } else {
      joined_.clear();
      for (const Outgoing& o : writeBatch_) joined_.append(o.bytes);
      err = writeAll(s, joined_, true);
      // One burst of requests need not keep its buffer for ever.
      if (joined_.capacity() > kWritePiece * 4) std::string().swap(joined_);
    }
    if (!err) continue;
    for (Outgoing& o : writeBatch_) {
      if (o.waiting == w) {
        mine = err;
        continue;
      }
      o.waiting->sendErr = err;
      o.waiting->queue.Close();
    }
  }
  writeBatch_.clear();
  return mine;
}

void OmnixConn::removeWaiting(int64_t id) {
  std::shared_ptr<Waiting> q;
  {
    std::lock_guard lock(waitMu_);
    auto it = receiveChans_.find(id);
    if (it == receiveChans_.end()) return;
    q = std::move(it->second);
    receiveChans_.erase(it);
  }
  q->queue.Close();
}

errors::Result<JobResultPtr> OmnixConn::execWithToken(job::Category category, int64_t sub,
                                                      const std::vector<std::string>& params,
                                                      std::string_view data,
                                                      std::chrono::milliseconds timeout,
                                                      const std::string* tokenOverride) {
  auto [sent, err] = sendCommand(category, sub, params, data, tokenOverride);
  if (err) return {nullptr, err};
  HandOver& queue = sent.waiting->queue;
  std::optional<JobResultPtr> got = queue.ReceiveFor(timeout);
  // Another task wrote this job and failed: it closed the queue.
  if (!got && queue.Closed() && sent.waiting->sendErr) {
    removeWaiting(sent.id);
    return {nullptr, errors::New("error sending message: " + sent.waiting->sendErr->Error())};
  }
  // The receiver is handing this very result over: wait for it.
  while (!got && receivingJobID_.load() == sent.id) got = queue.ReceiveFor(kHandOverWait);
  removeWaiting(sent.id);
  if (!got || !*got) {
    if (!connected_) {
      return {nullptr, errors::New("connection lost (job " + std::to_string(sent.id) + ")")};
    }
    return {nullptr, errors::New("timeout (job " + std::to_string(sent.id) + ")")};
  }
  return {std::move(*got), nullptr};
}

errors::Result<JobResultPtr> OmnixConn::ExecCommandWithTimeout(
    job::Category category, int64_t sub, const std::vector<std::string>& params,
    std::string_view data, std::chrono::milliseconds timeout) {
  return execWithToken(category, sub, params, data, timeout, nullptr);
}

errors::Result<JobResultPtr> OmnixConn::ExecCommand(job::Category category, int64_t sub,
                                                    const std::vector<std::string>& params,
                                                    std::string_view data) {
  return ExecCommandWithTimeout(category, sub, params, data, kDefaultTimeout);
}

ExecResult OmnixConn::toExecResult(errors::Result<JobResultPtr> r) {
  if (r.err) return {0, nullptr, r.err};
  JobResultPtr res = std::move(r.value);
  const int64_t code = res->Result;
  if (code >= 0) return {code, std::move(res->Data), nullptr};
  auto [body, rerr] = ReadAll(res->Data.get());
  if (rerr) return {0, nullptr, errors::WithMsg(rerr, "error reading response")};
  std::string msg = helpers::ParseJSONError(body);
  if (msg.empty()) msg = "unknown error, response code " + std::to_string(code);
  errors::Error err = code < -255 ? errors::New(msg, errors::ErrNo(code)) : errors::New(msg);
  return {code, std::make_unique<job::StringReader>(std::move(body)), err};
}

ExecResult OmnixConn::ExecCommand2(job::Category category, int64_t sub,
                                   const std::vector<std::string>& params, std::string_view data) {
  return toExecResult(ExecCommand(category, sub, params, data));
}

errors::Result<JobResultPtr> OmnixConn::ExecHTTP(const std::string& route, std::string_view data) {
  return ExecCommand(job::CatHTTP, 1, {route, "1"}, data);
}

ExecResult OmnixConn::Exec(const std::string& route, std::string_view data) {
  return ExecCommand2(job::CatHTTP, 1, {route, "1"}, data);
}

omnixconn::Request OmnixConn::Request(std::string route) {
  return omnixconn::Request(shared_from_this(), std::move(route));
}

errors::Error OmnixConn::ForwardJob(job::VOmnixJob& j) {
  if (hasLineBreak(j.AuthToken)) return invalidToken();
  if (j.ContentLength < 0 || (j.ContentLength > 0 && !j.Data)) {
    return errors::New("invalid body length of forwarded job");
  }
  errors::Error err;
  bool broken = false;  // part of the job went out: the peer would misread what follows
  {
    std::shared_lock lock(mux_);
    if (!connected_ || !stream_) return errors::New("not connected");
    const std::string head = j.CreateHTTP();
    lastForwardedJobID_ = static_cast<int32_t>(j.ForeignID);
    std::lock_guard wlock(writeMux_);
    if (errors::Error werr = writeAll(*stream_, head, false)) return werr;
    char buf[kWritePiece];
    int64_t left = j.ContentLength;
    while (left > 0) {
      auto [n, rerr] = j.Data->Read(buf, static_cast<size_t>(std::min<int64_t>(left, sizeof buf)));
      if (n > 0) {
        if ((err = writeAll(*stream_, std::string_view(buf, n), true))) break;
        left -= static_cast<int64_t>(n);
      } else {
        err = errors::Is(rerr, job::ErrEOF) || !rerr ? job::ErrUnexpectedEOF : rerr;
        break;
      }
    }
    broken = err != nullptr;
  }
  if (broken) Close();
  return err;
}

// ---- Jobs of the file category -------------------------------------------------------

errors::Result<bool> OmnixConn::IsPublicServer() {
  if (int v = isPublicServer_.load(); v != 0) return {v == 1, nullptr};
  auto [r, err] = ExecCommandWithTimeout(job::CatFile, 15, {}, "", kDefaultTimeout);
  if (err) return {false, err};
  isPublicServer_ = r->Result == 1 ? 1 : -1;
  return {r->Result == 1, nullptr};
}

errors::Error OmnixConn::LoginAuthToken(const std::string& token, const std::string& language) {
  // The token goes with the login job alone; the connection's own token
  // (and the jobs other tasks send meanwhile) stay as they are.
  return toExecResult(
             execWithToken(job::CatFile, 14, {"", "", language}, "", kDefaultTimeout, &token))
      .err;
}

errors::Result<bool> OmnixConn::Login(const std::string& user, const std::string& password,
                                      const std::string& language) {
  auto [r, err] = ExecCommand(job::CatFile, 14, {user, password, language}, "");
  if (err) return {false, err};
  return {r->Result == 0, nullptr};
}

errors::Error OmnixConn::LoginAuthTokenExt(const std::string& token, int64_t accountNo) {
  return toExecResult(execWithToken(job::CatFile, 14, {std::to_string(accountNo)}, "",
                                    kDefaultTimeout, &token))
      .err;
}

errors::Result<std::string> OmnixConn::FileOpenByFileName(const std::string& fileName) {
  ExecResult r = ExecCommand2(job::CatFile, 1, {fileName, "", "", "", "1"}, "");
  if (r.err) return {"", r.err};
  auto [text, err] = ReadAll(r.data.get());
  if (err) return {"", errors::WithMsg(err, "error reading response")};
  return {std::move(text), nullptr};
}

namespace {

std::string joinNames(const std::vector<std::string>& names) {
  std::string out;
  for (size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out.push_back(',');
    out += names[i];
  }
  return out;
}

bool validUTF8(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    helpers::utf8::Rune r = helpers::utf8::DecodeRune(s, i);
    if (r.rune == helpers::utf8::kRuneError && r.size == 1) return false;
    i += r.size;
  }
  return true;
}

}  // namespace

errors::Result<variant::VariantMap> OmnixConn::FileInfo(
    const std::vector<std::string>& addSettings) {
  ExecResult r = Exec("file/info?addSettings=" + helpers::QueryEscape(joinNames(addSettings)), "");
  if (r.err) return {{}, errors::WithMsg(r.err, "could not execute job")};
  auto [body, rerr] = ReadAll(r.data.get());
  if (rerr) return {{}, errors::WithMsg(rerr, "could not execute job")};
  variant::VariantMap m;
  if (m.UnmarshalJSON(body)) return {{}, errors::New("could not parse json")};
  return {std::move(m), nullptr};
}

errors::Result<variant::VariantMap> OmnixConn::SettingsGetSettings(
    const std::vector<std::string>& names) {
  for (const std::string& n : names) {
    if (!validUTF8(n)) {
      return {{}, errors::New("\"" + n + "\" is not valid utf8 string", errors::ErrNo(400))};
    }
  }
  std::string route = "settings/getsettings";
  if (names.size() == 1) {
    route += "?name=" + helpers::QueryEscape(names[0]);
  } else {
    route += "?names=" + helpers::QueryEscape(joinNames(names));
  }
  ExecResult r = Exec(route, "");
  if (r.err) return {{}, errors::WithMsg(r.err, "error executing settings/getsettings")};
  auto [body, rerr] = ReadAll(r.data.get());
  variant::VariantMap m;
  if (rerr || m.UnmarshalJSON(body)) {
    return {{}, errors::New("error parsing response in settings/getsettings")};
  }
  return {std::move(m), nullptr};
}

int64_t OmnixConn::ModJobID() {
  createModJobTriggerIfNotDone();
  std::shared_lock lock(modJobIDMux_);
  return modJobID_;
}

int64_t OmnixConn::ModJobIDSettings() {
  createModJobTriggerIfNotDone();
  std::shared_lock lock(modJobIDMux_);
  return modJobIDSettings_;
}

void OmnixConn::createModJobTriggerIfNotDone() {
  if (modJobTriggerID_.load() != 0) return;
  std::unique_lock lock(modJobIDMux_);
  if (modJobTriggerID_.load() != 0) return;
  {
    std::lock_guard elock(earlyModMux_);
    creatingModJobTrigger_ = true;
  }
  errors::Error err = createModJobTrigger();
  {
    std::lock_guard elock(earlyModMux_);
    creatingModJobTrigger_ = false;
    earlyModPushes_.clear();
  }
  if (err) log::Warn().Err(err, "error creating modjob trigger");
}

errors::Error OmnixConn::createModJobTrigger() {
  // Runs with modJobIDMux_ held: the counters are stored here directly.
  ExecResult r = Exec("file/modjobids", "");
  if (r.err) return r.err;
  auto [counters, rerr] = ReadAll(r.data.get());
  if (rerr) return errors::WithMsg(rerr, "error reading response");
  const ModJobIDPair p = ParseModJobIDs(counters);
  modJobID_ = p.modJobID;
  modJobIDSettings_ = p.modJobIDSettings;
  ExecResult t = Exec("trigger/create?type=8&poll=0", "");
  if (t.err) return t.err;
  auto [idText, terr] = ReadAll(t.data.get());
  if (terr) return errors::WithMsg(terr, "error reading response");
  const int64_t id = parseInt(idText).value_or(0);
  if (id <= 0) return errors::New("invalid triggerID creating trigger");
  std::lock_guard lock(earlyModMux_);
  modJobTriggerID_ = id;
  if (auto it = earlyModPushes_.find(id); it != earlyModPushes_.end()) {
    const ModJobIDPair pushed = ParseModJobIDs(it->second);
    modJobID_ = pushed.modJobID;
    modJobIDSettings_ = pushed.modJobIDSettings;
  }
  return nullptr;
}

errors::Error OmnixConn::FileOpenByEventID(const std::string& eventID) {
  ExecResult r = ExecCommand2(job::CatFile, 1, {"", "", eventID, "", "1"}, "");
  if (r.err) return r.err;
  return ReadAll(r.data.get()).err;
}

errors::Result<std::string> OmnixConn::FileNew(const std::string& fileName, bool overwrite) {
  ExecResult r =
      ExecCommand2(job::CatFile, 8, {fileName, overwrite ? "1" : "0", "", "", "", "1"}, "");
  if (r.err) return {"", r.err};
  auto [text, err] = ReadAll(r.data.get());
  if (err) return {"", errors::WithMsg(err, "error reading response")};
  return {std::move(text), nullptr};
}

// ---- The receiver task ---------------------------------------------------------------

void OmnixConn::readModJobIDs(std::string_view text) {
  const ModJobIDPair p = ParseModJobIDs(text);
  std::unique_lock lock(modJobIDMux_);
  modJobID_ = p.modJobID;
  modJobIDSettings_ = p.modJobIDSettings;
}

void OmnixConn::deliverResult(int64_t jobID, JobResultPtr r, const std::shared_ptr<Pipe>& pipe) {
  std::shared_ptr<Waiting> waiting;
  {
    std::lock_guard lock(waitMu_);
    auto it = receiveChans_.find(jobID);
    if (it != receiveChans_.end()) waiting = it->second;
  }
  if (waiting) {
    // A caller that gives up closes its queue, so the offer fails at once
    // and the result is dropped instead of delivered.
    if (!waiting->queue.SendFor(std::move(r), kHandOverWait)) {
      log::Warn().Msg("receiveChan did not take JobResult of job " + std::to_string(jobID));
      pipe->Abandon();
    }
    return;
  }
  std::shared_lock lock(mux_);
  if (onJobResult_) {
    // As long as it takes, while the connection stands.
    while (connected_) {
      if (onJobResult_->OfferFor(r, kQueueOfferSlice)) return;
      if (onJobResult_->Closed()) break;
    }
  }
  pipe->Abandon();
}

void OmnixConn::deliverTrigger(std::shared_ptr<const job::TriggerResult> t) {
  bool counters;
  {
    std::lock_guard lock(earlyModMux_);
    counters = t->TriggerID != 0 && t->TriggerID == modJobTriggerID_.load();
    if (!counters && creatingModJobTrigger_ && earlyModPushes_.size() < 64) {
      earlyModPushes_[t->TriggerID] = t->Data.Bytes;
    }
  }
  if (counters) {
    readModJobIDs(t->Data.Bytes);
    return;
  }
  std::shared_lock lock(mux_);
  if (!connected_ || !onTrigger_) return;
  while (connected_) {
    if (onTrigger_->OfferFor(t, kQueueOfferSlice)) return;
    if (onTrigger_->Closed()) return;
  }
}

void OmnixConn::receive(std::shared_ptr<Stream> s) {
  StreamReader sr(*s);
  job::BufferedReader br(sr, kReadBuffer);
  std::shared_ptr<Pipe> current;  // the body being received
  char chunk[kReadBuffer];
  std::string body(kBodyChunk, '\0');  // one piece of a result body
  for (;;) {
    ResponseHead h;
    if (errors::Error err = readHead(br, h)) break;
    if (h.jobID) {
      const int64_t jobID = *h.jobID;
      receivingJobID_ = static_cast<int32_t>(jobID);
      current = std::make_shared<Pipe>(jobID, h.contentLength);
      auto r = std::make_unique<job::JobResultReader>();
      r->ServerID = h.serverID;
      r->JobID = jobID;
      r->WaitingTime = h.waitingTime;
      r->ExecutionTime = h.executionTime;
      r->Result = h.result;
      r->ContentLength = h.contentLength;
      r->Data = current->NewReader();
      bytesReceived_.fetch_add(h.contentLength);
      // The part of the body that came with the head goes in before the
      // hand-over: the caller of a small result then finds it whole and is
      // not woken a second time for it.
      int64_t left = h.contentLength;
      if (left > 0 && br.Buffered() > 0) {
        const size_t k = static_cast<size_t>(std::min<int64_t>(left, br.Buffered()));
        current->Write(br.Peek().substr(0, k), *this);
        br.Skip(k);
        left -= static_cast<int64_t>(k);
      }
      if (connected_) {
        deliverResult(jobID, std::move(r), current);
      } else {
        current->Abandon();
      }
      receivingJobID_ = 0;
      if (!connected_) break;
      // The rest of the body, chunk by chunk as it arrives, each read
      // straight from the stream past the head buffer; a dropped result's
      // body is read off and discarded so that the next response starts
      // right.
      bool failed = false;
      while (left > 0) {
        auto [n, rerr] =
            br.Read(body.data(), static_cast<size_t>(std::min<int64_t>(left, body.size())));
        if (n == 0) {
          failed = true;
          break;
        }
        current->Write(std::string_view(body.data(), n), *this);
        left -= static_cast<int64_t>(n);
      }
      if (failed) break;
      current.reset();
      continue;
    }
    if (h.triggerID) {
      // A push body is small; one past the buffer limit is read off.
      const bool keep = h.contentLength <= resultBufferLimit_.load();
      auto t = std::make_shared<job::TriggerResult>();
      if (keep) t->Data.Bytes.resize(static_cast<size_t>(h.contentLength));
      int64_t got = 0;
      bool failed = false;
      while (got < h.contentLength) {
        const size_t want =
            static_cast<size_t>(std::min<int64_t>(h.contentLength - got, sizeof chunk));
        char* dst = keep ? t->Data.Bytes.data() + got : chunk;
        auto [n, rerr] = br.Read(dst, want);
        if (n == 0) {
          failed = true;
          break;
        }
        got += static_cast<int64_t>(n);
      }
      if (failed) break;
      bytesReceived_.fetch_add(h.contentLength);
      if (!keep) continue;
      t->TriggerID = *h.triggerID;
      t->Result = h.result;
      t->RawDataID = h.rawDataID;
      t->Bib = h.bib;
      t->SplitName = std::move(h.splitName);
      if (connected_) deliverTrigger(std::move(t));
      continue;
    }
    // Neither a result nor a push: skipped, its body left where it is.
  }

  // A body cut off: its reader gets what came and then the unexpected end.
  if (current) current->CutOff();
  s->Shutdown();
  const bool peerEnded = connected_.exchange(false);
  std::shared_ptr<OmnixConn> self;  // keeps the connection through the callback
  if (peerEnded) self = weak_from_this().lock();
  std::shared_ptr<TriggerChan> triggers;
  {
    std::unique_lock lock(mux_);
    triggers = std::move(onTrigger_);
    onTrigger_.reset();
  }
  std::vector<std::shared_ptr<Waiting>> waiting;
  {
    std::lock_guard lock(waitMu_);
    for (auto& [id, w] : receiveChans_) waiting.push_back(w);
  }
  // No answer can come any more: the jobs still waiting fail now instead of
  // at the end of their time-outs (a caller may hold a lock the disconnect
  // callback below needs).
  for (auto& w : waiting) w->queue.Close();
  if (self) {
    std::function<void()> cb;
    {
      std::lock_guard lock(cbMu_);
      cb = onDisconnect_;
    }
    if (cb) cb();
  }
  if (triggers) triggers->Close();
  // When the callback let go of the last reference, the connection ends
  // here, on this task; nothing of it is touched after this line.
  self.reset();
}

}  // namespace omnix::omnixconn
