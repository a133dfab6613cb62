// A feature command of a per-event session: check-in kiosks.
// The per-event session builds one on every connect; it holds shared
// references to the client and to the commands it works with.
#pragma once

#include <memory>
#include <utility>

#include "omnixbase/omnixclient/omnixclient.h"

namespace omnix::kiosks {

class Command {
 public:
  Command(std::shared_ptr<omnixclient::OmnixClient> ses) : ses_(std::move(ses)) {}

 private:
  std::shared_ptr<omnixclient::OmnixClient> ses_;  // the per-event session's client
};

}  // namespace omnix::kiosks
