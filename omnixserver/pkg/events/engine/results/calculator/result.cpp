#include "omnixserver/pkg/events/engine/results/calculator/result.h"

#include <algorithm>
#include <chrono>
#include <utility>

#include "lib/helpers/rpanic/rpanic.h"
#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/results/overwritevalues/overwrite_values.h"
#include "omnixserver/pkg/events/engine/results/rawdatarules/raw_data_rules.h"
#include "omnixserver/pkg/events/engine/times/round_time.h"
#include "omnixserver/pkg/events/engine/timingpoints/timing_points.h"
#include "omnixserver/pkg/events/memdb/contests/contests.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::calculator {

namespace {

using decimal::Decimal;

// The fixed formula texts of raw data results and their codes.
struct FixedFunction {
  const char* text;  // upper-case formula
  int64_t code;      // function code
};
constexpr FixedFunction kFixedFunctions[] = {
    {"(RAWDATA)", 255},     {"(RAWDATA0)", 0},           {"(RAWDATAF)", 1},
    {"(RAWDATAC)", 2},      {"(RAWDATAA)", 3},           {"(RAWDATAZ)", 4},
    {"(RAWDATALSUM)", 5},   {"(RAWDATALCOUNT)", 6},      {"(RAWDATALLAST)", 7},
    {"(RAWDATALMIN)", 8},   {"(RAWDATALAVG)", 9},        {"(RAWDATALMAX)", 10},
    {"(RAWDATAL1-T0)", 11}, {"(RAWDATALAFTERLAST)", 12}, {"(RAWDATAL1NET)", 13},
};

// "<prefix><digits>)" whole: the number, else none.
std::optional<int64_t> numbered(std::string_view text, std::string_view prefix) {
  if (!text.starts_with(prefix) || !text.ends_with(")")) return std::nullopt;
  std::string_view digits = text.substr(prefix.size(), text.size() - prefix.size() - 1);
  if (digits.empty()) return std::nullopt;
  int64_t n = 0;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
    // A lap number beyond any race saturates instead of wrapping.
    n = n > (std::numeric_limits<int64_t>::max() - 9) / 10 ? std::numeric_limits<int64_t>::max()
                                                           : n * 10 + (c - '0');
  }
  return n;
}

std::string resultEntityName(int64_t id) { return "Result" + std::to_string(id); }

// A non-owning handle on a caller's context, for the guard's interface.
std::shared_ptr<gen::GetValueEnv> alias(gen::GetValueEnv* env) {
  if (env == nullptr) return nullptr;
  return std::shared_ptr<gen::GetValueEnv>(std::shared_ptr<void>(), env);
}

Decimal decimalOf(const variant::Variant& v) { return v.IsEmpty() ? Decimal() : v.toDecimal(); }

}  // namespace

// ---- Wave tables ----

std::map<std::string, Decimal> CreateWaveTimeTable(std::string_view text) {
  std::string s;
  s.reserve(text.size());
  for (char c : text) {
    if (c != '\r') s.push_back(c);
  }
  std::map<std::string, Decimal> out;
  size_t start = 0;
  while (start <= s.size()) {
    size_t lf = s.find('\n', start);
    if (lf == std::string::npos) lf = s.size();
    std::string_view line = std::string_view(s).substr(start, lf - start);
    start = lf + 1;
    const size_t semi = line.find(';');
    if (semi == std::string_view::npos || line.find(';', semi + 1) != std::string_view::npos) {
      continue;
    }
    std::string timeText(line.substr(0, semi));
    std::replace(timeText.begin(), timeText.end(), ',', '.');
    auto [d, err] = Decimal::FromString(timeText);
    if (err) continue;
    out[helpers::ToUpper(line.substr(semi + 1))] = d;
  }
  return out;
}

std::string EncodeWaveTimeTable(const std::map<std::string, Decimal>& table) {
  std::string out;
  for (const auto& [key, d] : table) {
    if (!out.empty()) out += "\r\n";
    out += d.ToString() + ";" + helpers::ToUpper(key);
  }
  return out;
}

RawDataFunction SelectRawDataFunction(std::string_view formula) {
  const std::string upper = helpers::ToUpper(formula);
  for (const FixedFunction& f : kFixedFunctions) {
    if (upper == f.text) return {f.code, 0};
  }
  if (auto n = numbered(upper, "(RAWDATAL")) return {kRawDataLapNo, *n};
  if (auto n = numbered(upper, "(RAWDATA")) return {kRawDataReadNo, *n};
  return {kRawDataRules, 0};
}

// ---- Construction and definition ----

Result::Result(model::Result def, std::shared_ptr<References> refs)
    : references_(std::move(refs)), data_(std::move(def)), calcMux_(references_->DLM) {}

ResultPtr NewResultFromModel(model::Result def, std::shared_ptr<References> refs) {
  if (!refs->DLM) refs->DLM = std::make_shared<fields::DeadlockMap>();
  auto r = std::make_shared<Result>(std::move(def), std::move(refs));
  r->setRawDataFunction();
  r->registerDependencies();
  return r;
}

void Result::registerDependencies() {
  dependencies::Dependencies* deps = references_->Dependencies;
  if (deps == nullptr) return;
  entityID_ = deps->RegisterEntity(resultEntityName(data_.ID), data_.Name, shared_from_this());
  if (data_.ID == kT0 || data_.ID == kFinishTimeLimit) {
    deps->Listeners().AddSettingChangedListener(shared_from_this());
  }
}

void Result::setRawDataFunction() {
  rawDataFct_ = kNoRawDataFunction;
  rawDataFctLap_ = 0;
  if (data_.Location.empty() || !references_->TimingPoints) return;
  auto [tp, err] = references_->TimingPoints->GetByName(data_.Location);
  if (err || !tp || tp->Type != kRawDataTimingPointType) return;
  RawDataFunction f = SelectRawDataFunction(data_.Formula);
  rawDataFct_ = f.code;
  rawDataFctLap_ = f.number;
  if (f.code == kRawDataRules) data_.Formula = "(RAWDATA)";
}

int64_t Result::ID() const {
  std::shared_lock lock(dataMux_);
  return data_.ID;
}
std::string Result::Name() const {
  std::shared_lock lock(dataMux_);
  return data_.Name;
}
std::string Result::Formula() const {
  std::shared_lock lock(dataMux_);
  return data_.Formula;
}
std::string Result::TimeFormat() const {
  std::shared_lock lock(dataMux_);
  return data_.TimeFormat;
}
std::string Result::TimingPoint() const {
  std::shared_lock lock(dataMux_);
  return data_.Location;
}
model::Result Result::Model() const {
  std::shared_lock lock(dataMux_);
  return data_;
}
RawDataFunction Result::RawDataFct() const {
  std::shared_lock lock(dataMux_);
  return {rawDataFct_, rawDataFctLap_};
}

std::shared_ptr<gen::GetValueEnv> Result::envRef(gen::GetValueEnv* env) { return alias(env); }

// ---- Reading ----

bool Result::IsCalculated() const { return calcMux_.GetCalculated(); }

TimeList Result::GetItems(const gen::PartIDList& pids, bool formatTime, gen::GetValueEnv* env) {
  TimeList out(pids.size());
  std::shared_ptr<gen::GetValueEnv> e = envRef(env);
  const int64_t id = ID();
  calcMux_.TryCalc(
      e,
      [&] {
        gen::GetValueEnv* ctx = e.get();
        const auto start = std::chrono::steady_clock::now();
        log::Info().Msg("Calculating result " + std::to_string(id) + "...", gen::EnvAugmenter{ctx},
                        *references_->LogAugmentor);
        gen::DepthInc(ctx);
        gen::PartIDList all =
            references_->PartIDs ? references_->PartIDs->AllPIDs() : gen::PartIDList{};
        if (!all.empty()) {
          TimeList times = calculateItems(all, ctx);
          setResultValues(all, times);
          {
            std::lock_guard lock(circRefDepthMux_);
            circRefDepth_.clear();
          }
          if (references_->Dependencies) references_->Dependencies->EntityCalculated(entityID_);
        }
        gen::DepthDec(ctx);
        const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                            std::chrono::steady_clock::now() - start)
                            .count();
        log::Info().Msg(
            "Result " + std::to_string(id) + " calculated in " + std::to_string(ms) + "ms",
            gen::EnvAugmenter{ctx}, *references_->LogAugmentor);
      },
      [&](bool readWhileCalculating) {
        if (readWhileCalculating) {
          bool allDeep = true;
          {
            std::lock_guard lock(circRefDepthMux_);
            for (gen::PartID p : pids) {
              if (++circRefDepth_[p] < kMaxCircularReads) allDeep = false;
            }
          }
          if (!allDeep) {
            out = calculateItems(pids, e.get());
            return;
          }
          if (pids.size() > 1) {
            log::Warn().Msg("Circular reference detected in result " + std::to_string(id),
                            gen::EnvAugmenter{e.get()}, *references_->LogAugmentor);
          }
        }
        out = readStored(pids, formatTime, e.get());
      });
  return out;
}

TimeList Result::readStored(const gen::PartIDList& pids, bool formatTime, gen::GetValueEnv* env) {
  TimeList out(pids.size());
  variant::DateTimeList dates;
  const bool withDates = formatTime && utcContestFormatFound_.load() && references_->Fields;
  if (withDates) {
    if (fields::FieldPtr f = references_->Fields->GetField("Contest.DateX.UTC", nullptr)) {
      dates = f->GetValueMulti(pids, env).ToDateTime();
    }
  }
  store_.Read([&](const times::TimeStoreReader& r) {
    for (size_t i = 0; i < pids.size(); ++i) {
      const gen::PartID p = pids[i];
      if (p < 0 || static_cast<size_t>(p) >= items_.size()) continue;
      const int32_t slot = items_[static_cast<size_t>(p)];
      if (slot == 0) continue;
      const datetime::DateTime* date = i < dates.size() ? &dates[i] : nullptr;
      out[i] = r.GetItem(slot, formatTime, date);
    }
    return 0;
  });
  return out;
}

std::optional<times::Time> Result::GetItem(gen::PartID pid, bool formatTime,
                                           gen::GetValueEnv* env) {
  return GetItems(gen::PartIDList{pid}, formatTime, env)[0];
}

int64_t Result::GetCount(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  TimeList t = GetItems(pids, false, env);
  return std::count_if(t.begin(), t.end(), [](const auto& x) { return x.has_value(); });
}

gen::PartIDList Result::GetTimeSetArray(gen::GetValueEnv* env) {
  gen::PartIDList all = references_->PartIDs ? references_->PartIDs->AllPIDs() : gen::PartIDList{};
  TimeList t = GetItems(all, false, env);
  gen::PartIDList out;
  for (size_t i = 0; i < all.size(); ++i) {
    if (t[i] && t[i]->DecimalTime > Decimal()) out.push_back(all[i]);
  }
  return out;
}

variant::BoolList Result::GetValueMultiExists(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  TimeList t = GetItems(pids, false, env);
  variant::BoolList out(pids.size());
  for (size_t i = 0; i < t.size(); ++i) out[i] = t[i].has_value();
  return out;
}

variant::BoolList Result::GetValueMultiTimeSet(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  TimeList t = GetItems(pids, false, env);
  variant::BoolList out(pids.size());
  for (size_t i = 0; i < t.size(); ++i) out[i] = t[i] && t[i]->DecimalTime > Decimal();
  return out;
}

variant::StringList Result::GetValueMultiTimeText(const gen::PartIDList& pids,
                                                  gen::GetValueEnv* env) {
  TimeList t = GetItems(pids, true, env);
  variant::StringList out(pids.size());
  for (size_t i = 0; i < t.size(); ++i) out[i] = t[i] ? t[i]->TimeText : std::string();
  return out;
}

variant::VariantList Result::GetValueMultiRounded(const gen::PartIDList& pids,
                                                  gen::GetValueEnv* env) {
  TimeList t = GetItems(pids, false, env);
  variant::VariantList out(pids.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i]) out[i] = variant::RDecimal(t[i]->RoundedTime);
  }
  return out;
}

variant::VariantList Result::GetValueMultiDecimal(const gen::PartIDList& pids,
                                                  gen::GetValueEnv* env) {
  TimeList t = GetItems(pids, false, env);
  variant::VariantList out(pids.size());
  for (size_t i = 0; i < t.size(); ++i) {
    if (t[i]) out[i] = variant::RDecimal(t[i]->DecimalTime);
  }
  return out;
}

variant::StringList Result::GetValueMultiInfo(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  TimeList t = GetItems(pids, false, env);
  variant::StringList out(pids.size());
  for (size_t i = 0; i < t.size(); ++i) out[i] = t[i] ? t[i]->InfoText : std::string();
  return out;
}

variant::BoolList Result::GetValueMultiOverwritten(const gen::PartIDList& pids,
                                                   gen::GetValueEnv* env) {
  TimeList t = GetItems(pids, false, env);
  variant::BoolList out(pids.size());
  if (!references_->OverwriteValues) return out;
  auto [values, err] = references_->OverwriteValues->Get(pids, ID());
  if (err) {
    log::Warn().Err(err, "error loading overwrite values in Reuslt.GetValueMultiOverwritten",
                    *references_->LogAugmentor);
    return out;
  }
  for (size_t i = 0; i < t.size() && i < values.size(); ++i) {
    out[i] = t[i].has_value() && !values[i].IsEmpty();
  }
  return out;
}

variant::StringList Result::GetValueMultiName(const gen::PartIDList& pids) {
  const std::string name = Name();
  variant::StringList out(pids.size());
  for (size_t i = 0; i < pids.size(); ++i) out[i] = name;
  return out;
}

// ---- Storing ----

Result::Stored Result::setResultValues(const gen::PartIDList& pids, const TimeList& times) {
  Stored st;
  const bool rawResult = ID() > 0 && RawDataFct().code != kNoRawDataFunction;
  store_.Write([&](times::TimeStoreWriter& w) {
    gen::PartID maxPID = -1;
    for (gen::PartID p : pids) maxPID = std::max(maxPID, p);
    if (maxPID >= 0 && static_cast<size_t>(maxPID) >= items_.size()) {
      items_.resize(static_cast<size_t>(maxPID) + kIndexHeadroom, 0);
    }
    for (size_t i = 0; i < pids.size() && i < times.size(); ++i) {
      const gen::PartID p = pids[i];
      if (p < 0) continue;  // temporary copies have no slot
      int32_t& slot = items_[static_cast<size_t>(p)];
      if (times[i]) {
        bool changed = slot == 0;
        if (!changed) {
          std::optional<times::Time> old = w.GetItem(slot, false);
          changed = !old || old->DecimalTime != times[i]->DecimalTime ||
                    old->RoundedTime != times[i]->RoundedTime;
        }
        slot = w.UpdateItem(slot, *times[i]);
        if (changed) {
          st.changed = true;
          if (p != 0 && rawResult) st.newRawTime = true;
        }
      } else if (slot != 0) {
        st.changed = true;
        slot = w.RemoveItem(slot);
      }
    }
    return 0;
  });
  return st;
}

void Result::SetInitial(gen::PartID pid, times::Time t) {
  if (pid < 0) return;
  store_.Write([&](times::TimeStoreWriter& w) {
    if (static_cast<size_t>(pid) >= items_.size()) {
      items_.resize(static_cast<size_t>(pid) + kIndexHeadroomLoading, 0);
    }
    int32_t& slot = items_[static_cast<size_t>(pid)];
    slot = w.UpdateItem(slot, std::move(t));
    return 0;
  });
}

bool Result::UpdateItem(gen::PartID pid, times::Time t) {
  if (pid < 0) return false;
  const bool wasEmpty = store_.Write([&](times::TimeStoreWriter& w) {
    if (static_cast<size_t>(pid) >= items_.size()) {
      items_.resize(static_cast<size_t>(pid) + kIndexHeadroom, 0);
    }
    int32_t& slot = items_[static_cast<size_t>(pid)];
    const bool empty = slot == 0;
    slot = w.UpdateItem(slot, std::move(t));
    return empty;
  });
  if (IsCalculated()) {
    // The manual time takes its rounding and format at once.
    gen::PartIDList one{pid};
    setResultValues(one, calculateItems(one, nullptr));
  }
  return wasEmpty;
}

void Result::RemoveItem(gen::PartID pid) {
  store_.Write([&](times::TimeStoreWriter& w) {
    if (pid < 0 || static_cast<size_t>(pid) >= items_.size()) return 0;
    int32_t& slot = items_[static_cast<size_t>(pid)];
    if (slot > 0) slot = w.RemoveItem(slot);
    slot = 0;
    return 0;
  });
}

void Result::RemoveAll() {
  store_.Write([&](times::TimeStoreWriter& w) {
    items_.clear();
    w.RemoveAll();
    return 0;
  });
}

// ---- Life cycle ----

void Result::Rescore() { calcMux_.Recalc(); }

void Result::Destroy() {
  if (dependencies::Dependencies* deps = references_->Dependencies) {
    deps->UnregisterEntity(entityID_);
    deps->Listeners().RemoveSettingChangedListener(this);
  }
  RemoveAll();
}

void Result::UpdateModel(model::Result def) {
  std::unique_lock lock(dataMux_);
  const bool wasManual = data_.Formula.empty();
  if (wasManual != def.Formula.empty()) {
    RemoveAll();
    if (wasManual && references_->MemDB && references_->MemDB->DB()) {
      // The stored manual times belong to the old kind; the outcome is not looked at.
      (void)references_->MemDB->DB()->TimesDeleteWithOptions(
          {dbmodel::TimesOptionWithResult(data_.ID)});
    }
  }
  data_ = std::move(def);
  calcMux_.Recalc();
  {
    std::lock_guard flock(formulaMux_);
    objFormulaField_.reset();
  }
  setRawDataFunction();
}

// ---- Dependencies ----

std::shared_ptr<const dependency::Dependency> Result::GetDependency() {
  auto d = std::make_shared<dependency::Dependency>();
  if (interRecordDependency_.load() == 0) interRecordDependency_.store(1);
  const model::Result def = Model();
  const RawDataFunction fct = RawDataFct();
  const References& r = *references_;
  const int64_t overwriteID = r.OverwriteValues ? r.OverwriteValues->EntityID() : 0;
  auto addField = [&](const std::string& text) {
    if (!r.Fields) return;
    if (fields::FieldPtr f = r.Fields->GetField(text, nullptr)) f->AddDependency(*d);
  };
  auto addCalc = [&](const FoundResult& f) {
    if (f.found && f.calc) d->AddEntity(f.calc->EntityID());
  };
  auto addSources = [&](errors::Result<std::vector<int64_t>> ids) {
    if (ids.err) {
      log::Warn().Err(ids.err, "error getting StartResultIDs", *r.LogAugmentor);
      return;
    }
    for (int64_t id : ids.value) {
      if (id == 0) {
        if (r.GetFirstResultCalculator) addCalc(r.GetFirstResultCalculator());
      } else if (id == -1) {
        if (r.Splits) d->AddEntity(r.Splits->EntityID());
      } else {
        FoundResult f = r.GetResult ? r.GetResult(id) : FoundResult{};
        if (!f.found && r.GetFirstResultCalculator) f = r.GetFirstResultCalculator();
        addCalc(f);
      }
    }
  };
  if (def.ID == kT0 || def.ID == kFinishTimeLimit) {
    d->AddEntity(overwriteID);
    const int64_t mode = def.ID == kT0 ? r.StartTimeMode.load() : r.FinishTimeLimitMode.load();
    if (mode == kGroupBibRange) {
      addField(def.ID == kT0 ? "BibRange.TimeDifference" : "BibRange.FinishTimeLimit");
    } else if (mode == kGroupWave) {
      if (auto f = getWaveField()) f->AddDependency(*d);
    } else {
      addField(def.ID == kT0 ? "Contest.TimeDifference" : "Contest.FinishTimeLimit");
    }
  } else if (def.ID == kStartResult || def.ID == kFinishResult) {
    const bool start = def.ID == kStartResult;
    addField(start ? "Contest.StartResult" : "Contest.FinishResult");
    if (r.Contests)
      addSources(start ? r.Contests->StartResultIDs() : r.Contests->FinishResultIDs());
  } else if (fct.code != kNoRawDataFunction) {
    if (fct.code == kRawDataRules && r.RawDataRules && r.RawData) {
      r.RawDataRules->AddDependency(*d, def.ID,
                                    r.RawData->GetRawDataStoreEntityIDMarkers(def.Location));
    }
    d->AddEntity(overwriteID);
    if (r.GetResult) {
      addCalc(r.GetResult(kT0));
      addCalc(r.GetResult(kFinishTimeLimit));
    }
    if (r.TimingPoints) d->AddEntity(r.TimingPoints->EntityID());
    if (r.RawData) d->AddEntity(r.RawData->GetRawDataStoreEntityID(def.Location));
  } else if (auto f = formulaField()) {
    d->AddEntity(overwriteID);
    f->AddDependency(*d);
  }
  addField("Contest.TimeFormat");
  addField("Contest.TimeRounding");
  d->AddEntity(overwriteID);
  interRecordDependency_.store(d->InterRecordDependency ? -1 : 1);
  topPrevNextLastDependency_.store(d->TopPrevNextLastDependency);
  return d;
}

bool Result::HasInterRecordDependency() {
  if (interRecordDependency_.load() == 0) GetDependency();
  return interRecordDependency_.load() == -1;
}

void Result::InfluentialsChangedConfigNotification() { interRecordDependency_.store(0); }

void Result::Update(gen::PartIDList pids) {
  rpanic::Guard("Result.Update", [&] {
    if (pids.empty() || !IsCalculated()) return;
    dependencies::Dependencies* deps = references_->Dependencies;
    if (pids[0] == 0 ||
        (interRecordDependency_.load() == -1 && topPrevNextLastDependency_.load())) {
      calcMux_.Recalc();
      if (deps) deps->EntityDataChanged(entityID_, 0);
      return;
    }
    bool newRawTime = false;
    std::shared_ptr<gen::GetValueEnv> env;
    calcMux_.TryUpdate(env, [&](gen::GetValueEnv* ctx) {
      for (gen::PartID p : pids) {
        gen::PartIDList one{p};
        Stored st = setResultValues(one, calculateItems(one, ctx));
        newRawTime = newRawTime || st.newRawTime;
        if (st.changed && deps) deps->EntityDataChanged(entityID_, p);
      }
    });
    if (newRawTime && pids.size() == 1 && deps) {
      (void)deps->Listeners().TimeAdded(pids[0], ID());
    }
  });
}

errors::Error Result::OnSettingChanged(const std::string& nameUpper, int64_t foreignID) {
  if (foreignID != 0) return nullptr;
  const int64_t id = ID();
  const bool relevant =
      (id == kFinishTimeLimit &&
       (nameUpper == "FINISHTIMELIMITMODE" || nameUpper == "WAVEFINISHTIMELIMITTABLE" ||
        nameUpper == "WAVEFINISHTIMELIMITFIELD")) ||
      (id == kT0 && (nameUpper == "TIMEDIFFERENCEMODE" || nameUpper == "WAVESTARTTABLE" ||
                     nameUpper == "WAVESTARTFIELD"));
  if (!relevant) return nullptr;
  {
    std::unique_lock lock(waveMux_);
    waveTimeTable_.clear();
    waveField_.reset();
    waveLoaded_ = false;
  }
  calcMux_.Recalc();
  if (references_->Dependencies) references_->Dependencies->EntityDataChanged(entityID_, 0);
  return nullptr;
}

// ---- The calculation step ----

std::shared_ptr<const fields::Field> Result::formulaField() {
  std::lock_guard lock(formulaMux_);
  if (data_.Formula.empty() || !references_->Fields) return nullptr;
  if (!objFormulaField_) objFormulaField_ = references_->Fields->GetField(data_.Formula, nullptr);
  return objFormulaField_;
}

void Result::formatsAndRoundings(const gen::PartIDList& pids, gen::GetValueEnv* env,
                                 variant::StringList& formats, variant::IntList& roundings) {
  const References& r = *references_;
  if (data_.TimeFormat.empty() && r.Fields) {
    if (auto f = r.Fields->GetField("Contest.TimeFormatWithDefault", nullptr)) {
      formats = f->GetValueMulti(pids, env).ToString();
    }
  }
  if (data_.TimeRounding == 0 && r.Fields) {
    if (auto f = r.Fields->GetField("Contest.TimeRounding", nullptr)) {
      roundings = f->GetValueMulti(pids, env).ToInt();
    }
  }
}

TimeList Result::calculateItems(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  // Inside our own calculation (this thread or one of its workers) the
  // definition is held already; taking the lock again could wait behind a
  // queued definition change that waits for us.
  const bool reentered = env != nullptr && env->ContextChainHas(calcMux_.ID());
  std::shared_lock<helpers::RWLock> lock(dataMux_, std::defer_lock);
  if (!reentered) lock.lock();

  const int64_t id = data_.ID;
  if (id > 0 && data_.Formula.empty() && rawDataFct_ == kNoRawDataFunction) {
    return calcNonFormulaItems(pids);
  }
  variant::VariantList values;
  if (id == kT0) {
    values = getT0Values(pids, env);
  } else if (id == kFinishTimeLimit) {
    values = getFTLValues(pids, env);
  } else if (id == kStartResult || id == kFinishResult) {
    return calcStartFinish(pids, env, id == kStartResult);
  } else if (rawDataFct_ == kNoRawDataFunction) {
    auto f = formulaField();
    values = f ? f->GetValueMulti(pids, env).ToVariant() : variant::VariantList(pids.size());
  } else {
    values = getRawDataValues(pids, env);
  }

  variant::VariantList overwrites(pids.size());
  if (references_->OverwriteValues) {
    auto [ov, err] = references_->OverwriteValues->Get(pids, id);
    if (err) {
      log::Warn().Err(err, "error loading overwrite values in Result.calculateItems",
                      *references_->LogAugmentor);
    } else {
      overwrites = ov;
    }
  }
  variant::StringList formats;
  variant::IntList roundings;
  formatsAndRoundings(pids, env, formats, roundings);

  TimeList out(pids.size());
  for (size_t i = 0; i < pids.size() && i < values.size(); ++i) {
    const variant::Variant& v =
        i < overwrites.size() && !overwrites[i].IsEmpty() ? overwrites[i] : values[i];
    if (v.IsEmpty() || v.getType() == variant::TypeRString) continue;
    const int64_t rounding =
        data_.TimeRounding != 0 ? data_.TimeRounding : (i < roundings.size() ? roundings[i] : 0);
    const std::string format =
        !data_.TimeFormat.empty() ? data_.TimeFormat : (i < formats.size() ? formats[i] : "");
    if (!utcContestFormatFound_.load() && format.size() >= 3 && format.starts_with("UTC")) {
      utcContestFormatFound_.store(true);
    }
    const Decimal d = v.toDecimal();
    out[i] = times::Time(d, times::RoundTime(d, rounding), format, "");
  }
  return out;
}

TimeList Result::calcNonFormulaItems(const gen::PartIDList& pids) {
  variant::StringList formats;
  variant::IntList roundings;
  formatsAndRoundings(pids, nullptr, formats, roundings);
  TimeList out(pids.size());
  store_.Read([&](const times::TimeStoreReader& r) {
    for (size_t i = 0; i < pids.size(); ++i) {
      const gen::PartID p = pids[i];
      if (p < 0 || static_cast<size_t>(p) >= items_.size()) continue;
      const int32_t slot = items_[static_cast<size_t>(p)];
      if (slot == 0) continue;
      std::optional<times::Time> stored = r.GetItem(slot, false);
      if (!stored) continue;
      const int64_t rounding =
          data_.TimeRounding != 0 ? data_.TimeRounding : (i < roundings.size() ? roundings[i] : 0);
      const std::string format =
          !data_.TimeFormat.empty() ? data_.TimeFormat : (i < formats.size() ? formats[i] : "");
      out[i] = times::Time(stored->DecimalTime, times::RoundTime(stored->DecimalTime, rounding),
                           format, stored->InfoText);
    }
    return 0;
  });
  return out;
}

variant::VariantList Result::groupTimes(const gen::PartIDList& pids, gen::GetValueEnv* env,
                                        int64_t mode, const char* bibRangeField,
                                        const char* contestField) {
  if (mode == kGroupWave) return getWaveTimes(pids, env);
  variant::VariantList out(pids.size());
  fields::FieldPtr f = references_->Fields
                           ? references_->Fields->GetField(
                                 mode == kGroupBibRange ? bibRangeField : contestField, nullptr)
                           : nullptr;
  variant::DecimalList d =
      f ? f->GetValueMulti(pids, env).ToDecimal() : variant::DecimalList(pids.size());
  for (size_t i = 0; i < pids.size(); ++i) out[i] = variant::RDecimal(d[i]);
  return out;
}

variant::VariantList Result::getT0Values(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return groupTimes(pids, env, references_->StartTimeMode.load(), "BibRange.TimeDifference",
                    "Contest.TimeDifference");
}

variant::VariantList Result::getFTLValues(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  return groupTimes(pids, env, references_->FinishTimeLimitMode.load(), "BibRange.FinishTimeLimit",
                    "Contest.FinishTimeLimit.Decimal");
}

std::shared_ptr<const fields::Field> Result::getWaveField() {
  {
    std::shared_lock lock(waveMux_);
    if (waveLoaded_) return waveField_;
  }
  const int64_t id = data_.ID;
  if (id != kT0 && id != kFinishTimeLimit) return nullptr;
  std::string fieldText, tableText;
  if (fields::Settings* s = references_->Settings) {
    auto text = [&](const char* name) {
      variant::Variant v = s->GetValueNoError(name);
      return v.IsEmpty() ? std::string() : v.toString();
    };
    fieldText = text(id == kT0 ? "WaveStartField" : "WaveFinishTimeLimitField");
    tableText = text(id == kT0 ? "WaveStartTable" : "WaveFinishTimeLimitTable");
  }
  std::shared_ptr<const fields::Field> field;
  if (!fieldText.empty() && references_->Fields) {
    field = references_->Fields->GetField(fieldText, nullptr);
  }
  std::map<std::string, Decimal> table = CreateWaveTimeTable(tableText);
  std::unique_lock lock(waveMux_);
  waveField_ = field;
  waveTimeTable_ = std::move(table);
  waveLoaded_ = true;
  return waveField_;
}

variant::VariantList Result::getWaveTimes(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  variant::VariantList out(pids.size());
  for (size_t i = 0; i < pids.size(); ++i) out[i] = variant::RDecimal(Decimal());
  auto field = getWaveField();
  if (!field) return out;
  variant::StringList keys = field->GetValueMulti(pids, env).ToString();
  std::shared_lock lock(waveMux_);
  for (size_t i = 0; i < pids.size() && i < keys.size(); ++i) {
    auto it = waveTimeTable_.find(helpers::ToUpper(keys[i]));
    if (it != waveTimeTable_.end()) out[i] = variant::RDecimal(it->second);
  }
  return out;
}

variant::VariantList Result::getRawDataValues(const gen::PartIDList& pids, gen::GetValueEnv* env) {
  const References& r = *references_;
  const size_t n = pids.size();
  variant::VariantList empty(n);
  if (!r.RawData) return empty;
  auto store = r.RawData->GetRawDataStore(data_.Location, env);

  auto decimals = [&](int64_t resultID) {
    std::vector<Decimal> out(n);
    FoundResult f = r.GetResult ? r.GetResult(resultID) : FoundResult{};
    if (!f.found || !f.calc) return out;
    variant::VariantList v = f.calc->GetValueMultiDecimal(pids, env);
    for (size_t i = 0; i < n && i < v.size(); ++i) out[i] = decimalOf(v[i]);
    return out;
  };
  std::vector<Decimal> t0 = decimals(kT0);
  bool subtractT0 = false, ignorePreStart = false;
  if (r.TimingPoints) {
    auto [tp, err] = r.TimingPoints->GetByName(data_.Location);
    if (!err && tp) {
      subtractT0 = r.TimingPoints->SubtractT0(data_.Location);
      ignorePreStart = r.TimingPoints->IgnorePreStart(data_.Location);
    }
  }
  const int64_t cutMode = r.IgnoreAfterFinishTimeLimit.load();
  std::vector<Decimal> ftls = cutMode < 1 ? std::vector<Decimal>(n) : decimals(kFinishTimeLimit);

  std::vector<int64_t> laps(n);
  std::vector<Decimal> minLaps(n);
  const int64_t code = rawDataFct_;
  const bool needLaps = code != kRawDataRules && code != 3 && code != 4;
  if (r.Fields) {
    if (needLaps && code != 0 && code != 13) {
      if (auto f = r.Fields->GetField("Contest.LapsDefault1", nullptr)) {
        variant::IntList l = f->GetValueMulti(pids, env).ToInt();
        for (size_t i = 0; i < n && i < l.size(); ++i) laps[i] = l[i];
      }
    }
    if (needLaps || code == kRawDataRules) {
      if (auto f = r.Fields->GetField("Contest.MinLapTime", nullptr)) {
        variant::DecimalList l = f->GetValueMulti(pids, env).ToDecimal();
        for (size_t i = 0; i < n && i < l.size(); ++i) minLaps[i] = l[i];
      }
    }
  }

  if (code == kRawDataRules) {
    if (!r.RawDataRules) return empty;
    engine::RuleInputs in{.t0 = t0,
                          .ftls = ftls,
                          .ftlMode = cutMode,
                          .minLapTimes = minLaps,
                          .subtractT0 = subtractT0,
                          .ignorePreStart = ignorePreStart};
    return r.RawDataRules->GetValueMulti(pids, data_.ID, *store, in, env);
  }
  const rawdatastore::RawDataStore::Columns c{
      .pids = pids, .t0 = t0, .laps = laps, .minLapTimes = minLaps, .ftls = ftls, .mode = cutMode};
  switch (code) {
    case 0:
      return store->CalcStart(c, subtractT0);
    case 1:
      return store->CalcFinish(c, subtractT0);
    case 2:
      return store->CalcChip(c);
    case 3:
      return store->CalcFirst(c, subtractT0);
    case 4:
      return store->CalcLast(c, subtractT0);
    case 5:
      return store->CalcSum(c);
    case 6:
      return store->CalcCount(c);
    case 7:
      return store->CalcLastLap(c);
    case 8:
      return store->CalcMinLap(c);
    case 9:
      return store->CalcAvgLap(c);
    case 10:
      return store->CalcMaxLap(c);
    case 11:
      return store->CalcLap1MT0(c);
    case 12:
      return store->CalcAfterLastLap(c, subtractT0);
    case 13:
      return store->CalcLap1Net(c);
    case kRawDataLapNo:
      return store->CalcLapNo(c, rawDataFctLap_, subtractT0);
    case kRawDataReadNo:
      return store->CalcReadNo(c, rawDataFctLap_, subtractT0);
    default:
      return empty;
  }
}

TimeList Result::calcStartFinish(const gen::PartIDList& pids, gen::GetValueEnv* env, bool start) {
  const References& r = *references_;
  const size_t n = pids.size();
  TimeList out(n);
  if (n == 0 || !r.Fields) return out;
  fields::FieldPtr f =
      r.Fields->GetField(start ? "Contest.StartResult" : "Contest.FinishResult", nullptr);
  if (!f) return out;
  variant::IntList source = f->GetValueMulti(pids, env).ToInt();
  auto splitTimes = [&](const gen::PartIDList& which) {
    if (!r.Splits) return TimeList(which.size());
    return start ? r.Splits->GetFirstSplitTimes(which, env)
                 : r.Splits->GetLastSplitTimes(which, env);
  };
  auto resultTimes = [&](int64_t id, const gen::PartIDList& which) {
    FoundResult c = r.GetResult ? r.GetResult(id) : FoundResult{};
    if (!c.found || !c.calc) return TimeList(which.size());
    return c.calc->GetItems(which, false, env);
  };
  auto [first, same] = source.IsAllTheSame();
  if (same && first != 0) {
    if (first == -1) return splitTimes(pids);
    if (first > 0) return resultTimes(first, pids);
    // A number below -1 names no source: the start answers nothing, the
    // finish takes it as the first result.
    if (start) return out;
  }
  variant::IntList contests;
  bool contestsRead = false;
  for (size_t i = 0; i < n; ++i) {
    const int64_t s = source[i];
    gen::PartIDList one{pids[i]};
    if (s == -1) {
      out[i] = splitTimes(one)[0];
    } else if (s > 0) {
      out[i] = resultTimes(s, one)[0];
    } else {
      if (!contestsRead) {
        if (auto cf = r.Fields->GetField("Contest", nullptr)) {
          contests = cf->GetValueMulti(pids, env).ToInt();
        }
        contestsRead = true;
      }
      if (i >= contests.size() || contests[i] == 0 || !r.GetFirstResultCalculator) continue;
      FoundResult fr = r.GetFirstResultCalculator();
      if (fr.found && fr.calc) out[i] = fr.calc->GetItems(one, false, env)[0];
    }
  }
  return out;
}

}  // namespace omnix::calculator
