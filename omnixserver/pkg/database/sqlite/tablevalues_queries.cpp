// The lookup table family of the storage contract on the SQLite store. The
// event's lookup table is always replaced as a whole: TableValuesClearTable,
// then one TableValueCreate per cell.
#include "omnixserver/pkg/database/sqlite/tablevalues.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<model::TableValue>>> SQLite::TableValuesLoad() {
  return LoadAll(*this, kTableValuesTable);
}

errors::Error SQLite::TableValueCreate(const model::TableValue& model) {
  // The file gives the cell a new ID; the record's own is not written.
  const auto cols = std::span<const Column<tableValueSQL>>(kTableValueColumns).subspan(1);
  auto [sql, buildErr] = BuildInsert(kTableValuesTable.name, detail::ColumnNames(cols));
  if (buildErr) return errors::Wrap(buildErr, errors::Msgf("query build failed: %s", sql));
  const auto values = detail::ColumnValues(newTableValueSQL(model), cols);
  TransactionScope tx(*this);
  auto [res, err] = Exec(sql, std::span<const Arg>(values));
  if (err) {
    return errors::Wrap(
        err, errors::Msgf("insert table values failed %+v %s", res, tableValueText(model)));
  }
  return nullptr;
}

errors::Error SQLite::TableValueRemove(int64_t id) {
  return DeleteByID(*this, kTableValuesTable.name, id);
}

errors::Error SQLite::TableValuesClearTable() {
  TransactionScope tx(*this);
  auto [res, err] = Exec("DELETE FROM tableValues");
  if (err) return errors::Wrap(err, errors::Msgf("could not delete %+v", res));
  return nullptr;
}

}  // namespace omnix::sqlite
