#include "omnixserver/pkg/events/memdb/results/rawdatarules/rawdatarules.h"

#include <string>

#include "lib/helpers/format/format.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::rawdatarules {

namespace {

std::string notFoundText(int64_t id) { return helpers::Sprintf("raw data rule %d not found", id); }

}  // namespace

RawDataRules::RawDataRules(std::shared_ptr<database::Connection> db,
                           std::shared_ptr<gen::LogAugmentor> la)
    : ListTable([this] { return loader(); }, [](const Item& r) { return r->ID; }, kCacheTime,
                [](const Item& a, const Item& b) { return a->ID < b->ID; }),
      db_(std::move(db)),
      la_(std::move(la)) {}

errors::Result<std::vector<RawDataRules::Item>> RawDataRules::loader() {
  return gen::LoadTable(
      *la_, {.things = "raw data rules"}, [this] { return db_->RawDataRulesLoad(); },
      [](std::shared_ptr<model::RawDataRule> r) { return Item(std::move(r)); });
}

errors::Result<std::vector<RawDataRules::Item>> RawDataRules::Get() { return getAll(); }

errors::Result<RawDataRules::Item> RawDataRules::GetByID(int64_t id) {
  return getByKey(id, *la_, notFoundText);
}

errors::Result<std::vector<int64_t>> RawDataRules::InsertChange(
    const std::vector<model::RawDataRule>& rules) {
  return saveRecords(
      rules, [this](const model::RawDataRule& r) { return db_->RawDataRuleCreateOrUpdate(r); },
      [](model::RawDataRule&& r) {
        return std::make_shared<const model::RawDataRule>(std::move(r));
      },
      "could not save raw data rule");
}

errors::Error RawDataRules::Delete(int64_t id) {
  return deleteByKey(id, *la_, notFoundText,
                     [this](int64_t key) { return db_->RawDataRuleDelete(key); });
}

errors::Error RawDataRules::deleteWhere(Field field, int64_t id) {
  return list_->Write([&](auto& w) -> errors::Error {
    for (const Item& rule : w.Filter([&](const Item& r) { return (*r).*field == id; })) {
      if (errors::Error err = db_->RawDataRuleDelete(rule->ID)) return err;
      w.RemovePK(rule->ID);
    }
    return nullptr;
  });
}

errors::Error RawDataRules::moveWhere(Field field, int64_t oldID, int64_t newID) {
  return list_->Write([&](auto& w) -> errors::Error {
    for (const Item& rule : w.Filter([&](const Item& r) { return (*r).*field == oldID; })) {
      auto moved = std::make_shared<model::RawDataRule>(*rule);
      (*moved).*field = newID;
      // The row keeps its ID.
      if (errors::Error err = db_->RawDataRuleCreateOrUpdate(*moved).err) return err;
      w.AddOrUpdate(std::move(moved));
    }
    return nullptr;
  });
}

errors::Error RawDataRules::OnContestDeleted(int64_t contestID) {
  return deleteWhere(&model::RawDataRule::ContestID, contestID);
}

errors::Error RawDataRules::OnContestIDChanged(int64_t oldID, int64_t newID) {
  return moveWhere(&model::RawDataRule::ContestID, oldID, newID);
}

errors::Error RawDataRules::OnResultDeleted(int64_t resultID) {
  return deleteWhere(&model::RawDataRule::ResultID, resultID);
}

errors::Error RawDataRules::OnResultIDChanged(int64_t oldID, int64_t newID) {
  return moveWhere(&model::RawDataRule::ResultID, oldID, newID);
}

std::shared_ptr<RawDataRules> NewRawDataRules(std::shared_ptr<database::Connection> db,
                                              std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<RawDataRules>(std::move(db), std::move(la));
}

}  // namespace omnix::rawdatarules
