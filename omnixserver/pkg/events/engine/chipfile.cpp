#include "omnixserver/pkg/events/engine/chipfile.h"

#include <utility>

namespace omnix::engine {

ChipFile::ChipFile(std::shared_ptr<chipfile::ChipFile> table, dependencies::Dependencies& deps)
    : TableEntity(std::move(table), deps) {}

errors::Error ChipFile::Set(std::string_view bytes) {
  if (errors::Error err = table_->Set(bytes)) return err;
  dataChanged();
  return nullptr;
}

errors::Error ChipFile::Clear() { return Set(""); }

std::shared_ptr<ChipFile> NewChipFile(std::shared_ptr<chipfile::ChipFile> table,
                                      dependencies::Dependencies& deps) {
  auto c = std::make_shared<ChipFile>(std::move(table), deps);
  c->registerEntity("ChipFile", c);
  return c;
}

}  // namespace omnix::engine
