#include "omnixserver/pkg/events/engine/teamscores/calculator/team_score.h"

#include <algorithm>
#include <mutex>
#include <shared_mutex>
#include <thread>
#include <utility>

#include "lib/helpers/general/general.h"
#include "lib/helpers/rpanic/rpanic.h"
#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"
#include "omnixserver/pkg/events/engine/results/results.h"
#include "omnixserver/pkg/events/engine/timingpoints/timing_points.h"

namespace omnix::teamscores::calculator {

namespace {

// A non-owning handle of a context the caller owns, for the guard's interface.
std::shared_ptr<gen::GetValueEnv> borrow(gen::GetValueEnv* env) {
  return std::shared_ptr<gen::GetValueEnv>(std::shared_ptr<void>(), env);
}

// The field text of result k's exact and rounded values: a positive ID names
// that result, a negative one the finish, 0 no result (the decimal value is
// the constant 0, the rounded one nothing).
std::string decimalText(int64_t id) {
  if (id > 0) return "DECIMALTIME" + std::to_string(id);
  if (id < 0) return "DECIMALTIME";
  return "0";
}
std::string roundedText(int64_t id) {
  if (id > 0) return "ROUNDEDTIME" + std::to_string(id);
  if (id < 0) return "ROUNDEDTIME";
  return "null";
}

// The exact-value key of a club during a full calculation: one place per
// assigning field whose column is typed; a bucket only, match decides.
std::string clubKey(const std::vector<variant::Variant>& values, const std::array<bool, 4>& typed) {
  std::string key;
  for (size_t i = 0; i < values.size() && i < 4; ++i) {
    if (typed[i]) {
      key += std::to_string(values[i].getType());
      key += ':';
      key += values[i].toString();
    }
    key += '\x1f';
  }
  return key;
}

// Whether result k has no ID: its exact value is the constant 0 and its
// rounded value nothing, for every participant.
bool resultConstant(const model::TeamScore& def, int k) {
  const std::array<int64_t, 4> ids{def.ResultID1, def.ResultID2, def.ResultID3, def.ResultID4};
  return ids[static_cast<size_t>(k)] == 0;
}

// Whether every exact-value column held per row has numbers of one kind
// (decimals or whole numbers) besides empty values: the member order over
// them is then a total order that a sort reproduces.
bool keysSortable(const valueTable& vt) {
  for (size_t c = 0; c < 4; ++c) {
    if (vt.shared[c]) continue;
    variant::Type kind = variant::TypeEmpty;
    for (uint32_t r = 0; r < vt.count; ++r) {
      const variant::Type t = vt.rows[c][r].getType();
      if (t == variant::TypeEmpty || t == kind) continue;
      if (kind != variant::TypeEmpty) return false;
      if (t != variant::TypeRDecimal && t != variant::TypeRInt) return false;
      kind = t;
    }
  }
  return true;
}

}  // namespace

std::string ToString(LapFieldType t) {
  switch (t) {
    case kLapDecimal:
      return ".Decimal";
    case kLapGunDecimal:
      return ".Gun.Decimal";
    case kLapGun:
      return ".Gun";
    case kLapTODDecimal:
      return ".TOD.Decimal";
    case kLapTOD:
      return ".TOD";
    case kLapAbsDecimal:
      return ".Abs.Decimal";
    case kLapAbs:
      return ".Abs";
    case kLapParticipant:
      return ".P";
    default:
      return "";
  }
}

TeamScore::TeamScore(DefinitionPtr data, Services services)
    : data_(data ? std::move(data) : std::make_shared<const model::TeamScore>()),
      dataCopyForCalc_(data_),
      services_(std::move(services)),
      clock_(services_.clock),
      calcMux_(std::make_unique<fields::CalcMux>(
          services_.dlm ? services_.dlm : std::make_shared<fields::DeadlockMap>())),
      state_(std::make_unique<state>()) {
  if (!services_.logAugmentor) services_.logAugmentor = gen::NewLogAugmentor();
  if (!services_.dlm) services_.dlm = std::make_shared<fields::DeadlockMap>();
  if (services_.settings != nullptr) {
    collator_ = std::make_unique<variant::Collator>(services_.settings->GetCollator());
  }
  lastUse_ = now();
}

std::shared_ptr<TeamScore> NewTeamScoreFromModel(DefinitionPtr data, const Services& services) {
  auto ts = std::make_shared<TeamScore>(std::move(data), services);
  ts->registerDependencies();
  return ts;
}

// ---- Life cycle ------------------------------------------------------------------

DefinitionPtr TeamScore::definition() const {
  std::shared_lock lock(dataMux_);
  return data_;
}

DefinitionPtr TeamScore::copyForCalc() {
  std::unique_lock lock(dataMux_);
  dataCopyForCalc_ = data_;
  return dataCopyForCalc_;
}

void TeamScore::markUsed() {
  std::unique_lock lock(lastUseMux_);
  lastUse_ = now();
}

Clock::time_point TeamScore::LastUse() const {
  std::shared_lock lock(lastUseMux_);
  return lastUse_;
}

void TeamScore::Calculate(gen::GetValueEnv* env, const std::function<void()>& readFn) {
  markUsed();
  std::shared_ptr<gen::GetValueEnv> e = env != nullptr ? borrow(env) : nullptr;
  calcMux_->TryCalc(
      e, [&] { calculate(e.get()); }, [&](bool) { readFn(); });
}

void TeamScore::read(gen::GetValueEnv* env, const std::function<void()>& fn) { Calculate(env, fn); }

void TeamScore::UpdateModel(DefinitionPtr model) {
  {
    std::unique_lock lock(dataMux_);
    data_ = model ? std::move(model) : std::make_shared<const model::TeamScore>();
  }
  {
    std::lock_guard lock(fieldsSetMux_);
    resolved_.reset();
  }
  calcMux_->Recalc();
  if (services_.deps != nullptr) {
    services_.deps->UpdateMyDependencies(entityID_);
    services_.deps->EntityDataChanged(entityID_, 0);
  }
}

void TeamScore::Rescore() { reset(); }

void TeamScore::reset() {
  calcMux_->Recalc();
  if (services_.deps != nullptr) services_.deps->EntityDataChanged(entityID_, 0);
}

void TeamScore::Destroy() {
  if (services_.deps != nullptr) services_.deps->EntityDataChanged(entityID_, 0);
  unregisterDependencies();
  // The model is dropped under the guard, so no read can be inside it.
  auto env = gen::NewGetValueEnv();
  calcMux_->TryUpdate(env, [&](gen::GetValueEnv*) {
    state_ = std::make_unique<state>();
    spare_.reset();
  });
  calcMux_->Recalc();
}

bool TeamScore::IsCalculated() const { return calcMux_->GetCalculated(); }

bool TeamScore::IsRealTime() {
  if (realTimeCalc_.load() == 0) GetDependency();
  return realTimeCalc_.load() == 1;
}

// ---- Dependencies ------------------------------------------------------------------

void TeamScore::registerDependencies() {
  if (services_.deps == nullptr) return;
  DefinitionPtr def = definition();
  entityID_ = services_.deps->RegisterEntity("TeamScore" + std::to_string(def->ID), def->Name,
                                             shared_from_this());
  dependencies::Listeners& l = services_.deps->Listeners();
  auto self = shared_from_this();
  l.AddParticipantAddedListener(self);
  l.AddParticipantDeletedListener(self);
}

void TeamScore::unregisterDependencies() {
  if (services_.deps == nullptr) return;
  services_.deps->UnregisterEntity(entityID_);
  dependencies::Listeners& l = services_.deps->Listeners();
  l.RemoveParticipantAddedListener(this);
  l.RemoveParticipantDeletedListener(this);
}

TeamScore::resolvedPtr TeamScore::setFields() {
  std::lock_guard lock(fieldsSetMux_);
  if (resolved_) return resolved_;
  DefinitionPtr def = definition();
  auto rf = std::make_shared<resolvedFields>();
  fields::Fields* f = services_.fields;
  if (f != nullptr) {
    if (!def->Filter.empty()) rf->filter = f->GetField(def->Filter, nullptr);
    for (const std::string* g :
         {&def->Grouping1, &def->Grouping2, &def->Grouping3, &def->Grouping4}) {
      if (!g->empty()) rf->groupFields.push_back(f->GetField(*g, nullptr));
    }
    for (const std::string* a :
         {&def->Assigning1, &def->Assigning2, &def->Assigning3, &def->Assigning4}) {
      if (!a->empty()) rf->assignFields.push_back(f->GetField(*a, nullptr));
    }
    const std::array<int64_t, 4> ids{def->ResultID1, def->ResultID2, def->ResultID3,
                                     def->ResultID4};
    for (size_t k = 0; k < 4; ++k) {
      rf->resultDecimal[k] = f->GetField(decimalText(ids[k]), nullptr);
      rf->resultRounded[k] = f->GetField(roundedText(ids[k]), nullptr);
    }
    if (!def->TeamSort.empty()) {
      for (const std::string& item : helpers::SplitFieldList(def->TeamSort)) {
        const std::string upper = helpers::ToUpper(item);
        const bool desc = upper.size() > 4 && upper.ends_with(" DESC");
        const std::string text = desc ? item.substr(0, item.size() - 5) : item;
        rf->teamSortFields.push_back(f->GetField(text, nullptr));
        rf->teamSortDesc.push_back(desc);
      }
    }
    rf->sex = f->GetField("Sex", nullptr);
  }
  resolved_ = std::move(rf);
  return resolved_;
}

std::shared_ptr<const dependency::Dependency> TeamScore::GetDependency() {
  DefinitionPtr def = copyForCalc();
  resolvedPtr rf = setFields();
  auto d = std::make_shared<dependency::Dependency>();
  if (rf->filter) rf->filter->AddDependency(*d);
  for (const fields::FieldPtr& f : rf->groupFields) f->AddDependency(*d);
  for (const fields::FieldPtr& f : rf->assignFields) f->AddDependency(*d);
  for (const fields::FieldPtr& f : rf->teamSortFields) f->AddDependency(*d);
  for (const fields::FieldPtr& f : rf->resultRounded) {
    if (f) f->AddDependency(*d);
  }
  if (def->LapTimes > 0 && services_.fields != nullptr) {
    fields::Fields& fl = *services_.fields;
    fl.GetField("FinishTimeLimit", nullptr)->AddDependency(*d);
    if (services_.results != nullptr) {
      d->AddEntities(services_.results->EntityIDsPerTimingPoint(def->LapModeLocation));
    }
    if (!def->LapModeLocation.empty() && services_.timingPoints != nullptr &&
        services_.rawData != nullptr) {
      auto [tp, err] = services_.timingPoints->GetByName(def->LapModeLocation);
      if (!err && tp && tp->Type == kRawDataTimingPointType) {
        const int64_t id = services_.rawData->GetRawDataStoreEntityID(def->LapModeLocation);
        if (!d->existing(id)) d->AddEntity(id);
      }
    }
    if (def->LapTimesSubtractT0) fl.GetField("T0", nullptr)->AddDependency(*d);
    for (int64_t id : {def->LapTimesPenaltyLapsResult, def->LapTimesPenaltyTimeResult}) {
      if (id <= 0) continue;
      std::string text = "T";
      text += std::to_string(id);
      fl.GetField(text, nullptr)->AddDependency(*d);
    }
  }
  realTimeCalc_ = (d->InterRecordDependency || !def->RealTime) ? -1 : 1;
  return d;
}

void TeamScore::InfluentialsChangedConfigNotification() { realTimeCalc_ = 0; }

// ---- Full calculation ----------------------------------------------------------------

void TeamScore::calculate(gen::GetValueEnv* env) {
  DefinitionPtr def = copyForCalc();
  if (services_.settings != nullptr) {
    const variant::Variant v = services_.settings->GetValueNoError(kSettingIgnoreAfterFinishLimit);
    ignoreAfterFinishTimeLimit_ = v.IsEmpty() ? 0 : v.toInt();
  } else {
    ignoreAfterFinishTimeLimit_ = 0;
  }
  const std::string id = std::to_string(def->ID);
  log::Info().Msg("Calculating TeamScore " + id, *services_.logAugmentor, gen::EnvAugmenter{env});
  gen::DepthInc(env);
  resolvedPtr rf = setFields();
  // The model before the current one is rebuilt in place; the current one
  // stays readable until the new one is installed.
  std::unique_ptr<state> st = std::move(spare_);
  if (st) {
    st->clear();
  } else {
    st = std::make_unique<state>();
  }
  st->groups.reserve(10);
  st->clubs.reserve(20);
  valueTable& vt = st->values;
  for (size_t k = 0; k < 4; ++k) {
    // A result without ID reads the same constant for everyone.
    const bool constant = resultConstant(*def, static_cast<int>(k));
    vt.shared[k] = vt.shared[4 + k] = constant;
  }
  if (services_.fields != nullptr) {
    fields::Fields& fl = *services_.fields;
    fields::Query q = fl.GetQuery(rf->filter, rf->assignFields, {}, nullptr, 0, 0, env);
    const gen::PartIDList& pids = q.ResultArray();
    gen::PartID maxPID = 0;
    for (gen::PartID p : pids) maxPID = std::max(maxPID, p);
    st->participants.assign(static_cast<size_t>(maxPID) + kParticipantsSpareAtCalc, participant());

    // The columns: assigning values, the result values held per row, sex.
    const size_t na = rf->assignFields.size();
    std::vector<fields::FieldPtr> cols = rf->assignFields;
    std::vector<int> perRow;  // value table column of each result column asked for
    for (int c = 0; c < valueTable::kColumns; ++c) {
      const auto i = static_cast<size_t>(c);
      if (vt.shared[i]) continue;
      perRow.push_back(c);
      cols.push_back(c < 4 ? rf->resultDecimal[i] : rf->resultRounded[i - 4]);
    }
    cols.push_back(rf->sex);
    std::vector<variant::RList> vals;
    if (!pids.empty()) vals = fl.MultiEvalArraySimple(pids, cols, env);
    std::array<bool, 4> typed{};
    for (size_t a = 0; a < na && a < 4; ++a) {
      typed[a] = vals.size() > a && vals[a].Kind() != variant::ListKind::kVariant;
    }
    variant::StringList sex;
    if (!pids.empty()) sex = vals.back().ToString();

    // Row i holds the values of the i-th participant of the list.
    vt.count = static_cast<uint32_t>(pids.size());
    for (size_t j = 0; j < perRow.size() && !pids.empty(); ++j) {
      std::vector<variant::Variant>& column = vt.rows[static_cast<size_t>(perRow[j])];
      column.resize(pids.size());
      vals[na + j].Visit([&](const auto& l) {
        for (size_t i = 0; i < column.size(); ++i) {
          column[i] = i < l.size() ? variant::list_detail::ElementVariant(l[i])
                                   : l.Item(static_cast<int64_t>(i));
        }
      });
    }
    for (size_t c = 0; c < vt.shared.size(); ++c) {
      if (!vt.shared[c]) continue;
      for (gen::PartID p : pids) {
        if (p <= 0) continue;
        const fields::FieldPtr& f = c < 4 ? rf->resultDecimal[c] : rf->resultRounded[c - 4];
        vt.one[c] = f ? f->GetValue(p, env) : variant::Variant();
        vt.known[c] = true;
        break;
      }
    }
    // With numbers of one kind per result the member order is a plain sort
    // over keys; other values keep the insertion one member at a time.
    const bool sortable = keysSortable(vt);

    work w{*st, *def, *rf, env, true, -1, {}};
    std::unordered_map<std::string, std::vector<int32_t>> byKey;
    std::vector<variant::Variant> values(na);
    int32_t previous = -1;
    for (size_t i = 0; i < pids.size(); ++i) {
      const gen::PartID pid = pids[i];
      if (pid < 0) continue;  // dummies never take part in the stored model
      const auto row = static_cast<int64_t>(i);
      for (size_t a = 0; a < na; ++a) values[a] = vals[a].Item(row);
      int32_t ci = -1;
      if (previous >= 0 &&
          matchValues(st->clubs[static_cast<size_t>(previous)]->assignValues, values)) {
        ci = previous;
      } else {
        std::vector<int32_t>& bucket = byKey[clubKey(values, typed)];
        for (int32_t c : bucket) {
          if (matchValues(st->clubs[static_cast<size_t>(c)]->assignValues, values)) {
            ci = c;
            break;
          }
        }
        if (ci < 0) {
          std::unique_ptr<club> c = st->newClub();
          c->assignValues = values;
          ci = static_cast<int32_t>(st->clubs.size());
          st->clubs.push_back(std::move(c));
          bucket.push_back(ci);
        }
      }
      previous = ci;
      participant& p = *getOrCreateParticipant(*st, pid);
      p.clubIndex = ci;
      p.teamIndex = -1;
      p.row = static_cast<uint32_t>(i);
      p.hasValues = true;
      const bool female = sex[i] == "f";
      const bool hasValue = !vt.at(p, 0).IsEmpty();
      if (!sortable) {
        insertInitial(w, ci, pid, female, hasValue);
        continue;
      }
      p.female = female;
      club& c = *st->clubs[static_cast<size_t>(ci)];
      (female ? c.membersF : c.membersM).push_back(pid);
      if (hasValue) ++(female ? c.countWithTimeF : c.countWithTimeM);
    }
    if (sortable) {
      for (auto& c : st->clubs) {
        orderMembers(w, c->membersM, c->countWithTimeM);
        orderMembers(w, c->membersF, c->countWithTimeF);
      }
    }
    for (size_t c = 0; c < st->clubs.size(); ++c) checkTeams(w, static_cast<int32_t>(c));
    for (auto& g : st->groups) sortAndRank(*def, *st, *g);
  }
  spare_ = std::move(state_);
  state_ = std::move(st);
  gen::DepthDec(env);
  log::Info().Msg("TeamScore " + id + " calculated.", *services_.logAugmentor,
                  gen::EnvAugmenter{env});
  if (services_.deps != nullptr) services_.deps->EntityCalculated(entityID_);
}

// ---- Incremental changes ----------------------------------------------------------------

bool TeamScore::maintainable() {
  if (realTimeCalc_.load() != 1) return false;
  return now() - LastUse() <= kIdleResetAfter;
}

void TeamScore::Update(gen::PartIDList pids) {
  rpanic::Handler("TeamScore.Update").Run([&] {
    if (pids.empty()) return;
    if (!IsCalculated()) return;
    if (realTimeCalc_.load() != 1 || pids[0] == 0 || !maintainable()) {
      reset();
      return;
    }
    bool changed = false;
    auto env = gen::NewGetValueEnv();
    calcMux_->TryUpdate(env, [&](gen::GetValueEnv* e) {
      DefinitionPtr def;
      {
        std::shared_lock lock(dataMux_);
        def = dataCopyForCalc_;
      }
      resolvedPtr rf = setFields();
      work w{*state_, *def, *rf, e, false, -1, {}};
      variant::BoolList pass;
      if (rf->filter) pass = rf->filter->GetValueMulti(pids, e).ToBool();
      for (size_t i = 0; i < pids.size(); ++i) {
        const gen::PartID pid = pids[i];
        if (pid <= 0) continue;
        if (updateOne(w, pid, !rf->filter || pass[i])) changed = true;
      }
    });
    if (changed && services_.deps != nullptr) services_.deps->EntityDataChanged(entityID_, 0);
  });
}

bool TeamScore::updateOne(work& w, gen::PartID pid, bool passes) {
  if (!passes) return removeOne(w, pid);
  participant* p = getOrCreateParticipant(w.st, pid);
  std::vector<variant::Variant> values;
  values.reserve(w.rf.assignFields.size());
  for (const fields::FieldPtr& f : w.rf.assignFields) values.push_back(f->GetValue(pid, w.env));
  const int32_t previous = p->clubIndex;
  int32_t ci = getOrCreateClub(w.st, values, previous);
  if (previous >= 0 && previous != ci) remove(w, previous, pid);
  // remove may have cleared the entry; it is still the same object.
  p = getOrCreateParticipant(w.st, pid);
  const variant::Variant sex = w.rf.sex ? w.rf.sex->GetValue(pid, w.env) : variant::Variant();
  p->female = !sex.IsEmpty() && sex.toString() == "f";
  p->clubIndex = ci;
  readValues(w, *p, pid);
  p->teamIndex = -1;
  insertChange(w, ci, pid);
  return true;
}

void TeamScore::readValues(work& w, participant& p, gen::PartID pid) {
  valueTable& vt = w.st.values;
  if (p.row == kNoRow) p.row = vt.add();
  for (size_t c = 0; c < vt.rows.size(); ++c) {
    if (vt.shared[c] && vt.known[c]) continue;
    const fields::FieldPtr& f = c < 4 ? w.rf.resultDecimal[c] : w.rf.resultRounded[c - 4];
    variant::Variant v = f ? f->GetValue(pid, w.env) : variant::Variant();
    if (vt.shared[c]) {
      vt.one[c] = std::move(v);
      vt.known[c] = true;
    } else {
      vt.rows[c][p.row] = std::move(v);
    }
  }
  p.hasValues = true;
}

bool TeamScore::removeOne(work& w, gen::PartID pid) {
  participant* p = getParticipant(w.st, pid);
  if (p == nullptr || p->clubIndex < 0) return false;
  const bool inTeam = p->teamIndex >= 0;
  remove(w, p->clubIndex, pid);
  // The entry is dropped; its row and lap entry stay with the slot for reuse.
  participant& slot = w.st.participants[static_cast<size_t>(pid)];
  const uint32_t row = slot.row;
  const int32_t laps = slot.laps;
  slot = participant();
  slot.row = row;
  slot.laps = laps;
  return inTeam;
}

errors::Error TeamScore::OnParticipantAdded(gen::PartID pid) {
  Update(gen::PartIDList{std::vector<gen::PartID>{pid}});
  return nullptr;
}

errors::Error TeamScore::OnParticipantDeleted(const gen::PartIDList& pids) {
  if (pids.empty()) return nullptr;
  if (!IsCalculated()) return nullptr;
  if (realTimeCalc_.load() != 1 || pids[0] == 0 || !maintainable()) {
    reset();
    return nullptr;
  }
  bool changed = false;
  auto env = gen::NewGetValueEnv();
  calcMux_->TryUpdate(env, [&](gen::GetValueEnv* e) {
    DefinitionPtr def;
    {
      std::shared_lock lock(dataMux_);
      def = dataCopyForCalc_;
    }
    resolvedPtr rf = setFields();
    work w{*state_, *def, *rf, e, false, -1, {}};
    for (gen::PartID pid : pids) {
      if (pid > 0 && removeOne(w, pid)) changed = true;
    }
  });
  if (changed && services_.deps != nullptr) services_.deps->EntityDataChanged(entityID_, 0);
  return nullptr;
}

// ---- Ranks -------------------------------------------------------------------------------

int64_t TeamScore::GetRank(gen::PartID pid, gen::GetValueEnv* env) {
  int64_t out = 0;
  read(env, [&] {
    const participant* p = getParticipant(*state_, pid);
    if (p == nullptr || p->clubIndex < 0 || p->teamIndex < 0) return;
    const club& c = *state_->clubs[static_cast<size_t>(p->clubIndex)];
    if (static_cast<size_t>(p->teamIndex) >= c.teams.size()) return;
    out = c.teams[static_cast<size_t>(p->teamIndex)]->displayRank;
  });
  return out;
}

int64_t TeamScore::GetMaxRank(gen::PartID pid, gen::GetValueEnv* env) {
  int64_t out = 0;
  read(env, [&] {
    const team* t = getTeam(*state_, pid);
    if (t == nullptr || t->groupIndex < 0) return;
    out = static_cast<int64_t>(state_->groups[static_cast<size_t>(t->groupIndex)]->items.size());
  });
  return out;
}

gen::PartIDList TeamScore::GetPIDArray(int64_t rankFrom, int64_t rankTo, int64_t position,
                                       gen::GetValueEnv* env) {
  gen::PartIDList out;
  auto members = [&](const team& t) {
    if (position == 0) {
      out.insert(out.end(), t.membersAll.begin(), t.membersAll.end());
    } else if (position > 0 && static_cast<int64_t>(t.membersAll.size()) >= position) {
      out.push_back(t.membersAll[static_cast<size_t>(position - 1)]);
    }
  };
  read(env, [&] {
    if (rankFrom > 0 || rankTo > 0) {
      for (const auto& g : state_->groups) {
        for (size_t i = 0; i < g->items.size(); ++i) {
          const auto j = static_cast<int64_t>(i) + 1;
          if (rankFrom > 0 && j < rankFrom) continue;
          const groupItem& it = g->items[i];
          const team& t = *state_->clubs[static_cast<size_t>(it.clubIndex)]
                               ->teams[static_cast<size_t>(it.teamIndex)];
          if (rankTo > 0 && j > rankTo && t.displayRank > rankTo) break;
          members(t);
        }
      }
      return;
    }
    for (const auto& c : state_->clubs) {
      for (const auto& t : c->teams) {
        if (t->complete) members(*t);
      }
    }
  });
  return out;
}

}  // namespace omnix::teamscores::calculator
