#include "omnixserver/pkg/events/engine/rawdata/raw_data.h"

#include <algorithm>
#include <charconv>
#include <utility>

#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::rawdata {

namespace {

// The integers of a comma-separated setting; pieces that are no integer are skipped.
std::vector<int64_t> parseIDList(const variant::Variant& v) {
  std::vector<int64_t> out;
  if (v.IsEmpty()) return out;
  const std::string text = v.toString();
  size_t start = 0;
  while (start <= text.size()) {
    size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string_view piece =
        helpers::TrimSpace(std::string_view(text).substr(start, comma - start));
    int64_t n = 0;
    auto [ptr, ec] = std::from_chars(piece.data(), piece.data() + piece.size(), n);
    if (!piece.empty() && ec == std::errc() && ptr == piece.data() + piece.size()) {
      out.push_back(n);
    }
    start = comma + 1;
  }
  return out;
}

bool contains(const std::vector<int64_t>& l, int64_t v) {
  return std::find(l.begin(), l.end(), v) != l.end();
}

template <class T, class F>
dbmodel::RawDataOption listOption(std::vector<T> values, F set) {
  return [values = std::move(values), set](dbmodel::RawDataOptions& o) { set(o, values); };
}

}  // namespace

RawData::RawData(fields::Fields* fields, std::shared_ptr<gen::PartIDs> partIDs,
                 std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la,
                 fields::Settings* settings, dependencies::Dependencies* deps)
    : fields_(fields),
      partIDs_(std::move(partIDs)),
      db_(std::move(db)),
      logAugmentor_(la ? std::move(la) : gen::NewLogAugmentor()),
      settings_(settings),
      dependencies_(deps) {}

std::shared_ptr<RawData> NewRawData(fields::Fields* fields, std::shared_ptr<gen::PartIDs> partIDs,
                                    memdb::MemDB& memDB, std::shared_ptr<gen::LogAugmentor> la,
                                    fields::Settings* settings, dependencies::Dependencies* deps) {
  auto rd = std::make_shared<RawData>(fields, std::move(partIDs), memDB.DB(), std::move(la),
                                      settings, deps);
  rd->registerDependencies();
  rd->loadSettings();
  return rd;
}

void RawData::registerDependencies() {
  if (dependencies_ == nullptr) return;
  auto& l = dependencies_->Listeners();
  auto self = shared_from_this();
  l.AddSettingChangedListener(self);
  l.AddParticipantDeletedListener(self);
  l.AddTimingPointDeletedListener(self);
}

void RawData::loadSettings() {
  std::vector<int64_t> accepted, ignored;
  if (settings_ != nullptr) {
    accepted = parseIDList(settings_->GetValueNoError("TimingAcceptedOrderIDs"));
    ignored = parseIDList(settings_->GetValueNoError("TimingIgnoredOrderIDs"));
  }
  std::unique_lock lock(localMux_);
  acceptedOrderIDs_ = std::move(accepted);
  ignoredOrderIDs_ = std::move(ignored);
}

bool RawData::ignoredLocked(int64_t orderID) const {
  if (orderID != 0 && !acceptedOrderIDs_.empty() && !contains(acceptedOrderIDs_, orderID)) {
    return true;
  }
  return contains(ignoredOrderIDs_, orderID);
}

bool RawData::IsIgnoredOrderID(int64_t orderID) const {
  std::shared_lock lock(localMux_);
  return ignoredLocked(orderID);
}

rawdatastore::MemRawData RawData::mem(const model::RawData& rd) {
  return rawdatastore::MemRawData{.Time = rd.Time,
                                  .RSSI = static_cast<int8_t>(rd.Passing.RSSI & 0xff),
                                  .IsManual = rd.Result == kResultManual};
}

gen::PartID RawData::pidOf(int64_t recordID) const {
  if (!partIDs_) return 0;
  auto [pid, ok] = partIDs_->IDIndex->Get(recordID);
  return ok ? pid : 0;
}

// ---- Stores ----

RawData::StorePtr RawData::getRawDataStore(std::string_view name) const {
  auto it = rawDataCache_.find(helpers::ToUpper(name));
  return it == rawDataCache_.end() ? nullptr : it->second;
}

RawData::StorePtr RawData::addRawDataStore(std::string_view name) {
  StorePtr s = rawdatastore::NewRawDataStore(dependencies_, std::string(name));
  rawDataCache_[helpers::ToUpper(name)] = s;
  return s;
}

RawData::StorePtr RawData::lookup(std::string_view name) const {
  std::shared_lock lock(localMux_);
  return getRawDataStore(name);
}

RawData::StorePtr RawData::addOrGetRawDataStore(std::string_view name) {
  if (StorePtr s = lookup(name)) return s;
  std::unique_lock lock(localMux_);
  if (StorePtr s = getRawDataStore(name)) return s;
  return addRawDataStore(name);
}

std::vector<RawData::StorePtr> RawData::snapshot() const {
  std::shared_lock lock(localMux_);
  std::vector<StorePtr> out;
  out.reserve(rawDataCache_.size());
  for (const auto& [name, s] : rawDataCache_) out.push_back(s);
  return out;
}

errors::Error RawData::FillCache() {
  if (rawDataLoaded_.load()) return nullptr;
  bool announce = false;
  errors::Error err;
  {
    std::unique_lock lock(localMux_);
    if (rawDataLoaded_.load()) return nullptr;
    err = fillCache();
    if (err) {
      // Left unfilled: the next use reads the file again instead of taking
      // the empty stores for an event without detections.
      fillFailed_ = true;
      log::Error().Err(err, "error loading raw data cache", *logAugmentor_);
    } else {
      rawDataLoaded_.store(true);
      announce = fillFailed_;
      fillFailed_ = false;
    }
  }
  // What was calculated while the file could not be read is out of date.
  if (announce) notifyAll(0);
  return err;
}

errors::Error RawData::fillCache() {
  log::Info().Msg("Start loading raw data", *logAugmentor_);
  if (!db_) return errors::New("could not get raw data from db: no event file");
  auto [rows, err] = db_->RawDataFillCache();
  if (err) return errors::WithMsg(err, "could not get raw data from db");
  // A store may be held by a calculator from before a reset: write under its lock.
  auto pass = [&](const gen::IndexReader* idx) {
    StorePtr store;
    const std::string* prevTP = nullptr;
    for (const model::RawDataReduced& r : rows) {
      if (r.Invalid || ignoredLocked(r.OrderID)) continue;
      if (prevTP == nullptr || *prevTP != r.TimingPoint) {
        store = getRawDataStore(r.TimingPoint);
        if (!store) store = addRawDataStore(r.TimingPoint);
        prevTP = &r.TimingPoint;
      }
      gen::PartID pid = 0;
      if (idx != nullptr) {
        auto [p, ok] = idx->Get(r.PID);
        if (ok) pid = p;
      }
      const rawdatastore::MemRawData m{.Time = r.Time,
                                       .RSSI = static_cast<int8_t>(r.RSSI & 0xff),
                                       .IsManual = r.Result == kResultManual};
      if (pid <= 0 && r.IsMarker) {
        store->AddMarker(m);
      } else {
        store->Add(pid, m);
      }
    }
  };
  if (partIDs_) {
    partIDs_->IDIndex->Read([&](const gen::IndexReader& idx) { pass(&idx); });
  } else {
    pass(nullptr);
  }
  log::Info().Msgf("Raw data loaded, [%d] entries, [%d] timing points",
                   static_cast<int64_t>(rows.size()), static_cast<int64_t>(rawDataCache_.size()));
  return nullptr;
}

std::shared_ptr<rawdatastore::RawDataStore> RawData::GetRawDataStore(std::string_view timingPoint,
                                                                     gen::GetValueEnv*) {
  (void)FillCache();  // logged there; the store is answered as it stands
  return addOrGetRawDataStore(timingPoint);
}

int64_t RawData::GetRawDataStoreEntityID(std::string_view timingPoint) {
  return addOrGetRawDataStore(timingPoint)->EntityID();
}

int64_t RawData::GetRawDataStoreEntityIDMarkers(std::string_view timingPoint) {
  return addOrGetRawDataStore(timingPoint)->EntityIDMarkers();
}

std::vector<MemRawDataWithStore> RawData::GetSortedEntries(gen::PartID pid, decimal::Decimal ftl,
                                                           int64_t ftlMode, gen::GetValueEnv*) {
  (void)FillCache();
  std::vector<MemRawDataWithStore> out;
  for (const StorePtr& s : snapshot()) {
    std::vector<rawdatastore::MemRawData> entries =
        s->GetEntries(pid, decimal::Decimal(), ftl, ftlMode);
    if (entries.empty()) continue;
    if (out.empty() || out.back().RD.Time < entries.front().Time) {
      for (const auto& e : entries) out.push_back({e, s});
      continue;
    }
    std::vector<MemRawDataWithStore> merged;
    merged.reserve(out.size() + entries.size());
    size_t i = 0, j = 0;
    while (i < out.size() || j < entries.size()) {
      if (j < entries.size() && (i == out.size() || entries[j].Time <= out[i].RD.Time)) {
        merged.push_back({entries[j++], s});
      } else {
        merged.push_back(std::move(out[i++]));
      }
    }
    out = std::move(merged);
  }
  return out;
}

void RawData::notifyAll(gen::PartID pid) { notifyEntityDataChangedWithLock(std::nullopt, pid); }

void RawData::notifyEntityDataChangedWithLock(std::optional<std::string_view> name,
                                              gen::PartID pid) {
  if (dependencies_ == nullptr) return;
  std::vector<StorePtr> stores;
  if (name) {
    if (StorePtr s = lookup(*name)) stores.push_back(s);
  } else {
    stores = snapshot();
  }
  for (const StorePtr& s : stores) {
    dependencies_->EntityDataChanged(s->EntityID(), pid);
    dependencies_->EntityDataChanged(s->EntityIDMarkers(), pid);
  }
}

// ---- Writes ----

SaveResult RawData::Save(model::RawData& rd) {
  auto [id, err] = db_->RawDataCreate(rd);
  if (err) return {false, errors::WithMsg(err, "could not create raw data")};
  if (id != 0) {
    rd.ID = id;
    return {true, nullptr};
  }
  database::RawDataFindResult f = db_->RawDataFind(rd.TimingPoint, rd.PID, rd.Time);
  if (f.err) return {false, errors::WithMsg(f.err, "error finding raw data")};
  if (!f.found) return {false, errors::New("could not find raw data")};
  rd.ID = f.id;
  if (rd.Result != kResultKeep) {
    if (errors::Error uerr = db_->RawDataUpdateResult(f.id, rd.Result)) {
      log::Warn().Err(uerr, "warning, error in RawDateUpdateResult", *logAugmentor_);
    }
  }
  return {false, nullptr};
}

errors::Error RawData::Add(model::RawData& rd) {
  if (rd.Passing.Received.IsZero()) rd.Passing.Received = date::Now();
  auto [saved, err] = Save(rd);
  if (err) return err;
  if (!saved) return nullptr;
  updateTimeInfoCache(rd);
  if (rd.Invalid || IsIgnoredOrderID(rd.Passing.OrderID)) return nullptr;
  const gen::PartID pid = pidOf(rd.PID);
  if (rawDataLoaded_.load()) {
    StorePtr store = GetRawDataStore(rd.TimingPoint, nullptr);
    if (pid > 0) {
      store->Add(pid, mem(rd));
      if (dependencies_) dependencies_->EntityDataChanged(store->EntityID(), pid);
    } else if (rd.Passing.IsMarker) {
      store->AddMarker(mem(rd));
      if (dependencies_) dependencies_->EntityDataChanged(store->EntityIDMarkers(), 0);
    }
  }
  if (dependencies_ == nullptr) return nullptr;
  return dependencies_->Listeners().RawDataAdded(pid, rd, true);
}

errors::Error RawData::AddManual(std::string_view timingPoint, gen::PartID pid,
                                 decimal::Decimal time) {
  if (!partIDs_) return errors::New("no participants");
  auto [recordID, err] = partIDs_->IDByPID(pid);
  if (err) return err;
  model::RawData rd;
  rd.PID = recordID;
  rd.TimingPoint = std::string(timingPoint);
  rd.Time = time;
  rd.Result = kResultManual;
  rd.Passing.DeviceID = "Manual";
  return Add(rd);
}

errors::Error RawData::AddMarkerManual(std::string_view timingPoint, decimal::Decimal time) {
  model::RawData rd;
  rd.PID = -1;
  rd.TimingPoint = std::string(timingPoint);
  rd.Time = time;
  rd.Result = kResultManualMarker;
  rd.Passing.DeviceID = "Manual";
  rd.Passing.IsMarker = true;
  return Add(rd);
}

errors::Error RawData::Copy(gen::PartID from, gen::PartID to) {
  if (!partIDs_) return errors::New("no participants");
  auto [fromID, err1] = partIDs_->IDByPID(from);
  if (err1) return err1;
  auto [toID, err2] = partIDs_->IDByPID(to);
  if (err2) return err2;
  std::vector<dbmodel::RawDataOption> opts{[fromID](dbmodel::RawDataOptions& o) {
    o.PID = {fromID};
    o.PIDFilter = true;
  }};
  auto [records, err] = db_->RawDataLoad(opts);
  if (err) return err;
  for (const auto& src : records) {
    model::RawData rd = *src;
    rd.PID = toID;
    if (SaveResult s = Save(rd); s.err) return s.err;
    if (rd.Invalid || IsIgnoredOrderID(rd.Passing.OrderID) || !rawDataLoaded_.load()) continue;
    StorePtr store = GetRawDataStore(rd.TimingPoint, nullptr);
    store->Add(to, mem(rd));
    if (dependencies_) dependencies_->EntityDataChanged(store->EntityID(), to);
  }
  return nullptr;
}

errors::Error RawData::Swap(gen::PartID a, gen::PartID b) {
  if (!partIDs_) return errors::New("no participants");
  auto [idA, err1] = partIDs_->IDByPID(a);
  if (err1) return err1;
  auto [idB, err2] = partIDs_->IDByPID(b);
  if (err2) return err2;
  auto [listA, errA] = db_->RawDataByPID(idA);
  if (errA) return errA;
  auto [listB, errB] = db_->RawDataByPID(idB);
  if (errB) return errB;
  // The first participant's detections are parked under a number no
  // participant has: moved straight over, one identical to a detection of the
  // second participant (after a copy) would break the table's uniqueness.
  const auto parked = -idA - 1;
  for (const auto& r : listA) {
    if (errors::Error e = db_->RawDataUpdatePID(r->ID, parked)) return e;
  }
  for (const auto& r : listB) {
    if (errors::Error e = db_->RawDataUpdatePID(r->ID, idA)) return e;
  }
  for (const auto& r : listA) {
    if (errors::Error e = db_->RawDataUpdatePID(r->ID, idB)) return e;
  }
  if (rawDataLoaded_.load()) {
    for (const StorePtr& s : snapshot()) s->Swap(a, b);
    notifyAll(a);
    notifyAll(b);
  }
  return nullptr;
}

errors::Error RawData::DeleteByID(int64_t id) {
  auto [rd, err] = db_->RawDataByID(id);
  if (err) return errors::WithErrNo(err, -400);
  if (errors::Error derr = db_->RawDataDeleteByID(id)) return derr;
  resetTimeInfoCacheOnDelete(rd);
  if (!rawDataLoaded_.load()) return nullptr;
  StorePtr store;
  gen::PartID pid = 0;
  bool removed = false, marker = false;
  {
    std::shared_lock lock(localMux_);
    if (ignoredLocked(rd.Passing.OrderID)) return nullptr;
    store = getRawDataStore(rd.TimingPoint);
    if (!store) return nullptr;
    pid = pidOf(rd.PID);
    if (pid > 0) {
      removed = store->RemoveTime(pid, rd.Time);
    } else if (rd.Passing.IsMarker) {
      removed = store->RemoveMarker(rd.Time);
      marker = true;
    }
  }
  if (removed && dependencies_) {
    if (marker) {
      dependencies_->EntityDataChanged(store->EntityIDMarkers(), 0);
    } else {
      dependencies_->EntityDataChanged(store->EntityID(), pid);
    }
  }
  return nullptr;
}

errors::Error RawData::Delete(const gen::PartIDList& pids, const model::RawDataFilter& filter) {
  std::vector<dbmodel::RawDataOption> opts = GetFilterOptions(pids, filter);
  errors::Error err = opts.empty() ? db_->RawDataDeleteAll() : db_->RawDataDeleteWithOptions(opts);
  if (err) return err;
  {
    std::lock_guard lock(timeInfoMux_);
    resetTimeInfoCache();
  }
  if (rawDataLoaded_.load()) {
    for (const StorePtr& s : snapshot()) s->Clear();
    rawDataLoaded_.store(false);
    notifyAll(0);
  }
  return nullptr;
}

errors::Error RawData::SetInvalid(const gen::PartIDList& pids, bool invalid,
                                  const model::RawDataFilter& filter) {
  auto [records, err] = GetEntries(pids, filter, 0, 0, "ID");
  if (err) return err;
  std::vector<int64_t> ids;
  std::vector<std::shared_ptr<model::RawData>> changed;
  for (const auto& r : records) {
    if (r->Invalid != invalid) {
      ids.push_back(r->ID);
      changed.push_back(r);
    }
  }
  if (ids.empty()) return nullptr;
  if (errors::Error uerr = db_->RawDataBulkUpdateInvalid(ids, invalid)) return uerr;
  {
    std::lock_guard lock(timeInfoMux_);
    resetTimeInfoCache();
  }
  if (!rawDataLoaded_.load()) return nullptr;
  for (const auto& r : changed) {
    if (IsIgnoredOrderID(r->Passing.OrderID)) continue;
    StorePtr store = lookup(r->TimingPoint);
    if (!store) continue;
    const gen::PartID pid = pidOf(r->PID);
    if (pid > 0) {
      if (invalid) {
        store->RemoveTime(pid, r->Time);
      } else {
        store->Add(pid, mem(*r));
      }
      if (dependencies_) dependencies_->EntityDataChanged(store->EntityID(), pid);
    } else if (r->Passing.IsMarker) {
      if (invalid) {
        store->RemoveMarker(r->Time);
      } else {
        store->AddMarker(mem(*r));
      }
      if (dependencies_) dependencies_->EntityDataChanged(store->EntityIDMarkers(), 0);
    }
  }
  return nullptr;
}

errors::Error RawData::SetTimingPointBatch(const gen::PartIDList& pids,
                                           const std::string& timingPoint,
                                           const model::RawDataFilter& filter) {
  auto [records, err] = GetEntries(pids, filter, 0, 0, "ID");
  if (err) return err;
  std::vector<int64_t> ids;
  for (const auto& r : records) {
    if (r->TimingPoint != timingPoint) ids.push_back(r->ID);
  }
  if (ids.empty()) return nullptr;
  if (errors::Error uerr = db_->RawDataBulkUpdateTimingPoint(ids, timingPoint)) return uerr;
  if (!rawDataLoaded_.load()) return nullptr;
  StorePtr target = lookup(timingPoint);
  auto notify = [&](const StorePtr& s, gen::PartID pid, bool marker) {
    if (!dependencies_) return;
    if (marker) {
      dependencies_->EntityDataChanged(s->EntityIDMarkers(), 0);
    } else {
      dependencies_->EntityDataChanged(s->EntityID(), pid);
    }
  };
  for (const auto& r : records) {
    if (r->Invalid || IsIgnoredOrderID(r->Passing.OrderID)) continue;
    const gen::PartID pid = pidOf(r->PID);
    const bool marker = pid <= 0 && r->Passing.IsMarker;
    if (StorePtr old = lookup(r->TimingPoint)) {
      if (marker) {
        old->RemoveMarker(r->Time);
      } else {
        old->RemoveTime(pid, r->Time);
      }
      notify(old, pid, marker);
    }
    if (target) {
      r->TimingPoint = timingPoint;
      if (marker) {
        target->AddMarker(mem(*r));
      } else {
        target->Add(pid, mem(*r));
      }
      notify(target, pid, marker);
    }
  }
  return nullptr;
}

// ---- Queries ----

errors::Result<std::vector<int64_t>> RawData::recordIDs(const gen::PartIDList& pids) {
  std::vector<int64_t> out;
  if (pids.empty()) return {out, nullptr};
  fields::FieldPtr f = fields_ ? fields_->GetField("ID", nullptr) : nullptr;
  if (f) {
    variant::IntList ids = f->GetValueMulti(pids, nullptr).ToInt();
    out.assign(ids.begin(), ids.end());
    return {out, nullptr};
  }
  for (gen::PartID p : pids) {
    auto [id, err] = partIDs_ ? partIDs_->IDByPID(p) : errors::Result<int64_t>{0, nullptr};
    out.push_back(err ? 0 : id);
  }
  return {out, nullptr};
}

std::vector<dbmodel::RawDataOption> RawData::GetFilterOptions(const gen::PartIDList& pids,
                                                              const model::RawDataFilter& f) {
  using O = dbmodel::RawDataOptions;
  std::vector<dbmodel::RawDataOption> opts;
  if (!f.ID.empty()) {
    opts.push_back(listOption(f.ID, [](O& o, const auto& v) {
      o.ID = v;
      o.IDFilter = true;
    }));
  }
  if (f.MinID != 0) {
    opts.push_back([v = f.MinID](O& o) {
      o.MinID = v;
      o.MinIDFilter = true;
    });
  }
  if (f.MaxID != 0) {
    opts.push_back([v = f.MaxID](O& o) {
      o.MaxID = v;
      o.MaxIDFilter = true;
    });
  }
  if (!pids.empty()) {
    auto [ids, err] = recordIDs(pids);
    (void)err;
    opts.push_back(listOption(ids, [](O& o, const auto& v) {
      o.PID = v;
      o.PIDFilter = true;
    }));
  }
  if (!f.TimingPoint.empty()) {
    opts.push_back(listOption(f.TimingPoint, [](O& o, const auto& v) {
      o.TimingPoint = v;
      o.TimingPointFilter = true;
    }));
  }
  if (f.MinTime != decimal::Decimal()) {
    opts.push_back([v = f.MinTime](O& o) {
      o.MinTime = v;
      o.MinTimeFilter = true;
    });
  }
  if (f.MaxTime != decimal::Decimal()) {
    opts.push_back([v = f.MaxTime](O& o) {
      o.MaxTime = v;
      o.MaxTimeFilter = true;
    });
  }
#define OMNIX_RD_LIST(field, target, flag)                       \
  if (!f.field.empty()) {                                        \
    opts.push_back(listOption(f.field, [](O& o, const auto& v) { \
      o.target = v;                                              \
      o.flag = true;                                             \
    }));                                                         \
  }
  OMNIX_RD_LIST(Result, Result, ResultFilter)
  OMNIX_RD_LIST(DeviceID, DeviceID, DeviceIDFilter)
  OMNIX_RD_LIST(DeviceName, DeviceName, DeviceNameFilter)
  OMNIX_RD_LIST(Vodiruvizad, Vodiruvizad, TransponderFilter)
  OMNIX_RD_LIST(OrderID, OrderID, OrderIDFilter)
  OMNIX_RD_LIST(Hits, Hits, HitsFilter)
  OMNIX_RD_LIST(RSSI, RSSI, RSSIFilter)
  OMNIX_RD_LIST(LoopID, LoopID, LoopIDFilter)
  OMNIX_RD_LIST(Channel, ChannelID, ChannelIDFilter)
  OMNIX_RD_LIST(Battery, Battery, BatteryFilter)
  OMNIX_RD_LIST(Port, Port, PortFilter)
#undef OMNIX_RD_LIST
  if (!f.StatusFlags.empty()) {
    std::vector<dbmodel::RawDataStatusFlagFilter> flags;
    for (int64_t v : f.StatusFlags)
      flags.push_back(static_cast<dbmodel::RawDataStatusFlagFilter>(v));
    opts.push_back(listOption(flags, [](O& o, const auto& v) {
      o.StatusFlags = v;
      o.StatusFlagsFilter = true;
    }));
  }
  if (!f.FileNo.empty()) {
    opts.push_back(listOption(f.FileNo, [](O& o, const auto& v) {
      o.FileNo = v;
      o.FileNoFilter = true;
    }));
  }
  if (!f.PassingNo.empty()) {
    opts.push_back(listOption(f.PassingNo, [](O& o, const auto& v) {
      o.PassingNo = v;
      o.PassingNoFilter = true;
    }));
  }
  if (f.IsMarker.size() == 1) {
    opts.push_back([v = static_cast<bool>(f.IsMarker[0])](O& o) {
      o.IsMarker = v;
      o.IsMarkerFilter = true;
    });
  }
  return opts;
}

SortKey ParseSortKey(std::string_view key) {
  SortKey out;
  std::string k(key);
  const std::string upper = helpers::ToUpper(k);
  if (upper.size() > 4 && upper.ends_with(" DESC")) {
    out.descending = true;
    k.resize(k.size() - 5);
  }
  static const std::pair<const char*, dbmodel::RawDataSortOrder> kKeys[] = {
      {"id", dbmodel::RawDataSortOrderID},
      {"timingpoint", dbmodel::RawDataSortOrderTimingPoint},
      {"pid", dbmodel::RawDataSortOrderPID},
      {"time", dbmodel::RawDataSortOrderTime},
      {"decoderid", dbmodel::RawDataSortOrderDeviceID},
      {"decodername", dbmodel::RawDataSortOrderDeviceName},
      {"hits", dbmodel::RawDataSortOrderHits},
      {"rssi", dbmodel::RawDataSortOrderRSSI},
      {"loopid", dbmodel::RawDataSortOrderLoopID},
      {"channelid", dbmodel::RawDataSortOrderChannelID},
      {"orderid", dbmodel::RawDataSortOrderOrderID},
      {"wakeupcounter", dbmodel::RawDataSortOrderWakeupCounter},
      {"battery", dbmodel::RawDataSortOrderBattery},
      {"temperature", dbmodel::RawDataSortOrderTemperature},
      {"statusflags", dbmodel::RawDataSortOrderStatusFlags},
      {"result", dbmodel::RawDataSortOrderResult},
      {"invalid", dbmodel::RawDataSortOrderInvalid},
      {"transponder", dbmodel::RawDataSortOrderTransponder},
      {"latitude", dbmodel::RawDataSortOrderLatitude},
      {"longitude", dbmodel::RawDataSortOrderLongitude},
      {"port", dbmodel::RawDataSortOrderPort},
      {"received", dbmodel::RawDataSortReceived},
      {"utctime", dbmodel::RawDataSortUTCTime},
  };
  const std::string lower = helpers::ToLower(k);
  for (const auto& [name, order] : kKeys) {
    if (lower == name) out.order = order;
  }
  return out;
}

dbmodel::RawDataOption GetSortOption(std::string_view key, bool reverse) {
  SortKey k = ParseSortKey(key);
  return [k, reverse](dbmodel::RawDataOptions& o) {
    o.SortOrder = k.order;
    o.SortDirectionReverse = k.descending != reverse;
    o.SortOrderFilter = true;
  };
}

errors::Result<std::vector<std::shared_ptr<model::RawData>>> RawData::GetEntries(
    const gen::PartIDList& pids, const model::RawDataFilter& filter, int64_t f, int64_t m,
    std::string_view sortKey) {
  std::vector<dbmodel::RawDataOption> opts = GetFilterOptions(pids, filter);
  auto limit = [](uint64_t start, uint64_t count) {
    return [start, count](dbmodel::RawDataOptions& o) {
      o.LimitStart = start;
      o.LimitOffset = count;
      o.LimitFilter = true;
    };
  };
  const bool fromEnd = f < 0;
  if (f > 0) {
    opts.push_back(
        limit(static_cast<uint64_t>(f - 1), m > 0 ? static_cast<uint64_t>(m) : kAllRows));
  } else if (f == 0) {
    if (m > 0) opts.push_back(limit(0, static_cast<uint64_t>(m)));
  } else if (m > 0) {
    opts.push_back(
        limit(static_cast<uint64_t>(std::max<int64_t>(0, -f - m)), static_cast<uint64_t>(m)));
  } else {
    opts.push_back(limit(0, static_cast<uint64_t>(-f)));
  }
  opts.push_back(GetSortOption(sortKey, fromEnd));
  auto [records, err] = db_->RawDataLoad(opts);
  if (err) return {{}, err};
  if (fromEnd) std::reverse(records.begin(), records.end());
  return {std::move(records), nullptr};
}

errors::Result<int64_t> RawData::Count(const gen::PartIDList& pids,
                                       const model::RawDataFilter& filter) {
  return db_->RawDataCount(GetFilterOptions(pids, filter));
}

errors::Result<model::RawDataDistinctValues> RawData::DistinctValues() {
  model::RawDataDistinctValues out;
  auto take = [](auto r, auto& into) {
    if (!r.err) into = std::move(r.value);
    return r.err;
  };
  if (errors::Error e = take(db_->RawDataDistinctDeviceIDValues(), out.DecoderID)) return {{}, e};
  if (errors::Error e = take(db_->RawDataDistinctOrderIDValues(), out.OrderID)) return {{}, e};
  if (errors::Error e = take(db_->RawDataDistinctBatteryValues(), out.BatteryVoltage)) {
    return {{}, e};
  }
  if (errors::Error e = take(db_->RawDataDistinctHitsValues(), out.Hits)) return {{}, e};
  if (errors::Error e = take(db_->RawDataDistinctRSSIValues(), out.RSSI)) return {{}, e};
  return {std::move(out), nullptr};
}

errors::Result<int64_t> RawData::MaxID() { return db_->RawDataMaxID(); }

// ---- Time information ----

errors::Result<date::Time> RawData::FirstReceived() {
  std::lock_guard lock(timeInfoMux_);
  if (!timeInfo_.firstReceivedLoaded) {
    std::vector<dbmodel::RawDataOption> opts{[](dbmodel::RawDataOptions& o) {
                                               o.ReceivedSetFilter = true;
                                               o.Invalid = false;
                                               o.InvalidFilter = true;
                                               o.LimitStart = 0;
                                               o.LimitOffset = 1;
                                               o.LimitFilter = true;
                                             },
                                             GetSortOption("received", false)};
    auto [records, err] = db_->RawDataLoad(opts);
    if (err) return {{}, err};
    timeInfo_.firstReceived = records.empty() ? date::Time() : records[0]->Passing.Received;
    timeInfo_.firstReceivedLoaded = true;
  }
  return {timeInfo_.firstReceived, nullptr};
}

errors::Result<std::optional<model::RawData>> RawData::loadLatestByTime(bool receivedFilter) {
  std::vector<dbmodel::RawDataOption> opts{[receivedFilter](dbmodel::RawDataOptions& o) {
                                             o.Invalid = false;
                                             o.InvalidFilter = true;
                                             o.LimitStart = 0;
                                             o.LimitOffset = 1;
                                             o.LimitFilter = true;
                                             o.ReceivedSetFilter = receivedFilter;
                                           },
                                           GetSortOption("time DESC", false)};
  auto [records, err] = db_->RawDataLoad(opts);
  if (err) return {std::nullopt, err};
  if (records.empty()) return {std::nullopt, nullptr};
  return {*records[0], nullptr};
}

errors::Result<std::optional<model::RawData>> RawData::LatestByTime() {
  std::lock_guard lock(timeInfoMux_);
  if (!timeInfo_.latestByTimeLoaded) {
    auto withReception = loadLatestByTime(true);
    if (withReception.err) return {std::nullopt, withReception.err};
    if (!withReception.value) {
      withReception = loadLatestByTime(false);
      if (withReception.err) return {std::nullopt, withReception.err};
    }
    timeInfo_.latestByTime = std::move(withReception.value);
    timeInfo_.latestByTimeLoaded = true;
  }
  return {timeInfo_.latestByTime, nullptr};
}

bool RawData::isNewLatestByTime(const std::optional<model::RawData>& latest,
                                const model::RawData& rd) {
  if (!latest) return true;
  const bool newHas = !rd.Passing.Received.IsZero();
  const bool oldHas = !latest->Passing.Received.IsZero();
  if (newHas != oldHas) return newHas;
  if (rd.Time != latest->Time) return rd.Time > latest->Time;
  return rd.ID > latest->ID;
}

void RawData::updateTimeInfoCache(const model::RawData& rd) {
  if (rd.Invalid) return;
  std::lock_guard lock(timeInfoMux_);
  if (timeInfo_.firstReceivedLoaded && !rd.Passing.Received.IsZero() &&
      (timeInfo_.firstReceived.IsZero() || rd.Passing.Received.Before(timeInfo_.firstReceived))) {
    timeInfo_.firstReceived = rd.Passing.Received;
  }
  if (timeInfo_.latestByTimeLoaded && isNewLatestByTime(timeInfo_.latestByTime, rd)) {
    timeInfo_.latestByTime = rd;
  }
}

void RawData::resetTimeInfoCache() {
  timeInfo_.firstReceivedLoaded = false;
  timeInfo_.latestByTimeLoaded = false;
  timeInfo_.latestByTime.reset();
}

void RawData::resetTimeInfoCacheOnDelete(const model::RawData& rd) {
  if (rd.Invalid) return;
  std::lock_guard lock(timeInfoMux_);
  if (timeInfo_.firstReceivedLoaded && !rd.Passing.Received.IsZero() &&
      !rd.Passing.Received.After(timeInfo_.firstReceived)) {
    timeInfo_.firstReceivedLoaded = false;
  }
  if (timeInfo_.latestByTimeLoaded && timeInfo_.latestByTime &&
      timeInfo_.latestByTime->ID == rd.ID) {
    timeInfo_.latestByTimeLoaded = false;
    timeInfo_.latestByTime.reset();
  }
}

// ---- Listeners ----

errors::Error RawData::OnSettingChanged(const std::string& nameUpper, int64_t foreignID) {
  if (foreignID != 0 ||
      (nameUpper != "TIMINGACCEPTEDORDERIDS" && nameUpper != "TIMINGIGNOREDORDERIDS")) {
    return nullptr;
  }
  log::Info().Msg("RawData: relevant settings changed, updating..", *logAugmentor_);
  loadSettings();
  for (const StorePtr& s : snapshot()) s->Clear();
  rawDataLoaded_.store(false);
  notifyAll(0);
  return nullptr;
}

errors::Error RawData::OnParticipantDeleted(const gen::PartIDList& pids) {
  for (const StorePtr& s : snapshot()) {
    if (pids.empty()) {
      s->Clear();
    } else {
      for (gen::PartID p : pids) s->Remove(p);
    }
  }
  return nullptr;
}

errors::Error RawData::OnTimingPointDeleted(const std::string& name) {
  if (errors::Error err = db_->RawDataDeleteByTimingPoint(name)) return err;
  if (StorePtr s = lookup(name)) {
    s->Clear();
    if (dependencies_) {
      dependencies_->EntityDataChanged(s->EntityID(), 0);
      dependencies_->EntityDataChanged(s->EntityIDMarkers(), 0);
    }
  }
  return nullptr;
}

}  // namespace omnix::rawdata
