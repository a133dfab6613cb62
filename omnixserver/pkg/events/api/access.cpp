#include "omnixserver/pkg/events/api/access.h"

#include <string>

#include "omnixbase/job/job.h"
#include "omnixserver/pkg/config/config.h"

namespace omnix::api {

namespace {

// Compares every byte of the longer text so that the time taken does not
// tell how much of a guess was right.
bool sameSecret(std::string_view a, std::string_view b) {
  const size_t n = a.size() > b.size() ? a.size() : b.size();
  unsigned char diff = a.size() == b.size() ? 0 : 1;
  for (size_t i = 0; i < n; ++i) {
    const unsigned char x = i < a.size() ? static_cast<unsigned char>(a[i]) : 0;
    const unsigned char y = i < b.size() ? static_cast<unsigned char>(b[i]) : 0;
    diff |= static_cast<unsigned char>(x ^ y);
  }
  return diff == 0;
}

}  // namespace

errors::Error CheckAPIKey(std::string_view authorization, std::string_view key) {
  constexpr std::string_view kBearer = "Bearer ";
  if (authorization.size() >= kBearer.size() &&
      authorization.substr(0, kBearer.size()) == kBearer) {
    authorization.remove_prefix(kBearer.size());
  }
  if (key.empty() || !sameSecret(authorization, key)) {
    return errors::New("api key required", errors::ErrNo{kErrNoAPIKeyRequired});
  }
  return nullptr;
}

errors::Error RequireAPIKey(const job::OmnixJob& j) {
  const std::string key = config::Get().crmSystemAPIKey;
  return CheckAPIKey(j.AuthToken, key);
}

}  // namespace omnix::api
