// The custom field definitions family of the storage contract on the SQLite
// store. Unlike most tables, the load gives the records themselves.
#include "omnixserver/pkg/database/sqlite/customfields.h"

namespace omnix::sqlite {

errors::Result<std::vector<model::CustomField>> SQLite::CustomFieldsLoad() {
  std::vector<model::CustomField> list;
  errors::Error err = LoadRows(*this, kCustomFieldsTable, {},
                               [&](customFieldSQL&& row) { list.push_back(row.model()); });
  if (err) return {{}, err};
  return {std::move(list), nullptr};
}

errors::Result<int64_t> SQLite::CustomFieldCreateOrUpdate(const model::CustomField& model) {
  return CreateOrUpdate(*this, kCustomFieldsTable, model.ID, newCustomFieldSQL(model));
}

errors::Error SQLite::CustomFieldDeleteByID(int64_t id) {
  // The field's stored values go with it (ON DELETE CASCADE).
  return DeleteByID(*this, kCustomFieldsTable.name, id, "could not delete ID[%d] %+v");
}

}  // namespace omnix::sqlite
