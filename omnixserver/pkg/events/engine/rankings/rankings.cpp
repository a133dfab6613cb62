#include "omnixserver/pkg/events/engine/rankings/rankings.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>

#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/contests.h"

namespace omnix::engine {

using rankings::calculator::Clock;
using rankings::calculator::DefinitionPtr;
using rankings::calculator::NewRankingFromModel;

Rankings::Rankings(std::shared_ptr<rankings::Rankings> table, fields::Fields* fields,
                   std::shared_ptr<gen::PartIDs> partIDs,
                   std::shared_ptr<gen::LogAugmentor> logAugmentor,
                   dependencies::Dependencies* deps, std::shared_ptr<Contests> contests,
                   std::shared_ptr<fields::DeadlockMap> dlm)
    : TableOps<rankings::Rankings>(std::move(table)),
      fields_(fields),
      partIDs_(std::move(partIDs)),
      contests_(std::move(contests)),
      logAugmentor_(logAugmentor ? std::move(logAugmentor) : gen::NewLogAugmentor()),
      deps_(deps),
      dlm_(dlm ? std::move(dlm) : std::make_shared<fields::DeadlockMap>()) {}

RankingPtr Rankings::newCalculator(DefinitionPtr def, bool isAutoRank) {
  return NewRankingFromModel(std::move(def), isAutoRank, fields_, partIDs_, deps_, logAugmentor_,
                             contests_, dlm_);
}

FoundRanking Rankings::GetCalculator(int64_t rankID) {
  {
    std::shared_lock lock(calculatorsMux_);
    auto [r, ok] = calculators_.Get(rankID);
    if (ok) return {r, true};
  }
  auto [def, err] = table_->GetByID(rankID);
  if (err || !def) return {};
  std::unique_lock lock(calculatorsMux_);
  if (auto [r, ok] = calculators_.Get(rankID); ok) return {r, true};
  RankingPtr r = newCalculator(def, false);
  calculators_.Set(rankID, r);
  return {r, true};
}

FoundRanking Rankings::GetCalculatorWithEnv(int64_t rankID, const gen::GetValueEnv* env) {
  if (rankID == -1) {
    if (env == nullptr) return {};
    return GetCalculator(env->AutoRankID);
  }
  return GetCalculator(rankID);
}

FoundRanking Rankings::GetExistingAutoRank(const std::vector<std::string>& groups,
                                           const std::vector<std::string>& sort,
                                           const std::vector<bool>& sortDesc,
                                           const std::string& filter, bool useTies) {
  std::shared_lock lock(calculatorsMux_);
  for (auto r = calculators_.Range(); r.Next();) {
    if (r.Item()->Equals(groups, sort, sortDesc, filter, useTies)) return {r.Item(), true};
  }
  return {};
}

RankingPtr Rankings::GetAutoRank(const std::vector<std::string>& groups,
                                 const std::vector<std::string>& sort,
                                 const std::vector<bool>& sortDesc, const std::string& filter,
                                 bool useTies) {
  if (auto [r, ok] = GetExistingAutoRank(groups, sort, sortDesc, filter, useTies); ok) return r;
  auto def = std::make_shared<model::Ranking>();
  def->Group = groups;
  def->Sort = sort;
  def->SortDesc = sortDesc;
  def->UseTies = useTies;
  def->Filter = filter;
  def->ContestSort = false;

  int64_t id = 0;
  RankingPtr r;
  {
    std::lock_guard freeLock(freeAutoRankIDsMux_);
    while (!freeAutoRankIDs_.empty() && id == 0) {
      const int64_t candidate = freeAutoRankIDs_.front();
      freeAutoRankIDs_.pop_front();
      std::unique_lock lock(calculatorsMux_);
      if (calculators_.Get(candidate).second) continue;  // a stored ranking took it
      id = candidate;
      def->ID = id;
      r = newCalculator(def, true);
      calculators_.Set(id, r);
    }
  }
  if (id == 0) {
    std::unique_lock lock(calculatorsMux_);
    ++lastAutoRankID_;
    auto [maxID, err] = table_->MaxID();
    if (err) {
      log::Warn().Err(err, "error getting MaxID in GetAutoRank", *logAugmentor_);
    } else if (maxID >= lastAutoRankID_) {
      lastAutoRankID_ = maxID + 1;
    }
    id = lastAutoRankID_;
    def->ID = id;
    r = newCalculator(def, true);
    calculators_.Set(id, r);
  }
  log::Info().Msg("Creating autorank " + std::to_string(id), *logAugmentor_);
  DestroyExpiredAutoRanks();
  return r;
}

int64_t Rankings::autoRankCount() const {
  int64_t n = 0;
  for (auto r = calculators_.Range(); r.Next();) {
    if (r.Item()->IsAutoRank()) ++n;
  }
  return n;
}

void Rankings::DestroyExpiredAutoRanks() {
  if (deps_ != nullptr && deps_->IsAnalyzing()) return;
  std::vector<RankingPtr> expired;
  {
    std::unique_lock lock(calculatorsMux_);
    const int64_t n = autoRankCount();
    const auto limit =
        std::max<std::chrono::seconds>(kAutoRankIdleMax - kAutoRankIdleStep * n, kAutoRankIdleMin);
    const Clock::time_point now = Clock::now();
    std::vector<int64_t> ids;
    for (auto r = calculators_.Range(); r.Next();) {
      const RankingPtr& c = r.Item();
      if (c->IsAutoRank() && now - c->LastUse() >= limit) {
        expired.push_back(c);
        ids.push_back(c->ID());
      }
    }
    for (int64_t id : ids) calculators_.Remove(id);
  }
  for (const RankingPtr& c : expired) {
    const int64_t id = c->ID();
    log::Info().Msg("Destroying autorank " + std::to_string(id), *logAugmentor_);
    c->Destroy();
    std::lock_guard freeLock(freeAutoRankIDsMux_);
    freeAutoRankIDs_.push_back(id);
  }
}

void Rankings::fieldMeaningsChanged() {
  if (deps_ != nullptr) {
    deps_->FieldMeaningsChanged();
  } else if (fields_ != nullptr) {
    fields_->ClearCache();
  }
}

errors::Result<std::vector<int64_t>> Rankings::InsertChange(
    const std::vector<model::Ranking>& list) {
  std::vector<int64_t> ids;
  bool meaningsChanged = false;
  for (const model::Ranking& in : list) {
    auto [id, err] = table_->InsertChange(in);
    if (err) return {{}, err};
    auto copy = std::make_shared<model::Ranking>(in);
    copy->ID = id;
    RankingPtr existing;
    {
      std::shared_lock lock(calculatorsMux_);
      existing = calculators_.Get(id).first;
    }
    if (existing) {
      if (existing->Name() != copy->Name) meaningsChanged = true;
      existing->UpdateModel(copy, false);
    } else {
      std::unique_lock lock(calculatorsMux_);
      if (auto [r, ok] = calculators_.Get(id); ok) {
        r->UpdateModel(copy, false);
      } else {
        calculators_.Set(id, newCalculator(copy, false));
      }
      meaningsChanged = true;
    }
    ids.push_back(id);
    std::lock_guard freeLock(freeAutoRankIDsMux_);
    if (auto it = std::find(freeAutoRankIDs_.begin(), freeAutoRankIDs_.end(), id);
        it != freeAutoRankIDs_.end()) {
      freeAutoRankIDs_.erase(it);
    }
  }
  if (meaningsChanged) fieldMeaningsChanged();
  return {ids, nullptr};
}

errors::Error Rankings::Delete(int64_t rankID) {
  auto [r, ok] = GetCalculator(rankID);
  if (!ok) return errors::New("cannot delete rank, ID not existing", errors::ErrNo(-400));
  if (r->IsAutoRank()) {
    return errors::New("cannot delete rank, rank is auto rank", errors::ErrNo(-400));
  }
  if (errors::Error err = table_->Delete(rankID)) return err;
  {
    std::unique_lock lock(calculatorsMux_);
    calculators_.Remove(rankID);
  }
  r->Destroy();
  fieldMeaningsChanged();
  return nullptr;
}

void Rankings::Rescore() {
  std::shared_lock lock(calculatorsMux_);
  for (auto r = calculators_.Range(); r.Next();) r.Item()->Rescore();
}

variant::VariantList Rankings::ranksOf(const gen::PartIDList& pids,
                                       const std::vector<int64_t>& rankIDs, gen::GetValueEnv* env,
                                       bool maxRank) {
  variant::VariantList out(pids.size());
  RankingPtr calc;
  for (size_t i = 0; i < pids.size() && i < rankIDs.size(); ++i) {
    if (i == 0 || rankIDs[i] != rankIDs[i - 1]) calc = GetCalculator(rankIDs[i]).ranking;
    if (!calc) continue;
    out[i] = variant::RInt(maxRank ? calc->GetMaxRank(pids[i], env) : calc->GetRank(pids[i], env));
  }
  return out;
}

variant::VariantList Rankings::GetRanks(const gen::PartIDList& pids,
                                        const std::vector<int64_t>& rankIDs,
                                        gen::GetValueEnv* env) {
  return ranksOf(pids, rankIDs, env, false);
}

variant::VariantList Rankings::GetMaxRanks(const gen::PartIDList& pids,
                                           const std::vector<int64_t>& rankIDs,
                                           gen::GetValueEnv* env) {
  return ranksOf(pids, rankIDs, env, true);
}

std::vector<int64_t> Rankings::EntityIDs(const std::vector<int64_t>& rankIDs) {
  std::vector<int64_t> out;
  std::shared_lock lock(calculatorsMux_);
  for (int64_t id : rankIDs) {
    if (auto [r, ok] = calculators_.Get(id); ok) out.push_back(r->EntityID());
  }
  return out;
}

std::vector<int64_t> Rankings::EntityIDsAllRankings() {
  std::vector<int64_t> out;
  std::shared_lock lock(calculatorsMux_);
  for (auto r = calculators_.Range(); r.Next();) {
    if (!r.Item()->IsAutoRank()) out.push_back(r.Item()->EntityID());
  }
  return out;
}

}  // namespace omnix::engine
