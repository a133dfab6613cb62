#include "omnixserver/pkg/events/memdb/teamscores/teamscores.h"

#include "lib/helpers/format/format.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::teamscores {

TeamScores::TeamScores(std::shared_ptr<database::Connection> db,
                       std::shared_ptr<gen::LogAugmentor> la)
    : db_(std::move(db)), la_(std::move(la)) {
  list_ = locked::NewList<Item, int64_t>([this] { return loader(); },
                                         [](const Item& ts) { return ts->ID; }, kCacheTime);
  list_->SetSorter([](const Item& a, const Item& b) { return a->ID < b->ID; });
}

errors::Result<std::vector<TeamScores::Item>> TeamScores::loader() {
  return gen::LoadTable(
      *la_, {.things = "team scores"}, [this] { return db_->TeamScoresLoad(); },
      [](std::shared_ptr<model::TeamScore> ts) { return Item(std::move(ts)); });
}

errors::Error TeamScores::notFound(int64_t id, int64_t errNo) const {
  return gen::NotFound(helpers::Sprintf("team score %d not found", id), errNo, *la_);
}

errors::Result<std::vector<TeamScores::Item>> TeamScores::Get() {
  std::vector<Item> all;
  errors::Error err = list_->Read([&](auto& r) {
    all = r.GetAll();
    return errors::Error();
  });
  return {std::move(all), err};
}

errors::Result<TeamScores::Item> TeamScores::GetByID(int64_t id) {
  Item found;
  errors::Error err = list_->Read([&](auto& r) -> errors::Error {
    auto [ts, ok] = r.GetByPK(id);
    if (!ok) return notFound(id, gen::kErrNoNotFound);
    found = std::move(ts);
    return nullptr;
  });
  return {std::move(found), err};
}

errors::Result<int64_t> TeamScores::InsertChange(const model::TeamScore& record) {
  auto copy = std::make_shared<model::TeamScore>(record);
  errors::Error err = list_->Write([&](auto& w) -> errors::Error {
    auto [id, storeErr] = db_->TeamScoreCreateOrUpdate(*copy);
    if (storeErr) return storeErr;
    copy->ID = id;
    w.AddOrUpdate(copy);
    return nullptr;
  });
  return {err ? record.ID : copy->ID, err};
}

errors::Error TeamScores::Delete(int64_t id) {
  log::Msg(helpers::Sprintf("Deleting team score %d", id), *la_);
  return list_->Write([&](auto& w) -> errors::Error {
    if (!w.GetByPK(id).second) return notFound(id, gen::kErrNoBadRequest);
    if (errors::Error err = db_->TeamScoreDelete(id)) return err;
    w.RemovePK(id);
    return nullptr;
  });
}

std::shared_ptr<TeamScores> NewTeamScores(std::shared_ptr<database::Connection> db,
                                          std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<TeamScores>(std::move(db), std::move(la));
}

}  // namespace omnix::teamscores
