// A feature command of a per-event session: e-mail templates.
// The per-event session builds one on every connect; it holds shared
// references to the client and to the commands it works with.
#pragma once

#include <memory>
#include <string>
#include <utility>

#include "hxws/pkg/event/certificates/certificates.h"
#include "hxws/pkg/event/invoices/invoices.h"
#include "hxws/pkg/event/pictures/pictures.h"
#include "omnixbase/omnixclient/omnixclient.h"

namespace omnix::emailtemplates {

class Command {
 public:
  Command(std::shared_ptr<omnixclient::OmnixClient> ses,
          std::shared_ptr<pictures::Command> pictures, std::string eventID,
          std::shared_ptr<certificates::Command> certificates,
          std::shared_ptr<invoices::Command> invoices)
      : ses_(std::move(ses)),
        pictures_(std::move(pictures)),
        eventID_(std::move(eventID)),
        certificates_(std::move(certificates)),
        invoices_(std::move(invoices)) {}

 private:
  std::shared_ptr<omnixclient::OmnixClient> ses_;        // the per-event session's client
  std::shared_ptr<pictures::Command> pictures_;          // the event's pictures command
  std::string eventID_;                                  // the event's ID
  std::shared_ptr<certificates::Command> certificates_;  // the event's certificates command
  std::shared_ptr<invoices::Command> invoices_;          // the event's invoices command
};

}  // namespace omnix::emailtemplates
