// The exporters family of the storage contract on the SQLite store.
#include "omnixserver/pkg/database/sqlite/exporters.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<model::Exporter>>> SQLite::ExportersLoad() {
  return LoadAll(*this, kExportersTable);
}

errors::Result<int64_t> SQLite::ExporterCreateOrUpdate(const model::Exporter& item) {
  return CreateOrUpdate(*this, kExportersTable, item.ID, newExporterSQL(item));
}

errors::Error SQLite::ExporterDelete(int64_t id) {
  return DeleteByID(*this, kExportersTable.name, id);
}

}  // namespace omnix::sqlite
