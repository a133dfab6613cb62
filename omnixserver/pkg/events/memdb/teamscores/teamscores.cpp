#include "omnixserver/pkg/events/memdb/teamscores/teamscores.h"

#include <string>

#include "lib/helpers/format/format.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::teamscores {

namespace {

std::string notFoundText(int64_t id) { return helpers::Sprintf("team score %d not found", id); }

}  // namespace

TeamScores::TeamScores(std::shared_ptr<database::Connection> db,
                       std::shared_ptr<gen::LogAugmentor> la)
    : ListTable([this] { return loader(); }, [](const Item& ts) { return ts->ID; }, kCacheTime,
                [](const Item& a, const Item& b) { return a->ID < b->ID; }),
      db_(std::move(db)),
      la_(std::move(la)) {}

errors::Result<std::vector<TeamScores::Item>> TeamScores::loader() {
  return gen::LoadTable(
      *la_, {.things = "team scores"}, [this] { return db_->TeamScoresLoad(); },
      [](std::shared_ptr<model::TeamScore> ts) { return Item(std::move(ts)); });
}

errors::Result<std::vector<TeamScores::Item>> TeamScores::Get() { return getAll(); }

errors::Result<TeamScores::Item> TeamScores::GetByID(int64_t id) {
  return getByKey(id, *la_, notFoundText);
}

errors::Result<int64_t> TeamScores::InsertChange(const model::TeamScore& record) {
  return saveRecord(
      record, [this](const model::TeamScore& ts) { return db_->TeamScoreCreateOrUpdate(ts); },
      [](model::TeamScore&& ts) {
        return std::make_shared<const model::TeamScore>(std::move(ts));
      });
}

errors::Error TeamScores::Delete(int64_t id) {
  log::Msg(helpers::Sprintf("Deleting team score %d", id), *la_);
  return deleteByKey(id, *la_, notFoundText,
                     [this](int64_t key) { return db_->TeamScoreDelete(key); });
}

std::shared_ptr<TeamScores> NewTeamScores(std::shared_ptr<database::Connection> db,
                                          std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<TeamScores>(std::move(db), std::move(la));
}

}  // namespace omnix::teamscores
