#include "omnixserver/pkg/events/engine/results/results.h"

#include <algorithm>
#include <cstdlib>
#include <utility>

#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "model/records/times.h"
#include "omnixserver/pkg/database/dbmodel/times.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

namespace {

using calculator::FoundResult;
using calculator::ResultPtr;
using decimal::Decimal;

bool sameName(std::string_view a, std::string_view b) {
  return helpers::ToUpper(a) == helpers::ToUpper(b);
}

variant::Variant timeValue(const std::optional<times::Time>& t) {
  return t ? variant::RDecimal(t->DecimalTime) : variant::Variant();
}

model::Result specialDef(int64_t id, const char* name) {
  model::Result r;
  r.ID = id;
  r.Name = name;
  return r;
}

}  // namespace

Results::Results(const ResultsDeps& d)
    : table_(d.MemDB ? d.MemDB->Results() : nullptr),
      references_(std::make_shared<calculator::References>()),
      memdb_(d.MemDB),
      partIDs_(d.PartIDs),
      logAugmentor_(d.LogAugmentor ? d.LogAugmentor : gen::NewLogAugmentor()),
      dependencies_(d.Dependencies),
      fields_(d.Fields),
      history_(d.MemDB ? d.MemDB->History() : nullptr) {
  calculator::References& r = *references_;
  r.MemDB = d.MemDB;
  r.Contests = d.MemDB ? d.MemDB->Contests() : nullptr;
  r.Fields = d.Fields;
  r.PartIDs = d.PartIDs;
  r.TimingPoints = d.TimingPoints;
  r.Splits = d.Splits;
  r.Dependencies = d.Dependencies;
  r.RawData = d.RawData;
  r.Settings = d.Settings;
  r.LogAugmentor = logAugmentor_;
  r.RawDataRules = d.RawDataRules;
  r.OverwriteValues = d.OverwriteValues;
  r.DLM = d.DLM ? d.DLM : std::make_shared<fields::DeadlockMap>();
}

std::shared_ptr<Results> NewResults(const ResultsDeps& d) {
  auto res = std::make_shared<Results>(d);
  auto refs = res->references_;
  res->t0_ = calculator::NewResultFromModel(specialDef(calculator::kT0, "T0"), refs);
  res->finishTimeLimit_ = calculator::NewResultFromModel(
      specialDef(calculator::kFinishTimeLimit, "FinishTimeLimit"), refs);
  res->startResult_ =
      calculator::NewResultFromModel(specialDef(calculator::kStartResult, "StartResult"), refs);
  res->finishResult_ =
      calculator::NewResultFromModel(specialDef(calculator::kFinishResult, "FinishResult"), refs);
  std::weak_ptr<Results> weak = res;
  refs->GetResult = [weak](int64_t id) -> FoundResult {
    auto self = weak.lock();
    return self ? self->GetCalculator(id) : FoundResult{};
  };
  refs->GetFirstResultCalculator = [weak]() -> FoundResult {
    auto self = weak.lock();
    return self ? self->GetFirstResultCalculator() : FoundResult{};
  };
  res->loadSettings();
  res->registerDependencies();
  return res;
}

void Results::registerDependencies() {
  if (dependencies_ == nullptr) return;
  entityID_ = dependencies_->RegisterEntity("Results", "", shared_from_this());
  auto& l = dependencies_->Listeners();
  auto self = shared_from_this();
  l.AddParticipantDeletedListener(self);
  l.AddTimingPointRenamedListener(self);
  l.AddTimingPointTypeChangedListener(self);
  l.AddSettingChangedListener(self);
}

void Results::loadSettings() {
  fields::Settings* s = references_->Settings;
  if (s == nullptr) return;
  auto text = [&](const char* name) {
    variant::Variant v = s->GetValueNoError(name);
    return v.IsEmpty() ? std::string() : helpers::ToUpper(v.toString());
  };
  auto mode = [&](const char* name) -> int64_t {
    const std::string t = text(name);
    if (t == "WAVE") return calculator::kGroupWave;
    if (t == "BIBRANGE") return calculator::kGroupBibRange;
    return calculator::kGroupContest;
  };
  variant::Variant ignore = s->GetValueNoError("TimingIgnoreAfterFinishLimit2");
  references_->IgnoreAfterFinishTimeLimit.store(ignore.IsEmpty() ? 0 : ignore.toInt());
  references_->StartTimeMode.store(mode("TimeDifferenceMode"));
  references_->FinishTimeLimitMode.store(mode("FinishTimeLimitMode"));
}

// ---- Calculators ----

errors::Result<std::shared_ptr<const Results::CalcMap>> Results::calcs() {
  if (auto m = items_.load()) return {m, nullptr};
  std::lock_guard lock(itemsMux_);
  if (auto m = items_.load()) return {m, nullptr};
  log::Info().Msg("Start loading results", *logAugmentor_);
  if (!table_) return {nullptr, errors::New("no result table")};
  auto [defs, err] = table_->Get();
  if (err) return {nullptr, err};
  auto m = std::make_shared<CalcMap>();
  for (const auto& def : defs) {
    (*m)[def->ID] = calculator::NewResultFromModel(*def, references_);
  }
  items_.store(m);
  return {m, nullptr};
}

errors::Error Results::loadTimesOnce() {
  if (timesLoaded_.load()) return nullptr;
  std::lock_guard lock(timesMux_);
  if (timesLoaded_.load()) return nullptr;
  if (errors::Error err = loadTimes()) {
    // Not marked loaded: the next access tries again rather than leaving the
    // calculators without their manual times.
    log::Error().Err(err, "error loading times", *logAugmentor_);
    return err;
  }
  timesLoaded_.store(true);
  return nullptr;
}

errors::Error Results::loadTimes() {
  log::Info().Msg("Start loading times", *logAugmentor_);
  if (!memdb_ || !memdb_->DB()) return errors::New("no event file");
  auto [rows, err] = memdb_->DB()->TimesLoad();
  if (err) return err;
  if (rows.empty()) {
    log::Info().Msgf("Times loaded [%d]", int64_t{0});
    return nullptr;
  }
  auto [m, merr] = calcs();
  if (merr) return merr;
  auto put = [&](gen::PartID pid, const model::Time& row) {
    ResultPtr c = special(row.Result);
    if (!c) {
      auto it = m->find(row.Result);
      if (it == m->end()) return;
      c = it->second;
    }
    c->SetInitial(pid, times::Time(row.DecimalTime, Decimal(), "", row.InfoText));
  };
  partIDs_->IDIndex->Read([&](const gen::IndexReader& idx) {
    for (const auto& row : rows) {
      auto [pid, ok] = idx.Get(row->PID);
      if (ok && pid != 0) put(pid, *row);
    }
  });
  log::Info().Msgf("Times loaded [%d]", static_cast<int64_t>(rows.size()));
  return nullptr;
}

ResultPtr Results::special(int64_t id) const {
  switch (id) {
    case calculator::kT0:
      return t0_;
    case calculator::kFinishResult:
      return finishResult_;
    case calculator::kFinishTimeLimit:
      return finishTimeLimit_;
    case calculator::kStartResult:
      return startResult_;
    default:
      return nullptr;
  }
}

FoundResult Results::GetCalculator(int64_t resultID) {
  (void)loadTimesOnce();
  if (ResultPtr s = special(resultID)) return {s, true};
  auto [m, err] = calcs();
  if (err) {
    log::Warn().Err(err, "error in resultCalculator list", *logAugmentor_);
    return {};
  }
  auto it = m->find(resultID);
  if (it == m->end()) return {};
  return {it->second, true};
}

FoundResult Results::GetFirstResultCalculator() {
  auto [first, err] = table_->GetFirstID();
  if (err) {
    log::Warn().Err(err, "error in GetFirstID", *logAugmentor_);
    return {};
  }
  return GetCalculator(first);
}

errors::Result<std::vector<ResultPtr>> Results::getCalculators(const std::vector<int64_t>& ids) {
  if (errors::Error err = loadTimesOnce()) return {{}, err};
  auto [m, err] = calcs();
  if (err) return {{}, err};
  std::vector<ResultPtr> out;
  out.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    if (i > 0 && ids[i] == ids[i - 1]) {
      out.push_back(out.back());
      continue;
    }
    ResultPtr c = special(ids[i]);
    if (!c) {
      auto it = m->find(ids[i]);
      if (it != m->end()) c = it->second;
    }
    out.push_back(c);
  }
  return {out, nullptr};
}

errors::Result<std::vector<ResultPtr>> Results::GetCalculators() {
  auto [ids, err] = table_->GetIDs(false);
  if (err) return {{}, err};
  return getCalculators(ids);
}

std::vector<ResultPtr> Results::manualCalcs(const CalcMap& m, const std::string* timingPoint) {
  std::vector<ResultPtr> out;
  for (const auto& [id, c] : m) {
    model::Result def = c->Model();
    if (!def.Formula.empty()) continue;
    if (timingPoint != nullptr && !sameName(def.Location, *timingPoint)) continue;
    out.push_back(c);
  }
  return out;
}

// ---- Definitions ----

errors::Error Results::InsertChange(std::vector<omnix::results::ResultWithOldID>& defs) {
  auto [current, merr] = calcs();
  if (merr) return merr;
  auto next = std::make_shared<CalcMap>(*current);
  bool meaningsChanged = false;
  std::vector<int64_t> entityIDs;
  errors::Error failure;
  for (auto& def : defs) {
    if (def.OldID <= 0) def.OldID = def.ID;
    if (def.ID <= 0) {
      failure = errors::New("result ID invalid", errors::ErrNo(-400));
      break;
    }
    auto [id, err] = table_->InsertChange(def);
    if (err) {
      failure = err;
      break;
    }
    model::Result rec = def;
    auto it = next->find(def.OldID);
    if (it != next->end()) {
      ResultPtr c = it->second;
      if (c->Name() != def.Name || def.OldID != def.ID) meaningsChanged = true;
      c->UpdateModel(rec);
      if (def.OldID != def.ID) {
        next->erase(it);
        (*next)[def.ID] = c;
      }
      if (dependencies_) dependencies_->UpdateMyDependencies(c->EntityID());
      entityIDs.push_back(c->EntityID());
    } else {
      ResultPtr c = calculator::NewResultFromModel(rec, references_);
      (*next)[def.ID] = c;
      meaningsChanged = true;
      entityIDs.push_back(c->EntityID());
    }
  }
  if (failure) {
    // The definitions written before the failure stand in the file and the
    // table; publish their calculators too, so memory follows the file.
    std::lock_guard lock(itemsMux_);
    items_.store(next);
    if (dependencies_ && meaningsChanged) dependencies_->FieldMeaningsChanged();
    return failure;
  }
  {
    std::lock_guard lock(itemsMux_);
    items_.store(next);
  }
  errors::Error listenerErr;
  if (dependencies_) {
    for (const auto& def : defs) {
      if (def.OldID == def.ID) continue;
      if (errors::Error e = dependencies_->Listeners().ResultIDChanged(def.OldID, def.ID)) {
        listenerErr = e;
        break;
      }
    }
    for (const auto& def : defs) {
      if (def.OldID == def.ID) continue;
      auto it = next->find(def.ID);
      if (it != next->end()) dependencies_->EntityDataChanged(it->second->EntityID(), 0);
    }
    dependencies_->EntityDataChanged(entityID_, 0);
    for (int64_t e : entityIDs) dependencies_->EntityDataChanged(e, 0);
    if (meaningsChanged) dependencies_->FieldMeaningsChanged();
  }
  return listenerErr;
}

errors::Error Results::Delete(const std::vector<int64_t>& resultIDs) {
  std::vector<ResultPtr> found;
  for (int64_t id : resultIDs) {
    FoundResult f = GetCalculator(id);
    if (!f.found) return errors::New("result ID not found", errors::ErrNo(-400));
    found.push_back(f.calc);
  }
  if (dependencies_) {
    for (const auto& c : found) dependencies_->EntityDataChanged(c->EntityID(), 0);
  }
  auto [current, merr] = calcs();
  if (merr) return merr;
  auto next = std::make_shared<CalcMap>(*current);
  errors::Error failure;
  for (size_t i = 0; i < resultIDs.size(); ++i) {
    if (errors::Error err = table_->Delete(resultIDs[i])) {
      failure = err;
      break;
    }
    next->erase(resultIDs[i]);
    found[i]->Destroy();
  }
  {
    // Deleted definitions are gone from the file: never list their calculators again.
    std::lock_guard lock(itemsMux_);
    items_.store(next);
  }
  if (failure) return failure;
  errors::Error listenerErr;
  if (dependencies_) {
    for (int64_t id : resultIDs) {
      if (errors::Error e = dependencies_->Listeners().ResultDeleted(id)) {
        listenerErr = e;
        break;
      }
    }
    dependencies_->EntityDataChanged(entityID_, 0);
    dependencies_->FieldMeaningsChanged();
  }
  return listenerErr;
}

// ---- Times for lists ----

std::optional<times::Time> Results::GetTime(gen::PartID pid, int64_t resultID, bool formatTime,
                                            gen::GetValueEnv* env) {
  FoundResult f = GetCalculator(resultID);
  if (!f.found) return std::nullopt;
  return f.calc->GetItem(pid, formatTime, env);
}

calculator::TimeList Results::GetTimes(const gen::PartIDList& pids, const std::vector<int64_t>& ids,
                                       bool formatTime, gen::GetValueEnv* env) {
  calculator::TimeList out(pids.size());
  auto [calcList, err] = getCalculators(ids);
  if (err) {
    log::Warn().Err(err, "error in getCalculators", *logAugmentor_);
    return out;
  }
  for (size_t i = 0; i < pids.size() && i < calcList.size(); ++i) {
    if (calcList[i]) out[i] = calcList[i]->GetItem(pids[i], formatTime, env);
  }
  return out;
}

std::vector<calculator::TimeList> Results::GetTimesExt(const gen::PartIDList& pids,
                                                       const std::vector<int64_t>& ids,
                                                       bool formatTime, gen::GetValueEnv* env) {
  std::vector<calculator::TimeList> out(ids.size(), calculator::TimeList(pids.size()));
  auto [calcList, err] = getCalculators(ids);
  if (err) {
    log::Warn().Err(err, "error in getCalculators", *logAugmentor_);
    return out;
  }
  for (size_t i = 0; i < ids.size(); ++i) {
    if (calcList[i]) out[i] = calcList[i]->GetItems(pids, formatTime, env);
  }
  return out;
}

std::vector<calculator::TimeList> Results::GetTimesExt2(
    const gen::PartIDList& pids, const std::vector<std::vector<int64_t>>& idLists, bool formatTime,
    gen::GetValueEnv* env) {
  std::vector<calculator::TimeList> out;
  out.reserve(idLists.size());
  for (const auto& ids : idLists) {
    calculator::TimeList l(pids.size());
    auto [calcList, err] = getCalculators(ids);
    if (err) {
      log::Warn().Err(err, "error in getCalculators", *logAugmentor_);
    } else {
      for (size_t j = 0; j < pids.size() && j < calcList.size(); ++j) {
        if (calcList[j]) l[j] = calcList[j]->GetItem(pids[j], formatTime, env);
      }
    }
    out.push_back(std::move(l));
  }
  return out;
}

std::vector<std::vector<Decimal>> Results::GetTimesExt3(const gen::PartIDList& pids,
                                                        const std::string& timingPoint,
                                                        gen::GetValueEnv* env) {
  std::vector<std::vector<Decimal>> out(pids.size());
  auto [list, err] = GetCalculators();
  if (err) {
    log::Warn().Err(err, "error in GetTimesExt3", *logAugmentor_);
    return out;
  }
  for (const auto& c : list) {
    if (!c || (!timingPoint.empty() && !sameName(c->TimingPoint(), timingPoint))) continue;
    calculator::TimeList t = c->GetItems(pids, false, env);
    for (size_t i = 0; i < pids.size(); ++i) {
      if (t[i]) out[i].push_back(t[i]->DecimalTime);
    }
  }
  return out;
}

errors::Result<int64_t> Results::Count(const gen::PartIDList& pids, int64_t resultID) {
  if (resultID != 0) {
    FoundResult f = GetCalculator(resultID);
    return {f.found ? f.calc->GetCount(pids, nullptr) : 0, nullptr};
  }
  if (errors::Error err = loadTimesOnce()) return {0, err};
  auto [m, err] = calcs();
  if (err) return {0, err};
  int64_t n = 0;
  for (const auto& c : manualCalcs(*m, nullptr)) n += c->GetCount(pids, nullptr);
  return {n, nullptr};
}

// ---- Manual times ----

errors::Error Results::InsertChangeTime(gen::PartID pid, int64_t resultID, Decimal time,
                                        const std::string& info, bool noHistory,
                                        std::string_view user, std::string_view application) {
  if (errors::Error err = loadTimesOnce()) return err;
  FoundResult f = GetCalculator(resultID);
  if (!f.found) return errors::New("result unknown", errors::ErrNo(-400));
  if (!f.calc->Formula().empty()) {
    return errors::New("cannot insert time, result is formula result", errors::ErrNo(-400));
  }
  auto [recordID, iderr] = partIDs_->IDByPID(pid);
  if (iderr) return iderr;
  model::Time row;
  row.PID = recordID;
  row.Result = resultID;
  row.DecimalTime = time;
  row.InfoText = info;
  if (errors::Error err = memdb_->DB()->TimeCreateOrUpdate(row)) return err;
  std::optional<times::Time> old = f.calc->GetItem(pid, false, nullptr);
  const bool wasEmpty = f.calc->UpdateItem(pid, times::Time(time, Decimal(), "", info));
  if (!noHistory && history_ && !(old && old->DecimalTime == time)) {
    if (errors::Error herr = history_->Add(recordID, -resultID, timeValue(old),
                                           variant::RDecimal(time), user, application)) {
      log::Warn().Err(herr, "could not write to history in InsertChangeTime", *logAugmentor_);
    }
  }
  if (dependencies_) {
    dependencies_->EntityDataChanged(f.calc->EntityID(), pid);
    if (wasEmpty) return dependencies_->Listeners().TimeAdded(pid, resultID);
  }
  return nullptr;
}

errors::Result<bool> Results::SetTimeFieldValue(gen::PartID pid, int64_t resultID, Decimal time,
                                                bool noHistory, std::string_view user,
                                                std::string_view application) {
  if (resultID <= 0) return {false, errors::New("resultID invalid")};
  std::optional<times::Time> cur = GetTime(pid, resultID, false, nullptr);
  if (cur && cur->DecimalTime == time) return {false, nullptr};
  return {true, InsertChangeTime(pid, resultID, time, cur ? cur->InfoText : "", noHistory, user,
                                 application)};
}

errors::Result<bool> Results::SetTimeFieldInfo(gen::PartID pid, int64_t resultID,
                                               const std::string& info, bool noHistory,
                                               std::string_view user,
                                               std::string_view application) {
  if (resultID <= 0) return {false, errors::New("resultID invalid")};
  std::optional<times::Time> cur = GetTime(pid, resultID, false, nullptr);
  if (cur && cur->InfoText == info) return {false, nullptr};
  return {true, InsertChangeTime(pid, resultID, cur ? cur->DecimalTime : Decimal(), info, noHistory,
                                 user, application)};
}

errors::Error Results::DeleteTime(gen::PartID pid, int64_t resultID, const std::string& infoFilter,
                                  std::string_view user, std::string_view application) {
  if (errors::Error err = loadTimesOnce()) return err;
  FoundResult f = GetCalculator(resultID);
  if (!f.found) return errors::New("result unknown", errors::ErrNo(-400));
  if (!f.calc->Formula().empty()) {
    return errors::New("cannot delete time, result is formula result", errors::ErrNo(-400));
  }
  std::optional<times::Time> old = f.calc->GetItem(pid, false, nullptr);
  if (!old) return nullptr;
  if (!infoFilter.empty() && infoFilter != old->InfoText) return nullptr;
  auto [recordID, iderr] = partIDs_->IDByPID(pid);
  if (iderr) return iderr;
  if (errors::Error err = memdb_->DB()->TimeDelete(resultID, recordID)) return err;
  f.calc->RemoveItem(pid);
  if (history_) {
    if (errors::Error herr = history_->Add(recordID, -resultID, timeValue(old), variant::Variant(),
                                           user, application)) {
      log::Warn().Err(herr, "error writing history entry", *logAugmentor_);
    }
  }
  if (dependencies_) dependencies_->EntityDataChanged(f.calc->EntityID(), pid);
  return nullptr;
}

errors::Error Results::DeleteParticipantsTimes(gen::PartID pid, const std::string& infoFilter) {
  auto [recordID, iderr] = partIDs_->IDByPID(pid);
  if (iderr) return iderr;
  if (errors::Error err = loadTimesOnce()) return err;
  auto [m, err] = calcs();
  if (err) return err;
  for (const auto& c : manualCalcs(*m, nullptr)) {
    std::optional<times::Time> t = c->GetItem(pid, false, nullptr);
    if (!t || (!infoFilter.empty() && t->InfoText != infoFilter)) continue;
    if (errors::Error derr = memdb_->DB()->TimeDelete(c->ID(), recordID)) return derr;
    c->RemoveItem(pid);
    if (dependencies_) dependencies_->EntityDataChanged(c->EntityID(), pid);
  }
  return nullptr;
}

errors::Error Results::DeleteTimes(int64_t resultID, int64_t contestID,
                                   const std::string& infoFilter) {
  log::Info().Msg("Deleting times, Result: " + std::to_string(resultID) +
                      ", Contest: " + std::to_string(contestID),
                  *logAugmentor_);
  if (errors::Error err = loadTimesOnce()) return err;
  auto [m, err] = calcs();
  if (err) return err;
  std::vector<dbmodel::TimesOption> opts;
  if (resultID != 0) opts.push_back(dbmodel::TimesOptionWithResult(resultID));
  if (contestID != 0) opts.push_back(dbmodel::TimesOptionWithContest(contestID));
  if (!infoFilter.empty()) opts.push_back(dbmodel::TimesOptionWithInfoText(infoFilter));
  errors::Error derr =
      opts.empty() ? memdb_->DB()->TimesDeleteAll() : memdb_->DB()->TimesDeleteWithOptions(opts);
  if (derr) return derr;
  gen::PartIDList pids = partIDs_->AllPIDs();
  if (contestID != 0 && fields_ != nullptr) {
    if (fields::FieldPtr f = fields_->GetField("[Contest]=" + std::to_string(contestID), nullptr)) {
      pids = f->Filter(pids, nullptr);
    }
  }
  for (const auto& c : manualCalcs(*m, nullptr)) {
    if (resultID != 0 && c->ID() != resultID) continue;
    calculator::TimeList t = c->GetItems(pids, false, nullptr);
    for (size_t i = 0; i < pids.size(); ++i) {
      if (t[i] && (infoFilter.empty() || t[i]->InfoText == infoFilter)) c->RemoveItem(pids[i]);
    }
    if (dependencies_) dependencies_->EntityDataChanged(c->EntityID(), 0);
  }
  return nullptr;
}

errors::Error Results::Swap(gen::PartID a, gen::PartID b, std::string_view user,
                            std::string_view application) {
  if (errors::Error err = loadTimesOnce()) return err;
  auto [m, err] = calcs();
  if (err) return err;
  for (const auto& c : manualCalcs(*m, nullptr)) {
    const int64_t id = c->ID();
    std::optional<times::Time> ta = c->GetItem(a, false, nullptr);
    std::optional<times::Time> tb = c->GetItem(b, false, nullptr);
    auto give = [&](gen::PartID to, const std::optional<times::Time>& t) {
      return t ? InsertChangeTime(to, id, t->DecimalTime, t->InfoText, false, user, application)
               : DeleteTime(to, id, "", user, application);
    };
    if (errors::Error e = give(b, ta)) return e;
    if (errors::Error e = give(a, tb)) return e;
  }
  return nullptr;
}

errors::Error Results::CopyTimes(gen::PartID from, gen::PartID to, bool overwrite,
                                 std::string_view user, std::string_view application) {
  if (errors::Error err = loadTimesOnce()) return err;
  auto [m, err] = calcs();
  if (err) return err;
  for (const auto& c : manualCalcs(*m, nullptr)) {
    std::optional<times::Time> src = c->GetItem(from, false, nullptr);
    if (!src) continue;
    if (!overwrite && c->GetItem(to, false, nullptr)) continue;
    if (errors::Error e = InsertChangeTime(to, c->ID(), src->DecimalTime, src->InfoText, false,
                                           user, application)) {
      return e;
    }
  }
  return nullptr;
}

errors::Result<int64_t> Results::createDummy(int64_t id, const std::string& timingPoint) {
  std::vector<omnix::results::ResultWithOldID> defs(1);
  defs[0].ID = id;
  defs[0].Name = "Dummy " + timingPoint;
  defs[0].Location = timingPoint;
  if (errors::Error err = InsertChange(defs)) return {0, err};
  return {id, nullptr};
}

errors::Result<bool> Results::MoveTimes1Up(gen::PartID pid, int64_t firstResultID,
                                           const std::string& timingPoint) {
  auto [m, err] = calcs();
  if (err) return {false, err};
  int64_t lastID = 0;
  bool considered = false;
  std::optional<times::Time> carried;
  for (const auto& [id, c] : *m) {
    lastID = id;
    model::Result def = c->Model();
    if (id < firstResultID || !def.Formula.empty()) continue;
    if (!timingPoint.empty() && !sameName(def.Location, timingPoint)) continue;
    considered = true;
    std::optional<times::Time> here = c->GetItem(pid, false, nullptr);
    if (carried) {
      if (errors::Error e =
              InsertChangeTime(pid, id, carried->DecimalTime, carried->InfoText, true, "", "")) {
        return {false, e};
      }
    }
    if (!here) return {false, nullptr};
    carried = here;
  }
  if (!considered || !carried) return {false, nullptr};
  auto [newID, cerr] = createDummy(lastID + 1, timingPoint);
  if (cerr) return {false, cerr};
  if (errors::Error e =
          InsertChangeTime(pid, newID, carried->DecimalTime, carried->InfoText, true, "", "")) {
    return {false, e};
  }
  return {true, nullptr};
}

// ---- Detection support ----

bool Results::CheckIfTimeAfterFinishTimeLimitExists(gen::PartID pid, Decimal limit,
                                                    const std::string& timingPoint) {
  auto [m, err] = calcs();
  if (err) {
    log::Warn().Err(err, "error in resultCalculator list", *logAugmentor_);
    return false;
  }
  for (const auto& c : manualCalcs(*m, timingPoint.empty() ? nullptr : &timingPoint)) {
    std::optional<times::Time> t = c->GetItem(pid, false, nullptr);
    if (t && t->DecimalTime > limit) return true;
  }
  return false;
}

int64_t Results::CheckForDoubleDetection(gen::PartID pid, Decimal time, Decimal window,
                                         const std::string& timingPoint) {
  auto [m, err] = calcs();
  if (err) {
    log::Warn().Err(err, "error in resultCalculator list", *logAugmentor_);
    return 0;
  }
  for (const auto& c : manualCalcs(*m, timingPoint.empty() ? nullptr : &timingPoint)) {
    std::optional<times::Time> t = c->GetItem(pid, false, nullptr);
    if (!t) continue;
    const Decimal diff = t->DecimalTime > time ? t->DecimalTime - time : time - t->DecimalTime;
    if (diff <= window) return t->DecimalTime < time ? -c->ID() : c->ID();
  }
  return 0;
}

int64_t Results::ReturnEmptyResultID(gen::PartID pid, int64_t firstResultID,
                                     const std::string& timingPoint, int64_t mode, Decimal time) {
  auto [m, err] = calcs();
  if (err) {
    log::Warn().Err(err, "error in resultCalculator list", *logAugmentor_);
    return 0;
  }
  int64_t lastID = firstResultID;
  bool earlierHadTime = false;
  for (const auto& [id, c] : *m) {
    lastID = id;
    model::Result def = c->Model();
    if (id < firstResultID || !def.Formula.empty() || !sameName(def.Location, timingPoint)) {
      continue;
    }
    std::optional<times::Time> t = c->GetItem(pid, false, nullptr);
    if (!t || mode == 2) return id;
    if (mode == 3 && earlierHadTime) return id;
    if (mode == 1 && time < t->DecimalTime) {
      auto [created, merr] = MoveTimes1Up(pid, id, timingPoint);
      if (merr) log::Warn().Err(merr, "error in moveTimes1Up", *logAugmentor_);
      return created ? -id : id;
    }
    earlierHadTime = true;
  }
  if (timingPoint.empty()) return 0;
  auto [newID, cerr] = createDummy(lastID + 1, timingPoint);
  if (cerr) return 0;
  return -newID;
}

// ---- Entity IDs ----

Results::EntityIDList Results::EntityIDs(const std::vector<int64_t>& resultIDs) {
  EntityIDList out;
  auto [list, err] = getCalculators(resultIDs);
  if (err) {
    log::Warn().Err(err, "error in getCalculators", *logAugmentor_);
    return out;
  }
  for (const auto& c : list) {
    if (!c) continue;
    out.ids.push_back(c->EntityID());
    if (c->HasInterRecordDependency()) out.interRecord = true;
  }
  return out;
}

Results::EntityIDList Results::EntityIDsAllResults() {
  EntityIDList out;
  auto [m, err] = calcs();
  if (err) {
    log::Warn().Err(err, "error in resultCalculator list", *logAugmentor_);
    return out;
  }
  for (const auto& [id, c] : *m) {
    out.ids.push_back(c->EntityID());
    if (c->HasInterRecordDependency()) out.interRecord = true;
  }
  return out;
}

std::vector<int64_t> Results::EntityIDsPerTimingPoint(const std::string& timingPoint) {
  std::vector<int64_t> out;
  auto [m, err] = calcs();
  if (err) {
    log::Warn().Err(err, "error in resultCalculator list", *logAugmentor_);
    return out;
  }
  for (const auto& [id, c] : *m) {
    if (timingPoint.empty() || sameName(c->TimingPoint(), timingPoint)) {
      out.push_back(c->EntityID());
    }
  }
  return out;
}

Results::EntityIDList Results::EntityIDsFromTo(int64_t from, int64_t to) {
  EntityIDList out;
  auto [m, err] = calcs();
  if (err) {
    log::Warn().Err(err, "error in resultCalculator list", *logAugmentor_);
    return out;
  }
  for (auto it = m->lower_bound(from); it != m->end() && it->first <= to; ++it) {
    out.ids.push_back(it->second->EntityID());
    if (it->second->HasInterRecordDependency()) out.interRecord = true;
  }
  return out;
}

errors::Error Results::Rescore() {
  auto [m, err] = calcs();
  if (err) return err;
  for (const auto& [id, c] : *m) {
    c->Rescore();
    if (dependencies_) dependencies_->EntityDataChanged(c->EntityID(), 0);
  }
  return nullptr;
}

// ---- Listeners ----

errors::Error Results::OnParticipantDeleted(const gen::PartIDList& pids) {
  auto drop = [&](const ResultPtr& c) {
    if (pids.empty()) {
      c->RemoveAll();
    } else {
      for (gen::PartID p : pids) c->RemoveItem(p);
    }
  };
  for (const auto& c : {t0_, finishTimeLimit_, startResult_, finishResult_}) drop(c);
  if (auto m = items_.load()) {
    for (const auto& [id, c] : *m) drop(c);
  }
  return nullptr;
}

errors::Error Results::OnTimingPointRenamed(const std::string& oldName,
                                            const std::string& newName) {
  auto [m, err] = calcs();
  if (err) return err;
  std::vector<omnix::results::ResultWithOldID> defs;
  for (const auto& [id, c] : *m) {
    model::Result def = c->Model();
    if (!sameName(def.Location, oldName)) continue;
    omnix::results::ResultWithOldID d;
    static_cast<model::Result&>(d) = def;
    d.Location = newName;
    defs.push_back(d);
  }
  if (defs.empty()) return nullptr;
  return InsertChange(defs);
}

errors::Error Results::OnTimingPointTypeChanged(const std::string& name, int64_t oldType,
                                                int64_t newType) {
  if (oldType != calculator::kRawDataTimingPointType ||
      newType == calculator::kRawDataTimingPointType) {
    return nullptr;
  }
  auto [m, err] = calcs();
  if (err) return err;
  std::vector<omnix::results::ResultWithOldID> defs;
  for (const auto& [id, c] : *m) {
    model::Result def = c->Model();
    if (!sameName(def.Location, name) || def.Formula.empty()) continue;
    omnix::results::ResultWithOldID d;
    static_cast<model::Result&>(d) = def;
    d.Formula.clear();
    defs.push_back(d);
  }
  if (defs.empty()) return nullptr;
  return InsertChange(defs);
}

errors::Error Results::OnSettingChanged(const std::string& nameUpper, int64_t foreignID) {
  if (foreignID != 0) return nullptr;
  if (nameUpper == "TIMINGIGNOREAFTERFINISHLIMIT2") {
    loadSettings();
    if (auto m = items_.load(); m && dependencies_) {
      for (const auto& [id, c] : *m) {
        model::Result def = c->Model();
        if (!def.Location.empty() && !def.Formula.empty()) {
          dependencies_->EntityNeedsUpdate(c->EntityID(), 0);
        }
      }
    }
  } else if (nameUpper == "TIMEDIFFERENCEMODE" || nameUpper == "FINISHTIMELIMITMODE") {
    loadSettings();
  }
  return nullptr;
}

}  // namespace omnix::engine
