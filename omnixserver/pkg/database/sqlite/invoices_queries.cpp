// The invoices and invoice source items families of the storage contract on
// the SQLite store.
#include "omnixserver/pkg/database/sqlite/conditions.h"
#include "omnixserver/pkg/database/sqlite/invoices.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<invoice::Invoice>>> SQLite::InvoicesLoad() {
  return LoadAll(*this, kInvoicesTable);
}

errors::Result<int64_t> SQLite::InvoicesCreateOrUpdate(const invoice::Invoice& item) {
  return CreateOrUpdate(*this, kInvoicesTable, item.ID, newInvoiceSQL(item));
}

errors::Error SQLite::InvoicesDelete(const std::vector<int64_t>& ids) {
  // The whole list is one bound parameter, so that any number of invoices
  // can go at once; an empty list matches no row. Their source items follow
  // through the foreign key.
  const Condition where = IntsIn(kIDColumn, ids);
  const errors::Result<std::string> sql{"DELETE FROM invoices WHERE " + where.text, nullptr};
  return ExecBuilt(*this, sql, where.args, kDeleteIDMessage, ids);
}

errors::Error SQLite::InvoicesDeleteAll() {
  const errors::Result<std::string> sql{"DELETE FROM invoices", nullptr};
  return ExecBuilt(*this, sql, {}, "could not delete all invoices %+v");
}

errors::Result<std::vector<std::shared_ptr<invoice::SourceItem>>> SQLite::InvoiceSourceItemsLoad() {
  return LoadAll(*this, kInvoiceItemsTable);
}

errors::Result<int64_t> SQLite::InvoiceSourceItemsCreateOrUpdate(const invoice::SourceItem& item) {
  // The invoice the item names is not checked here: the foreign key refuses
  // one that does not exist.
  return CreateOrUpdate(*this, kInvoiceItemsTable, item.ID, newInvoiceItemSQL(item));
}

errors::Error SQLite::InvoiceSourceItemsDelete(int64_t id) {
  return DeleteByID(*this, kInvoiceItemsTable.name, id);
}

}  // namespace omnix::sqlite
