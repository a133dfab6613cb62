#include "omnixserver/pkg/server/debug_handler.h"

#include <malloc.h>
#include <openssl/crypto.h>
#include <poll.h>
#include <sys/socket.h>

#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>
#include <thread>

#include "lib/helpers/rpanic/rpanic.h"
#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/api/httpapi.h"
#include "omnixserver/pkg/events/registry.h"
#include "omnixserver/pkg/server/connections/connections.h"

namespace omnix::server {

namespace asio = boost::asio;
namespace beast = boost::beast;
namespace http = beast::http;
namespace fs = std::filesystem;
using tcp = asio::ip::tcp;

namespace {

// Splits a path into its segments ("/a/b/" -> a, b, "").
std::vector<std::string> Segments(std::string_view path) {
  std::vector<std::string> out;
  if (path.empty() || path[0] != '/') return out;
  size_t start = 1;
  for (;;) {
    size_t slash = path.find('/', start);
    out.emplace_back(path.substr(start, slash - start));
    if (slash == std::string_view::npos) break;
    start = slash + 1;
  }
  return out;
}

// The query value of the key, undecoded (the key is plain ASCII).
std::string QueryValue(std::string_view query, std::string_view key) {
  size_t pos = 0;
  while (pos <= query.size()) {
    size_t amp = query.find('&', pos);
    std::string_view pair = query.substr(pos, amp - pos);
    size_t eq = pair.find('=');
    if (pair.substr(0, eq) == key && eq != std::string_view::npos) {
      return std::string(pair.substr(eq + 1));
    }
    if (amp == std::string_view::npos) break;
    pos = amp + 1;
  }
  return "";
}

bool KeyMatches(const std::string& given, const std::string& key) {
  return !key.empty() && given.size() == key.size() &&
         CRYPTO_memcmp(given.data(), key.data(), key.size()) == 0;
}

std::string ThreadList() {
  std::string out;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator("/proc/self/task", ec)) {
    std::ifstream comm(entry.path() / "comm");
    std::string name;
    std::getline(comm, name);
    out += entry.path().filename().string() + " " + name + "\n";
  }
  return out;
}

std::string HeapInfo() {
  char* buf = nullptr;
  size_t len = 0;
  FILE* f = open_memstream(&buf, &len);
  if (!f) return "";
  malloc_info(0, f);
  std::fclose(f);
  std::string out(buf, len);
  std::free(buf);
  return out;
}

}  // namespace

class DebugHandler::Impl {
 public:
  std::string address;
  int port;
  std::string apiKey;
  std::string logFileName;
  connections::Connections* connections;
  std::string version;
  DebugLimits limits;
  asio::io_context io;
  std::unique_ptr<tcp::acceptor> ln;
  std::thread task;
  std::atomic<bool> stopping{false};
  std::mutex liveMu;
  std::condition_variable liveCond;
  int live = 0;  // requests being answered

  void Serve(tcp::socket sock);
  void Run();
  Answer Route(const std::string& method, const std::string& path);
  Answer Handle(const std::string& method, const std::string& target, std::string key);
};

DebugHandler::DebugHandler(std::string address, int port, std::string apiKey,
                           std::string logFileName, connections::Connections* connections,
                           std::string version, DebugLimits limits)
    : impl_(std::make_unique<Impl>()) {
  impl_->limits = limits;
  impl_->address = std::move(address);
  impl_->port = port;
  impl_->apiKey = std::move(apiKey);
  impl_->logFileName = std::move(logFileName);
  impl_->connections = connections;
  impl_->version = std::move(version);
}

DebugHandler::~DebugHandler() {
  impl_->stopping = true;
  if (impl_->ln) ::shutdown(impl_->ln->native_handle(), SHUT_RDWR);
  if (impl_->task.joinable()) impl_->task.join();
  std::unique_lock lock(impl_->liveMu);
  impl_->liveCond.wait(lock, [this] { return impl_->live == 0; });
}

errors::Error DebugHandler::Listen() {
  boost::system::error_code ec;
  auto addr = asio::ip::make_address(impl_->address, ec);
  if (ec) return errors::New("bad diagnostic address " + impl_->address);
  tcp::endpoint ep(addr, static_cast<unsigned short>(impl_->port));
  auto ln = std::make_unique<tcp::acceptor>(impl_->io);
  ln->open(ep.protocol(), ec);
  if (!ec) ln->set_option(asio::socket_base::reuse_address(true), ec);
  if (!ec) ln->bind(ep, ec);
  if (!ec) ln->listen(asio::socket_base::max_listen_connections, ec);
  if (ec)
    return errors::New("listen on diagnostic port " + std::to_string(impl_->port) + ": " +
                       ec.message());
  impl_->ln = std::move(ln);
  return nullptr;
}

void DebugHandler::Start() {
  impl_->task = std::thread([this] {
    while (!impl_->stopping) {
      // A fault in the loop is logged and the loop starts again.
      rpanic::Guard("RunDebugHandler", [this] { impl_->Run(); });
    }
  });
}

void DebugHandler::Impl::Run() {
  while (!stopping) {
    tcp::socket sock(io);
    boost::system::error_code ec;
    ln->accept(sock, ec);
    if (stopping) return;
    if (ec) {
      if (ec == asio::error::no_descriptors)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
      continue;
    }
    bool full;
    {
      std::lock_guard lock(liveMu);
      full = live >= limits.maxConnections;
      if (!full) ++live;
    }
    if (full) {
      // Told without waiting for the caller: the accept loop never blocks.
      static constexpr std::string_view kBusy =
          "HTTP/1.1 503 Service Unavailable\r\nContent-Type: text/plain\r\n"
          "Content-Length: 20\r\nConnection: close\r\n\r\ntoo many connections";
      (void)::send(sock.native_handle(), kBusy.data(), kBusy.size(), MSG_DONTWAIT | MSG_NOSIGNAL);
      sock.shutdown(tcp::socket::shutdown_both, ec);
      sock.close(ec);
      continue;
    }
    std::thread([this, s = std::move(sock)]() mutable {
      Serve(std::move(s));
      std::lock_guard lock(liveMu);
      if (--live == 0) liveCond.notify_all();
    }).detach();
  }
}

namespace {

using SteadyClock = std::chrono::steady_clock;

// Waits until the socket is ready for events or the deadline has passed;
// false on the deadline or a failure.
bool AwaitSocket(int fd, short events, SteadyClock::time_point deadline) {
  for (;;) {
    auto left =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - SteadyClock::now());
    if (left.count() <= 0) return false;
    pollfd p{fd, events, 0};
    int rc = ::poll(&p, 1, static_cast<int>(std::min<int64_t>(left.count(), 1 << 30)));
    if (rc > 0) return true;
    if (rc < 0 && errno != EINTR) return false;
  }
}

// Writes all of the bytes before the deadline; false when the caller did
// not take them in time or went away.
bool WriteAll(int fd, std::string_view bytes, SteadyClock::time_point deadline) {
  size_t done = 0;
  while (done < bytes.size()) {
    ssize_t k = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_DONTWAIT | MSG_NOSIGNAL);
    if (k > 0) {
      done += static_cast<size_t>(k);
    } else if (k < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
      if (!AwaitSocket(fd, POLLOUT, deadline)) return false;
    } else if (!(k < 0 && errno == EINTR)) {
      return false;
    }
  }
  return true;
}

}  // namespace

void DebugHandler::Impl::Serve(tcp::socket sock) {
  const int fd = sock.native_handle();
  // The whole request must arrive within the read timeout, however slowly
  // its bytes trickle in; every read waits for data first, so none blocks.
  const auto deadline = SteadyClock::now() + limits.readTimeout;
  beast::flat_buffer buf;
  http::request_parser<http::string_body> parser;
  parser.body_limit(kDebugBodyLimit);
  parser.header_limit(16 * 1024);
  boost::system::error_code ec;
  // Parses what has arrived and reads more, without ever blocking, until
  // done; false when the request is malformed, the caller left or the
  // deadline passed.
  auto readUntil = [&](auto done) {
    for (;;) {
      while (buf.size() > 0 && !done()) {
        const size_t used = parser.put(buf.data(), ec);
        if (ec == http::error::need_more) {
          ec = {};
          break;
        }
        if (ec) return false;
        buf.consume(used);
        if (used == 0) break;
      }
      if (done()) return true;
      if (!AwaitSocket(fd, POLLIN, deadline)) return false;
      auto room = buf.prepare(4096);
      const ssize_t got = ::recv(fd, room.data(), room.size(), MSG_DONTWAIT);
      if (got > 0) {
        buf.commit(static_cast<size_t>(got));
      } else if (got == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)) {
        return false;
      }
    }
  };
  if (!readUntil([&] { return parser.is_header_done(); })) return;
  const auto& req = parser.get();
  std::string target(req.target());
  std::string method(req.method_string());
  std::string key(req["X-API-Key"]);
  Answer a;
  size_t q = target.find('?');
  if (key.empty() && q != std::string::npos) key = QueryValue(target.substr(q + 1), "apikey");
  // The key is checked on the head: a caller without it sends no body.
  if (!KeyMatches(key, apiKey)) {
    a.status = 401;
    a.body = "unauthorized";
  } else {
    if (!readUntil([&] { return parser.is_done(); })) return;
    a = Handle(method, target, key);
  }
  std::printf("%s %s %d\n", method.c_str(), target.substr(0, q).c_str(), a.status);
  std::fflush(stdout);
  http::response<http::string_body> res{static_cast<http::status>(a.status), req.version()};
  res.set(http::field::content_type, a.contentType);
  if (!a.location.empty()) res.set(http::field::location, a.location);
  if (!a.allow.empty()) res.set(http::field::allow, a.allow);
  res.keep_alive(false);
  res.body() = std::move(a.body);
  res.prepare_payload();
  std::ostringstream out;
  out << res;
  WriteAll(fd, out.str(), SteadyClock::now() + kDebugWriteTimeout);
  sock.shutdown(tcp::socket::shutdown_both, ec);
}

DebugHandler::Answer DebugHandler::Handle(const std::string& method, const std::string& target,
                                          const std::string& apiKey) {
  return impl_->Handle(method, target, apiKey);
}

DebugHandler::Answer DebugHandler::Impl::Handle(const std::string& method,
                                                const std::string& target, std::string key) {
  size_t q = target.find('?');
  if (key.empty() && q != std::string::npos) key = QueryValue(target.substr(q + 1), "apikey");
  Answer a;
  if (!KeyMatches(key, apiKey)) {
    a.status = 401;
    a.body = "unauthorized";
    return a;
  }
  try {
    return Route(method, target.substr(0, q));
  } catch (...) {
    // The fault goes to the log with its stack; the caller learns only
    // that the request failed.
    rpanic::Handler("DebugHandler.request").Recover();
    a.status = 500;
    a.body = "internal error";
    return a;
  }
}

DebugHandler::Answer DebugHandler::Impl::Route(const std::string& method, const std::string& path) {
  Answer a;
  // Static files of the folder "public" below the current folder.
  if (method == "GET" && path.find("..") == std::string::npos) {
    std::error_code ec;
    fs::path root = fs::canonical("public", ec);
    if (!ec) {
      fs::path p = root / path.substr(1);
      if (!path.empty() && path.back() == '/') p /= "index.html";
      fs::path canon = fs::weakly_canonical(p, ec);
      std::string rs = root.string() + "/";
      if (!ec && canon.string().rfind(rs, 0) == 0 && fs::is_regular_file(canon, ec)) {
        std::ifstream in(canon, std::ios::binary);
        a.body.assign(std::istreambuf_iterator<char>(in), {});
        a.contentType =
            canon.extension() == ".html" ? "text/html; charset=utf-8" : "application/octet-stream";
        return a;
      }
    }
  }

  std::vector<std::string> seg = Segments(path);
  // The routes, matched on lower-cased fixed segments; a path that differs
  // from a route only by case or a trailing slash is redirected to it.
  std::string lower = helpers::ToLower(path);
  auto redirectTo = [&](std::string to) {
    a.status = 301;
    a.location = std::move(to);
    a.body = "moved";
    return a;
  };
  bool trailing = seg.size() > 1 && seg.back().empty();
  if (trailing && !(seg.size() >= 2 && helpers::ToLower(seg[0]) == "debug")) {
    std::string trimmed = path.substr(0, path.size() - 1);
    if (!(seg.size() == 4 && helpers::ToLower(seg[0]) == "events")) return redirectTo(trimmed);
  }
  auto known = [&](std::initializer_list<std::string_view> methods) {
    std::string allow;
    for (auto m : methods) allow += (allow.empty() ? "" : ", ") + std::string(m);
    allow += ", OPTIONS";
    if (method == "OPTIONS") {
      a.status = 204;
      a.allow = allow;
      return false;
    }
    for (auto m : methods) {
      if (m == method) return true;
    }
    a.status = 405;
    a.allow = allow;
    a.body = "method not allowed";
    return false;
  };

  if (seg.empty()) {
    a.status = 404;
    a.body = "404 page not found";
    return a;
  }
  std::string first = helpers::ToLower(seg[0]);
  if (first != seg[0] && (first == "events" || first == "connections" || first == "logfile" ||
                          first == "version" || first == "debug")) {
    std::string fixed = path;
    for (size_t i = 0; i < first.size(); ++i) fixed[1 + i] = first[i];
    return redirectTo(fixed);
  }
  if (first == "events" && seg.size() == 1) {
    if (!known({"GET"})) return a;
    a.contentType = "application/json";
    std::string out = "[";
    auto events = events::Events().Events();
    for (size_t i = 0; i < events.size(); ++i) {
      auto [json, err] = events[i]->MarshalJSON();
      if (err) {
        a.body.clear();
        return a;
      }
      out += (i ? "," : "") + json;
    }
    a.body = out + "]";
    return a;
  }
  if (first == "events" && seg.size() >= 2 && seg.size() <= 4) {
    if (!known({"GET"})) return a;
    auto ev = events::Events().GetEvent("", seg[1]);
    if (!ev) {
      a.status = 404;
      a.body = "event not found";
      return a;
    }
    if (seg.size() == 2) {
      auto [json, err] = ev->MarshalJSON();
      if (err) {
        a.status = 500;
        a.body = "Marshalling event failed";
        return a;
      }
      a.contentType = "application/json";
      a.body = json;
      return a;
    }
    std::string route = seg[2] + "/" + (seg.size() == 4 ? seg[3] : "");
    // A GET never changes data: writing routes are refused here.
    for (const api::Route& r : api::AllRoutes()) {
      if (r.name == helpers::ToLower(route) && r.writes) {
        a.status = 403;
        a.body = "route changes data: not available here";
        return a;
      }
    }
    job::OmnixJob j = job::NewOmnixJob();
    j.Category = job::CatHTTP;
    j.SubCategory = 1;
    j.Param = {route};
    j.StartTime = job::Clock::now();
    auto r = ev->ProcessJob(j);
    a.body = r->Data.empty() ? std::to_string(r->Result) : r->Data;
    return a;
  }
  if (first == "connections" && seg.size() == 1) {
    if (!known({"GET"})) return a;
    a.contentType = "application/json";
    std::string out = "[";
    auto list = connections->GetConnections();
    for (size_t i = 0; i < list.size(); ++i) out += (i ? "," : "") + list[i].MarshalJSON();
    a.body = out + "]";
    return a;
  }
  if (first == "logfile" && seg.size() == 1) {
    if (!known({"GET"})) return a;
    if (!logFileName.empty()) {
      std::ifstream in(logFileName, std::ios::binary);
      if (in) a.body.assign(std::istreambuf_iterator<char>(in), {});
    }
    return a;
  }
  if (first == "version" && seg.size() == 1) {
    if (!known({"GET"})) return a;
    a.body = version;
    return a;
  }
  if (first == "debug" && seg.size() >= 2 && helpers::ToLower(seg[1]) == "pprof") {
    if (!known({"GET", "POST"})) return a;
    std::string cmd = seg.size() >= 3 ? seg[2] : "";
    if (cmd.empty()) {
      a.body =
          "Profiles of this server:\n  heap     the allocator's statistics (XML)\n"
          "  threads  the threads of the process\n";
    } else if (cmd == "heap") {
      a.contentType = "text/xml";
      a.body = HeapInfo();
    } else if (cmd == "threads") {
      a.body = ThreadList();
    } else {
      // CPU profiles and symbol lookup need a profiler this build does not carry.
      a.status = 404;
      a.body = "unknown profile";
    }
    return a;
  }
  a.status = 404;
  a.body = "404 page not found";
  return a;
}

}  // namespace omnix::server
