#include "lib/hxweb/httpio/server.h"

#include <atomic>
#include <boost/asio/ip/tcp.hpp>
#include <boost/beast/core/flat_buffer.hpp>
#include <boost/beast/http.hpp>
#include <list>
#include <mutex>
#include <thread>
#include <vector>

#include "lib/hxweb/httpio/beast_writer.h"

namespace omnix::httpio {

namespace asio = boost::asio;
namespace http = boost::beast::http;
using tcp = asio::ip::tcp;

namespace {

// Header fields of one request, in bytes; beyond it the request is refused.
constexpr uint32_t kMaxHeaderSize = 64 * 1024;

struct Route {
  std::string method;   // request method
  std::string pattern;  // path pattern
  Handler handler;      // what runs
};

// A short answer of the server itself (no handler ran).
void Plain(tcp::socket& sock, unsigned version, int status, std::string_view text) {
  BeastResponseWriter<tcp::socket> w(sock, version, false);
  w.Header().Set("Content-Type", "text/plain; charset=utf-8");
  w.Header().Set("Content-Length", std::to_string(text.size()));
  w.WriteHeader(status);
  w.Write(text);
  w.Finish();
}

std::string PeerText(const tcp::socket& sock) {
  boost::system::error_code ec;
  auto ep = sock.remote_endpoint(ec);
  if (ec) return "";
  std::string host = ep.address().to_string();
  if (ep.address().is_v6()) host = "[" + host + "]";
  return host + ":" + std::to_string(ep.port());
}

}  // namespace

struct Server::Impl {
  asio::io_context io;                   // owns the sockets
  tcp::acceptor acceptor{io};            // the listener
  std::vector<Route> routes;             // in registration order
  size_t maxBody = kDefaultMaxBodySize;  // request body limit, bytes
  std::thread acceptThread;              // runs Accept
  std::mutex mu;                         // guards conns and stopping
  // One connection and the thread that serves it.
  struct Conn {
    std::shared_ptr<tcp::socket> sock;        // the connection
    std::thread thread;                       // runs Serve
    std::shared_ptr<std::atomic<bool>> done;  // Serve returned
  };
  std::list<Conn> conns;  // connections not yet reaped
  bool stopping = false;  // Stop was called

  void Accept() {
    for (;;) {
      auto sock = std::make_shared<tcp::socket>(io);
      boost::system::error_code ec;
      acceptor.accept(*sock, ec);
      std::lock_guard lock(mu);
      if (stopping) return;
      if (ec) continue;
      // Connections that ended are joined here, so that a long-running
      // server keeps only its open ones.
      for (auto it = conns.begin(); it != conns.end();) {
        if (it->done->load()) {
          it->thread.join();
          it = conns.erase(it);
        } else {
          ++it;
        }
      }
      auto done = std::make_shared<std::atomic<bool>>(false);
      conns.push_back({sock, std::thread([this, sock, done] {
                         Serve(*sock);
                         done->store(true);
                       }),
                       done});
    }
  }

  void Serve(tcp::socket& sock) {
    boost::beast::flat_buffer buf;
    for (;;) {
      http::request_parser<http::string_body> parser;
      parser.body_limit(maxBody);
      parser.header_limit(kMaxHeaderSize);
      boost::system::error_code ec;
      http::read(sock, buf, parser, ec);
      if (ec == http::error::body_limit) {
        Plain(sock, 11, 413, "request body too large");
        break;
      }
      if (ec == http::error::header_limit) {
        Plain(sock, 11, 431, "request header too large");
        break;
      }
      if (ec) break;
      auto& msg = parser.get();
      HTTPRequest req;
      req.Method = std::string(msg.method_string());
      req.Target = std::string(msg.target());
      for (const auto& f : msg) req.Header.Add(f.name_string(), f.value());
      req.Body = std::move(msg.body());
      req.RemoteAddr = PeerText(sock);
      const bool keepAlive = msg.keep_alive();
      BeastResponseWriter<tcp::socket> w(sock, msg.version(), keepAlive);
      Dispatch(w, req);
      if (w.Finish() || !keepAlive) break;
    }
    boost::system::error_code ec;
    sock.shutdown(tcp::socket::shutdown_both, ec);
  }

  void Dispatch(BeastResponseWriter<tcp::socket>& w, HTTPRequest& req) {
    const std::string path(req.Path());
    bool pathKnown = false;
    for (const auto& r : routes) {
      std::vector<std::pair<std::string, std::string>> params;
      if (!MatchPattern(r.pattern, path, &params)) continue;
      pathKnown = true;
      if (r.method != req.Method) continue;
      try {
        r.handler(w, req, Params(std::move(params)));
      } catch (const std::exception& e) {
        // A fault inside a handler costs this request only.
        if (!w.HeaderSent()) {
          w.Header() = HeaderMap();
          w.Header().Set("Content-Length", "21");
          w.WriteHeader(500);
          w.Write("internal server error");
        }
      }
      return;
    }
    const std::string_view text = pathKnown ? "method not allowed" : "404 page not found";
    w.Header().Set("Content-Type", "text/plain; charset=utf-8");
    w.Header().Set("Content-Length", std::to_string(text.size()));
    w.WriteHeader(pathKnown ? 405 : 404);
    w.Write(text);
  }
};

Server::Server() : impl_(std::make_unique<Impl>()) {}

Server::~Server() { Stop(); }

void Server::Handle(std::string_view method, std::string_view pattern, Handler handler) {
  impl_->routes.push_back({std::string(method), std::string(pattern), std::move(handler)});
}

void Server::SetMaxBodySize(size_t bytes) { impl_->maxBody = bytes; }

errors::Error Server::Start(const std::string& address, uint16_t port) {
  boost::system::error_code ec;
  auto addr = asio::ip::make_address(address, ec);
  if (ec) return errors::Errorf("bad listen address %q: %s", address, ec.message());
  tcp::endpoint ep(addr, port);
  impl_->acceptor.open(ep.protocol(), ec);
  if (!ec) impl_->acceptor.set_option(tcp::acceptor::reuse_address(true), ec);
  if (!ec) impl_->acceptor.bind(ep, ec);
  if (!ec) impl_->acceptor.listen(asio::socket_base::max_listen_connections, ec);
  if (ec) return errors::Errorf("cannot listen on %s:%d: %s", address, port, ec.message());
  impl_->acceptThread = std::thread([this] { impl_->Accept(); });
  return nullptr;
}

uint16_t Server::Port() const {
  boost::system::error_code ec;
  return impl_->acceptor.local_endpoint(ec).port();
}

void Server::Stop() {
  {
    std::lock_guard lock(impl_->mu);
    if (impl_->stopping) return;
    impl_->stopping = true;
    boost::system::error_code ec;
    for (auto& c : impl_->conns) c.sock->shutdown(tcp::socket::shutdown_both, ec);
  }
  if (impl_->acceptThread.joinable()) {
    // Wakes the blocking accept with a connection of our own.
    boost::system::error_code ec;
    tcp::socket poke(impl_->io);
    poke.connect(impl_->acceptor.local_endpoint(ec), ec);
    impl_->acceptThread.join();
  }
  for (auto& c : impl_->conns) c.thread.join();
  boost::system::error_code ec;
  impl_->acceptor.close(ec);
}

}  // namespace omnix::httpio
