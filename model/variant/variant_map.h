// VariantMap: names to Variants, as settings, parameters and data rows carry
// them. Keys are unique byte for byte ("Name" and "name" are two keys);
// GetItem also finds a key that differs only in letter case. The map is kept
// in ascending byte order of its keys, which is also the order in which it is
// written as JSON.
//
// The map has no lock: its owner serialises writes against reads.
#pragma once

#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"
#include "model/variant/variant.h"

namespace omnix::variant {

class VariantMap : public std::map<std::string, Variant, std::less<>> {
 public:
  using std::map<std::string, Variant, std::less<>>::map;

  struct Item {
    Variant value;  // the empty value when not found
    bool found;     // whether some key matched
  };

  // The value of key; failing an exact match, the value of the first key (in
  // key order) that equals key under Unicode simple case folding.
  Item GetItem(std::string_view key) const;

  // Replaces the contents by the members of a JSON object, each read by
  // ToVariant (strings become texts, dates or date-times by their shape,
  // numbers floats, booleans bools; null, arrays and objects the empty value,
  // with the key present). JSON null gives an empty map. On a decoding error,
  // a number beyond the float range, or when the JSON is no object, the error
  // is returned and the map is left as it was.
  errors::Error UnmarshalJSON(std::string_view data);

  // The map as a JSON object: keys in ascending byte order, each value in its
  // codec form (Variant::AppendMarshalJSON; the empty value as null). Fails,
  // appending nothing, when a value has no JSON form (a NaN or infinite float).
  errors::Error AppendMarshalJSON(std::string& out) const;
  errors::Result<std::string> MarshalJSON() const;
};

}  // namespace omnix::variant
