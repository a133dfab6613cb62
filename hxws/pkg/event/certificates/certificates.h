// A feature command of a per-event session: certificate layouts and their PDFs.
// The per-event session builds one on every connect; it holds shared
// references to the client and to the commands it works with.
#pragma once

#include <memory>
#include <utility>

#include "hxws/pkg/event/pictures/pictures.h"
#include "omnixbase/omnixclient/omnixclient.h"

namespace omnix::certificates {

class Command {
 public:
  Command(std::shared_ptr<omnixclient::OmnixClient> ses,
          std::shared_ptr<pictures::Command> pictures, bool compatibilityMode)
      : ses_(std::move(ses)),
        pictures_(std::move(pictures)),
        compatibilityMode_(compatibilityMode) {}
  // Whether the output skips what cannot be loaded instead of failing.
  bool CompatibilityMode() const { return compatibilityMode_; }

 private:
  std::shared_ptr<omnixclient::OmnixClient> ses_;  // the per-event session's client
  std::shared_ptr<pictures::Command> pictures_;    // the event's pictures command
  bool compatibilityMode_;  // skip pictures and PDF pages that cannot be loaded
};

}  // namespace omnix::certificates
