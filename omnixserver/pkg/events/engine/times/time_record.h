// Time: one calculated time of a result, split or team score.
//
// Times are decimal seconds (decimal::Decimal, 1 s = 10000). The largest
// 64-bit value stands for "no time" and for an open upper end of a time
// window; rounding leaves it alone.
//
// A record starts unformatted, with TimeText holding the time format text to
// apply (empty: the default format). The time store formats it the first time
// someone reads it formatted and keeps the text from then on.
#pragma once

#include <cstdint>
#include <limits>
#include <string>
#include <utility>

#include "model/decimal/decimal.h"

namespace omnix::times {

// The time value that means "no time" (and an open upper bound).
inline constexpr decimal::Decimal kNoTime{std::numeric_limits<int64_t>::max()};

class Time {
 public:
  decimal::Decimal DecimalTime;  // the time as calculated
  decimal::Decimal RoundedTime;  // the time after the contest's rounding code
  // Until the record is formatted: the time format text to apply; afterwards
  // the formatted RoundedTime.
  std::string TimeText;
  std::string InfoText;  // an info text carried along (a stored time's info column)

  Time() = default;
  // An unformatted record; timeText is the format text to apply later.
  Time(decimal::Decimal decimalTime, decimal::Decimal roundedTime, std::string timeText,
       std::string infoText = {})
      : DecimalTime(decimalTime),
        RoundedTime(roundedTime),
        TimeText(std::move(timeText)),
        InfoText(std::move(infoText)) {}

 private:
  friend class TimeStoreReader;
  friend class TimeStoreWriter;

  // Whether TimeText holds the formatted text already. Only the store sets
  // it; readers that share the store's lock reach it through std::atomic_ref.
  bool isFormatted = false;
};

}  // namespace omnix::times
