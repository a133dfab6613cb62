// A feature command of a per-event session: certificate sets.
// The per-event session builds one on every connect; it holds shared
// references to the client and to the commands it works with.
#pragma once

#include <memory>
#include <utility>

#include "hxws/pkg/event/certificates/certificates.h"
#include "hxws/pkg/event/pictures/pictures.h"
#include "omnixbase/omnixclient/omnixclient.h"

namespace omnix::certificatesets {

class Command {
 public:
  Command(std::shared_ptr<omnixclient::OmnixClient> ses,
          std::shared_ptr<pictures::Command> pictures,
          std::shared_ptr<certificates::Command> certificates, bool compatibilityMode)
      : ses_(std::move(ses)),
        pictures_(std::move(pictures)),
        certificates_(std::move(certificates)),
        compatibilityMode_(compatibilityMode) {}
  // Whether the output skips what cannot be loaded instead of failing.
  bool CompatibilityMode() const { return compatibilityMode_; }

 private:
  std::shared_ptr<omnixclient::OmnixClient> ses_;        // the per-event session's client
  std::shared_ptr<pictures::Command> pictures_;          // the event's pictures command
  std::shared_ptr<certificates::Command> certificates_;  // the event's certificates command
  bool compatibilityMode_;  // skip pictures and PDF pages that cannot be loaded
};

}  // namespace omnix::certificatesets
