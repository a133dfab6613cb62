// Job parameters as log lines may show them: the values of query parameters
// that carry secrets (an auth token given in a route's query) are replaced,
// so that a logged job never shows a token.
#pragma once

#include <cctype>
#include <string>
#include <string_view>

namespace omnix::job {

// The query parameters whose values are secret, in lower case.
inline bool IsSecretQueryName(std::string_view name) {
  std::string lower(name);
  for (char& c : lower) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return lower == "authtoken";
}

// p with the value of every secret query parameter ("...?authToken=x&...")
// replaced by "***".
inline std::string RedactSecrets(std::string_view p) {
  size_t q = p.find('?');
  if (q == std::string_view::npos) return std::string(p);
  std::string out(p.substr(0, q + 1));
  std::string_view rest = p.substr(q + 1);
  bool first = true;
  while (true) {
    size_t amp = rest.find('&');
    std::string_view pair = rest.substr(0, amp);
    size_t eq = pair.find('=');
    if (!first) out += '&';
    first = false;
    if (eq != std::string_view::npos && IsSecretQueryName(pair.substr(0, eq))) {
      out.append(pair.substr(0, eq + 1)).append("***");
    } else {
      out.append(pair);
    }
    if (amp == std::string_view::npos) break;
    rest.remove_prefix(amp + 1);
  }
  return out;
}

}  // namespace omnix::job
