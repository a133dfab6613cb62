// The entry fees family of the storage contract on the SQLite store.
#include "omnixserver/pkg/database/sqlite/entryfees.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<model::EntryFee>>> SQLite::EntryFeesLoad() {
  // The comparison Contest = 0 sorts false before true, which puts the fees
  // of every contest last.
  const Arg args[] = {int64_t{0}};
  return LoadAll(*this, kEntryFeesTable, args);
}

errors::Result<int64_t> SQLite::EntryFeeCreateOrUpdate(const model::EntryFee& item) {
  return CreateOrUpdate(*this, kEntryFeesTable, item.ID, newEntryFeeSQL(item));
}

errors::Error SQLite::EntryFeeDelete(int64_t id) {
  return DeleteByID(*this, kEntryFeesTable.name, id);
}

}  // namespace omnix::sqlite
