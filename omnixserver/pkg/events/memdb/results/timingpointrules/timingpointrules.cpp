#include "omnixserver/pkg/events/memdb/results/timingpointrules/timingpointrules.h"

#include <algorithm>
#include <string>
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

std::string notFoundText(int64_t id) {
  return helpers::Sprintf("timing point rule %d not found", id);
}

}  // namespace

TimingPointRules::TimingPointRules(std::shared_ptr<database::Connection> db,
                                   std::shared_ptr<gen::LogAugmentor> la)
    : ListTable([this] { return loader(); }, [](const Item& r) { return r->ID; }, kCacheTime,
                [](const Item& a, const Item& b) {
                  if (a->OrderPos != b->OrderPos) return a->OrderPos < b->OrderPos;
                  return a->ID < b->ID;
                }),
      db_(std::move(db)),
      la_(std::move(la)) {}

errors::Result<std::vector<TimingPointRules::Item>> TimingPointRules::loader() {
  return gen::LoadTable(
      *la_, {.things = "timing point rules", .countLine = "Timing points rules loaded [%d]"},
      [this] { return db_->TimingPointRulesLoad(); },
      [](std::shared_ptr<model::TimingPointRule> r) { return Item(std::move(r)); });
}

errors::Result<std::vector<TimingPointRules::Item>> TimingPointRules::Get() { return getAll(); }

errors::Result<TimingPointRules::Item> TimingPointRules::GetByID(int64_t id) {
  return getByKey(id, *la_, notFoundText);
}

errors::Result<int64_t> TimingPointRules::InsertChange(const model::TimingPointRule& rule) {
  return saveRecord(
      rule,
      [this](const model::TimingPointRule& r) { return db_->TimingPointRuleCreateOrUpdate(r); },
      [](model::TimingPointRule&& r) {
        return std::make_shared<const model::TimingPointRule>(std::move(r));
      },
      [](auto& w, model::TimingPointRule& r) {
        if (r.OrderPos <= 0) {
          int64_t highest = 0;
          w.Iterate([&](const Item& held) { highest = std::max(highest, held->OrderPos); });
          r.OrderPos = highest + kOrderPosStep;
        }
      });
}

errors::Error TimingPointRules::Delete(int64_t id) {
  return deleteByKey(id, *la_, notFoundText,
                     [this](int64_t key) { return db_->TimingPointRuleDelete(key); });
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
