#include "omnixserver/pkg/events/engine/vouchers/vouchers.h"

#include <utility>

#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

Vouchers::Vouchers(std::shared_ptr<vouchers::Vouchers> table, dependencies::Dependencies& deps)
    : TableEntity(std::move(table), deps) {}

errors::Result<std::vector<int64_t>> Vouchers::InsertChange(
    const std::vector<model::Voucher>& records) {
  std::vector<int64_t> ids;
  ids.reserve(records.size());
  for (const model::Voucher& v : records) {
    auto [id, err] = table_->InsertChange(v);
    if (err) return {{}, err};
    ids.push_back(id);
  }
  dataChanged();
  return {std::move(ids), nullptr};
}

errors::Error Vouchers::Delete(const std::vector<int64_t>& ids) {
  for (int64_t id : ids) {
    if (errors::Error err = table_->Delete(id)) return err;
  }
  dataChanged();
  return nullptr;
}

std::shared_ptr<Vouchers> NewVouchers(memdb::MemDB& db, dependencies::Dependencies& deps) {
  auto v = std::make_shared<Vouchers>(db.Vouchers(), deps);
  v->registerEntity("Vouchers", v);
  return v;
}

}  // namespace omnix::engine
