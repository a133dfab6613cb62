#include "lib/helpers/general/http_params.h"

#include "lib/helpers/strconv.h"
#include "lib/helpers/text.h"
#include "lib/helpers/unicode.h"
#include "model/variant/variant.h"

namespace omnix::helpers {
namespace {

int HexValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Percent-decodes one key or value of a query into out, '+' giving a blank.
// False when a '%' is not followed by two hexadecimal digits. (Written here
// because the URL library of the platform is not otherwise linked, and the
// rule is this small.)
bool QueryUnescape(std::string_view s, std::string& out) {
  out.clear();
  out.reserve(s.size());
  for (size_t i = 0; i < s.size(); ++i) {
    const char c = s[i];
    if (c == '%') {
      if (i + 2 >= s.size()) return false;
      const int hi = HexValue(s[i + 1]);
      const int lo = HexValue(s[i + 2]);
      if (hi < 0 || lo < 0) return false;
      out.push_back(static_cast<char>(hi << 4 | lo));
      i += 2;
    } else {
      out.push_back(c == '+' ? ' ' : c);
    }
  }
  return true;
}

}  // namespace

void HTTPParams::Parse(std::string_view s, bool paramsUTF8) {
  params.clear();
  std::string key;
  std::string value;
  while (!s.empty()) {
    const size_t amp = s.find('&');
    const std::string_view piece = s.substr(0, amp);
    s = amp == std::string_view::npos ? std::string_view() : s.substr(amp + 1);
    if (piece.empty() || piece.find(';') != std::string_view::npos) continue;
    const size_t eq = piece.find('=');
    const std::string_view rawValue =
        eq == std::string_view::npos ? std::string_view() : piece.substr(eq + 1);
    if (!QueryUnescape(piece.substr(0, eq), key) || !QueryUnescape(rawValue, value)) continue;
    // The first value of a key wins, also over keys that differ only in case.
    params.try_emplace(ToLower(key), paramsUTF8 ? Windows1252ToString(value) : value);
  }
}

const std::string* HTTPParams::Find(std::string_view n) const {
  const auto it = params.find(ToLower(n));
  return it == params.end() ? nullptr : &it->second;
}

bool HTTPParams::Exists(std::string_view n) const { return Find(n) != nullptr; }

std::string HTTPParams::GetString(std::string_view n) const {
  const std::string* v = Find(n);
  return v ? *v : std::string();
}

int64_t HTTPParams::GetInt(std::string_view n) const {
  const std::string* v = Find(n);
  if (!v) return 0;
  auto [i, err] = ParseInt(*v, 10, 64);
  return err ? 0 : i;
}

decimal::Decimal HTTPParams::GetDecimal(std::string_view n) const {
  const std::string* v = Find(n);
  if (!v) return {};
  auto [d, err] = decimal::Decimal::FromString(*v);
  return err ? decimal::Decimal() : d;
}

bool HTTPParams::GetBool(std::string_view n) const {
  const std::string* v = Find(n);
  return v && variant::RString(*v).toBool();
}

}  // namespace omnix::helpers
