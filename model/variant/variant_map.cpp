#include "model/variant/variant_map.h"

#include "lib/helpers/unicode.h"
#include "lib/json/json.h"
#include "lib/json/reader.h"
#include "model/variant/variant_codec.h"

namespace omnix::variant {

namespace {

// The name of a JSON value's kind, by its first token.
std::string_view KindName(json::TokenKind kind) {
  switch (kind) {
    case json::TokenKind::kArrayBegin:
      return "array";
    case json::TokenKind::kString:
      return "string";
    case json::TokenKind::kNumber:
      return "number";
    default:
      return "bool";
  }
}

}  // namespace

VariantMap::Item VariantMap::GetItem(std::string_view key) const {
  if (auto it = find(key); it != end()) return {it->second, true};
  for (const auto& [k, v] : *this) {
    if (helpers::EqualFold(k, key)) return {v, true};
  }
  return {Variant(), false};
}

errors::Error VariantMap::UnmarshalJSON(std::string_view data) {
  // The codec's token reader keeps each number's text, so a number reads as
  // a float (never an integer) and one beyond the float range is refused
  // rather than stored as an infinity that no JSON can hold.
  json::Reader r;
  if (errors::Error err = r.Parse(data)) return err;
  const json::TokenKind kind = r.Kind();
  if (kind != json::TokenKind::kNull && kind != json::TokenKind::kObjectBegin) {
    return errors::New("json: cannot unmarshal " + std::string(KindName(kind)) + " into a map");
  }
  VariantMap fresh;
  json::ReadValue(r, fresh);
  if (const errors::Error& err = r.Error()) return err;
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
