// A feature command of a per-event session: invoices.
// The per-event session builds one on every connect; it holds shared
// references to the client and to the commands it works with.
#pragma once

#include <memory>
#include <utility>

#include "hxws/pkg/event/certificates/certificates.h"
#include "hxws/pkg/event/pictures/pictures.h"
#include "omnixbase/omnixclient/omnixclient.h"

namespace omnix::invoices {

class Command {
 public:
  Command(std::shared_ptr<omnixclient::Invoices> area,
          std::shared_ptr<omnixclient::OmnixClient> ses,
          std::shared_ptr<pictures::Command> pictures,
          std::shared_ptr<certificates::Command> certificates)
      : area_(std::move(area)),
        ses_(std::move(ses)),
        pictures_(std::move(pictures)),
        certificates_(std::move(certificates)) {}

 private:
  std::shared_ptr<omnixclient::Invoices> area_;          // the client's invoices area
  std::shared_ptr<omnixclient::OmnixClient> ses_;        // the per-event session's client
  std::shared_ptr<pictures::Command> pictures_;          // the event's pictures command
  std::shared_ptr<certificates::Command> certificates_;  // the event's certificates command
};

}  // namespace omnix::invoices
