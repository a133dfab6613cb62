// The raw data area (the stored detections of an event: queried, counted,
// exported, marked, deleted, copied, swapped and added by hand) and the
// raw-data rules area (how the server derives result times from them).
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/decimal/decimal.h"
#include "model/records/definitions.h"
#include "model/records/raw_data.h"
#include "omnixbase/omnixclient/area.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

// A cell of an export as decoded from JSON: null, a flag, a number (always a
// float) or a text; an array or object cell is kept as its JSON text.
using ExportCell = std::variant<std::monostate, bool, double, std::string>;
using ExportRow = std::vector<ExportCell>;

class RawData {
 public:
  explicit RawData(std::shared_ptr<omnixconn::OmnixConn> conn) : conn_(std::move(conn)) {}

  // Detections of the participant (pid 0: all) matching filter and rdFilter,
  // with the named participant fields (absent: none asked), maxRows from
  // firstRow on.
  errors::Result<std::vector<model::RawDataWithAdditionalFields>> Get(
      const Identifier& id, const std::string& filter, const model::RawDataFilter& rdFilter,
      const std::optional<std::vector<std::string>>& addFields, int64_t firstRow, int64_t maxRows,
      const std::string& sortBy) const;
  // The columns of the matching detections.
  errors::Result<std::vector<ExportRow>> Export(
      const Identifier& id, const std::string& filter, const model::RawDataFilter& rdFilter,
      const std::optional<std::vector<std::string>>& fields, const std::string& sortBy) const;
  // The number decoded so far comes back with a decoding error.
  errors::Result<int64_t> Count(const Identifier& id, const std::string& filter,
                                const model::RawDataFilter& rdFilter) const;
  // The record decoded so far comes back with a decoding error.
  errors::Result<model::RawDataDistinctValues> DistinctValues() const;

  errors::Error SetInvalid(int64_t id, bool invalid) const;
  errors::Error SetInvalidBatch(const std::string& filter, const model::RawDataFilter& rdFilter,
                                bool invalid) const;
  errors::Error DeleteID(int64_t id) const;
  errors::Error Delete(const Identifier& id, const std::string& filter,
                       const model::RawDataFilter& rdFilter) const;
  // A detection at the timing point for the bib, at time seconds (after the
  // event's day zero when addT0).
  errors::Error AddManual(const std::string& timingPoint, int64_t bib, const decimal::Decimal& time,
                          bool addT0) const;
  // Copies the detections of one participant to another.
  errors::Error Copy(const Identifier& from, const Identifier& to) const;
  // Swaps the detections of two participants.
  errors::Error Swap(const Identifier& id1, const Identifier& id2) const;

 private:
  std::shared_ptr<omnixconn::OmnixConn> conn_;  // the connection the jobs run on
};

class RawDataRules {
 public:
  explicit RawDataRules(std::shared_ptr<omnixconn::OmnixConn> conn) : conn_(std::move(conn)) {}

  errors::Result<std::vector<model::RawDataRule>> GetAll() const;
  // The IDs the rules were saved under, in their order. Fails before sending
  // when a rule cannot be encoded.
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::RawDataRule>& items) const;
  errors::Error Delete(int64_t id) const;

 private:
  std::shared_ptr<omnixconn::OmnixConn> conn_;  // the connection the jobs run on
};

}  // namespace omnix::omnixclient
