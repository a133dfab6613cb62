#include "omnixserver/pkg/events/memdb/rankings/rankings.h"

#include <algorithm>
#include <string>

#include "lib/helpers/format/format.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::rankings {

namespace {

std::string notFoundText(int64_t id) { return helpers::Sprintf("ranking %d not found", id); }

}  // namespace

Rankings::Rankings(std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la)
    : ListTable([this] { return loader(); }, [](const Item& r) { return r->ID; }, kCacheTime,
                [](const Item& a, const Item& b) { return a->ID < b->ID; }),
      db_(std::move(db)),
      la_(std::move(la)) {}

errors::Result<std::vector<Rankings::Item>> Rankings::loader() {
  return gen::LoadTable(
      *la_, {.things = "rankings"}, [this] { return db_->RankingsLoad(); },
      [](std::shared_ptr<model::Ranking> r) { return Item(std::move(r)); });
}

errors::Result<std::vector<Rankings::Item>> Rankings::Get() { return getAll(); }

errors::Result<Rankings::Item> Rankings::GetByID(int64_t id) {
  return getByKey(id, *la_, notFoundText);
}

errors::Result<int64_t> Rankings::InsertChange(model::Ranking record) {
  return saveRecord(
      std::move(record), [this](const model::Ranking& r) { return db_->RankingCreateOrUpdate(r); },
      [](model::Ranking&& r) { return std::make_shared<const model::Ranking>(std::move(r)); });
}

errors::Error Rankings::Delete(int64_t id) {
  log::Msg(helpers::Sprintf("Deleting rank %d", id), *la_);
  return deleteByKey(id, *la_, notFoundText,
                     [this](int64_t key) { return db_->RankingDelete(key); });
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
