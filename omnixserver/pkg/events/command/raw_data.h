// RawData: the reads of raw detections that need more than one table: the
// typical time windows per contest and the export of detections through
// field formulas that read the detection being exported. The plain reads
// and writes of detections go to the engine's raw data directly (see the
// raw data routes).
//
//   command::RawData rd(engine);
//   auto [windows, err] = rd.GetIntervals(filter, 10, 90);   // {contest, t10, t90}
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "lib/json/codec.h"
#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "model/records/raw_data.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine

namespace omnix::command {

// The time window of one contest.
struct Interval {
  int64_t Contest = 0;     // contest ID
  decimal::Decimal Start;  // time at the start quantile
  decimal::Decimal End;    // time at the end quantile
};

class RawData {
 public:
  // The engine outlives the object.
  explicit RawData(engine::Engine& e) : e_(e) {}

  // Per contest, the times of the valid detections (matching filter) of
  // known participants, at or after their T0 and not after their finish
  // time limit (when above 0), in time order; of these the time at index
  // q × n / 100 (at most n − 1) for the start and the end quantile. A
  // negative start becomes 0, an end of 0 or less 100; both are capped at
  // 100. Contests ascending.
  errors::Result<std::vector<Interval>> GetIntervals(const model::RawDataFilter& filter,
                                                     int64_t quantileStart, int64_t quantileEnd);
  // One row per detection of the participants (none: all) and the filter,
  // sorted by sortBy (empty: "ID"): the value of each field for the
  // detection's participant (0 when none) with the detection as the
  // context's current raw data entry; absent (null) for empty values.
  errors::Result<std::vector<std::vector<json::RawJSON>>> Export(
      const gen::PartIDList& pids, const model::RawDataFilter& filter,
      const std::vector<std::string>& fieldNames, const std::string& sortBy);

 private:
  engine::Engine& e_;  // the event
};

// The fields "rawdata/export" writes when none are asked for.
const std::vector<std::string>& DefaultExportFields();

}  // namespace omnix::command
