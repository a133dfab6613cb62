// Test helpers of the Variant: values written as "kind:text" so that tables
// of expectations read like the rules they test.
#pragma once

#include <string>

#include "lib/helpers/format/format.h"
#include "model/variant/variant.h"

namespace omnix::variant::testing {

// "empty", "bool:true", "text:abc", "int:5", "float:3.5", "dec:0.25",
// "date:2024-01-01" (with " undefined" for an unset date) or
// "dt:2024-01-01 12:00:00" (with the fraction when there is one, and the
// offset when the value has a zone, "dt:2024-01-01 12:00:00 +02:00").
inline std::string Describe(const Variant& v) {
  switch (v.getType()) {
    case TypeEmpty:
      return "empty";
    case TypeRBool:
      return v.AsBool() ? "bool:true" : "bool:false";
    case TypeRString:
      return "text:" + std::string(v.AsText());
    case TypeRInt:
      return "int:" + v.toString();
    case TypeRFloat:
      return "float:" + v.toString();
    case TypeRDecimal:
      return "dec:" + v.toString();
    case TypeRDateTime: {
      const datetime::DateTime t = v.AsDateTime();
      return "dt:" + t.Format("2006-01-02 15:04:05.999999999") +
             (t.HasZone() ? " " + t.Format("-07:00") : "");
    }
    case TypeRDate: {
      const date::Date d = v.AsDate();
      return helpers::Sprintf("date:%04d-%02d-%02d%s", d.Year(), d.Month(), d.Day(),
                              d.Equal(date::Date()) ? " undefined" : "");
    }
  }
  return "?";
}

inline std::string Describe(const datetime::DateTime& t) { return Describe(RawRDateTime(t)); }
inline std::string Describe(date::Date d) { return Describe(RawRDate(d)); }

// Values used across the tests.
inline Variant Dec(const char* s) { return RDecimal(decimal::Decimal::FromString(s).value); }
inline Variant Day(int y, int m, int d) { return RDate(date::New(y, m, d)); }
inline Variant Wall(int y, int mo, int d, int h = 0, int mi = 0, int s = 0) {
  return RDateTime(datetime::New(y, mo, d, h, mi, s));
}
// A date-time with zone: the wall clock in a zone of the given offset.
inline Variant Zoned(int y, int mo, int d, int h, int mi, int offsetSeconds) {
  const date::Location loc = date::FixedZone("", offsetSeconds);
  return RDateTime(datetime::FromTime(date::MakeTime(y, mo, d, h, mi, 0, 0, loc), true));
}

}  // namespace omnix::variant::testing
