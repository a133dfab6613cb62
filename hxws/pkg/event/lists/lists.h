// A feature command of a per-event session: list definitions and list output.
// The per-event session builds one on every connect; it holds shared
// references to the client and to the commands it works with.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "hxws/pkg/event/certificates/certificates.h"
#include "hxws/pkg/event/pictures/pictures.h"
#include "omnixbase/omnixclient/omnixclient.h"

namespace omnix::lists {

class Command {
 public:
  Command(std::shared_ptr<omnixclient::OmnixClient> ses,
          std::shared_ptr<pictures::Command> pictures,
          std::shared_ptr<certificates::Command> certificates, std::string eventID)
      : ses_(std::move(ses)),
        pictures_(std::move(pictures)),
        certificates_(std::move(certificates)),
        eventID_(std::move(eventID)) {}

 private:
  std::shared_ptr<omnixclient::OmnixClient> ses_;        // the per-event session's client
  std::shared_ptr<pictures::Command> pictures_;          // the event's pictures command
  std::shared_ptr<certificates::Command> certificates_;  // the event's certificates command
  std::string eventID_;                                  // the event's ID
};

}  // namespace omnix::lists
