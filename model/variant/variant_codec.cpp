#include "model/variant/variant_codec.h"

#include <boost/json/value.hpp>

#include "model/variant/variant_json.h"

namespace omnix::json {

void Adapter<variant::Variant>::Read(Reader& r, variant::Variant& v) {
  switch (r.Kind()) {
    case TokenKind::kString: {
      // The shape rules for dates live in ToVariant; a text goes through it.
      const std::string_view s = r.Text();
      v = variant::ToVariant(boost::json::value(boost::json::string_view(s.data(), s.size())));
      break;
    }
    case TokenKind::kNumber: {
      double f = 0;
      if (!detail::ParseFloatText(r.Text(), f)) {
        r.Mismatch("float64");
        return;
      }
      v = variant::RFloat(f);
      break;
    }
    case TokenKind::kTrue:
    case TokenKind::kFalse:
      v = variant::RBool(r.Kind() == TokenKind::kTrue);
      break;
    default:  // null, arrays and objects
      v = variant::Variant();
      r.Skip();
      return;
  }
  r.Next();
}

void Adapter<variant::VariantMap>::Read(Reader& r, variant::VariantMap& m) {
  if (r.Kind() == TokenKind::kNull) {
    m.clear();
    r.Next();
    return;
  }
  if (r.Kind() != TokenKind::kObjectBegin) {
    r.Mismatch("object");
    return;
  }
  variant::VariantMap fresh;
  r.Next();
  while (r.Kind() == TokenKind::kKey) {
    const std::string_view key = r.Text();
    r.Next();
    r.PushKey(key);
    variant::Variant value;
    Adapter<variant::Variant>::Read(r, value);
    r.PopKey();
    fresh.insert_or_assign(std::string(key), std::move(value));
  }
  r.Next();
  m.swap(fresh);
}

}  // namespace omnix::json
