// Times: the road by which passings of timing devices become result times.
//
// Add takes a batch of passings (detections or manual entries). For each it
// finds the participant (by bib, through the chip file, or through the
// participants' transponder fields), may create a missing participant,
// decides by the timing point's and the event's rules whether and in which
// result the passing becomes a time, stores that time, and always stores the
// passing itself as a raw-data record. It answers one item per passing:
//
//   command::Times times(engine, hub.Sync());
//   auto [items, err] = times.Add({"Bib"}, 0, false, passings, jb);
//   // items->at(i).Status: one of the kStatus... codes below
//
// The whole batch runs in one write job (settings flag off), strictly in
// batch order: two passings of one participant in one batch see each other.
// The first error ends the batch; what the passings before it stored stays.
//
// Concurrency: settings and timing-point rules are read before the job lock
// is taken; the return fields are evaluated after it is released.
#pragma once

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "model/records/raw_data.h"
#include "model/records/times.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine
namespace omnix::jobsync {
class Sync;
}  // namespace omnix::jobsync

namespace omnix::command {

// Answer statuses of Add. Statuses 3 and above are also written, negated,
// into the stored raw-data record's Result.
inline constexpr int64_t kStatusStored = 0;            // time stored
inline constexpr int64_t kStatusCreated = 1;           // participant created, time stored
inline constexpr int64_t kStatusNewResult = 2;         // result definition created, time stored
inline constexpr int64_t kStatusDoubleDetection = 3;   // earlier time within the dead time
inline constexpr int64_t kStatusBeforeStart = 5;       // before T0, pre-start times ignored
inline constexpr int64_t kStatusReplacedLater = 6;     // replaced a later time within the dead time
inline constexpr int64_t kStatusNoParticipant = 7;     // no participant, none created
inline constexpr int64_t kStatusAfterFinishLimit = 8;  // after the finish time limit
inline constexpr int64_t kStatusIgnored = 9;           // ignored by a rule
inline constexpr int64_t kStatusRawDataPoint = 10;     // timing point of type 9
inline constexpr int64_t kStatusStartOrMarker = 11;    // start transponder, or marker alone

// Event settings read by Add.
inline constexpr std::string_view kTimingDontCreateNotExisting = "TimingDontCreateNotExisting";
// The most participants one call of Add may create for unknown bibs and
// transponders; a device or client sending a flood of unknown codes could
// otherwise fill the event with participants. Passings beyond it get
// kStatusNoParticipant. A value of this setting above 0 replaces the default.
inline constexpr std::string_view kTimingMaxCreatedPerRequest = "TimingMaxCreatedPerRequest";
inline constexpr int64_t kDefaultMaxCreatedPerRequest = 1000;
// Bibs given to participants created for a transponder alone start above this.
inline constexpr int64_t kFirstCreatedBib = 50000;
// The type of custom fields that hold further transponder codes.
inline constexpr int64_t kCustomFieldTypeTransponder = 10;

// The answer of Add: no list for an empty batch (and for errors before the
// write job); with an error of the write job the list as far as it was filled.
struct TimesAddResult {
  std::optional<std::vector<model::TimesAddResponseItem>> items;  // one per passing
  errors::Error err;                                              // the first error
};

// The answer of findTransponderInFields.
struct TransponderFound {
  gen::PartID pid = 0;  // the participant holding the code
  bool found = false;   // some participant holds it
  errors::Error err;    // reading the custom fields failed
};

class Times {
 public:
  // Both outlive the object.
  Times(engine::Engine& e, jobsync::Sync& sync) : e_(e), sync_(sync) {}

  // Stores the passings; see above. returnFields are evaluated for the
  // passings' participants into each item's Fields, keyed as given.
  TimesAddResult Add(const std::vector<std::string>& returnFields, int64_t contestFilter,
                     bool ignoreBibToBib, const std::vector<model::PassingToProcess>& passings,
                     const job::OmnixJob& jb);

  // Deletes times (one write job): of the participant (pid above 0; nothing
  // when a filter is given and is not true for it), else of the participants
  // the filter and the contest select, else of the result and contest; the
  // result's time, or all times for result 0. Only times whose info text
  // matches filterInfo (empty: any) go.
  errors::Error Delete(gen::PartID pid, int64_t contest, int64_t resultID,
                       const std::string& filter, const std::string& filterInfo,
                       const job::OmnixJob& jb);
  // Exchanges the result times of two participants (raw data stays).
  errors::Error Swap2(gen::PartID a, gen::PartID b, const job::OmnixJob& jb);
  // Copies the times of the results without formula from one participant to
  // another, keeping the target's times unless overwrite is set.
  errors::Error Copy(gen::PartID from, gen::PartID to, bool overwrite, const job::OmnixJob& jb);
  // The number of times in the result (0: every result without formula) of
  // the participant (0: all participants, narrowed by contest and filter).
  errors::Result<int64_t> Count(gen::PartID pid, int64_t contest, int64_t resultID,
                                const std::string& filter);
  // Every existing time, result by result (resultID 0: every result), then
  // participant by participant (pid 0: all): the JSON list of time records,
  // or CSV lines ("ID","result","time","time text","info") joined by CR LF.
  errors::Result<std::string> Get(gen::PartID pid, int64_t resultID, bool csv);

  // Gives the participants that the filter and the contest (0: any) select
  // start times in the result: firstTime for the first of the order that
  // sort gives (field texts, each optionally ending in " DESC"; none: by
  // participant number), then one interval more for each next one. One
  // write job; the first error ends it.
  errors::Error SingleStart(int64_t resultID, int64_t contest, decimal::Decimal firstTime,
                            decimal::Decimal interval, const std::string& sort,
                            const std::string& filter, bool noHistory, const job::OmnixJob& jb);
  // Gives each selected participant a time drawn evenly from [minTime,
  // maxTime) in ten-thousandths (minTime when both are equal), plus its time
  // in offsetResult when that is 0 or above and the participant has one. A
  // maximum below the minimum writes nothing and is refused.
  errors::Error RandomTimes(int64_t resultID, int64_t contest, decimal::Decimal minTime,
                            decimal::Decimal maxTime, int64_t offsetResult,
                            const std::string& filter, bool noHistory, const job::OmnixJob& jb);
  // Fills the missing times of destID for participants of the contest (0:
  // any) that have a time in helperID: the mean of the destID times of up
  // to numberOfHelpers (0 or less: 5) neighbours on each side in the helper
  // result's order, rounded to tenths, with the info text "Interpol.".
  errors::Error Interpolate(int64_t destID, int64_t helperID, int64_t contest,
                            int64_t numberOfHelpers, const job::OmnixJob& jb);

  // The participant holding the transponder code in Transponder1, else in
  // Transponder2, else in a transponder custom field (table order).
  TransponderFound findTransponderInFields(std::string_view transponder);

 private:
  engine::Engine& e_;    // the event
  jobsync::Sync& sync_;  // its write path
};

// The elapsed span as the log line of Add writes it ("1.25ms", "2.5s").
std::string FormatSpan(std::chrono::nanoseconds d);

}  // namespace omnix::command
