#include "omnixserver/pkg/config/config.h"

#include <mutex>

namespace omnix::config {

namespace {
std::mutex mu;
Config& Current() {
  static Config c;
  return c;
}
}  // namespace

Config Get() {
  std::lock_guard lock(mu);
  return Current();
}

void Set(const Config& c) {
  std::lock_guard lock(mu);
  Current() = c;
}

}  // namespace omnix::config
