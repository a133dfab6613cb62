// An ISO 8601 period such as P1Y2M10DT2H30M, as date arithmetic takes it.
#pragma once

#include <cstdint>

namespace omnix::date {

// Every part is held in tenths, so one decimal place of each part survives
// (P1.5D is 15 tenths of a day). Weeks are held as days.
struct Period {
  int32_t years = 0;    // tenths of a year
  int32_t months = 0;   // tenths of a month
  int32_t days = 0;     // tenths of a day
  int32_t hours = 0;    // tenths of an hour
  int32_t minutes = 0;  // tenths of a minute
  int32_t seconds = 0;  // tenths of a second
};

}  // namespace omnix::date
