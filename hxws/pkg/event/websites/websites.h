// A feature command of a per-event session: the event's websites.
// The per-event session builds one on every connect; it holds shared
// references to the client and to the commands it works with.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "hxws/pkg/event/registrations/registrations.h"
#include "omnixbase/omnixclient/omnixclient.h"

namespace omnix::websites {

class Command {
 public:
  Command(std::shared_ptr<omnixclient::OmnixClient> ses,
          std::shared_ptr<registrations::Command> registrations, std::string eventID)
      : ses_(std::move(ses)),
        registrations_(std::move(registrations)),
        eventID_(std::move(eventID)) {}

 private:
  std::shared_ptr<omnixclient::OmnixClient> ses_;          // the per-event session's client
  std::shared_ptr<registrations::Command> registrations_;  // the event's registration-form command
  std::string eventID_;                                    // the event's ID
};

}  // namespace omnix::websites
