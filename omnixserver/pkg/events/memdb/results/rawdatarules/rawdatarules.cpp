#include "omnixserver/pkg/events/memdb/results/rawdatarules/rawdatarules.h"

#include "lib/helpers/format/format.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::rawdatarules {

RawDataRules::RawDataRules(std::shared_ptr<database::Connection> db,
                           std::shared_ptr<gen::LogAugmentor> la)
    : db_(std::move(db)), la_(std::move(la)) {
  list_ = locked::NewList<Item, int64_t>([this] { return loader(); },
                                         [](const Item& r) { return r->ID; }, kCacheTime);
  list_->SetSorter([](const Item& a, const Item& b) { return a->ID < b->ID; });
}

errors::Result<std::vector<RawDataRules::Item>> RawDataRules::loader() {
  return gen::LoadTable(
      *la_, {.things = "raw data rules"}, [this] { return db_->RawDataRulesLoad(); },
      [](std::shared_ptr<model::RawDataRule> r) { return Item(std::move(r)); });
}

errors::Result<std::vector<RawDataRules::Item>> RawDataRules::Get() {
  std::vector<Item> all;
  errors::Error err = list_->Read([&](auto& r) {
    all = r.GetAll();
    return errors::Error();
  });
  return {std::move(all), err};
}

errors::Result<RawDataRules::Item> RawDataRules::GetByID(int64_t id) {
  Item found;
  errors::Error err = list_->Read([&](auto& r) -> errors::Error {
    auto [rule, ok] = r.GetByPK(id);
    if (!ok) {
      return gen::NotFound(helpers::Sprintf("raw data rule %d not found", id), gen::kErrNoNotFound,
                           *la_);
    }
    found = std::move(rule);
    return nullptr;
  });
  return {std::move(found), err};
}

errors::Result<std::vector<int64_t>> RawDataRules::InsertChange(
    const std::vector<model::RawDataRule>& rules) {
  std::vector<int64_t> ids;
  ids.reserve(rules.size());
  errors::Error err = list_->Write([&](auto& w) -> errors::Error {
    for (const model::RawDataRule& rule : rules) {
      auto fresh = std::make_shared<model::RawDataRule>(rule);
      auto [id, storeErr] = db_->RawDataRuleCreateOrUpdate(*fresh);
      if (storeErr) return errors::Wrap(storeErr, errors::Msg("could not save raw data rule"));
      fresh->ID = id;
      w.AddOrUpdate(std::move(fresh));
      ids.push_back(id);
    }
    return nullptr;
  });
  return {std::move(ids), err};
}

errors::Error RawDataRules::Delete(int64_t id) {
  return list_->Write([&](auto& w) -> errors::Error {
    if (!w.GetByPK(id).second) {
      return gen::NotFound(helpers::Sprintf("raw data rule %d not found", id),
                           gen::kErrNoBadRequest, *la_);
    }
    if (errors::Error err = db_->RawDataRuleDelete(id)) return err;
    w.RemovePK(id);
    return nullptr;
  });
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
