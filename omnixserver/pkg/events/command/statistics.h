// Statistics: the numbers behind the statistics screens of an open event.
// Every operation only reads; none takes the job lock. Each starts from the
// event's participants, narrowed by a filter formula (empty: all) and, where
// it takes one, a contest (0: any).
//
//   command::Statistics st(engine);
//   auto [lines, err] = st.ResultsStatistic("");   // "1|1:20;2:7\r\n..."
//
// Field values are read column-wise, one evaluation per field for the whole
// participant list; only the entry fee lines are computed per participant.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/records/server_info.h"
#include "omnixserver/pkg/events/engine/splits/statistics.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine

namespace omnix::command {

// The cell kinds of EntryFeeStatistic.
inline constexpr int64_t kFeeStatCount = 1;    // number of fee lines
inline constexpr int64_t kFeeStatMinimum = 2;  // smallest fee
inline constexpr int64_t kFeeStatMaximum = 3;  // largest fee
inline constexpr int64_t kFeeStatAverage = 4;  // mean fee
inline constexpr int64_t kFeeStatSum = 5;      // sum of the fees

// The per-result counts of ResultStatistic: ("R<result ID>", count) in
// result order; its JSON form is one object keeping that order.
struct ResultCounts {
  std::vector<std::pair<std::string, int64_t>> Items;  // key and count, in order
  std::string MarshalJSON() const;
};

class Statistics {
 public:
  // The engine outlives the object.
  explicit Statistics(engine::Engine& e) : e_(e) {}

  // Per contest (the given one, else every contest and every contest a
  // participant has) the counts by sex ("f" female, anything else male) and
  // age (below 18 children), the mean age, the finishers and, per result
  // (resultID -1: every result; 0 counts finishers), the participants by sex
  // with a time; sorted by contest ID.
  errors::Result<std::vector<model::ContestStatistics>> ContestStatistic(int64_t contestID,
                                                                         int64_t resultID,
                                                                         const std::string& filter);
  // The number of participants with a time, per result without formula.
  errors::Result<ResultCounts> ResultStatistic(int64_t contestID, const std::string& filter);
  // The table of entry fee lines: a header row ("1", then the fee names in
  // order of first appearance), one row per distinct value of colField
  // (collation order, letter case ignored) and a total row (empty label);
  // cells by mode (kFeeStat...; any other mode gives zeros).
  errors::Result<std::vector<std::vector<json::RawJSON>>> EntryFeeStatistic(
      const std::string& colField, const std::string& filter, int64_t mode);
  // One line per result: "<ID>|" then "<contest>:<count>" joined by ";" for
  // every contest (ascending, without contest as 0) with participants whose
  // time is above 0; each line ends with CR LF.
  errors::Result<std::string> ResultsStatistic(const std::string& filter);
  // The read rates and the minimum and maximum times of the split points.
  std::vector<splits::ReadRateContest> SplitsReadRates(const std::string& filter);
  std::vector<splits::MinMaxContest> SplitsMinMax(const std::string& filter);

 private:
  engine::Engine& e_;  // the event
};

}  // namespace omnix::command
