#include "lib/magiconn/conn.h"

namespace omnix::magiconn {

const errors::Error& ErrReadTimeout() {
  static const errors::Error err = errors::Foreign("timeout on reading");
  return err;
}

errors::Result<size_t> PortConn::Read(std::span<uint8_t> buf, std::chrono::milliseconds wait) {
  if (wait == kNoTimeout) return port_->Read(buf);
  auto [n, err] = port_->ReadTimeout(buf, wait);
  if (err || n > 0) return {n, err};
  return {0, ErrReadTimeout()};
}

}  // namespace omnix::magiconn
