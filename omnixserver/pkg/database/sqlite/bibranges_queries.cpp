// The bib ranges family of the storage contract on the SQLite store.
#include "omnixserver/pkg/database/sqlite/bibranges.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<model::BibRange>>> SQLite::BibRangesLoad() {
  return LoadAll(*this, kBibRangesTable);
}

errors::Result<int64_t> SQLite::BibRangeCreateOrUpdate(const model::BibRange& model) {
  // A range for a contest the file does not have fails with the file's
  // foreign-key error, and nothing is stored.
  return CreateOrUpdate(*this, kBibRangesTable, model.ID, newBibRangeSQL(model));
}

errors::Error SQLite::BibRangeDelete(int64_t id) {
  // Unlike the other tables, the text ends with a line break, which comes
  // before the colon and the cause.
  return DeleteByID(*this, kBibRangesTable.name, id, "could not delete id [%d] %+v\n");
}

}  // namespace omnix::sqlite
