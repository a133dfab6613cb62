#include "omnixserver/pkg/events/memdb/results/timingpointrules/timingpointrules.h"

#include <algorithm>
#include <tuple>

#include "lib/helpers/format/format.h"
#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::timingpointrules {

namespace {

// Whether the detection meets every condition of the rule; a condition of 0
// or the empty text matches any value.
bool matches(const model::TimingPointRule& rule, const model::RawData& d) {
  const model::Passing& p = d.Passing;
  if (rule.LoopID != 0 && rule.LoopID != p.LoopID) return false;
  if (rule.ChannelID != 0 && rule.ChannelID != p.Channel) return false;
  if (!rule.DecoderID.empty() && !helpers::EqualFold(rule.DecoderID, p.DeviceID)) return false;
  if (rule.OrderID != 0 && rule.OrderID != p.OrderID) return false;
  const decimal::Decimal none;
  if (rule.MinTime != none && d.Time < rule.MinTime) return false;
  if (rule.MaxTime != none && d.Time > rule.MaxTime) return false;
  return true;
}

}  // namespace

TimingPointRules::TimingPointRules(std::shared_ptr<database::Connection> db,
                                   std::shared_ptr<gen::LogAugmentor> la)
    : db_(std::move(db)), la_(std::move(la)) {
  list_ = locked::NewList<Item, int64_t>([this] { return loader(); },
                                         [](const Item& r) { return r->ID; }, kCacheTime);
  list_->SetSorter([](const Item& a, const Item& b) {
    if (a->OrderPos != b->OrderPos) return a->OrderPos < b->OrderPos;
    return a->ID < b->ID;
  });
}

errors::Result<std::vector<TimingPointRules::Item>> TimingPointRules::loader() {
  return gen::LoadTable(
      *la_, {.things = "timing point rules", .countLine = "Timing points rules loaded [%d]"},
      [this] { return db_->TimingPointRulesLoad(); },
      [](std::shared_ptr<model::TimingPointRule> r) { return Item(std::move(r)); });
}

errors::Result<std::vector<TimingPointRules::Item>> TimingPointRules::Get() {
  std::vector<Item> all;
  errors::Error err = list_->Read([&](auto& r) {
    all = r.GetAll();
    return errors::Error();
  });
  return {std::move(all), err};
}

errors::Result<TimingPointRules::Item> TimingPointRules::GetByID(int64_t id) {
  Item found;
  errors::Error err = list_->Read([&](auto& r) -> errors::Error {
    auto [rule, ok] = r.GetByPK(id);
    if (!ok) {
      return gen::NotFound(helpers::Sprintf("timing point rule %d not found", id),
                           gen::kErrNoNotFound, *la_);
    }
    found = std::move(rule);
    return nullptr;
  });
  return {std::move(found), err};
}

errors::Result<int64_t> TimingPointRules::InsertChange(const model::TimingPointRule& rule) {
  auto fresh = std::make_shared<model::TimingPointRule>(rule);
  errors::Error err = list_->Write([&](auto& w) -> errors::Error {
    if (fresh->OrderPos <= 0) {
      int64_t highest = 0;
      w.Iterate([&](const Item& held) { highest = std::max(highest, held->OrderPos); });
      fresh->OrderPos = highest + kOrderPosStep;
    }
    auto [id, storeErr] = db_->TimingPointRuleCreateOrUpdate(*fresh);
    if (storeErr) return storeErr;
    fresh->ID = id;
    w.AddOrUpdate(fresh);
    return nullptr;
  });
  return {err ? rule.ID : fresh->ID, err};
}

errors::Error TimingPointRules::Delete(int64_t id) {
  return list_->Write([&](auto& w) -> errors::Error {
    if (!w.GetByPK(id).second) {
      return gen::NotFound(helpers::Sprintf("timing point rule %d not found", id),
                           gen::kErrNoBadRequest, *la_);
    }
    if (errors::Error err = db_->TimingPointRuleDelete(id)) return err;
    w.RemovePK(id);
    return nullptr;
  });
}

TimingPointRules::Match TimingPointRules::GetFirstMatchingRules(const model::RawData& detection) {
  Match m;
  m.err = list_->Read([&](auto& r) {
    std::tie(m.rule, m.found) = r.Find([&](const Item& rule) { return matches(*rule, detection); });
    return errors::Error();
  });
  return m;
}

errors::Error TimingPointRules::OnTimingPointRenamed(std::string_view oldName,
                                                     std::string_view newName) {
  std::vector<model::TimingPointRule> renamed;
  errors::Error err = list_->Read([&](auto& r) {
    r.Iterate([&](const Item& rule) {
      if (!helpers::EqualFold(rule->TimingPoint, oldName)) return;
      renamed.push_back(*rule);
      renamed.back().TimingPoint = newName;
    });
    return errors::Error();
  });
  if (err) return err;
  for (const model::TimingPointRule& rule : renamed) {
    if (errors::Error saveErr = InsertChange(rule).err) return saveErr;
  }
  return nullptr;
}

errors::Error TimingPointRules::OnTimingPointDeleted(std::string_view name) {
  std::vector<int64_t> ids;
  errors::Error err = list_->Read([&](auto& r) {
    r.Iterate([&](const Item& rule) {
      if (helpers::EqualFold(rule->TimingPoint, name)) ids.push_back(rule->ID);
    });
    return errors::Error();
  });
  if (err) return err;
  for (int64_t id : ids) {
    if (errors::Error delErr = Delete(id)) return delErr;
  }
  return nullptr;
}

std::shared_ptr<TimingPointRules> NewTimingPointsRules(std::shared_ptr<database::Connection> db,
                                                       std::shared_ptr<gen::LogAugmentor> la) {
  return std::make_shared<TimingPointRules>(std::move(db), std::move(la));
}

}  // namespace omnix::timingpointrules
