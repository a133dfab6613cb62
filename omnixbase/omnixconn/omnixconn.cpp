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
#include <cstring>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/log.h"

namespace omnix::omnixconn {

namespace {

using SteadyClock = std::chrono::steady_clock;

// The most bytes an answer head may have before the connection counts as
// broken; answers carry a handful of short lines.
constexpr size_t kMaxHeadBytes = 64 * 1024;
// How often the receiver looks whether the connection is being closed.
constexpr int kReceiverPollMs = 200;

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

int64_t parseInt(std::string_view s) {
  while (!s.empty() && s.front() == ' ') s.remove_prefix(1);
  int64_t v = 0;
  std::from_chars(s.data(), s.data() + s.size(), v);
  return v;
}

// The error body of a refused job: {"error":"..."}.
struct errorBody {
  std::string error;
  static constexpr auto JsonFields() { return std::tuple{json::Field("error", &errorBody::error)}; }
};

// Writes through the connection.
class connWriter final : public job::Writer {
 public:
  explicit connWriter(std::function<errors::Error(std::string_view)> w) : w_(std::move(w)) {}
  errors::Result<size_t> Write(std::string_view data) override {
    if (errors::Error err = w_(data)) return {0, err};
    return {data.size(), nullptr};
  }

 private:
  std::function<errors::Error(std::string_view)> w_;
};

}  // namespace

HostPort SplitHostPort(const std::string& hostText) {
  HostPort hp{hostText, 0};
  std::string_view s = hostText;
  if (!s.empty() && s.front() == '[') {
    size_t close = s.find(']');
    if (close == std::string_view::npos) return hp;
    hp.host = std::string(s.substr(1, close - 1));
    if (close + 1 < s.size() && s[close + 1] == ':')
      hp.port = static_cast<int>(parseInt(s.substr(close + 2)));
    return hp;
  }
  size_t colon = s.rfind(':');
  // More than one colon without brackets: an IPv6 address without a port.
  if (colon == std::string_view::npos || s.find(':') != colon) return hp;
  std::string_view port = s.substr(colon + 1);
  if (port.empty() || port.find_first_not_of("0123456789") != std::string_view::npos) return hp;
  hp.host = std::string(s.substr(0, colon));
  hp.port = static_cast<int>(parseInt(port));
  return hp;
}

std::shared_ptr<OmnixConn> OmnixConn::New() { return std::shared_ptr<OmnixConn>(new OmnixConn()); }

OmnixConn::~OmnixConn() {
  closing_ = true;
  if (fd_ >= 0) ::shutdown(fd_, SHUT_RDWR);
  if (receiver_.joinable()) {
    if (receiver_.get_id() == std::this_thread::get_id()) {
      receiver_.detach();
    } else {
      receiver_.join();
    }
  }
  if (ssl_) SSL_free(ssl_);
  if (ctx_) SSL_CTX_free(ctx_);
  if (fd_ >= 0) ::close(fd_);
}

void OmnixConn::SetConnName(std::string name) {
  std::lock_guard lock(mu_);
  connName_ = std::move(name);
}

void OmnixConn::SetOnDisconnect(std::function<void()> cb) {
  std::lock_guard lock(mu_);
  onDisconnect_ = std::move(cb);
}

errors::Error OmnixConn::Connect(const std::string& host, int port, int altPort) {
  errors::Error err = dial(host, port, false);
  if (err && altPort != 0) err = dial(host, altPort, false);
  return err;
}

errors::Error OmnixConn::ConnectTLS(const std::string& host, int port) {
  return dial(host, port, true);
}

errors::Error OmnixConn::dial(const std::string& hostText, int port, bool tls) {
  if (fd_ >= 0) return errors::New("already connected");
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

  if (tls) {
    SSL_CTX* ctx = SSL_CTX_new(TLS_client_method());
    SSL* ssl = ctx ? SSL_new(ctx) : nullptr;
    auto tlsFail = [&](const std::string& why) {
      if (ssl) SSL_free(ssl);
      if (ctx) SSL_CTX_free(ctx);
      ::close(fd);
      return fail(why);
    };
    if (!ssl) return tlsFail(sslErr());
    SSL_CTX_set_default_verify_paths(ctx);
    SSL_CTX_set_min_proto_version(ctx, TLS1_2_VERSION);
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
      if (ev == 0) return tlsFail(sslErr());
      if (!waitFD(fd, ev, deadline)) return tlsFail("TLS handshake timeout");
    }
    ctx_ = ctx;
    ssl_ = ssl;
  }
  fd_ = fd;
  closing_ = false;
  connected_ = true;
  std::shared_ptr<OmnixConn> self = shared_from_this();
  receiver_ = std::thread([self] { self->receive(); });
  return nullptr;
}

errors::Error OmnixConn::writeAll(std::string_view data) {
  const auto deadline = SteadyClock::now() + kRequestTimeout;
  while (!data.empty()) {
    if (closing_ || !connected_) return errors::New("not connected");
    ssize_t n;
    short waitFor = POLLOUT;
    if (ssl_) {
      std::lock_guard lock(ioMu_);
      int rc =
          SSL_write(ssl_, data.data(), static_cast<int>(std::min<size_t>(data.size(), 1 << 20)));
      if (rc > 0) {
        n = rc;
      } else {
        int e = SSL_get_error(ssl_, rc);
        if (e != SSL_ERROR_WANT_WRITE && e != SSL_ERROR_WANT_READ)
          return errors::New("write: " + sslErr());
        if (e == SSL_ERROR_WANT_READ) waitFor = POLLIN;
        n = 0;
      }
    } else {
      n = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
      if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR) {
          return errors::New("write: " + sysErr(errno));
        }
        n = 0;
      }
    }
    if (n > 0) {
      data.remove_prefix(static_cast<size_t>(n));
      continue;
    }
    if (!waitFD(fd_, waitFor, deadline)) return errors::New("write: i/o timeout");
  }
  return nullptr;
}

ssize_t OmnixConn::readSome(char* p, size_t n) {
  if (ssl_) {
    std::lock_guard lock(ioMu_);
    int rc = SSL_read(ssl_, p, static_cast<int>(n));
    if (rc > 0) return rc;
    int e = SSL_get_error(ssl_, rc);
    if (e == SSL_ERROR_WANT_READ || e == SSL_ERROR_WANT_WRITE) return -2;
    if (e == SSL_ERROR_ZERO_RETURN) return 0;
    ERR_clear_error();
    return -1;
  }
  ssize_t rc = ::recv(fd_, p, n, MSG_DONTWAIT);
  if (rc >= 0) return rc;
  if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) return -2;
  return -1;
}

void OmnixConn::receive() {
  std::string buf;
  char chunk[64 * 1024];
  for (;;) {
    // Every complete message in the buffer.
    for (;;) {
      size_t headEnd = buf.find("\r\n\r\n");
      if (headEnd == std::string::npos) break;
      std::string_view head(buf.data(), headEnd);
      int64_t jobID = -1, result = 0, length = 0;
      bool isTrigger = false;
      size_t pos = head.find("\r\n");
      while (pos != std::string_view::npos && pos < head.size()) {
        pos += 2;
        size_t end = head.find("\r\n", pos);
        std::string_view line = head.substr(pos, end == std::string_view::npos ? end : end - pos);
        size_t colon = line.find(':');
        if (colon != std::string_view::npos) {
          std::string_view name = line.substr(0, colon), value = line.substr(colon + 1);
          if (name == "JobID") jobID = parseInt(value);
          if (name == "Result") result = parseInt(value);
          if (name == "Content-Length") length = parseInt(value);
          if (name == "TriggerID") isTrigger = true;
        }
        pos = end;
      }
      if (length < 0) length = 0;
      if (buf.size() < headEnd + 4 + static_cast<size_t>(length)) break;
      std::string body = buf.substr(headEnd + 4, static_cast<size_t>(length));
      buf.erase(0, headEnd + 4 + static_cast<size_t>(length));
      bytesReceived_.fetch_add(static_cast<uint32_t>(length));
      if (isTrigger) continue;
      std::lock_guard lock(mu_);
      auto it = waiting_.find(jobID);
      if (it != waiting_.end() && !it->second) {
        it->second = std::make_unique<Answer>(Answer{result, std::move(body)});
        answered_.notify_all();
      }
    }
    if (buf.find("\r\n\r\n") == std::string::npos && buf.size() > kMaxHeadBytes) break;
    bool pending = false;
    if (ssl_) {
      std::lock_guard lock(ioMu_);
      pending = SSL_pending(ssl_) > 0;
    }
    if (!pending) {
      pollfd p{fd_, POLLIN, 0};
      int r = ::poll(&p, 1, kReceiverPollMs);
      if (closing_) break;
      if (r == 0 || (r < 0 && errno == EINTR)) continue;
      if (r < 0) break;
    }
    if (closing_) break;
    ssize_t n = readSome(chunk, sizeof chunk);
    if (n == -2) continue;
    if (n <= 0) break;
    buf.append(chunk, static_cast<size_t>(n));
  }
  endConnection(!closing_.load());
}

void OmnixConn::endConnection(bool notify) {
  bool wasConnected = connected_.exchange(false);
  std::function<void()> cb;
  {
    std::lock_guard lock(mu_);
    ended_ = true;
    if (notify && wasConnected) cb = onDisconnect_;
  }
  answered_.notify_all();
  if (cb) cb();
}

errors::Result<Answer> OmnixConn::exec(job::VOmnixJob& j) {
  if (!connected_) return {{}, errors::New("not connected")};
  int64_t id;
  {
    std::lock_guard lock(mu_);
    id = ++nextJobID_;
    waiting_[id] = nullptr;
    j.ForeignID = id;
    j.ConnectionName = connName_;
  }
  errors::Error werr;
  {
    std::lock_guard lock(writeMu_);
    connWriter w([this](std::string_view d) { return writeAll(d); });
    auto [n, err] = j.WriteTo(&w);
    if (!err) bytesSent_.fetch_add(static_cast<uint32_t>(n));
    werr = err;
  }
  std::unique_lock lock(mu_);
  if (werr) {
    waiting_.erase(id);
    return {{}, werr};
  }
  bool got = answered_.wait_for(lock, kRequestTimeout, [&] { return waiting_[id] || ended_; });
  std::unique_ptr<Answer> a = std::move(waiting_[id]);
  waiting_.erase(id);
  if (a) return {std::move(*a), nullptr};
  if (!got) return {{}, errors::New("timeout (job " + std::to_string(id) + ")")};
  return {{}, errors::New("connection closed (job " + std::to_string(id) + ")")};
}

errors::Result<Answer> OmnixConn::execCommand2(job::VOmnixJob& j) {
  auto [a, err] = exec(j);
  if (err) return {{}, err};
  if (a.Result >= 0) return {std::move(a), nullptr};
  errorBody eb;
  std::string msg;
  if (!json::Unmarshal(a.Data, eb) && !eb.error.empty()) {
    msg = eb.error;
  } else {
    msg = "unknown error, response code " + std::to_string(a.Result);
  }
  if (a.Result < -255) return {{}, errors::New(msg, errors::ErrNo{a.Result})};
  return {{}, errors::New(msg)};
}

namespace {

job::VOmnixJob request(int64_t category, int64_t sub, std::vector<std::string> params,
                       std::string body = "") {
  job::VOmnixJob j;
  j.Category = static_cast<job::Category>(category);
  j.SubCategory = sub;
  j.Param = std::move(params);
  j.ContentLength = static_cast<int64_t>(body.size());
  if (!body.empty()) j.Data = std::make_unique<job::StringReader>(std::move(body));
  j.ReceptionTime = job::Clock::now();
  return j;
}

}  // namespace

errors::Result<bool> OmnixConn::IsPublicServer() {
  {
    std::lock_guard lock(mu_);
    if (isPublic_ >= 0) return {isPublic_ == 1, nullptr};
  }
  job::VOmnixJob j = request(1, 15, {});
  auto [a, err] = execCommand2(j);
  if (err) return {false, err};
  std::lock_guard lock(mu_);
  isPublic_ = a.Result == 1 ? 1 : 0;
  return {isPublic_ == 1, nullptr};
}

errors::Error OmnixConn::LoginAuthToken(const std::string& token, const std::string& language) {
  job::VOmnixJob j = request(1, 14, {"", "", language});
  j.AuthToken = token;
  errors::Error err = execCommand2(j).err;
  // The token lives in the request only.
  std::fill(j.AuthToken.begin(), j.AuthToken.end(), '\0');
  j.AuthToken.clear();
  return err;
}

errors::Error OmnixConn::FileOpenByEventID(const std::string& eventID) {
  job::VOmnixJob j = request(1, 1, {"", "", eventID, "", "1"});
  return execCommand2(j).err;
}

errors::Result<std::string> OmnixConn::FileNew(const std::string& fileName, bool overwrite) {
  job::VOmnixJob j = request(1, 8, {fileName, overwrite ? "1" : "0", "", "", "", "1"});
  auto [a, err] = execCommand2(j);
  if (err) return {"", err};
  return {std::move(a.Data), nullptr};
}

errors::Result<Answer> OmnixConn::ExecHTTP(const std::string& route, const std::string& body) {
  job::VOmnixJob j = request(21, 1, {route, "1"}, body);
  return exec(j);
}

errors::Error OmnixConn::ForwardJob(job::VOmnixJob& j) {
  if (!connected_) return errors::New("not connected");
  std::lock_guard lock(writeMu_);
  connWriter w([this](std::string_view d) { return writeAll(d); });
  auto [n, err] = j.WriteTo(&w);
  (void)n;
  if (!err) bytesSent_.fetch_add(static_cast<uint32_t>(j.ContentLength));
  return err;
}

errors::Error OmnixConn::Close() {
  if (fd_ < 0) return nullptr;
  closing_ = true;
  connected_ = false;
  ::shutdown(fd_, SHUT_RDWR);
  if (receiver_.joinable()) {
    if (receiver_.get_id() == std::this_thread::get_id()) {
      receiver_.detach();
    } else {
      receiver_.join();
    }
  }
  return nullptr;
}

}  // namespace omnix::omnixconn
