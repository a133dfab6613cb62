#include "omnixserver/pkg/events/memdb/timingpoints/timingpoints.h"

#include <algorithm>

#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::timingpoints {

namespace {

std::string keyOf(std::string_view name) { return helpers::ToUpper(name); }

// The not-found text names the timing point as the caller wrote it.
std::string notFoundText(std::string_view name) {
  return "timing point \"" + std::string(name) + "\" not found";
}

}  // namespace

TimingPoints::TimingPoints(std::shared_ptr<database::Connection> db,
                           std::shared_ptr<gen::LogAugmentor> la)
    : ListTable([this] { return loader(); }, [](const Item& tp) { return keyOf(tp->Name); },
                kCacheTime,
                // Equal positions fall back to the plain byte order of the
                // names, so that upper-case letters come before lower-case ones.
                [](const Item& a, const Item& b) {
                  if (a->OrderPos != b->OrderPos) return a->OrderPos < b->OrderPos;
                  return a->Name < b->Name;
                }),
      db_(std::move(db)),
      la_(std::move(la)) {}

errors::Result<std::vector<TimingPoints::Item>> TimingPoints::loader() {
  return gen::LoadTable(
      *la_, {.things = "timing points"}, [this] { return db_->TimingPointsLoad(); },
      [](std::shared_ptr<model::TimingPoint> tp) { return Item(std::move(tp)); });
}

errors::Result<std::vector<TimingPoints::Item>> TimingPoints::Get() { return getAll(); }

errors::Result<TimingPoints::Item> TimingPoints::GetByName(std::string_view name) {
  return getByKey(keyOf(name), *la_, [name](const std::string&) { return notFoundText(name); });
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
  return deleteByKey(
      keyOf(name), *la_, [name](const std::string&) { return notFoundText(name); },
      [&](const std::string&) { return db_->TimingPointDelete(name); });
}

std::shared_ptr<TimingPoints> NewTimingPoints(std::shared_ptr<database::Connection> db,
                                              std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<TimingPoints>(std::move(db), std::move(la));
}

}  // namespace omnix::timingpoints
