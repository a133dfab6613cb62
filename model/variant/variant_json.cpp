#include "model/variant/variant_json.h"

#include <string_view>

namespace omnix::variant {

namespace {

// Whether s has "-" at the byte positions of an ISO date that starts at
// `at` (the year's four digits, then month and day).
bool DateDashesAt(std::string_view s, size_t at) {
  return s.size() > at + 7 && s[at + 4] == '-' && s[at + 7] == '-';
}

Variant TextToVariant(std::string_view s, bool datesHashed) {
  // The framing bytes of hashed dates shift every position by one.
  const size_t frame = datesHashed ? 1 : 0;
  const size_t n = s.size() - 2 * frame;
  if (s.size() < 2 * frame || !DateDashesAt(s, frame)) return RString(s);
  const std::string_view inner = s.substr(frame, n);
  if (n == 10) {
    auto [d, err] = date::ParseISO(inner);
    return err ? RString(s) : RDate(d);
  }
  if (n == 19 || n == 20 || n == 25) {
    auto [t, ok] = datetime::Parse(inner);
    return ok ? RDateTime(t) : RString(s);
  }
  return RString(s);
}

}  // namespace

Variant ToVariant2(const boost::json::value& i, bool datesHashed) {
  switch (i.kind()) {
    case boost::json::kind::string: {
      const boost::json::string& s = i.get_string();
      return TextToVariant(std::string_view(s.data(), s.size()), datesHashed);
    }
    case boost::json::kind::double_:
      return RFloat(i.get_double());
    case boost::json::kind::int64:
      // A native integer, exact beyond 2^53. Numbers read from JSON text
      // never arrive here as integers: VariantMap::UnmarshalJSON and the
      // codec read them as floats.
      return RInt(i.get_int64());
    case boost::json::kind::bool_:
      return RBool(i.get_bool());
    default:
      return Variant();  // null, array, object, unsigned integers
  }
}

}  // namespace omnix::variant
