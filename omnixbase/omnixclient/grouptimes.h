// The group start times of a kind, kept in the client's response cache
// against the settings counter. Made once per typed client.
#pragma once

#include <memory>
#include <string>

#include "lib/log/errors/errors.h"
#include "model/records/times.h"
#include "omnixbase/omnixclient/cache/cache.h"
#include "omnixbase/omnixconn/omnixconn.h"

namespace omnix::omnixclient {

class GroupTimes {
 public:
  GroupTimes(std::shared_ptr<omnixconn::OmnixConn> conn, std::shared_ptr<cache::Cache> cache)
      : omnix_(std::move(conn)), cache_(std::move(cache)) {}

  // The group times of the kind (a plain word such as "starttimes"); taken
  // from the cache when cacheViaMIDSettings is set and the settings have
  // not changed since they were stored. Every answer fetched is stored.
  errors::Result<std::shared_ptr<const model::GroupTimes>> Get(const std::string& timesType,
                                                               bool cacheViaMIDSettings);

 private:
  std::shared_ptr<omnixconn::OmnixConn> omnix_;  // the connection
  std::shared_ptr<cache::Cache> cache_;          // the client's response cache
};

}  // namespace omnix::omnixclient
