// ChipFile: the event's chip file as an entity of the engine ("ChipFile").
//
// Replacing or clearing the chip file through the wrapper marks every
// reader of the chip file pending for all participants.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/table_entity.h"
#include "omnixserver/pkg/events/memdb/chipfile/chipfile.h"

namespace omnix::engine {

class ChipFile final : public TableEntity<chipfile::ChipFile>,
                       public std::enable_shared_from_this<ChipFile> {
 public:
  // Use NewChipFile.
  ChipFile(std::shared_ptr<chipfile::ChipFile> table, dependencies::Dependencies& deps);

  // ---- Writes that notify ----
  errors::Error Set(std::string_view bytes);
  // Set with empty content.
  errors::Error Clear();

  // ---- Reads of the table, unchanged ----
  errors::Result<std::string> Get() { return table_->Get(); }
  chipfile::Lookup GetIdentification(std::string_view transponder) {
    return table_->GetIdentification(transponder);
  }
  chipfile::Lookup GetTransponder(std::string_view identification) {
    return table_->GetTransponder(identification);
  }
  int64_t BibToBibAssign() { return table_->BibToBibAssign(); }
  bool SearchTransponder() { return table_->SearchTransponder(); }

 private:
  friend std::shared_ptr<ChipFile> NewChipFile(std::shared_ptr<chipfile::ChipFile> table,
                                               dependencies::Dependencies& deps);
};

// The wrapper of the event's chip file, registered as "ChipFile".
std::shared_ptr<ChipFile> NewChipFile(std::shared_ptr<chipfile::ChipFile> table,
                                      dependencies::Dependencies& deps);

}  // namespace omnix::engine
