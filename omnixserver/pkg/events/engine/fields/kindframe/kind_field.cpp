#include "omnixserver/pkg/events/engine/fields/kindframe/kind_field.h"

#include "lib/helpers/unicode.h"
#include "lib/log/log.h"

namespace omnix::kindframe {

void WarnTableError(const errors::Error& err, std::string_view msg) {
  if (err) log::Warn().Err(err, msg);
}

bool HasPrefixFold(std::string_view name, std::string_view prefix) {
  if (name.size() < prefix.size()) return false;
  return helpers::EqualFold(name.substr(0, prefix.size()), prefix);
}

std::string Upper(std::string_view name) { return helpers::ToUpper(name); }
std::string Lower(std::string_view name) { return helpers::ToLower(name); }

std::string MaskAccount(std::string_view s) {
  if (s.size() < 3) return std::string(s);
  std::string out(s.substr(0, s.size() - 3));
  out += "XXX";
  return out;
}

}  // namespace omnix::kindframe
