#include "omnixserver/pkg/events/memdb/results/results.h"

#include <algorithm>

#include "lib/helpers/format/format.h"
#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::results {

namespace {

std::string notFoundText(int64_t id) { return helpers::Sprintf("result %d not found", id); }

}  // namespace

Results::Results(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la)
    : ListTable([this] { return loader(); }, [](const Item& r) { return r->ID; }, kCacheTime,
                [](const Item& a, const Item& b) { return a->ID < b->ID; }),
      db_(std::move(db)),
      la_(std::move(la)) {
  keyResultNameUC_ = locked::NewIndexKey<Item, std::string>(
      [](const Item& r) { return helpers::ToUpper(r->Name); });
  list_->AddKey(keyResultNameUC_);
}

errors::Result<std::vector<Results::Item>> Results::loader() {
  return gen::LoadTable(
      *la_, {.things = "results", .startLine = false}, [this] { return db_->ResultsLoad(); },
      [](std::shared_ptr<model::Result> r) { return Item(std::move(r)); });
}

errors::Result<std::vector<Results::Item>> Results::Get() { return getAll(); }

errors::Result<Results::Item> Results::GetByID(int64_t id) {
  return getByKey(id, *la_, notFoundText);
}

errors::Result<Results::Item> Results::GetByName(std::string_view name) {
  Item found;
  errors::Error err = list_->Read([&](auto& r) -> errors::Error {
    // The key lists the results in table order, that is by ID: the first is
    // the lowest.
    std::vector<Item> named = keyResultNameUC_->GetItems(r, helpers::ToUpper(name));
    if (named.empty()) {
      return gen::NotFound("result with name \"" + std::string(name) + "\" not found",
                           gen::kErrNoNotFound, *la_);
    }
    found = std::move(named.front());
    return nullptr;
  });
  return {std::move(found), err};
}

errors::Result<int64_t> Results::InsertChange(const ResultWithOldID& r) {
  auto fresh = std::make_shared<model::Result>(static_cast<const model::Result&>(r));
  errors::Error err = list_->Write([&](auto& w) -> errors::Error {
    auto [id, storeErr] = db_->ResultCreateOrUpdateWithID(r.OldID, *fresh);
    if (storeErr) return storeErr;
    fresh->ID = id;
    if (r.OldID != 0 && r.OldID != id) w.RemovePK(r.OldID);
    w.AddOrUpdate(fresh);
    return nullptr;
  });
  return {err ? r.ID : fresh->ID, err};
}

errors::Error Results::Delete(int64_t id) {
  log::Msg(helpers::Sprintf("Deleting result %d", id), *la_);
  return deleteByKey(id, *la_, notFoundText,
                     [this](int64_t key) { return db_->ResultDelete(key); });
}

errors::Result<std::vector<int64_t>> Results::GetIDs(bool withoutFormulas) {
  std::vector<int64_t> ids;
  errors::Error err = list_->Read([&](auto& r) {
    ids.reserve(std::min(static_cast<size_t>(r.Length()), kMaxIDsReserved));
    r.Iterate([&](const Item& res) {
      if (withoutFormulas && !res->Formula.empty()) return;
      ids.push_back(res->ID);
    });
    return errors::Error();
  });
  return {std::move(ids), err};
}

errors::Result<int64_t> Results::GetFirstID() {
  int64_t first = 0;
  errors::Error err = list_->Read([&](auto& r) {
    // The list is sorted by ID.
    if (r.Length() > 0) first = r.getByIndex(0)->ID;
    return errors::Error();
  });
  return {err ? 0 : first, err};
}

errors::Result<std::vector<int64_t>> Results::GetIDsFromTo(int64_t from, int64_t to) {
  std::vector<int64_t> ids;
  if (from <= 0) {
    ids.push_back(0);
    from = 0;
  }
  errors::Error err = list_->Read([&](auto& r) {
    if (to < from) return errors::Error();
    // from >= 0 here, so to - from cannot overflow.
    if (r.Length() / 2 < to - from) {
      // A wide range: one pass over the table costs less than a lookup per ID.
      r.Iterate([&](const Item& res) {
        if (res->ID >= from && res->ID <= to) ids.push_back(res->ID);
      });
      return errors::Error();
    }
    // A narrow range: one key lookup per ID of the range. The loop ends by
    // comparison so that a range ending at the largest integer cannot wrap.
    for (int64_t id = from;; ++id) {
      if (r.GetByPK(id).second) ids.push_back(id);
      if (id == to) break;
    }
    return errors::Error();
  });
  if (err) return {{}, err};
  return {std::move(ids), nullptr};
}

errors::Result<variant::RList> Results::GetNames(const variant::IntList& ids) {
  variant::StringList names(ids.size());
  errors::Error err = list_->Read([&](auto& r) {
    for (size_t i = 0; i < ids.size(); ++i) {
      const int64_t id = ids[i];
      if (id < 0) continue;  // stays the empty text
      // One result ID per participant, mostly the same many times in a row.
      if (i > 0 && ids[i - 1] == id) {
        names[i] = names[i - 1];
        continue;
      }
      if (auto [res, ok] = r.GetByPK(id); ok) names[i] = res->Name;
    }
    return errors::Error();
  });
  if (err) return {variant::RList(), err};
  return {variant::RList(std::move(names)), nullptr};
}

std::shared_ptr<Results> NewResults(std::shared_ptr<database::Connection> db,
                                    std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<Results>(std::move(db), std::move(la));
}

}  // namespace omnix::results
