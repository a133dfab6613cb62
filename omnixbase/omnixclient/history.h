// The change history of a participant and the server's log lines of the
// event. Both hold only the connection and are made anew on every request.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/history.h"
#include "omnixbase/omnixclient/area.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

class History {
 public:
  explicit History(std::shared_ptr<omnixconn::OmnixConn> conn) : omnix_(std::move(conn)) {}

  // The participant's changes in the server's order. Rows of fewer than
  // seven cells are skipped.
  errors::Result<std::vector<model::HistoryEntry>> GetEntries(const Identifier& identifier);

 private:
  std::shared_ptr<omnixconn::OmnixConn> omnix_;  // the connection
};

class Logging {
 public:
  explicit Logging(std::shared_ptr<omnixconn::OmnixConn> conn) : omnix_(std::move(conn)) {}

  // The server's log lines of the event.
  errors::Result<std::vector<std::string>> Get();

 private:
  std::shared_ptr<omnixconn::OmnixConn> omnix_;  // the connection
};

}  // namespace omnix::omnixclient
