// Whether the event is checked out to another place, and checking it in
// again. Made once per typed client: the check-out answer is kept 10 s.
#pragma once

#include <chrono>
#include <memory>
#include <optional>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "omnixbase/omnixclient/file.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

// How long a check-out answer is kept.
inline constexpr std::chrono::seconds kCheckedOutFresh{10};

class Synchronization {
 public:
  explicit Synchronization(std::shared_ptr<omnixconn::OmnixConn> conn,
                           SteadyNow now = RealSteadyNow())
      : omnix_(std::move(conn)), now_(std::move(now)) {}

  // The server's answer, asked at most once in 10 s.
  errors::Result<bool> IsCheckedOut();
  // Checks the event in; on success the kept answer is dropped.
  errors::Error SetCheckedIn();

 private:
  std::shared_ptr<omnixconn::OmnixConn> omnix_;  // the connection
  SteadyNow now_;                                // the clock of the kept answer
  mutable helpers::RWLock cacheMux_;             // guards the two below
  std::optional<std::chrono::steady_clock::time_point>
      cacheTime_;            // the last answer; none at first
  bool checkedOut_ = false;  // the last answer
};

}  // namespace omnix::omnixclient
