// File: questions about the open event as a whole and a few event-wide
// actions: the change counters, a full recalculation, the clocks (server,
// event zone, timing decoder), compaction of the event file, a syntax check
// of formulas, a summary of the file, several list reads in one request, and
// the check-out flag.
//
//   command::File& f = *hub.File();
//   auto [general, settingsCounter] = f.ModJobIDs();
//   errors::Error err = f.Rescore(jb);
//
// One File lives per open event (member of the command hub): it keeps the
// decoder's clock as the last client reported it, shared by every task of
// the event; a report older than kDecoderTimeValidity reads as none.
//
// Concurrency: every method may run on any task. Only Rescore takes the job
// lock (exclusively); the reads rely on the tables' own locks.
#pragma once

#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <utility>
#include <vector>

#include "lib/helpers/general/json_text.h"
#include "lib/log/errors/errors.h"
#include "model/date/date.h"
#include "model/date/time.h"
#include "model/decimal/decimal.h"
#include "model/records/codec.h"
#include "omnixbase/job/job.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine
namespace omnix::jobsync {
class Sync;
}  // namespace omnix::jobsync

namespace omnix::command {

class ForwardLink;

// How long a reported decoder clock is answered.
inline constexpr std::chrono::seconds kDecoderTimeValidity{60};

// The clocks and days of the event.
struct TimeInfo {
  date::Time ServerTime;       // now in the server's own zone
  date::Time ServerTimeETZ;    // the same instant in the event's zone
  std::string EventTimeZone;   // name of the event's zone
  date::Date EventDate;        // setting "EventDate"; 1899-12-30 when unset
  date::Date TimingStartDate;  // local date of the first received detection; none without
  int64_t EventDay = 0;        // day of the event counted from 0
  int64_t EventElapsed = 0;    // seconds since the start of day 0 (event-local clock)

  static constexpr auto JsonFields() {
    using T = TimeInfo;
    return std::tuple{json::Field("ServerTime", &T::ServerTime),
                      json::Field("ServerTimeETZ", &T::ServerTimeETZ),
                      json::Field("EventTimeZone", &T::EventTimeZone),
                      json::Field("EventDate", &T::EventDate),
                      json::Field("TimingStartDate", &T::TimingStartDate),
                      json::Field("EventDay", &T::EventDay),
                      json::Field("EventElapsed", &T::EventElapsed)};
  }
};

class File {
 public:
  // forwarding may be null (an event that cannot forward).
  File(engine::Engine& e, jobsync::Sync& sync, ForwardLink* forwarding)
      : e_(e), sync_(sync), forwarding_(forwarding) {}

  // (general change counter, settings change counter).
  std::pair<int64_t, int64_t> ModJobIDs();
  // One write job (settings flag off) that marks every ranking, result, team
  // score and split for recalculation; a failure of the results is returned
  // (team scores and splits are then not marked).
  errors::Error Rescore(const job::OmnixJob& jb);
  // Now in the event's time zone.
  date::Time ServerTime();
  errors::Result<TimeInfo> GetTimeInfo();
  // Rebuilds the event file in place; no job lock.
  errors::Error CompactRepair();
  // The formula's normalised text (its tree with returnTree); never fails.
  std::string CheckExpression(std::string_view expression, bool returnTree);
  // ID, FileName, FilePath, Participants, then the non-empty settings: a
  // JSON object in that order.
  errors::Result<std::string> Info(const std::vector<std::string>& addSettings);
  // The decoder's clock reads decoderTime seconds now; the job goes on to
  // the forwarding link (not the live backup).
  void SetDecoderTime(decimal::Decimal decoderTime, const job::OmnixJob& jb);
  // The decoder's clock now as decimal seconds; "" when the last report is
  // older than kDecoderTimeValidity or there is none.
  std::string DecoderTime();
  // One member per request (see file.cpp), keys sorted; the first read
  // error ends the call.
  errors::Result<helpers::MapSlice> MultiRequest(const std::vector<std::string>& requests);
  // The check-out flag: while set, the event's web hooks send nothing.
  void SetCheckedOut(bool out);

 private:
  engine::Engine& e_;        // the event
  jobsync::Sync& sync_;      // its write path
  ForwardLink* forwarding_;  // the hub's forwarding link; may be null

  std::mutex decoderMu_;  // guards the two instants below as a pair
  std::optional<std::chrono::system_clock::time_point> decoderTimeOffset_;     // clock read zero
  std::optional<std::chrono::system_clock::time_point> decoderTimeOffsetSet_;  // when set
};

}  // namespace omnix::command
