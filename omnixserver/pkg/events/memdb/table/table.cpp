#include "omnixserver/pkg/events/memdb/table/table.h"

#include "model/variant/variant.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::table {

namespace {

// A row's index text as the key holds it.
std::string indexText(std::string_view s) { return s.empty() ? "0" : std::string(s); }

}  // namespace

Table::Table(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la)
    : ListTable([this] { return loader(); }, [](const Item& v) { return v->ID; }, kCacheTime,
                [](const Item& a, const Item& b) { return a->ID < b->ID; }),
      db_(std::move(db)),
      la_(std::move(la)) {
  byIndexes_ = locked::NewIndexKey<Item, IndexTexts>([](const Item& v) {
    return IndexTexts{indexText(v->Index1), indexText(v->Index2), indexText(v->Index3),
                      indexText(v->Index4)};
  });
  list_->AddKey(byIndexes_);
}

errors::Result<std::vector<Table::Item>> Table::loader() {
  return gen::LoadTable(
      *la_, {.things = "table values"}, [this] { return db_->TableValuesLoad(); },
      [](std::shared_ptr<model::TableValue> v) { return Item(std::move(v)); });
}

errors::Result<std::vector<Table::Item>> Table::Get() { return getAll(); }

errors::Error Table::SaveTable(const std::vector<model::TableValue>& rows) {
  // The file is emptied before the lock is taken: a reader in between still
  // sees the old rows in memory.
  if (errors::Error err = db_->TableValuesClearTable()) return err;
  return list_->Write([&](auto& w) -> errors::Error {
    w.Clear();
    for (const model::TableValue& row : rows) {
      if (errors::Error err = db_->TableValueCreate(row)) return err;
      w.AddOrUpdate(std::make_shared<const model::TableValue>(row));
    }
    return nullptr;
  });
}

errors::Result<variant::RList> Table::GetValueMulti(std::span<const variant::StringList> columns) {
  const size_t n = columns.empty() ? 0 : columns[0].size();
  std::vector<variant::Variant> results(n, variant::RInt(0));
  errors::Error err = list_->Read([&](auto& r) {
    IndexTexts key;
    for (size_t i = 0; i < n; ++i) {
      for (size_t c = 0; c < kIndexCount; ++c) {
        // The columns are meant to be of equal length; a shorter one is read
        // as a missing column rather than past its end.
        key[c] = c < columns.size() && i < columns[c].size() ? indexText(columns[c][i]) : "0";
      }
      const std::vector<Item> rows = byIndexes_->GetItems(r, key);
      if (rows.empty()) continue;
      const std::string& value = rows.front()->Value;
      auto [number, parseErr] = variant::ParseNumber(value);
      results[i] = parseErr ? variant::RString(value) : std::move(number);
    }
    return errors::Error();
  });
  if (err) return {variant::RList(), err};
  return {variant::VariantList(std::move(results)), nullptr};
}

std::shared_ptr<Table> NewTable(std::shared_ptr<database::Connection> db,
                                std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<Table>(std::move(db), std::move(la));
}

}  // namespace omnix::table
