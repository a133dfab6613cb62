// The vouchers family of the storage contract on the SQLite store.
#include "omnixserver/pkg/database/sqlite/vouchers.h"

namespace omnix::sqlite {

errors::Result<std::vector<std::shared_ptr<model::Voucher>>> SQLite::VouchersLoad() {
  return LoadAll(*this, kVouchersTable);
}

errors::Result<int64_t> SQLite::VoucherCreateOrUpdate(const model::Voucher& item) {
  return CreateOrUpdate(*this, kVouchersTable, item.ID, newVoucherSQL(item));
}

errors::Error SQLite::VoucherDeleteByID(int64_t id) {
  return DeleteByID(*this, kVouchersTable.name, id, "could not delete ID[%d] %+v");
}

}  // namespace omnix::sqlite
