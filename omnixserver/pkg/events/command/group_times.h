// The contest start-time history: every change of a contest's start time
// that timing makes (a start transponder passing) leaves a line in the event
// setting "ContestHistory", so that the organiser can see when and how a
// start time moved.
#pragma once

#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"

namespace omnix::engine {
class Settings;
}  // namespace omnix::engine

namespace omnix::command {

// The event setting holding the history.
inline constexpr std::string_view kSettingContestHistory = "ContestHistory";

// Appends the line "<now in the event's zone as yyyy-mm-dd hh:mm:ss> TAB
// label1 TAB label2 TAB old TAB new" (lines separated by CR LF); the save's
// error.
errors::Error AddToStartTimesHistory(engine::Settings& settings, std::string_view label1,
                                     std::string_view label2, decimal::Decimal oldTime,
                                     decimal::Decimal newTime);

}  // namespace omnix::command
