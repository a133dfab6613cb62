// The byte stream under a line-protocol adapter.
//
// Reads take a wait: a read that gives up leaves nothing pending on the
// stream, so bytes that come later belong to whoever reads next, never to a
// read that was abandoned.
#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

#include "lib/log/errors/errors.h"
#include "serial/serial.h"

namespace omnix::magiconn {

// A wait without end.
inline constexpr std::chrono::milliseconds kNoTimeout = std::chrono::milliseconds::max();

class Reader {
 public:
  virtual ~Reader() = default;
  // Reads at least one byte into buf, waiting at most `wait` (kNoTimeout: no
  // limit). {n, none} with data; {0, none} when the stream has ended;
  // {0, ErrReadTimeout()} when nothing came in time.
  virtual errors::Result<size_t> Read(std::span<uint8_t> buf, std::chrono::milliseconds wait) = 0;
};

class Conn : public Reader {
 public:
  // Writes every byte; the count written and the failure.
  virtual errors::Result<size_t> Write(std::span<const uint8_t> data) = 0;
  // Closes the stream; a read waiting on it ends with an error.
  virtual errors::Error Close() = 0;
};

// The error of a read that waited in vain: "timeout on reading".
const errors::Error& ErrReadTimeout();

// A serial port as a connection. A serial port never ends: its reads wait
// until data comes, the port is closed or the device vanishes.
class PortConn final : public Conn {
 public:
  explicit PortConn(std::shared_ptr<serial::Port> port) : port_(std::move(port)) {}
  errors::Result<size_t> Read(std::span<uint8_t> buf, std::chrono::milliseconds wait) override;
  errors::Result<size_t> Write(std::span<const uint8_t> data) override {
    return port_->Write(data);
  }
  errors::Error Close() override { return port_->Close(); }
  // The port, for a configuration function that sets the line mode or lines.
  const std::shared_ptr<serial::Port>& Port() const { return port_; }

 private:
  std::shared_ptr<serial::Port> port_;  // the open port
};

}  // namespace omnix::magiconn
