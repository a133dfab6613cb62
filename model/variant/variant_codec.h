// The JSON codec (lib/json/codec.h) with the rules of the model's value types,
// for every record of the model (records include this through
// model/records/codec.h):
//   - a Decimal needs nothing here: it is written and read by its own
//     MarshalJSON / UnmarshalJSON (a number, or a string holding one), and the
//     codec's own rule makes it empty (OmitEmpty) at 0;
//   - a Variant is written in its codec form (Variant::AppendMarshalJSON, the
//     empty value as null) and read as a decoded JSON value becomes a Variant
//     (ToVariant: strings become texts, or dates and date-times by their
//     shape; numbers floats; flags bools; null, arrays and objects the empty
//     value); the empty value is empty;
//   - a VariantMap is a map: empty means absent and is written as null, else
//     an object with the keys in ascending byte order; reading replaces its
//     contents (null empties it) and reads each value as a Variant;
//   - Date, DateTime and instants (date::Time) need nothing here: their own
//     MarshalJSON / MarshalText and UnmarshalJSON / UnmarshalText serve, and
//     they are never empty.
// Include this header (or model/records/codec.h), not lib/json/codec.h alone,
// wherever model types are marshalled, so that every translation unit sees the
// same rules.
#pragma once

#include "lib/json/codec.h"
#include "model/decimal/decimal.h"
#include "model/variant/variant.h"
#include "model/variant/variant_map.h"

namespace omnix::json {

template <>
struct Adapter<variant::Variant> {
  static void Write(Writer& w, const variant::Variant& v) {
    if (errors::Error err = v.AppendMarshalJSON(w.out)) w.Fail(std::move(err));
  }
  static void Read(Reader& r, variant::Variant& v);
  static bool IsEmpty(const variant::Variant& v) { return v.IsEmpty(); }
};

template <>
struct Adapter<variant::VariantMap> {
  static void Write(Writer& w, const variant::VariantMap& m) {
    if (m.empty()) {
      w.out.append("null");
    } else if (errors::Error err = m.AppendMarshalJSON(w.out)) {
      w.Fail(std::move(err));
    }
  }
  static void Read(Reader& r, variant::VariantMap& m);
  static bool IsEmpty(const variant::VariantMap& m) { return m.empty(); }
};

}  // namespace omnix::json
