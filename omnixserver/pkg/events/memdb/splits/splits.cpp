#include "omnixserver/pkg/events/memdb/splits/splits.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <unordered_set>

#include "lib/helpers/format/format.h"
#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::splits {

namespace {

std::string notFoundText(int64_t id) { return helpers::Sprintf("split %d not found", id); }

}  // namespace

Splits::Splits(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la)
    : ListTable([this] { return loader(); }, [](const Item& s) { return s->ID; }, kCacheTime,
                [](const Item& a, const Item& b) {
                  if (a->OrderPos != b->OrderPos) return a->OrderPos < b->OrderPos;
                  return a->ID < b->ID;
                }),
      db_(std::move(db)),
      la_(std::move(la)) {}

errors::Result<std::vector<Splits::Item>> Splits::loader() {
  return gen::LoadTable(
      *la_, {.things = "splits"}, [this] { return db_->SplitsLoad(); },
      [](std::shared_ptr<model::Split> s) { return Item(std::move(s)); });
}

void Splits::clearNamesCache() {
  std::lock_guard<helpers::RWLock> lock(namesCacheMux_);
  namesCache_.reset();
}

errors::Result<std::vector<Splits::Item>> Splits::Get() { return getAll(); }

errors::Result<Splits::Item> Splits::GetByID(int64_t id) {
  return getByKey(id, *la_, notFoundText);
}

errors::Result<std::vector<Splits::Item>> Splits::GetByContest(int64_t contestID) {
  std::vector<Item> out;
  errors::Error err = list_->Read([&](auto& r) {
    out = r.Filter([&](const Item& s) { return s->Contest == contestID; });
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<Splits::Names> Splits::GetNames() {
  {
    std::shared_lock<helpers::RWLock> lock(namesCacheMux_);
    if (namesCache_) return {namesCache_, nullptr};
  }
  std::lock_guard<helpers::RWLock> lock(namesCacheMux_);
  // Another caller may have built it while we waited for the lock.
  if (namesCache_) return {namesCache_, nullptr};
  auto names = std::make_shared<std::vector<std::string>>();
  errors::Error err = list_->Read([&](auto& r) {
    std::unordered_set<std::string> seen;
    r.Iterate([&](const Item& s) {
      if (seen.insert(s->Name).second) names->push_back(s->Name);
    });
    return errors::Error();
  });
  if (err) return {std::make_shared<const std::vector<std::string>>(), err};
  // An empty list is not kept, so that the first split added is seen at once.
  if (!names->empty()) namesCache_ = names;
  return {std::move(names), nullptr};
}

errors::Result<std::vector<std::string>> Splits::GetUsedTimingPoints() {
  std::vector<std::string> out;
  errors::Error err = list_->Read([&](auto& r) {
    std::unordered_set<std::string> seen;
    auto take = [&](const std::string& name) {
      if (!name.empty() && seen.insert(name).second) out.push_back(name);
    };
    r.Iterate([&](const Item& s) {
      if (s->SplitType == model::SplitTypeLeg) return;
      take(s->TimingPoint);
      take(s->Backup);
    });
    return errors::Error();
  });
  return {std::move(out), err};
}

errors::Result<Splits::Item> Splits::GetFirstContestSplit(int64_t contestID) {
  Item first;
  errors::Error err = list_->Read([&](auto& r) {
    first = r.Find([&](const Item& s) {
               return s->Contest == contestID && s->SplitType != model::SplitTypeLeg;
             }).first;
    return errors::Error();
  });
  return {std::move(first), err};
}

InsertChangeResult Splits::InsertChange(const model::Split& record) {
  auto copy = std::make_shared<model::Split>(record);
  bool namesChanged = false;
  errors::Error err = list_->Write([&](auto& w) -> errors::Error {
    if (copy->OrderPos <= 0) {
      int64_t highest = 0;
      w.Iterate([&](const Item& held) { highest = std::max(highest, held->OrderPos); });
      copy->OrderPos = highest + kOrderPosStep;
    }
    auto [id, storeErr] = db_->SplitCreateOrUpdate(*copy);
    if (storeErr) return errors::Wrap(storeErr, errors::Msg("could not save split"));
    copy->ID = id;
    auto [held, found] = w.GetByPK(id);
    namesChanged = !found || held->Name != copy->Name;
    w.AddOrUpdate(copy);
    return nullptr;
  });
  clearNamesCache();
  if (err) return {record.ID, false, err};
  return {copy->ID, namesChanged, nullptr};
}

errors::Error Splits::Delete(int64_t id) {
  errors::Error err = list_->Write([&](auto& w) -> errors::Error {
    if (!w.GetByPK(id).second) return nullptr;
    if (errors::Error storeErr = db_->SplitDelete(id)) return storeErr;
    w.RemovePK(id);
    return nullptr;
  });
  clearNamesCache();
  return err;
}

errors::Error Splits::OnContestIDChanged(int64_t oldID, int64_t newID) {
  if (errors::Error err = db_->SplitsUpdateContest(oldID, newID)) return err;
  // An unloaded table reads the new contest IDs from the file when it loads.
  if (!list_->IsLoaded()) return nullptr;
  return list_->Write([&](auto& w) {
    for (const Item& s : w.Filter([&](const Item& x) { return x->Contest == oldID; })) {
      auto moved = std::make_shared<model::Split>(*s);
      moved->Contest = newID;
      w.AddOrUpdate(std::move(moved));
    }
    return errors::Error();
  });
}

ContestDeletedResult Splits::OnContestDeleted(int64_t contestID) {
  bool changed = false;
  errors::Error err = list_->Write([&](auto& w) -> errors::Error {
    for (const Item& s : w.Filter([&](const Item& x) { return x->Contest == contestID; })) {
      // The row goes first: a split whose row stays in the file stays listed.
      if (errors::Error storeErr = db_->SplitDelete(s->ID)) return storeErr;
      w.RemovePK(s->ID);
      changed = true;
    }
    return nullptr;
  });
  clearNamesCache();
  return {changed, err};
}

errors::Error Splits::OnTimingPointRenamed(std::string_view oldName, std::string_view newName) {
  return list_->Write([&](auto& w) -> errors::Error {
    const std::vector<Item> affected = w.Filter([&](const Item& s) {
      return helpers::EqualFold(s->TimingPoint, oldName) || helpers::EqualFold(s->Backup, oldName);
    });
    for (const Item& s : affected) {
      auto renamed = std::make_shared<model::Split>(*s);
      if (helpers::EqualFold(renamed->TimingPoint, oldName)) renamed->TimingPoint = newName;
      if (helpers::EqualFold(renamed->Backup, oldName)) renamed->Backup = newName;
      if (auto [id, err] = db_->SplitCreateOrUpdate(*renamed); err) return err;
      w.AddOrUpdate(std::move(renamed));
    }
    return nullptr;
  });
}

std::shared_ptr<Splits> NewSplits(std::shared_ptr<database::Connection> db,
                                  std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<Splits>(std::move(db), std::move(la));
}

}  // namespace omnix::splits
