// A feature command of a per-event session: the event's pictures and uploads.
// The per-event session builds one on every connect; it holds shared
// references to the client and to the commands it works with.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "omnixbase/omnixclient/omnixclient.h"

namespace omnix::pictures {

class Command {
 public:
  Command(std::shared_ptr<omnixclient::OmnixClient> ses, std::string dataPath, std::string eventID)
      : ses_(std::move(ses)), dataPath_(std::move(dataPath)), eventID_(std::move(eventID)) {}

 private:
  std::shared_ptr<omnixclient::OmnixClient> ses_;  // the per-event session's client
  std::string dataPath_;                           // the web server's data directory
  std::string eventID_;                            // the event's ID
};

}  // namespace omnix::pictures
