// The invoices of the event, and online registrations handed to the event
// server. Both hold only the connection and are made anew on every request
// for them.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/invoice/invoice.h"
#include "model/records/commerce.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

class Invoices {
 public:
  explicit Invoices(std::shared_ptr<omnixconn::OmnixConn> conn) : omnix_(std::move(conn)) {}

  // The invoices the filter selects; every invoice without one.
  errors::Result<std::vector<invoice::WithSum>> Get(const invoice::Filter* filter);
  // The invoices Create would make for the participants of the filter.
  errors::Result<std::vector<invoice::WithDetails>> Preview(const std::string& filter,
                                                            const invoice::Settings& opts);
  errors::Error Create(const std::string& filter, const invoice::Settings& opts);
  errors::Result<invoice::WithDetails> Details(int64_t id, const std::vector<std::string>& fields);
  errors::Error Reverse(const std::vector<int64_t>& ids, const invoice::Settings& opts);
  errors::Error Delete(const std::vector<int64_t>& ids);
  // Marks the invoices as sent.
  errors::Error Sent(const std::vector<int64_t>& ids);

 private:
  std::shared_ptr<omnixconn::OmnixConn> omnix_;  // the connection
};

class Registration {
 public:
  explicit Registration(std::shared_ptr<omnixconn::OmnixConn> conn) : omnix_(std::move(conn)) {}

  // Hands the registration to the event server, which saves it when asked.
  errors::Result<model::RegistrationRequestResponse> Request(
      const std::string& regID, const model::RegistrationRequest& request, bool save);
  // The registrations of a contest, up to the one with stopAtRegID.
  errors::Result<int64_t> Count(int64_t contest, bool countDummies, const std::string& stopAtRegID);

 private:
  std::shared_ptr<omnixconn::OmnixConn> omnix_;  // the connection
};

// The IDs in decimal joined by ",".
std::string JoinIDs(const std::vector<int64_t>& ids);

}  // namespace omnix::omnixclient
