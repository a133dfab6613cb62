// Group times: the start time offsets and finish time limits of groups of
// participants (contests, bib ranges, or waves named by a participant
// field), as the mode settings of the event choose.
//
//   command::GroupTimes gt(engine, hub.Sync());
//   auto [groups, err] = gt.Get("StartTimes");   // or "FinishTimeLimits"
//   groups.Items[0].Time = ...;
//   err = gt.Save(groups, "starttimes", jb);
//
// Every changed start time offset also leaves a line in the start time
// history (the event setting "ContestHistory"), so that the organiser can
// see when and how a start time moved; so does a contest's start transponder
// passing.
#pragma once

#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "model/records/times.h"
#include "omnixbase/job/job.h"

namespace omnix::engine {
class Engine;
class Settings;
}  // namespace omnix::engine
namespace omnix::jobsync {
class Sync;
}  // namespace omnix::jobsync

namespace omnix::command {

// The event setting holding the history.
inline constexpr std::string_view kSettingContestHistory = "ContestHistory";

// The settings of the two kinds of group time.
struct GroupTimeKind {
  std::string_view modeSetting;       // "Wave", "BibRange" or else contests
  std::string_view waveFieldSetting;  // the field that names the waves
  std::string_view waveTableSetting;  // "time;KEY" lines of the waves
  bool startTimes = false;            // start time offsets, else finish time limits
};

class GroupTimes {
 public:
  // Both outlive the object.
  GroupTimes(engine::Engine& e, jobsync::Sync& sync) : e_(e), sync_(sync) {}

  // The groups of the kind ("starttimes" or "finishtimelimits", any case)
  // with their times and participant counts; waves sorted by their keys
  // (numerically when both are whole numbers, else by the event's
  // collation). Any other type is "unsupported type" (-400).
  errors::Result<model::GroupTimes> Get(std::string_view typ);
  // Saves the mode and wave field (when given) and the items' times, in one
  // write job that changes definitions. Changed start time offsets leave a
  // history line; finish time limits of contests and bib ranges are stored
  // whether they changed or not. The first error ends the job.
  errors::Error Save(const model::GroupTimes& items, std::string_view typ, const job::OmnixJob& jb);

 private:
  engine::Engine& e_;    // the event
  jobsync::Sync& sync_;  // its write path
};

// Appends the line "<now in the event's zone as yyyy-mm-dd hh:mm:ss> TAB
// label1 TAB label2 TAB old TAB new" to the lines of the history (CR LF
// between lines; an empty history is one empty line, so the first entry
// follows an empty line); the save's error.
errors::Error AddToStartTimesHistory(engine::Settings& settings, std::string_view label1,
                                     std::string_view label2, decimal::Decimal oldTime,
                                     decimal::Decimal newTime);

}  // namespace omnix::command
