// The gap time functions: how far a participant's rounded time of a result
// lies from another participant of the same ranking group, as a formatted
// text (+1:15,50).
//
//   GapTimeTop(result; ranking [; textFirst [; format [; prefix]]])
//       own time minus the group leader's; the leader gets textFirst ("-")
//   GapTimePrev(...)  minus the participant ranked just before; rank 1 gets textFirst
//   GapTimeNext(result; ranking [; textLast ...])
//       minus the participant ranked just after; the last rank gets textLast
//   GapTimeLast(...)  minus the group's last participant, who gets textLast
//
// The format defaults to "+HH:MM:ss,kk"; the prefix is put in front of
// every non-empty gap. Ranking -1 is the calculation context's ad-hoc
// ranking. Rows outside the ranking, without a ranking, without the result
// (also the special results below 0, which have no time field) or, apart
// from the reference rows, without both times are empty texts. Every
// parameter may differ from row to row; rows sharing one result and one
// ranking are read column-wise together.
#pragma once

#include <memory>

#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"
#include "omnixserver/pkg/events/engine/times/time_format.h"

namespace omnix::functions {

// The gap format when the call gives none.
inline constexpr std::string_view kDefaultGapFormat = "+HH:MM:ss,kk";

// The parsed gap format of the rows of one call (the participants' and the
// teams' gap functions), parsed again only when a row's text differs from
// the one parsed last. Without format texts every row has the default.
class GapFormatCache {
 public:
  GapFormatCache() : current_(times::GetTimeFormat(kDefaultGapFormat)) {}
  const times::TimeFormat& For(const variant::StringList& formats, size_t row) {
    if (!formats.empty() && formats[row] != current_->Format()) {
      current_ = times::GetTimeFormat(formats[row]);
    }
    return *current_;
  }

 private:
  std::shared_ptr<const times::TimeFormat> current_;  // the format in use
};

// Over services.Rankings, services.Results and services.Fields; without them
// every row is empty.
FunctionPtr NewFuncGapTimeTop(const Services& services);
FunctionPtr NewFuncGapTimePrev(const Services& services);
FunctionPtr NewFuncGapTimeNext(const Services& services);
FunctionPtr NewFuncGapTimeLast(const Services& services);

}  // namespace omnix::functions
