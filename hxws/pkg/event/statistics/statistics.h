// A feature command of a per-event session: statistics.
// The per-event session builds one on every connect; it holds shared
// references to the client and to the commands it works with.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "hxws/pkg/event/certificates/certificates.h"
#include "hxws/pkg/event/lists/lists.h"
#include "hxws/pkg/event/pictures/pictures.h"
#include "hxws/pkg/event/websites/websites.h"
#include "omnixbase/omnixclient/omnixclient.h"

namespace omnix::statistics {

class Command {
 public:
  Command(std::shared_ptr<omnixclient::OmnixClient> ses, std::string eventID,
          std::shared_ptr<lists::Command> lists, std::shared_ptr<pictures::Command> pictures,
          std::shared_ptr<certificates::Command> certificates,
          std::shared_ptr<websites::Command> websites)
      : ses_(std::move(ses)),
        eventID_(std::move(eventID)),
        lists_(std::move(lists)),
        pictures_(std::move(pictures)),
        certificates_(std::move(certificates)),
        websites_(std::move(websites)) {}

 private:
  std::shared_ptr<omnixclient::OmnixClient> ses_;        // the per-event session's client
  std::string eventID_;                                  // the event's ID
  std::shared_ptr<lists::Command> lists_;                // the event's list command
  std::shared_ptr<pictures::Command> pictures_;          // the event's pictures command
  std::shared_ptr<certificates::Command> certificates_;  // the event's certificates command
  std::shared_ptr<websites::Command> websites_;          // the event's website command
};

}  // namespace omnix::statistics
