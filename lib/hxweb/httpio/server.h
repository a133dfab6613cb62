// A small HTTP/1.1 server on Boost.Beast over plain TCP that runs handlers
// registered by method and path pattern: what tests and stand-alone tools
// host handlers on until the web server's own router takes them. One thread
// per connection, keep-alive, request bodies bounded.
//
// Beast stays in server.cpp; this header only names the interfaces.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lib/hxweb/httpio/httpio.h"
#include "lib/log/errors/errors.h"

namespace omnix::httpio {

// Refused with 413 before the handler runs.
inline constexpr size_t kDefaultMaxBodySize = 32 << 20;

class Server final : public Router {
 public:
  Server();
  ~Server() override;
  Server(const Server&) = delete;
  Server& operator=(const Server&) = delete;

  // Registers a handler; call before Start. A request that matches no
  // pattern answers 404, a path that matches under another method 405.
  void Handle(std::string_view method, std::string_view pattern, Handler handler) override;
  // Limit of a request body as it comes (before any decompression).
  void SetMaxBodySize(size_t bytes);
  // Listens on the address (such as "127.0.0.1") and port (0: a free one).
  errors::Error Start(const std::string& address, uint16_t port);
  // The port listened on.
  uint16_t Port() const;
  // Closes the listener and every connection and waits for their threads.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;  // the Beast and Asio side
};

}  // namespace omnix::httpio
