// The values that cross the border to a SQL driver: what a type hands over as a
// statement parameter (its Value) and what it is offered when a column is read
// (its Scan). The kinds are those every driver of the system can carry.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

namespace omnix::helpers {

struct SqlNull {
  bool operator==(const SqlNull&) const = default;
};
using SqlBytes = std::vector<uint8_t>;
using SqlTime = std::chrono::system_clock::time_point;

// Parameter or column value: NULL, integer, float, flag, text, bytes or instant.
using SqlValue = std::variant<SqlNull, int64_t, double, bool, std::string, SqlBytes, SqlTime>;

// The name of the value's kind as error texts show it.
inline const char* SqlTypeName(const SqlValue& v) {
  static constexpr const char* kNames[] = {"<nil>",   "int64",   "float64", "bool",
                                           "string",  "[]uint8", "time.Time"};
  return kNames[v.index()];
}

}  // namespace omnix::helpers
