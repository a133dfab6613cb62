#include "omnixserver/pkg/events/engine/splits/splits.h"

#include <algorithm>
#include <chrono>
#include <thread>
#include <utility>

#include "lib/helpers/rpanic/rpanic.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/column_tasks.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/splits/calculatorv1/calculator.h"
#include "omnixserver/pkg/events/engine/splits/calculatorv2/calculator.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::engine {

namespace {

using decimal::Decimal;
namespace ds = splits::dataset;

// The version of "SplitsVersion" that selects the current calculator.
constexpr int64_t kCurrentCalculatorVersion = 2;
// Default formats of a calculator whose contest cannot be read.
constexpr std::string_view kDefaultTimeFormat = "hh:mm:ss";
constexpr std::string_view kDefaultDayTimeFormat = "D:hh:mm:ss";
// Spare entries when the data list grows for one participant.
constexpr size_t kDataGrowth = 51;
// Spare capacity of the data list at a full calculation.
constexpr size_t kDataSpare = 10;

// A non-owning handle of a context the caller owns, for the guard's interface.
std::shared_ptr<gen::GetValueEnv> borrow(gen::GetValueEnv* env) {
  if (env == nullptr) return nullptr;
  return std::shared_ptr<gen::GetValueEnv>(std::shared_ptr<void>(), env);
}

}  // namespace

Splits::Splits(std::shared_ptr<splits::Splits> table, std::shared_ptr<contests::Contests> contests,
               fields::Fields* fields, std::shared_ptr<gen::PartIDs> partIDs,
               std::shared_ptr<gen::LogAugmentor> logAugmentor, dependencies::Dependencies* deps,
               fields::Settings* settings, std::shared_ptr<rawdata::RawData> rawData,
               std::shared_ptr<fields::DeadlockMap> dlm)
    : TableOps<splits::Splits>(std::move(table)),
      logAugmentor_(logAugmentor ? std::move(logAugmentor) : gen::NewLogAugmentor()),
      fields_(fields),
      partIDs_(std::move(partIDs)),
      deps_(deps),
      contests_(std::move(contests)),
      rawData_(std::move(rawData)),
      settings_(settings),
      calcMux_(std::make_unique<fields::CalcMux>(dlm ? std::move(dlm)
                                                     : std::make_shared<fields::DeadlockMap>())) {
  if (settings_ != nullptr) {
    calculatorVersion_ = settings_->GetValueNoError("SplitsVersion").toInt();
  }
}

std::shared_ptr<Splits> NewSplits(fields::Fields* fields, std::shared_ptr<gen::PartIDs> partIDs,
                                  memdb::MemDB& db, std::shared_ptr<gen::LogAugmentor> la,
                                  dependencies::Dependencies* deps, fields::Settings* settings,
                                  std::shared_ptr<rawdata::RawData> rawData,
                                  std::shared_ptr<fields::DeadlockMap> dlm) {
  auto s =
      std::make_shared<Splits>(db.Splits(), db.Contests(), fields, std::move(partIDs),
                               std::move(la), deps, settings, std::move(rawData), std::move(dlm));
  s->registerEntity();
  return s;
}

void Splits::registerEntity() {
  if (deps_ == nullptr) return;
  auto self = shared_from_this();
  entityID_ = deps_->RegisterEntity("Splits", "", self);
  dependencies::Listeners& l = deps_->Listeners();
  l.AddContestIDChangedListener(self);
  l.AddContestChangedListener(self);
  l.AddContestDeletedListener(self);
  l.AddSettingChangedListener(self);
  l.AddParticipantAddedListener(self);
  l.AddParticipantDeletedListener(self);
  l.AddTimingPointRenamedListener(self);
}

std::vector<size_t> Splits::CalculationRanges(size_t n) {
  std::vector<size_t> out;
  if (n == 0) return out;
  const size_t size = std::max(n / kSplitsMaxTasks + 1, kSplitsMinPerTask);
  for (size_t from = 0; from < n; from += size) out.push_back(std::min(size, n - from));
  return out;
}

void Splits::setFields() {
  std::lock_guard lock(fieldsMux_);
  if (fldContest_) return;
  fldContest_ = fields_->GetField("Contest", nullptr);
  fldT0_ = fields_->GetField("T0", nullptr);
  fldFTL_ = fields_->GetField("FINISHTIMELIMIT", nullptr);
}

void Splits::calculate(gen::GetValueEnv* env, const std::function<void()>& read) {
  std::shared_ptr<gen::GetValueEnv> e = borrow(env);
  calcMux_->TryCalc(
      e, [&] { calcAll(e.get()); }, [&](bool) { read(); });
}

// ---- Calculators ---------------------------------------------------------------------

void Splits::clearCalculators() {
  std::unique_lock lock(calculatorsMux_);
  calculators_.clear();
}

SplitCalculatorPtr Splits::buildCalculator(int64_t contestID,
                                           const std::vector<splits::Splits::Item>& defs,
                                           gen::GetValueEnv* env) {
  ds::Params p;
  p.splits = defs;
  p.rawData = rawData_.get();
  p.fields = fields_;
  p.contestID = contestID;
  p.unitsOfMeasurement = unitsOfMeasurement_;
  p.env = env;
  auto [contest, err] = contests_ ? contests_->GetByID(contestID)
                                  : errors::Result<contests::ContestPtr>{nullptr, nullptr};
  if (err || !contest) {
    p.timeFormat = kDefaultTimeFormat;
    p.dayTimeFormat = kDefaultDayTimeFormat;
  } else {
    p.timeRounding = contest->TimeRounding();
    p.timeFormat = contest->TimeFormat();
    p.dayTimeFormat = contest->DayTimeFormat();
    p.timingMode = contest->TimingMode();
    p.timingModeFilter = contest->TimingModeFilter();
  }
  if (calculatorVersion_.load() == kCurrentCalculatorVersion) {
    return splits::calculatorv2::NewSplitsCalculator(p);
  }
  return splits::calculatorv1::NewSplitsCalculator(p);
}

std::vector<SplitCalculatorPtr> Splits::getCalculators(const std::vector<int64_t>& contestIDs,
                                                       gen::GetValueEnv* env) {
  std::vector<SplitCalculatorPtr> out(contestIDs.size());
  bool all = true;
  {
    std::shared_lock lock(calculatorsMux_);
    for (size_t i = 0; i < contestIDs.size(); ++i) {
      auto it = calculators_.find(std::max<int64_t>(contestIDs[i], 0));
      if (it != calculators_.end()) {
        out[i] = it->second;
      } else {
        all = false;
      }
    }
  }
  if (all) return out;
  auto [defs, err] = table_->Get();
  if (err) log::Err(err, "error getting splits in getCalculatorWithMux", *logAugmentor_);
  std::unique_lock lock(calculatorsMux_);
  for (size_t i = 0; i < contestIDs.size(); ++i) {
    if (out[i]) continue;
    const int64_t key = std::max<int64_t>(contestIDs[i], 0);
    auto it = calculators_.find(key);
    if (it == calculators_.end()) {
      it = calculators_.emplace(key, buildCalculator(key, defs, env)).first;
    }
    out[i] = it->second;
  }
  return out;
}

// ---- Calculation -----------------------------------------------------------------------

void Splits::calcAll(gen::GetValueEnv* env) {
  clearCalculators();
  store_.RemoveAll();
  data_.clear();
  setFields();
  ignoreAfterFinishTimeLimit_ =
      settings_ ? settings_->GetValueNoError("TimingIgnoreAfterFinishLimit2").toInt() : 0;
  unitsOfMeasurement_ = settings_ ? settings_->GetValueNoError("UnitsOfMeasurement").toInt() : 0;
  const gen::PartIDList pids = partIDs_ ? partIDs_->AllPIDs() : gen::PartIDList{};
  if (pids.empty()) return;

  log::Info().Msg("Start calculating splits", *logAugmentor_, gen::EnvAugmenter{env});
  gen::DepthInc(env);
  gen::PartID maxPID = 0;
  for (gen::PartID p : pids) maxPID = std::max(maxPID, p);
  data_.reserve(static_cast<size_t>(maxPID) + kDataSpare);
  data_.resize(static_cast<size_t>(maxPID) + 1);

  // Contest, start time and finish limit for everyone at once.
  const bool limited = ignoreAfterFinishTimeLimit_ > 0;
  std::vector<fields::FieldPtr> cols{fldContest_, fldT0_};
  if (limited) cols.push_back(fldFTL_);
  std::vector<variant::RList> vals = fields_->MultiEvalArraySimple(pids, cols, env);
  const variant::IntList contest = vals[0].ToInt();
  const variant::DecimalList t0 = vals[1].ToDecimal();
  const variant::DecimalList ftl = limited ? vals[2].ToDecimal() : variant::DecimalList();
  const int64_t mode = limited ? ignoreAfterFinishTimeLimit_.load() : int64_t{1};

  const std::vector<size_t> ranges = CalculationRanges(pids.size());
  std::vector<size_t> starts(ranges.size());
  for (size_t r = 1; r < ranges.size(); ++r) starts[r] = starts[r - 1] + ranges[r - 1];
  fields::RunColumnTasks(ranges.size(), [&](size_t r) {
    std::shared_ptr<gen::GetValueEnv> taskEnv = gen::Copy(env);
    // A fault ends this task's range only; the task still ends, so the wait
    // below always returns.
    rpanic::Handler("spitsData.calcAll").Run([&] {
      for (size_t i = starts[r]; i < starts[r] + ranges[r]; ++i) {
        calcOne(pids[i], contest[i], t0[i], limited ? ftl[i] : times::kNoTime, mode, taskEnv.get());
      }
    });
  });

  gen::DepthDec(env);
  log::Info().Msg("Splits calculated", *logAugmentor_, gen::EnvAugmenter{env});
  if (deps_ != nullptr) deps_->EntityCalculated(entityID_);
}

bool Splits::calcOne(gen::PartID pid, int64_t contestID, Decimal t0, Decimal ftl, int64_t mode,
                     gen::GetValueEnv* env) {
  // Numbers below 1 are no stored participants; they have no data set.
  if (pid <= 0) return false;
  const auto idx = static_cast<size_t>(pid);
  if (idx >= data_.size()) data_.resize(idx + kDataGrowth);
  if (!data_[idx]) data_[idx] = std::make_unique<ds::SplitDataSet>();
  SplitCalculatorPtr calc = getCalculators({contestID}, env)[0];
  return calc->Calculate(*data_[idx], store_, pid, t0, ftl, mode, env);
}

const ds::SplitDataSet* Splits::dataSet(gen::PartID pid) const {
  if (pid < 0 || static_cast<size_t>(pid) >= data_.size()) return nullptr;
  return data_[static_cast<size_t>(pid)].get();
}

void Splits::Update(gen::PartIDList pids) {
  rpanic::Handler("Splits.Update").Run([&] {
    if (pids.empty()) return;
    // Waits while a calculation runs; not calculated: the next read does it all.
    if (!calcMux_->GetCalculated()) return;
    if (pids[0] == 0) {
      calcMux_->Recalc();
      if (deps_ != nullptr) deps_->EntityDataChanged(entityID_, 0);
      return;
    }
    std::vector<gen::PartID> changed;
    auto env = gen::NewGetValueEnv();
    calcMux_->TryUpdate(env, [&](gen::GetValueEnv* e) {
      setFields();
      const bool limited = ignoreAfterFinishTimeLimit_ > 0;
      for (gen::PartID pid : pids) {
        const int64_t contest = fldContest_->GetValue(pid, e).toInt();
        if (contest <= 0) continue;
        const Decimal t0 = fldT0_->GetValue(pid, e).toDecimal();
        Decimal ftl;
        int64_t mode = 1;
        if (limited) {
          ftl = fldFTL_->GetValue(pid, e).toDecimal();
          mode = ignoreAfterFinishTimeLimit_.load();
        }
        if (calcOne(pid, contest, t0, ftl, mode, e)) changed.push_back(pid);
      }
    });
    if (deps_ != nullptr) {
      for (gen::PartID pid : changed) deps_->EntityDataChanged(entityID_, pid);
    }
  });
}

// ---- Dependencies -----------------------------------------------------------------------

std::shared_ptr<const dependency::Dependency> Splits::GetDependency() {
  return rpanic::Handler("Splits.GetDependency").Run([&] {
    auto d = std::make_shared<dependency::Dependency>();
    setFields();
    fldContest_->AddDependency(*d);
    fldT0_->AddDependency(*d);
    fldFTL_->AddDependency(*d);
    if (contests_) {
      auto [list, err] = contests_->Get();
      if (err) {
        log::Warn().Err(err, "error getting contests in Splits.GetDependency", *logAugmentor_);
      }
      for (const contests::ContestPtr& c : list) {
        if (c && c->TimingMode() == ds::kTimingFilter) {
          fields_->GetField(c->TimingModeFilter(), nullptr)->AddDependency(*d);
        }
      }
    }
    auto [tps, err] = table_->GetUsedTimingPoints();
    if (err) {
      log::Warn().Err(err, "error getting used timing points in Splits.GetDependency",
                      *logAugmentor_);
    }
    if (rawData_) {
      for (const std::string& tp : tps) {
        const int64_t id = rawData_->GetRawDataStoreEntityID(tp);
        if (!d->existing(id)) d->AddEntity(id);
      }
    }
    return std::shared_ptr<const dependency::Dependency>(std::move(d));
  });
}

// ---- Definitions ----------------------------------------------------------------------

errors::Result<std::vector<int64_t>> Splits::InsertChange(const std::vector<model::Split>& items) {
  std::map<int64_t, int64_t> newIDs;  // temporary ID -> stored ID
  std::vector<int64_t> ids;
  bool meaningsChanged = false;
  for (const model::Split& item : items) {
    model::Split rec = item;
    for (int64_t* ref : {&rec.TimeMode, &rec.DistanceFrom, &rec.SectorFrom, &rec.SectorTo,
                         &rec.SectorFrom2, &rec.SectorTo2}) {
      auto it = newIDs.find(*ref);
      if (it != newIDs.end()) *ref = it->second;
    }
    if (item.ID < 0) rec.ID = 0;
    splits::InsertChangeResult r = table_->InsertChange(rec);
    if (r.err) return {ids, r.err};
    ids.push_back(r.id);
    if (item.ID < 0) newIDs[item.ID] = r.id;
    if (r.namesChanged) meaningsChanged = true;
  }
  if (deps_ != nullptr) {
    if (meaningsChanged) {
      deps_->FieldMeaningsChanged();
    } else {
      deps_->UpdateMyDependencies(entityID_);
    }
    deps_->EntityNeedsUpdate(entityID_, 0);
  }
  return {ids, nullptr};
}

errors::Error Splits::Delete(const std::vector<int64_t>& ids) {
  for (int64_t id : ids) {
    if (id < 0) continue;
    if (errors::Error err = table_->Delete(id)) return err;
  }
  if (deps_ != nullptr) {
    deps_->UpdateMyDependencies(entityID_);
    deps_->EntityNeedsUpdate(entityID_, 0);
    deps_->FieldMeaningsChanged();
  }
  return nullptr;
}

void Splits::Rescore() { calcMux_->Recalc(); }

// ---- Listeners ------------------------------------------------------------------------

errors::Error Splits::OnContestChanged(int64_t contestID) {
  if (!contests_) return nullptr;
  auto [contest, err] = contests_->GetByID(contestID);
  if (err) return err;
  if (!contest) return nullptr;
  SplitCalculatorPtr calc = getCalculators({contestID}, nullptr)[0];
  if (contest->TimingModeFilter() != calc->TimingModeFilter()) {
    if (deps_ != nullptr) deps_->UpdateMyDependencies(entityID_);
    fullUpdate();
  } else if (contest->TimeFormat() != calc->TimeFormat() ||
             contest->TimeRounding() != calc->TimeRounding() ||
             contest->TimingMode() != calc->TimingMode()) {
    fullUpdate();
  }
  return nullptr;
}

errors::Error Splits::OnContestIDChanged(int64_t oldID, int64_t newID) {
  if (errors::Error err = table_->OnContestIDChanged(oldID, newID)) return err;
  fullUpdate();
  return nullptr;
}

errors::Error Splits::OnContestDeleted(int64_t contestID) {
  splits::ContestDeletedResult r = table_->OnContestDeleted(contestID);
  if (r.err) return r.err;
  if (r.changed) fullUpdate();
  return nullptr;
}

errors::Error Splits::OnSettingChanged(const std::string& nameUpper, int64_t foreignID) {
  if (foreignID != 0) return nullptr;
  if (nameUpper == "SPLITSVERSION") {
    const int64_t v = settings_ ? settings_->GetValueNoError("SplitsVersion").toInt() : 0;
    if (v == calculatorVersion_.load()) return nullptr;
    calculatorVersion_ = v;
    clearCalculators();
    fullUpdate();
  } else if (nameUpper == "UNITSOFMEASUREMENT" || nameUpper == "TIMINGIGNOREAFTERFINISHLIMIT2") {
    fullUpdate();
  }
  return nullptr;
}

errors::Error Splits::OnParticipantAdded(gen::PartID pid) {
  Update(gen::PartIDList{pid});
  return nullptr;
}

errors::Error Splits::OnParticipantDeleted(const gen::PartIDList& pids) {
  // GetCalculated waits while a calculation or update runs.
  if (!calcMux_->GetCalculated()) return nullptr;
  if (pids.empty()) {
    calcMux_->Recalc();
    return nullptr;
  }
  auto env = gen::NewGetValueEnv();
  calcMux_->TryUpdate(env, [&](gen::GetValueEnv*) {
    for (gen::PartID pid : pids) {
      if (pid < 0 || static_cast<size_t>(pid) >= data_.size()) continue;
      DataSetPtr& d = data_[static_cast<size_t>(pid)];
      if (!d) continue;
      ds::FreeSlots(*d, store_);
      d.reset();
    }
  });
  return nullptr;
}

errors::Error Splits::OnTimingPointRenamed(const std::string& oldName, const std::string& newName) {
  return table_->OnTimingPointRenamed(oldName, newName);
}

}  // namespace omnix::engine
