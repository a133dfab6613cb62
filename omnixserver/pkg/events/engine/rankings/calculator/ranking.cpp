#include "omnixserver/pkg/events/engine/rankings/calculator/ranking.h"

#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "lib/helpers/general/general.h"
#include "lib/helpers/rpanic/rpanic.h"
#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/contests.h"

namespace omnix::rankings::calculator {

namespace {

// A non-owning handle of a context the caller owns, for the guard's interface.
std::shared_ptr<gen::GetValueEnv> borrow(gen::GetValueEnv* env) {
  return std::shared_ptr<gen::GetValueEnv>(std::shared_ptr<void>(), env);
}

std::string rankP(int64_t rank) { return rank > 0 ? std::to_string(rank) + "." : std::string(); }
std::string rankTH(int64_t rank) { return rank > 0 ? helpers::Ordinal(rank) : std::string(); }

}  // namespace

Ranking::Ranking(DefinitionPtr data, bool isAutoRank, fields::Fields* fields,
                 std::shared_ptr<gen::PartIDs> partIDs, dependencies::Dependencies* deps,
                 std::shared_ptr<gen::LogAugmentor> logAugmentor,
                 std::shared_ptr<engine::Contests> contests,
                 std::shared_ptr<fields::DeadlockMap> dlm)
    : data_(data ? std::move(data) : std::make_shared<const model::Ranking>()),
      lastUse_(Clock::now()),
      isAutoRank_(isAutoRank),
      fields_(fields),
      partIDs_(std::move(partIDs)),
      deps_(deps),
      logAugmentor_(logAugmentor ? std::move(logAugmentor) : gen::NewLogAugmentor()),
      contests_(std::move(contests)),
      calcMux_(std::make_unique<fields::CalcMux>(std::move(dlm))),
      state_(std::make_unique<state>()) {}

std::shared_ptr<Ranking> NewRankingFromModel(DefinitionPtr data, bool isAutoRank,
                                             fields::Fields* fields,
                                             std::shared_ptr<gen::PartIDs> partIDs,
                                             dependencies::Dependencies* deps,
                                             std::shared_ptr<gen::LogAugmentor> logAugmentor,
                                             std::shared_ptr<engine::Contests> contests,
                                             std::shared_ptr<fields::DeadlockMap> dlm) {
  auto r = std::make_shared<Ranking>(std::move(data), isAutoRank, fields, std::move(partIDs), deps,
                                     std::move(logAugmentor), std::move(contests), std::move(dlm));
  r->registerDependencies();
  return r;
}

// ---- Life cycle ---------------------------------------------------------------

DefinitionPtr Ranking::definition() const {
  std::shared_lock lock(dataMux_);
  return data_;
}

void Ranking::UpdateModel(DefinitionPtr model, bool isAutoRank) {
  {
    std::unique_lock lock(dataMux_);
    data_ = model ? std::move(model) : std::make_shared<const model::Ranking>();
    isAutoRank_ = isAutoRank;
  }
  {
    std::lock_guard lock(fieldsSetMux_);
    resolved_.reset();
  }
  calcMux_->Recalc();
  if (deps_ != nullptr) {
    deps_->UpdateMyDependencies(entityID_);
    deps_->EntityDataChanged(entityID_, 0);
  }
}

void Ranking::Destroy() {
  // The groups are dropped under the guard, so no read can be inside them;
  // a read after this calculates afresh (no registry hands this ranking out
  // any more).
  auto env = gen::NewGetValueEnv();
  calcMux_->TryUpdate(env, [&](gen::GetValueEnv*) { state_ = std::make_unique<state>(); });
  calcMux_->Recalc();
  if (deps_ != nullptr) deps_->EntityDataChanged(entityID_, 0);
  unregisterDependencies();
}

void Ranking::Rescore() {
  calcMux_->Recalc();
  if (deps_ != nullptr) deps_->EntityDataChanged(entityID_, 0);
}

bool Ranking::Equals(const std::vector<std::string>& groups, const std::vector<std::string>& sort,
                     const std::vector<bool>& sortDesc, const std::string& filter,
                     bool useTies) const {
  std::shared_lock lock(dataMux_);
  return data_->Group == groups && data_->Sort == sort && data_->SortDesc == sortDesc &&
         data_->Filter == filter && data_->UseTies == useTies;
}

void Ranking::MarkAsUsed() {
  std::unique_lock lock(lastUseMux_);
  lastUse_ = Clock::now();
}

Clock::time_point Ranking::LastUse() const {
  std::shared_lock lock(lastUseMux_);
  return lastUse_;
}

bool Ranking::IsRealTime() {
  if (realTimeCalc_.load() == 0) GetDependency();
  return realTimeCalc_.load() == 1;
}

bool Ranking::IsCalculated() const { return calcMux_->GetCalculated(); }

void Ranking::Calculate(std::shared_ptr<gen::GetValueEnv>& env,
                        const std::function<void()>& readFn) {
  MarkAsUsed();
  calcMux_->TryCalc(
      env, [&] { calculate(env.get()); }, [&](bool) { readFn(); });
}

void Ranking::read(gen::GetValueEnv* env, const std::function<void()>& fn) {
  std::shared_ptr<gen::GetValueEnv> e = env != nullptr ? borrow(env) : nullptr;
  Calculate(e, fn);
}

// ---- Dependencies -------------------------------------------------------------

void Ranking::registerDependencies() {
  if (deps_ == nullptr) return;
  DefinitionPtr def = definition();
  entityID_ =
      deps_->RegisterEntity("Rank" + std::to_string(def->ID), def->Name, shared_from_this());
  dependencies::Listeners& l = deps_->Listeners();
  auto self = shared_from_this();
  l.AddParticipantAddedListener(self);
  l.AddParticipantDeletedListener(self);
  l.AddContestChangedListener(self);
  l.AddContestDeletedListener(self);
  l.AddContestIDChangedListener(self);
}

void Ranking::unregisterDependencies() {
  if (deps_ == nullptr) return;
  deps_->UnregisterEntity(entityID_);
  dependencies::Listeners& l = deps_->Listeners();
  l.RemoveParticipantAddedListener(this);
  l.RemoveParticipantDeletedListener(this);
  l.RemoveContestChangedListener(this);
  l.RemoveContestDeletedListener(this);
  l.RemoveContestIDChangedListener(this);
}

Ranking::resolvedPtr Ranking::setFields() {
  std::lock_guard lock(fieldsSetMux_);
  if (resolved_) return resolved_;
  DefinitionPtr def = definition();
  auto rf = std::make_shared<resolvedFields>();
  if (!def->Filter.empty()) rf->filter = fields_->GetField(def->Filter, nullptr);
  auto desc = std::make_shared<std::vector<bool>>();
  for (size_t i = 0; i < def->Sort.size(); ++i) {
    if (def->Sort[i].empty()) continue;
    rf->sortFields.push_back(fields_->GetField(def->Sort[i], nullptr)->SelfForSort(0));
    desc->push_back(i < def->SortDesc.size() && def->SortDesc[i]);
  }
  rf->sortDesc = std::move(desc);
  for (const std::string& g : def->Group) {
    if (g.empty()) continue;
    if (helpers::ToUpper(g).starts_with("TIMESET")) {
      rf->groupFieldTimeSet = static_cast<int>(rf->groupFields.size());
    }
    rf->groupFields.push_back(fields_->GetField(g, nullptr));
  }
  for (size_t i = 0; i < rf->groupFields.size(); ++i) {
    if (helpers::ToLower(rf->groupFields[i]->ToString(false, 0)) == "contest") {
      rf->groupFieldContest = static_cast<int>(i);
      break;
    }
  }
  resolved_ = std::move(rf);
  return resolved_;
}

std::shared_ptr<const dependency::Dependency> Ranking::GetDependency() {
  resolvedPtr rf = setFields();
  DefinitionPtr def = definition();
  auto d = std::make_shared<dependency::Dependency>();
  if (rf->filter) rf->filter->AddDependency(*d);
  for (const fields::FieldPtr& f : rf->groupFields) f->AddDependency(*d);
  if (def->ContestSort) {
    if (contests_) {
      if (!d->existing(contests_->EntityID())) d->AddEntity(contests_->EntityID());
      auto [list, err] = contests_->Get();
      if (err) {
        log::Err(err, "error getting contests in Ranking.GetDependency", *logAugmentor_);
      }
      for (const contests::ContestPtr& c : list) {
        for (const std::string& s : c->SortFields()) {
          fields_->GetField(s, nullptr)->AddDependency(*d);
        }
      }
    }
  } else {
    for (const fields::FieldPtr& f : rf->sortFields) f->AddDependency(*d);
  }
  realTimeCalc_ = d->InterRecordDependency ? -1 : 1;
  return d;
}

void Ranking::InfluentialsChangedConfigNotification() { realTimeCalc_ = 0; }

// ---- Full calculation ------------------------------------------------------------

int32_t Ranking::getGroupIndex(state& st, const resolvedFields& rf, const DefinitionPtr& def,
                               const SortValues& values, int32_t firstTry) {
  const auto n = static_cast<int32_t>(st.groups.size());
  if (firstTry >= 0 && firstTry < n && st.groups[static_cast<size_t>(firstTry)]->Match(values)) {
    return firstTry;
  }
  for (int32_t g = 0; g < n; ++g) {
    if (st.groups[static_cast<size_t>(g)]->Match(values)) return g;
  }
  if (rf.groupFieldTimeSet >= 0) {
    const variant::Variant& v = values[static_cast<size_t>(rf.groupFieldTimeSet)];
    if (v.IsEmpty() || !v.toBool()) return -1;
  }
  SortDirections desc = rf.sortDesc;
  if (def->ContestSort) {
    int64_t contest = 0;
    if (rf.groupFieldContest >= 0) {
      const variant::Variant& v = values[static_cast<size_t>(rf.groupFieldContest)];
      if (!v.IsEmpty()) contest = v.toInt();
    }
    auto it = st.contestSortDesc.find(contest);
    desc =
        it != st.contestSortDesc.end() ? it->second : std::make_shared<const std::vector<bool>>();
  }
  st.groups.push_back(std::make_unique<rankingGroup>(values, std::move(desc), def->UseTies));
  return n;
}

void Ranking::fillContest(state& st, const resolvedFields& rf, const DefinitionPtr& def,
                          fields::FieldPtr filter, std::vector<fields::FieldPtr> sort,
                          const std::vector<bool>& desc, gen::GetValueEnv* env) {
  std::vector<fields::SortMode> modes;
  modes.reserve(desc.size());
  for (bool d : desc) modes.push_back(d ? fields::kSortDescending : fields::kSortAscending);
  fields::Query q =
      fields_->GetQuery(std::move(filter), sort, std::move(modes), nullptr, 0, 0, env);
  const gen::PartIDList& pids = q.ResultArray();
  if (pids.empty()) return;
  std::vector<fields::FieldPtr> cols = rf.groupFields;
  cols.insert(cols.end(), sort.begin(), sort.end());
  std::vector<variant::RList> vals = fields_->MultiEvalArraySimple(pids, cols, env);
  const size_t ng = rf.groupFields.size();
  SortValues groupBuf(ng);
  int32_t last = -1;
  for (size_t i = 0; i < pids.size(); ++i) {
    for (size_t c = 0; c < ng; ++c) groupBuf[c] = vals[c].Item(static_cast<int64_t>(i));
    const int32_t g = getGroupIndex(st, rf, def, groupBuf, last);
    if (g < 0) continue;
    last = g;
    SortValues sv(sort.size());
    for (size_t c = 0; c < sort.size(); ++c) sv[c] = vals[ng + c].Item(static_cast<int64_t>(i));
    const PagePos pp = st.groups[static_cast<size_t>(g)]->AddToEnd(pids[i], std::move(sv));
    st.index.Set(pids[i], g, pp.page, pp.position);
  }
}

void Ranking::calculate(gen::GetValueEnv* env) {
  DefinitionPtr def = definition();
  const std::string id = std::to_string(def->ID);
  log::Info().Msg((IsAutoRank() ? "Calculating AutoRank " : "Calculating Rank ") + id,
                  *logAugmentor_, gen::EnvAugmenter{env});
  gen::DepthInc(env);
  const gen::PartID maxPID = partIDs_ ? partIDs_->MaxPID() : 0;
  auto st = std::make_unique<state>();
  st->index = rankIndex(static_cast<size_t>(std::max<gen::PartID>(maxPID, 0)) + kIndexSpareAtCalc);
  resolvedPtr rf = setFields();
  if (!def->ContestSort) {
    fillContest(*st, *rf, def, rf->filter, rf->sortFields, *rf->sortDesc, env);
  } else if (contests_) {
    auto [list, err] = contests_->Get();
    if (err) log::Warn().Err(err, "error getting contests in Ranking.Calculate", *logAugmentor_);
    for (const contests::ContestPtr& c : list) {
      std::vector<fields::FieldPtr> sort;
      for (const std::string& s : c->SortFields()) {
        sort.push_back(fields_->GetField(s, nullptr)->SelfForSort(0));
      }
      std::vector<bool> desc = c->SortDesc();
      desc.resize(sort.size(), false);
      st->contestSortFields[c->ID()] = sort;
      st->contestSortDesc[c->ID()] = std::make_shared<const std::vector<bool>>(desc);
      const std::string cid = std::to_string(c->ID());
      const std::string text =
          def->Filter.empty() ? "[Contest]=" + cid : "(" + def->Filter + ") AND [Contest]=" + cid;
      fillContest(*st, *rf, def, fields_->GetField(text, nullptr), std::move(sort), desc, env);
    }
  }
  state_ = std::move(st);
  gen::DepthDec(env);
  log::Info().Msg("Rank " + id + " calculated.", *logAugmentor_, gen::EnvAugmenter{env});
}

// ---- Incremental changes -------------------------------------------------------------

bool Ranking::maintainable() {
  if (realTimeCalc_.load() != 1) return false;
  return Clock::now() - LastUse() <= kIdleResetAfter;
}

void Ranking::reset() {
  calcMux_->Recalc();
  if (deps_ != nullptr) deps_->EntityDataChanged(entityID_, 0);
}

void Ranking::Update(gen::PartIDList pids) {
  rpanic::Handler("Ranking.Update").Run([&] {
    if (pids.empty()) return;
    if (!calcMux_->GetCalculated()) return;
    if (pids[0] == 0 || !maintainable()) {
      reset();
      return;
    }
    bool changed = false;
    auto env = gen::NewGetValueEnv();
    calcMux_->TryUpdate(env, [&](gen::GetValueEnv* e) {
      resolvedPtr rf = setFields();
      DefinitionPtr def = definition();
      SortValues groupBuf(rf->groupFields.size());
      for (gen::PartID pid : pids) {
        if (updateOne(pid, *rf, def, groupBuf, e)) changed = true;
      }
    });
    if (changed && deps_ != nullptr) deps_->EntityDataChanged(entityID_, 0);
  });
}

void Ranking::updateIndex(int32_t group, int32_t page, int from, int to) {
  const rankingGroup& g = *state_->groups[static_cast<size_t>(group)];
  for (int pos = from; pos <= to; ++pos) {
    const auto p = static_cast<uint8_t>(pos);
    state_->index.Set(g.GetPID(page, p), group, page, p);
  }
}

void Ranking::reindexFrom(int32_t group, int32_t page) {
  const rankingGroup& g = *state_->groups[static_cast<size_t>(group)];
  for (int32_t p = page; p < g.PageCount(); ++p) updateIndex(group, p, 0, g.PageSize(p) - 1);
}

void Ranking::removeEntry(int32_t g, int32_t p, uint8_t pos, bool dropEmptyGroup) {
  rankingGroup& grp = *state_->groups[static_cast<size_t>(g)];
  grp.Remove(p, pos);
  if (grp.PageSize(p) > 0) updateIndex(g, p, pos, grp.PageSize(p) - 1);
  if (grp.RemovePageIfEmpty(p)) reindexFrom(g, p);
  if (dropEmptyGroup && grp.PageCount() == 0) {
    state_->groups.erase(state_->groups.begin() + g);
    state_->index.GroupRemoved(g);
  }
}

bool Ranking::updateOne(gen::PartID pid, const resolvedFields& rf, const DefinitionPtr& def,
                        SortValues& groupBuf, gen::GetValueEnv* env) {
  bool passes = true;
  if (rf.filter) {
    const variant::Variant v = rf.filter->GetValue(pid, env);
    passes = !v.IsEmpty() && v.toBool();
  }
  const rankIndexItem old = state_->index.Get(pid);
  int32_t newGroup = -1;
  SortValues values;
  if (passes) {
    for (size_t c = 0; c < rf.groupFields.size(); ++c) {
      groupBuf[c] = rf.groupFields[c]->GetValue(pid, env);
    }
    newGroup = getGroupIndex(*state_, rf, def, groupBuf, old.set ? old.group : -1);
    if (newGroup >= 0) {
      const std::vector<fields::FieldPtr>* sort = &rf.sortFields;
      static const std::vector<fields::FieldPtr> none;
      if (def->ContestSort) {
        int64_t contest = 0;
        if (rf.groupFieldContest >= 0) {
          const variant::Variant& v = groupBuf[static_cast<size_t>(rf.groupFieldContest)];
          if (!v.IsEmpty()) contest = v.toInt();
        }
        auto it = state_->contestSortFields.find(contest);
        sort = it != state_->contestSortFields.end() ? &it->second : &none;
      }
      values.reserve(sort->size());
      for (const fields::FieldPtr& f : *sort) values.push_back(f->GetValue(pid, env));
    }
  }
  if (!old.set && newGroup < 0) return false;
  if (old.set && newGroup == old.group) {
    rankingGroup& grp = *state_->groups[static_cast<size_t>(newGroup)];
    PagePos np = grp.Move(pid, old.page, old.position, std::move(values));
    if (np.page != old.page) {
      if (grp.PageSize(old.page) > 0) {
        updateIndex(newGroup, old.page, old.position, grp.PageSize(old.page) - 1);
      }
      updateIndex(newGroup, np.page, np.position, grp.PageSize(np.page) - 1);
      if (grp.RemovePageIfEmpty(old.page)) {
        if (np.page > old.page) --np.page;
        reindexFrom(newGroup, old.page);
      }
      if (grp.SplitPageIfFull(np.page)) reindexFrom(newGroup, np.page);
      return true;
    }
    if (np.position != old.position) {
      const int from = std::min(np.position, old.position);
      const int to = std::max(np.position, old.position);
      updateIndex(newGroup, np.page, from, to);
      return true;
    }
    return false;
  }
  if (old.set) removeEntry(old.group, old.page, old.position, false);
  if (newGroup >= 0) {
    rankingGroup& grp = *state_->groups[static_cast<size_t>(newGroup)];
    const PagePos np = grp.Add(pid, std::move(values));
    updateIndex(newGroup, np.page, np.position, grp.PageSize(np.page) - 1);
    if (grp.SplitPageIfFull(np.page)) reindexFrom(newGroup, np.page);
  } else {
    state_->index.Delete(pid);
  }
  return true;
}

errors::Error Ranking::OnParticipantAdded(gen::PartID pid) {
  Update(gen::PartIDList{std::vector<gen::PartID>{pid}});
  return nullptr;
}

errors::Error Ranking::OnParticipantDeleted(const gen::PartIDList& pids) {
  if (pids.empty()) return nullptr;
  if (!calcMux_->GetCalculated()) return nullptr;
  if (pids[0] == 0 || !maintainable()) {
    reset();
    return nullptr;
  }
  auto env = gen::NewGetValueEnv();
  calcMux_->TryUpdate(env, [&](gen::GetValueEnv*) {
    for (gen::PartID pid : pids) {
      const rankIndexItem it = state_->index.Get(pid);
      if (!it.set) continue;
      state_->index.Delete(pid);
      removeEntry(it.group, it.page, it.position, true);
    }
  });
  if (deps_ != nullptr) deps_->EntityDataChanged(entityID_, 0);
  return nullptr;
}

errors::Error Ranking::OnContestChanged(int64_t) {
  std::shared_lock lock(dataMux_);
  if (data_->ContestSort) calcMux_->Recalc();
  return nullptr;
}

errors::Error Ranking::OnContestDeleted(int64_t contestID) { return OnContestChanged(contestID); }

errors::Error Ranking::OnContestIDChanged(int64_t, int64_t newID) {
  return OnContestChanged(newID);
}

// ---- Queries ---------------------------------------------------------------------------

int64_t Ranking::GetRank(gen::PartID pid, gen::GetValueEnv* env) {
  return GetRanks(gen::PartIDList{std::vector<gen::PartID>{pid}}, env)[0];
}

std::string Ranking::GetRankP(gen::PartID pid, gen::GetValueEnv* env) {
  return rankP(GetRank(pid, env));
}

std::string Ranking::GetRankTH(gen::PartID pid, gen::GetValueEnv* env) {
  return rankTH(GetRank(pid, env));
}

variant::IntList Ranking::GetRanks(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  variant::IntList out(pids.size());
  read(env, [&] {
    for (size_t i = 0; i < pids.size(); ++i) {
      const rankIndexItem it = state_->index.Get(pids[i]);
      out[i] = it.set ? state_->groups[static_cast<size_t>(it.group)]->GetRank(it.page, it.position)
                      : -1;
    }
  });
  return out;
}

variant::StringList Ranking::GetRanksP(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  variant::IntList r = GetRanks(pids, env);
  variant::StringList out(pids.size());
  for (size_t i = 0; i < pids.size(); ++i) out[i] = rankP(r[i]);
  return out;
}

variant::StringList Ranking::GetRanksTH(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  variant::IntList r = GetRanks(pids, env);
  variant::StringList out(pids.size());
  for (size_t i = 0; i < pids.size(); ++i) out[i] = rankTH(r[i]);
  return out;
}

int64_t Ranking::GetMaxRank(gen::PartID pid, gen::GetValueEnv* env) {
  return GetMaxRanks(gen::PartIDList{std::vector<gen::PartID>{pid}}, env)[0];
}

variant::IntList Ranking::GetMaxRanks(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  variant::IntList out(pids.size());
  read(env, [&] {
    for (size_t i = 0; i < pids.size(); ++i) {
      const rankIndexItem it = state_->index.Get(pids[i]);
      out[i] = it.set ? state_->groups[static_cast<size_t>(it.group)]->GetRankMax() : -1;
    }
  });
  return out;
}

gen::PartIDList Ranking::positions(const gen::PartIDList& pids, posKind kind,
                                   gen::GetValueEnv* env) {
  gen::PartIDList out(std::vector<gen::PartID>(pids.size(), 0));
  read(env, [&] {
    for (size_t i = 0; i < pids.size(); ++i) {
      const rankIndexItem it = state_->index.Get(pids[i]);
      if (!it.set) continue;
      const rankingGroup& g = *state_->groups[static_cast<size_t>(it.group)];
      switch (kind) {
        case posKind::kPrev:
          if (it.position > 0) {
            out[i] = g.GetPID(it.page, it.position - 1);
          } else if (it.page > 0 && g.PageSize(it.page - 1) > 0) {
            out[i] = g.GetPID(it.page - 1, g.PageSize(it.page - 1) - 1);
          }
          break;
        case posKind::kNext:
          if (it.position + 1 < g.PageSize(it.page)) {
            out[i] = g.GetPID(it.page, it.position + 1);
          } else if (it.page + 1 < g.PageCount() && g.PageSize(it.page + 1) > 0) {
            out[i] = g.GetPID(it.page + 1, 0);
          }
          break;
        case posKind::kTop:
          if (g.PageSize(0) > 0) out[i] = g.GetPID(0, 0);
          break;
        case posKind::kLast: {
          const int32_t lp = g.PageCount() - 1;
          if (lp >= 0 && g.PageSize(lp) > 0) out[i] = g.GetPID(lp, g.PageSize(lp) - 1);
          break;
        }
      }
    }
  });
  return out;
}

gen::PartIDList Ranking::GetPrevPosPID(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return positions(pids, posKind::kPrev, env);
}
gen::PartIDList Ranking::GetNextPosPID(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return positions(pids, posKind::kNext, env);
}
gen::PartIDList Ranking::GetTopPosPID(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return positions(pids, posKind::kTop, env);
}
gen::PartIDList Ranking::GetLastPosPID(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return positions(pids, posKind::kLast, env);
}

variant::RList Ranking::getValueMultiPIDGaps(const gen::PartIDList& pids,
                                             const fields::Field& field, gen::GetValueEnv* env) {
  gen::PartIDList ranked;
  for (gen::PartID p : pids) {
    if (p > 0) ranked.push_back(p);
  }
  variant::VariantList out(pids.size());
  if (ranked.empty()) return out;
  const variant::RList vals = field.GetValueMulti(ranked, env);
  int64_t k = 0;
  for (size_t i = 0; i < pids.size(); ++i) {
    if (pids[i] > 0) out[i] = vals.Item(k++);
  }
  return out;
}

variant::RList Ranking::GetTopPosFieldValueMulti(const gen::PartIDList& pids,
                                                 const fields::Field& field,
                                                 gen::GetValueEnv* env) {
  return getValueMultiPIDGaps(positions(pids, posKind::kTop, env), field, env);
}
variant::RList Ranking::GetPrevPosFieldValueMulti(const gen::PartIDList& pids,
                                                  const fields::Field& field,
                                                  gen::GetValueEnv* env) {
  return getValueMultiPIDGaps(positions(pids, posKind::kPrev, env), field, env);
}
variant::RList Ranking::GetNextPosFieldValueMulti(const gen::PartIDList& pids,
                                                  const fields::Field& field,
                                                  gen::GetValueEnv* env) {
  return getValueMultiPIDGaps(positions(pids, posKind::kNext, env), field, env);
}
variant::RList Ranking::GetLastPosFieldValueMulti(const gen::PartIDList& pids,
                                                  const fields::Field& field,
                                                  gen::GetValueEnv* env) {
  return getValueMultiPIDGaps(positions(pids, posKind::kLast, env), field, env);
}

variant::Variant Ranking::positionValue(gen::PartID pid, posKind kind, const fields::Field& field,
                                        gen::GetValueEnv* env) {
  const gen::PartID p = positions(gen::PartIDList{std::vector<gen::PartID>{pid}}, kind, env)[0];
  if (p <= 0) return {};
  return field.GetValue(p, env);
}

variant::Variant Ranking::GetTopPosFieldValue(gen::PartID pid, const fields::Field& field,
                                              gen::GetValueEnv* env) {
  return positionValue(pid, posKind::kTop, field, env);
}
variant::Variant Ranking::GetPrevPosFieldValue(gen::PartID pid, const fields::Field& field,
                                               gen::GetValueEnv* env) {
  return positionValue(pid, posKind::kPrev, field, env);
}
variant::Variant Ranking::GetNextPosFieldValue(gen::PartID pid, const fields::Field& field,
                                               gen::GetValueEnv* env) {
  return positionValue(pid, posKind::kNext, field, env);
}
variant::Variant Ranking::GetLastPosFieldValue(gen::PartID pid, const fields::Field& field,
                                               gen::GetValueEnv* env) {
  return positionValue(pid, posKind::kLast, field, env);
}

gen::PartIDList Ranking::GetPIDArray(int64_t rankFrom, int64_t rankTo, gen::GetValueEnv* env) {
  gen::PartIDList out;
  read(env, [&] {
    for (const auto& g : state_->groups) {
      gen::PartIDList part = g->GetPIDArray(rankFrom, rankTo);
      out.insert(out.end(), part.begin(), part.end());
    }
  });
  return out;
}

}  // namespace omnix::rankings::calculator
