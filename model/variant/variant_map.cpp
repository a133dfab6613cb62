#include "model/variant/variant_map.h"

#include <boost/json/parse.hpp>
#include <boost/json/value.hpp>

#include "lib/helpers/unicode.h"
#include "lib/json/json.h"
#include "model/variant/variant_json.h"

namespace omnix::variant {

VariantMap::Item VariantMap::GetItem(std::string_view key) const {
  if (auto it = find(key); it != end()) return {it->second, true};
  for (const auto& [k, v] : *this) {
    if (helpers::EqualFold(k, key)) return {v, true};
  }
  return {Variant(), false};
}

errors::Error VariantMap::UnmarshalJSON(std::string_view data) {
  boost::system::error_code ec;
  const boost::json::value doc = boost::json::parse(data, ec);
  if (ec) return errors::New("json: " + ec.message());
  if (doc.is_null()) {
    clear();
    return nullptr;
  }
  if (!doc.is_object()) {
    const boost::json::string_view kind = boost::json::to_string(doc.kind());
    return errors::New("json: cannot unmarshal " + std::string(kind.data(), kind.size()) +
                       " into a map");
  }
  VariantMap fresh;
  for (const auto& member : doc.get_object()) {
    fresh.insert_or_assign(std::string(member.key()), ToVariant(member.value()));
  }
  swap(fresh);
  return nullptr;
}

errors::Error VariantMap::AppendMarshalJSON(std::string& out) const {
  const size_t start = out.size();
  out.push_back('{');
  bool first = true;
  for (const auto& [k, v] : *this) {
    if (!first) out.push_back(',');
    first = false;
    json::AppendString(out, k);
    out.push_back(':');
    if (errors::Error err = v.AppendMarshalJSON(out)) {
      out.resize(start);
      return err;
    }
  }
  out.push_back('}');
  return nullptr;
}

errors::Result<std::string> VariantMap::MarshalJSON() const {
  std::string out;
  errors::Error err = AppendMarshalJSON(out);
  if (err) return {std::string(), std::move(err)};
  return {std::move(out), nullptr};
}

}  // namespace omnix::variant
