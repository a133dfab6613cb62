// Feature commands of a per-event session for the online registration
// forms. The per-event session builds them on every connect; they hold shared
// references to the client.
#pragma once

#include <memory>
#include <utility>

#include "omnixbase/omnixclient/omnixclient.h"

namespace omnix::registrations {

// The pieces that registration forms are built from.
class Components {
 public:
  explicit Components(std::shared_ptr<omnixclient::OmnixClient> ses) : ses_(std::move(ses)) {}

 private:
  std::shared_ptr<omnixclient::OmnixClient> ses_;  // the per-event session's client
};

// The event's registration forms.
class Command {
 public:
  Command(std::shared_ptr<omnixclient::OmnixClient> ses, std::shared_ptr<Components> components)
      : ses_(std::move(ses)), components_(std::move(components)) {}

 private:
  std::shared_ptr<omnixclient::OmnixClient> ses_;  // the per-event session's client
  std::shared_ptr<Components> components_;         // the registration components
};

}  // namespace omnix::registrations
