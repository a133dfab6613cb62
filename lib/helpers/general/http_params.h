// The query parameters of one event API request.
//
// Keys are held in lower case and looked up in lower case, so "EventID" and
// "eventid" name one parameter; each key has one value, the first one the
// query gives for it. Malformed pieces of a query are left out silently.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "model/decimal/decimal.h"

namespace omnix::helpers {

class HTTPParams {
 public:
  // Replaces the parameters with those of the URL query s ("a=1&b=x+y").
  // Pieces are separated by '&'; an empty piece, one containing ';' and one
  // with a bad percent sequence are skipped; a piece without '=' has an empty
  // value; '+' stands for a blank. When paramsUTF8 is set, each value's bytes
  // are Windows-1252 and are converted to UTF-8 (older clients send them so).
  void Parse(std::string_view s, bool paramsUTF8);

  // Whether the key is present (also with an empty value).
  bool Exists(std::string_view n) const;
  // The value; empty when the key is missing.
  std::string GetString(std::string_view n) const;
  // The value as a decimal integer (optional sign, digits, 64 bits); 0 when
  // missing or not such an integer.
  int64_t GetInt(std::string_view n) const;
  // The value read by Decimal::FromString; 0 when missing or unreadable.
  decimal::Decimal GetDecimal(std::string_view n) const;
  // The value as a truth value of a text (1, -1, true, yes, ja, wahr in any
  // case); false when missing.
  bool GetBool(std::string_view n) const;

 private:
  // The value of key n (lowered first), or null.
  const std::string* Find(std::string_view n) const;

  std::map<std::string, std::string, std::less<>> params;  // lower-case key -> value
};

}  // namespace omnix::helpers
