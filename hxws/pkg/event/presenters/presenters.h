// A feature command of a per-event session: the event's presenter screens.
// The per-event session builds one on every connect; it holds shared
// references to the client and to the commands it works with, and the
// handlers of the presenters shown at the moment.
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>

#include "hxws/pkg/event/certificates/certificates.h"
#include "hxws/pkg/event/lists/lists.h"
#include "hxws/pkg/event/statistics/statistics.h"
#include "omnixbase/omnixclient/omnixclient.h"

namespace omnix::presenters {

// The state of one presenter screen being shown.
class Handler;

class Command {
 public:
  Command(std::shared_ptr<lists::Command> lists, std::shared_ptr<statistics::Command> statistics,
          std::shared_ptr<certificates::Command> certificates,
          std::shared_ptr<omnixclient::OmnixClient> ses, std::string eventID,
          std::map<std::string, std::shared_ptr<Handler>> handlers)
      : lists_(std::move(lists)),
        statistics_(std::move(statistics)),
        certificates_(std::move(certificates)),
        ses_(std::move(ses)),
        eventID_(std::move(eventID)),
        handlers_(std::move(handlers)) {}

 private:
  std::shared_ptr<lists::Command> lists_;                     // the event's list command
  std::shared_ptr<statistics::Command> statistics_;           // the event's statistics command
  std::shared_ptr<certificates::Command> certificates_;       // the event's certificates command
  std::shared_ptr<omnixclient::OmnixClient> ses_;             // the per-event session's client
  std::string eventID_;                                       // the event's ID
  std::map<std::string, std::shared_ptr<Handler>> handlers_;  // presenter handlers by name
  std::mutex handlersM_;                                      // guards handlers_
};

}  // namespace omnix::presenters
