// The filter of the bulk delete of the event file's times table.
#pragma once

#include <cstdint>
#include <string>
#include <utility>

#include "omnixserver/pkg/database/dbmodel/options.h"

namespace omnix::dbmodel {

// A value is used only when its flag is set.
struct TimesOptions {
  bool PIDFilter = false;       // the PID condition applies
  bool ResultFilter = false;    // the Result condition applies
  bool ContestFilter = false;   // the Contest condition applies
  bool InfoTextFilter = false;  // the InfoText condition applies
  int64_t PID = 0;              // participant record ID to match
  int64_t Result = 0;           // result ID to match
  int64_t Contest = 0;          // contest ID of the participants whose times match
  std::string InfoText;         // info text to match, exactly
};

using TimesOption = Option<TimesOptions>;

// Times of this result.
inline TimesOption TimesOptionWithResult(int64_t result) {
  return [result](TimesOptions& o) {
    o.ResultFilter = true;
    o.Result = result;
  };
}

// Times of the participants who are now in this contest, in every result.
inline TimesOption TimesOptionWithContest(int64_t contest) {
  return [contest](TimesOptions& o) {
    o.ContestFilter = true;
    o.Contest = contest;
  };
}

// Times whose info text is exactly this text.
inline TimesOption TimesOptionWithInfoText(std::string infoText) {
  return [infoText = std::move(infoText)](TimesOptions& o) {
    o.InfoTextFilter = true;
    o.InfoText = infoText;
  };
}

}  // namespace omnix::dbmodel
