#include "omnixserver/pkg/events/engine/results/rawdatarules/raw_data_rules.h"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>

#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

namespace {

using decimal::Decimal;

constexpr Decimal kMaxTime{std::numeric_limits<int64_t>::max()};
constexpr Decimal kMinTime{std::numeric_limits<int64_t>::min() + 1};
// One step of the time scale: bounds that exclude their own time add it.
constexpr Decimal kTick{1};

// Bound selectors.
constexpr int64_t kFixed = -2;
constexpr int64_t kFinishTimeLimit = -3;

}  // namespace

RawDataRules::RawDataRules(fields::Fields* fields, dependencies::Dependencies* deps,
                           std::shared_ptr<Table> table)
    : fields_(fields), dependencies_(deps), table_(std::move(table)) {}

std::shared_ptr<RawDataRules> NewRawDataRules(fields::Fields* fields,
                                              dependencies::Dependencies* deps,
                                              memdb::MemDB& tables) {
  auto r = std::make_shared<RawDataRules>(fields, deps, tables.RawDataRules());
  if (deps != nullptr) {
    r->entityID_ = deps->RegisterEntity("RawDataRules", "", r);
    auto& l = deps->Listeners();
    l.AddContestIDChangedListener(r);
    l.AddContestDeletedListener(r);
    l.AddResultIDChangedListener(r);
    l.AddResultDeletedListener(r);
  }
  return r;
}

std::shared_ptr<const fields::Field> RawDataRules::getFieldByNumber(int64_t n) const {
  if (fields_ == nullptr) return nullptr;
  if (n == kFinishTimeLimit) return fields_->GetField("FinishTimeLimit", nullptr);
  if (n < 0) return nullptr;
  return fields_->GetField("T" + std::to_string(n), nullptr);
}

RawDataRulePtr RawDataRules::extend(std::shared_ptr<const model::RawDataRule> r) const {
  auto e = std::make_shared<RawDataRule>();
  e->fieldMin = getFieldByNumber(r->Min);
  e->fieldMax = getFieldByNumber(r->Max);
  e->fieldRef = getFieldByNumber(r->Ref);
  e->rule = std::move(r);
  return e;
}

errors::Result<std::vector<RawDataRulePtr>> RawDataRules::getByResult(int64_t resultID) {
  {
    std::shared_lock lock(itemsMux_);
    if (loaded_) {
      std::vector<RawDataRulePtr> out;
      for (const auto& r : items_) {
        if (r->rule->ResultID == resultID) out.push_back(r);
      }
      return {out, nullptr};
    }
  }
  // Resolve the fields outside the lock: the registry may ask back.
  auto [rows, err] = table_->Get();
  if (err) return {{}, err};
  std::vector<RawDataRulePtr> all;
  for (const auto& row : rows) all.push_back(extend(row));
  std::sort(all.begin(), all.end(),
            [](const auto& a, const auto& b) { return a->rule->ID < b->rule->ID; });
  std::vector<RawDataRulePtr> out;
  for (const auto& r : all) {
    if (r->rule->ResultID == resultID) out.push_back(r);
  }
  std::unique_lock lock(itemsMux_);
  if (!loaded_) {
    items_ = std::move(all);
    loaded_ = true;
  }
  lastUse_ = std::chrono::steady_clock::now();
  return {out, nullptr};
}

void RawDataRules::ReduceMem() {
  {
    std::unique_lock lock(itemsMux_);
    if (loaded_ && std::chrono::steady_clock::now() - lastUse_ >= kRawDataRulesCacheTime) {
      items_.clear();
      loaded_ = false;
    }
  }
  table_->ReduceMem();
}

RawDataRules::Window RawDataRules::window(const model::RawDataRule& r, const variant::Variant& minV,
                                          const variant::Variant& maxV,
                                          const variant::Variant& refV, Decimal t0, bool s,
                                          bool p) {
  auto emptyWindow = [] {
    Window e;
    e.empty = true;
    return e;
  };
  Window w;
  // Lower bound.
  bool raise = true;
  if (r.Min == kFixed) {
    w.lo = r.MinOffset + kTick;
  } else if (r.Min == kFinishTimeLimit) {
    const Decimal ftl = minV.IsEmpty() ? Decimal() : minV.toDecimal();
    if (ftl == Decimal()) {
      w.lo = kMaxTime;
      raise = false;
    } else {
      w.lo = ftl + r.MinOffset + kTick;
    }
  } else if (r.Min < 0) {
    w.lo = kMinTime;
    raise = false;
  } else {
    if (minV.IsEmpty()) return emptyWindow();
    w.lo = minV.toDecimal() + r.MinOffset + kTick;
    if (r.Min > 0 && s) w.lo += t0;
  }
  if (p && raise && w.lo < t0) w.lo = t0;
  // Upper bound.
  if (r.Max == kFixed) {
    w.hi = r.MaxOffset;
  } else if (r.Max == kFinishTimeLimit) {
    const Decimal ftl = maxV.IsEmpty() ? Decimal() : maxV.toDecimal();
    w.hi = ftl == Decimal() ? kMaxTime : ftl + r.MaxOffset + kTick;
  } else if (r.Max < 0 || maxV.IsEmpty()) {
    w.hi = kMaxTime;
  } else {
    w.hi = maxV.toDecimal() + r.MaxOffset;
    if (r.Max > 0 && s) w.hi += t0;
  }
  // Reference time, for mode 6 only.
  if (r.Mode == 6) {
    if (r.Ref == kFixed) {
      w.ref = r.RefOffset;
    } else if (r.Ref < 0 && r.Ref != kFinishTimeLimit) {
      return emptyWindow();
    } else if (refV.IsEmpty()) {
      return emptyWindow();
    } else {
      w.ref = refV.toDecimal() + r.RefOffset;
      if (r.Ref > 0 && s) w.ref += t0;
    }
  }
  return w;
}

variant::Variant RawDataRules::calcInt(const model::RawDataRule& r,
                                       const rawdatastore::RawDataStore& store, gen::PartID pid,
                                       const Window& w, Decimal t0, Decimal ftl, int64_t ftlMode,
                                       Decimal minLap, bool s) {
  Decimal t;
  bool found = false;
  bool subtract = s;
  auto take = [&](auto f) {
    found = f.found;
    if constexpr (std::is_same_v<decltype(f), rawdatastore::FoundRead>) {
      t = f.read.Time;
    } else {
      t = f.time;
    }
  };
  switch (r.Mode) {
    case 0:
      take(store.Min(pid, w.lo, w.hi, ftl, ftlMode));
      break;
    case 1:
      take(store.Max(pid, w.lo, w.hi, ftl, ftlMode));
      break;
    case 2:
      take(store.NthRead(pid, r.N, w.lo, w.hi, ftl, ftlMode, minLap));
      break;
    case 3:
      take(store.LapNth(pid, r.N, w.lo, w.hi, ftl, ftlMode, minLap));
      subtract = s && r.N == 1;  // later laps are durations
      break;
    case 4:
      take(store.MinMarker(w.lo, w.hi, ftl, ftlMode));
      break;
    case 5:
      take(store.MaxMarker(w.lo, w.hi, ftl, ftlMode));
      break;
    case 6:
      take(store.ClosestTo(pid, w.lo, w.hi, ftl, ftlMode, w.ref));
      break;
    case 7:
      take(store.MaxRSSI(pid, w.lo, w.hi, ftl, ftlMode));
      break;
    default:
      return {};
  }
  if (!found) return {};
  if (subtract) t -= t0;
  return variant::RDecimal(t);
}

namespace {
Decimal at(std::span<const Decimal> l, size_t i) { return i < l.size() ? l[i] : Decimal(); }
}  // namespace

void RawDataRules::calcMulti(const RawDataRule& rule, const gen::PartIDList& pids,
                             const rawdatastore::RawDataStore& store, const RuleInputs& in,
                             gen::GetValueEnv* env, variant::VariantList& out) {
  auto column = [&](const std::shared_ptr<const fields::Field>& f) {
    return f ? f->GetValueMulti(pids, env).ToVariant() : variant::VariantList(pids.size());
  };
  const variant::VariantList minV = column(rule.fieldMin);
  const variant::VariantList maxV = column(rule.fieldMax);
  const variant::VariantList refV =
      rule.rule->Mode == 6 ? column(rule.fieldRef) : variant::VariantList(pids.size());
  for (size_t i = 0; i < pids.size(); ++i) {
    const Decimal t0 = at(in.t0, i);
    Window w = window(*rule.rule, minV[i], maxV[i], refV[i], t0, in.subtractT0, in.ignorePreStart);
    if (w.empty) continue;
    out[i] = calcInt(*rule.rule, store, pids[i], w, t0, at(in.ftls, i), in.ftlMode,
                     at(in.minLapTimes, i), in.subtractT0);
  }
}

variant::Variant RawDataRules::calcOne(const RawDataRule& rule, size_t i, gen::PartID pid,
                                       const rawdatastore::RawDataStore& store,
                                       const RuleInputs& in, gen::GetValueEnv* env) {
  auto value = [&](const std::shared_ptr<const fields::Field>& f) {
    return f ? f->GetValue(pid, env) : variant::Variant();
  };
  const Decimal t0 = at(in.t0, i);
  Window w = window(*rule.rule, value(rule.fieldMin), value(rule.fieldMax),
                    rule.rule->Mode == 6 ? value(rule.fieldRef) : variant::Variant(), t0,
                    in.subtractT0, in.ignorePreStart);
  if (w.empty) return {};
  return calcInt(*rule.rule, store, pid, w, t0, at(in.ftls, i), in.ftlMode, at(in.minLapTimes, i),
                 in.subtractT0);
}

variant::VariantList RawDataRules::GetValueMulti(const gen::PartIDList& pids, int64_t resultID,
                                                 const rawdatastore::RawDataStore& store,
                                                 const RuleInputs& in, gen::GetValueEnv* env) {
  variant::VariantList out(pids.size());
  if (pids.empty()) return out;
  variant::IntList contests(pids.size());
  if (fields::FieldPtr f = fields_ ? fields_->GetField("Contest", nullptr) : nullptr) {
    contests = f->GetValueMulti(pids, env).ToInt();
  }
  auto [rules, err] = getByResult(resultID);
  if (err) log::Warn().Err(err, "could not get raw data rules");
  std::vector<const RawDataRule*> chosen(pids.size(), nullptr);
  for (size_t i = 0; i < pids.size(); ++i) {
    if (i > 0 && contests[i] == contests[i - 1]) {
      chosen[i] = chosen[i - 1];
      continue;
    }
    for (const auto& r : rules) {
      if (r->rule->ContestID == 0 || r->rule->ContestID == contests[i]) {
        chosen[i] = r.get();
        break;
      }
    }
  }
  const bool same = std::all_of(chosen.begin(), chosen.end(),
                                [&](const RawDataRule* r) { return r == chosen[0]; });
  if (same) {
    if (chosen[0] != nullptr) calcMulti(*chosen[0], pids, store, in, env, out);
    return out;
  }
  for (size_t i = 0; i < pids.size(); ++i) {
    if (chosen[i] != nullptr) out[i] = calcOne(*chosen[i], i, pids[i], store, in, env);
  }
  return out;
}

void RawDataRules::AddDependency(dependency::Dependency& d, int64_t resultID,
                                 int64_t markerEntityID) {
  d.AddEntity(entityID_);
  auto [rules, err] = getByResult(resultID);
  if (err) log::Warn().Err(err, "could not get raw data rules");
  for (const auto& r : rules) {
    for (const auto& f : {r->fieldMin, r->fieldMax, r->fieldRef}) {
      if (f) f->AddDependency(d);
    }
    if (r->rule->Mode == 4 || r->rule->Mode == 5) d.AddEntity(markerEntityID);
  }
}

errors::Result<std::vector<int64_t>> RawDataRules::InsertChange(
    std::vector<model::RawDataRule> rules) {
  auto [ids, err] = table_->InsertChange(rules);
  if (err) return {ids, err};
  std::vector<RawDataRulePtr> extended;
  for (size_t i = 0; i < rules.size() && i < ids.size(); ++i) {
    rules[i].ID = ids[i];
    extended.push_back(extend(std::make_shared<const model::RawDataRule>(rules[i])));
  }
  {
    std::unique_lock lock(itemsMux_);
    if (loaded_) {
      for (const auto& e : extended) {
        auto it = std::find_if(items_.begin(), items_.end(),
                               [&](const auto& r) { return r->rule->ID == e->rule->ID; });
        if (it != items_.end()) {
          *it = e;
        } else {
          items_.insert(std::upper_bound(
                            items_.begin(), items_.end(), e,
                            [](const auto& a, const auto& b) { return a->rule->ID < b->rule->ID; }),
                        e);
        }
      }
    }
  }
  if (dependencies_ != nullptr) {
    dependencies_->EntityDataChanged(entityID_, 0);
    dependencies_->UpdateEntityDependenciesUsingMe(entityID_);
  }
  return {ids, nullptr};
}

errors::Error RawDataRules::Delete(int64_t id) {
  if (errors::Error err = table_->Delete(id)) return err;
  {
    std::unique_lock lock(itemsMux_);
    std::erase_if(items_, [&](const auto& r) { return r->rule->ID == id; });
  }
  if (dependencies_ != nullptr) {
    dependencies_->EntityDataChanged(entityID_, 0);
    dependencies_->UpdateEntityDependenciesUsingMe(entityID_);
  }
  return nullptr;
}

}  // namespace omnix::engine
