#include "omnixserver/pkg/events/memdb/timingpoints/timingpoints.h"

#include <algorithm>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::timingpoints {

namespace {

std::string keyOf(std::string_view name) { return helpers::ToUpper(name); }

}  // namespace

TimingPoints::TimingPoints(std::shared_ptr<database::Connection> db,
                           std::shared_ptr<gen::LogAugmentor> la)
    : db_(std::move(db)), la_(std::move(la)) {
  list_ = locked::NewList<Item, std::string>(
      [this] { return loader(); }, [](const Item& tp) { return keyOf(tp->Name); }, kCacheTime);
  // Equal positions fall back to the plain byte order of the names, so that
  // upper-case letters come before lower-case ones.
  list_->SetSorter([](const Item& a, const Item& b) {
    if (a->OrderPos != b->OrderPos) return a->OrderPos < b->OrderPos;
    return a->Name < b->Name;
  });
}

errors::Result<std::vector<TimingPoints::Item>> TimingPoints::loader() {
  return gen::LoadTable(
      *la_, {.things = "timing points"}, [this] { return db_->TimingPointsLoad(); },
      [](std::shared_ptr<model::TimingPoint> tp) { return Item(std::move(tp)); });
}

errors::Error TimingPoints::notFound(std::string_view name, int64_t errNo) const {
  return gen::NotFound("timing point \"" + std::string(name) + "\" not found", errNo, *la_);
}

errors::Result<std::vector<TimingPoints::Item>> TimingPoints::Get() {
  std::vector<Item> all;
  errors::Error err = list_->Read([&](auto& r) {
    all = r.GetAll();
    return errors::Error();
  });
  return {std::move(all), err};
}

errors::Result<TimingPoints::Item> TimingPoints::GetByName(std::string_view name) {
  Item found;
  errors::Error err = list_->Read([&](auto& r) -> errors::Error {
    auto [tp, ok] = r.GetByPK(keyOf(name));
    if (!ok) return notFound(name, gen::kErrNoNotFound);
    found = std::move(tp);
    return nullptr;
  });
  return {std::move(found), err};
}

errors::Error TimingPoints::InsertChange(std::string_view oldName, const model::TimingPoint& tp) {
  if (tp.Name.empty()) {
    return errors::New("no name given", errors::ErrNo(gen::kErrNoBadRequest), *la_);
  }
  const std::string_view keyName = oldName.empty() ? std::string_view(tp.Name) : oldName;
  const std::string key = keyOf(keyName);
  const std::string newKey = keyOf(tp.Name);

  auto copy = std::make_shared<model::TimingPoint>(tp);
  return list_->Write([&](auto& w) -> errors::Error {
    // A rename must not take the name of another timing point; a change of
    // letter case only keeps the same key and is no clash.
    if (key != newKey && w.GetByPK(newKey).second) {
      return errors::New("timing point name existing", errors::ErrNo(gen::kErrNoBadRequest), *la_);
    }
    if (copy->OrderPos <= 0) {
      int64_t highest = 0;
      w.Iterate([&](const Item& held) { highest = std::max(highest, held->OrderPos); });
      copy->OrderPos = highest + kOrderPosStep;
    }
    if (w.GetByPK(key).second) {
      if (errors::Error err = db_->TimingPointUpdate(keyName, *copy)) return err;
      w.RemovePK(key);
    } else if (errors::Error err = db_->TimingPointCreateOrUpdate(*copy)) {
      return err;
    }
    w.AddOrUpdate(std::move(copy));
    return nullptr;
  });
}

errors::Error TimingPoints::Delete(std::string_view name) {
  const std::string key = keyOf(name);
  return list_->Write([&](auto& w) -> errors::Error {
    if (!w.GetByPK(key).second) return notFound(name, gen::kErrNoBadRequest);
    if (errors::Error err = db_->TimingPointDelete(name)) return err;
    w.RemovePK(key);
    return nullptr;
  });
}

std::shared_ptr<TimingPoints> NewTimingPoints(std::shared_ptr<database::Connection> db,
                                              std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<TimingPoints>(std::move(db), std::move(la));
}

}  // namespace omnix::timingpoints
