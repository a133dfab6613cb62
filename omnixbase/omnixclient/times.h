// The times area: detections handed to the event server in batches, and the
// stored result times of one participant.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/raw_data.h"
#include "model/records/times.h"
#include "omnixbase/omnixclient/area.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

class Times {
 public:
  explicit Times(std::shared_ptr<omnixconn::OmnixConn> conn) : conn_(std::move(conn)) {}

  // The stored times of the participant for one result (0: all results), in
  // the server's order.
  errors::Result<std::vector<model::Time>> Get(const Identifier& id, int64_t resultID) const;

  // Hands the detections to the server; one answer item per detection, in
  // their order. returnFields names participant fields to send back with
  // each item; a contestFilter other than 0 keeps the server from writing
  // times of participants of other contests. A record that cannot be encoded
  // fails the call before anything is sent.
  errors::Result<std::vector<model::TimesAddResponseItem>> Add(
      const std::vector<model::PassingToProcess>& data,
      const std::vector<std::string>& returnFields, int64_t contestFilter) const;

 private:
  std::shared_ptr<omnixconn::OmnixConn> conn_;  // the connection the jobs run on
};

}  // namespace omnix::omnixclient
