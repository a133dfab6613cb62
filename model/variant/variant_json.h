// Turning a value decoded from JSON (Boost.JSON) into a Variant. Kept apart
// from variant.h so that only the readers of JSON see Boost.JSON.
#pragma once

#include <boost/json/value.hpp>

#include "model/variant/variant.h"

namespace omnix::variant {

// A string becomes a date or a date-time when it has the shape of one and
// reads as one, else a text:
//   - without datesHashed: 10 bytes with "-" at byte 4 and 7 read as an ISO
//     date ("2024-05-01"); 19, 20 or 25 bytes with "-" at 4 and 7 read as a
//     date-time ("2024-05-01 10:00:00", RFC 3339 with "Z" or an offset);
//   - with datesHashed (JSON written by toJSON with hashDates): the same
//     shapes framed by one byte on each side, "#2024-05-01#"; the framing
//     bytes are dropped unread.
// A float becomes a float, a native (signed 64-bit) integer an integer, a
// boolean a bool; null, arrays, objects and unsigned integers give the empty
// value. JSON text is not read through here: boost::json::parse would give
// its whole numbers the integer kind, while a number read from JSON text is a
// float (VariantMap::UnmarshalJSON and the codec of variant_codec.h do that).
Variant ToVariant2(const boost::json::value& i, bool datesHashed);

// ToVariant2 without hashed dates.
inline Variant ToVariant(const boost::json::value& i) { return ToVariant2(i, false); }

}  // namespace omnix::variant
