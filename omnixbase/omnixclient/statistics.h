// Statistics of the event: pivot tables, entry fees, result times and
// contests. Holds only the connection; made anew on every request for it.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/server_info.h"
#include "model/variant/variant.h"
#include "omnixbase/omnixclient/data.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

class Statistic {
 public:
  explicit Statistic(std::shared_ptr<omnixconn::OmnixConn> conn) : omnix_(std::move(conn)) {}

  // The pivot table of field over colField and rowField, rows first.
  errors::Result<Rows> LoadStatistics(const std::string& colField, const std::string& rowField,
                                       const std::string& filter, const std::string& field,
                                       int64_t aggregation, bool sortByValue, bool sortDesc);
  errors::Result<Rows> EntryFeeStatistic(const std::string& colField, const std::string& filter,
                                          int64_t aggregation);
  // The lines of the result-time statistics.
  errors::Result<std::vector<std::string>> TimeStatistics(const std::string& filter);
  errors::Result<std::vector<model::ContestStatistics>> ContestStatistics(
      int64_t contest, int64_t result, const std::string& filter);

 private:
  std::shared_ptr<omnixconn::OmnixConn> omnix_;  // the connection
};

// The server's columns of cells turned into rows: row i, cell j is cell i
// of column j. Columns shorter than the first give empty cells.
Rows Transpose(const Rows& columns);

// The text split at every CR LF.
std::vector<std::string> SplitCRLF(const std::string& text);

}  // namespace omnix::omnixclient
