// Values that travel to and from the MariaDB server: statement parameters
// and the cells of result rows.
#pragma once

#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "model/date/time.h"

namespace omnix::mariadb {

// A block of bytes, sent and read as a binary value.
struct Bytes {
  std::vector<uint8_t> data;  // the bytes
  bool operator==(const Bytes&) const = default;
};

// One statement parameter: text in the connection's character set, a signed
// 64-bit integer (flags as 1 and 0), bytes, or a time (the zero time is the
// zero date). Parameters are always bound, never spliced into the text.
using Value = std::variant<int64_t, std::string, Bytes, date::Time>;

// One cell of a result row as the server sent it.
struct Cell {
  bool null = false;  // the column is NULL
  // Integers as integers, date and date-time columns as times (the zero
  // date as the zero time), everything else as its bytes.
  std::variant<int64_t, std::string, date::Time> value;
};

}  // namespace omnix::mariadb
