#include "omnixserver/pkg/events/memdb/rankings/rankings.h"

#include <algorithm>

#include "lib/helpers/format/format.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::rankings {

Rankings::Rankings(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la)
    : db_(std::move(db)), la_(std::move(la)) {
  list_ = locked::NewList<Item, int64_t>([this] { return loader(); },
                                         [](const Item& r) { return r->ID; }, kCacheTime);
  list_->SetSorter([](const Item& a, const Item& b) { return a->ID < b->ID; });
}

errors::Result<std::vector<Rankings::Item>> Rankings::loader() {
  return gen::LoadTable(
      *la_, {.things = "rankings"}, [this] { return db_->RankingsLoad(); },
      [](std::shared_ptr<model::Ranking> r) { return Item(std::move(r)); });
}

errors::Error Rankings::notFound(int64_t id, int64_t errNo) const {
  return gen::NotFound(helpers::Sprintf("ranking %d not found", id), errNo, *la_);
}

errors::Result<std::vector<Rankings::Item>> Rankings::Get() {
  std::vector<Item> all;
  errors::Error err = list_->Read([&](auto& r) {
    all = r.GetAll();
    return errors::Error();
  });
  return {std::move(all), err};
}

errors::Result<Rankings::Item> Rankings::GetByID(int64_t id) {
  Item found;
  errors::Error err = list_->Read([&](auto& r) -> errors::Error {
    auto [rk, ok] = r.GetByPK(id);
    if (!ok) return notFound(id, gen::kErrNoNotFound);
    found = std::move(rk);
    return nullptr;
  });
  return {std::move(found), err};
}

errors::Result<int64_t> Rankings::InsertChange(model::Ranking record) {
  const int64_t givenID = record.ID;
  auto fresh = std::make_shared<model::Ranking>(std::move(record));
  errors::Error err = list_->Write([&](auto& w) -> errors::Error {
    auto [id, storeErr] = db_->RankingCreateOrUpdate(*fresh);
    if (storeErr) return storeErr;
    fresh->ID = id;
    w.AddOrUpdate(fresh);
    return nullptr;
  });
  return {err ? givenID : fresh->ID, err};
}

errors::Error Rankings::Delete(int64_t id) {
  log::Msg(helpers::Sprintf("Deleting rank %d", id), *la_);
  return list_->Write([&](auto& w) -> errors::Error {
    if (!w.GetByPK(id).second) return notFound(id, gen::kErrNoBadRequest);
    if (errors::Error err = db_->RankingDelete(id)) return err;
    w.RemovePK(id);
    return nullptr;
  });
}

errors::Result<int64_t> Rankings::MaxID() {
  int64_t highest = 0;
  errors::Error err = list_->Read([&](auto& r) {
    r.Iterate([&](const Item& rk) { highest = std::max(highest, rk->ID); });
    return errors::Error();
  });
  return {err ? 0 : highest, err};
}

std::shared_ptr<Rankings> NewRankings(std::shared_ptr<database::Connection> db,
                                      std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<Rankings>(std::move(db), std::move(la));
}

}  // namespace omnix::rankings
