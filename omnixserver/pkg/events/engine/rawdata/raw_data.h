// RawData: the raw detections of one open event, in the engine.
//
// Every change goes to the event file first; the entity then keeps, per
// timing point, a RawDataStore with the valid detections sorted by time per
// participant, which result calculators, splits, team scores and formula
// functions read. Stores are filled from the event file on first need (not
// when the event opens) and afterwards kept current by every write path here.
// Each change of a store is reported to the dependency registry under the
// store's own entities; new detections also reach the raw-data-added
// listeners.
//
//   auto rd = rawdata::NewRawData(&fields, partIDs, memDB, la, &settings, &deps);
//   if (auto err = rd->Add(detection)) ...            // file, store, dependents, listeners
//   auto store = rd->GetRawDataStore("Finish", env);  // filled on first use
//
// Detections are filtered by order ID (settings "TimingAcceptedOrderIDs" and
// "TimingIgnoredOrderIDs"): filtered and invalid detections are stored in the
// file but never cached.
//
// A fill that fails is logged and returned, and the cache stays unfilled so
// that the next use tries again: an empty store must never stand for "no
// detections" when the file could not be read. When a later fill succeeds
// after such a failure, every store is announced changed, so that whatever
// was calculated from the empty stores is calculated again.
//
// Stores are never removed while the entity lives (emptying leaves them in
// place), so the entity IDs that calculators registered stay valid. Timing
// point names are matched in any letter case; a store's entities carry the
// letter case of the name it was created with.
//
// Concurrency: the store map, the filled flag and the order ID lists sit
// under one reader/writer lock; each store guards its own lists. The
// registry and the listeners are called after that lock is released.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "lib/log/errors/errors.h"
#include "model/date/time.h"
#include "model/decimal/decimal.h"
#include "model/records/raw_data.h"
#include "omnixserver/pkg/database/connection.h"
#include "omnixserver/pkg/database/dbmodel/raw_data.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/rawdata/rawdatastore/raw_data_store.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::fields {
class Fields;
class Settings;
}  // namespace omnix::fields

namespace omnix::memdb {
class MemDB;
}  // namespace omnix::memdb

namespace omnix::rawdata {

// The Result value of manual detections and markers.
inline constexpr int64_t kResultManual = -255;
// The Result value of manual markers.
inline constexpr int64_t kResultManualMarker = -11;
// A Result value that never overwrites the stored one of an existing row.
inline constexpr int64_t kResultKeep = -3;
// Rows returned when a page has a first row but no maximum.
inline constexpr uint64_t kAllRows = 999999999;

// One element of a participant's detections over all timing points.
struct MemRawDataWithStore {
  rawdatastore::MemRawData RD;                          // the detection
  std::shared_ptr<rawdatastore::RawDataStore> RDStore;  // the store (timing point) it belongs to
};

// The answer of Save.
struct SaveResult {
  bool saved = false;  // stored as a new row (false: the row existed)
  errors::Error err;   // the failure, none on success
};

class RawData final : public dependencies::ListenerSettingChanged,
                      public dependencies::ListenerParticipantDeleted,
                      public dependencies::ListenerTimingPointDeleted,
                      public std::enable_shared_from_this<RawData> {
 public:
  // Use NewRawData, which registers the listeners and loads the settings.
  RawData(fields::Fields* fields, std::shared_ptr<gen::PartIDs> partIDs,
          std::shared_ptr<database::Connection> db, std::shared_ptr<gen::LogAugmentor> la,
          fields::Settings* settings, dependencies::Dependencies* deps);
  RawData(const RawData&) = delete;
  RawData& operator=(const RawData&) = delete;

  // ---- Stores ----

  // Fills the stores from the event file unless they are filled; the error
  // of a failed fill (which is tried again on the next use).
  errors::Error FillCache();
  // The store of the timing point (created empty when missing), after
  // filling the cache. A failed fill is logged; the store is answered as it is.
  std::shared_ptr<rawdatastore::RawDataStore> GetRawDataStore(std::string_view timingPoint,
                                                              gen::GetValueEnv* env);
  // The store's two entity IDs, creating the store but never filling the cache.
  int64_t GetRawDataStoreEntityID(std::string_view timingPoint);
  int64_t GetRawDataStoreEntityIDMarkers(std::string_view timingPoint);
  // The participant's detections of every timing point, merged by time.
  std::vector<MemRawDataWithStore> GetSortedEntries(gen::PartID pid, decimal::Decimal ftl,
                                                    int64_t ftlMode, gen::GetValueEnv* env);
  // Whether detections with this order ID are filtered out.
  bool IsIgnoredOrderID(int64_t orderID) const;
  // Whether the stores are filled (tests).
  bool IsLoaded() const { return rawDataLoaded_.load(); }

  // ---- Writes ----

  errors::Error Add(model::RawData& rd);
  errors::Error AddManual(std::string_view timingPoint, gen::PartID pid, decimal::Decimal time);
  errors::Error AddMarkerManual(std::string_view timingPoint, decimal::Decimal time);
  // Writes one record to the event file without touching the cache; sets its ID.
  SaveResult Save(model::RawData& rd);
  errors::Error Copy(gen::PartID from, gen::PartID to);
  errors::Error Swap(gen::PartID a, gen::PartID b);
  errors::Error DeleteByID(int64_t id);
  errors::Error Delete(const gen::PartIDList& pids, const model::RawDataFilter& filter);
  errors::Error SetInvalid(const gen::PartIDList& pids, bool invalid,
                           const model::RawDataFilter& filter);
  errors::Error SetTimingPointBatch(const gen::PartIDList& pids, const std::string& timingPoint,
                                    const model::RawDataFilter& filter);

  // ---- Queries over the event file ----

  // A page of the matching records. firstRow > 0 counts from 1; a negative
  // firstRow counts from the end; maxRows <= 0 means no maximum.
  errors::Result<std::vector<std::shared_ptr<model::RawData>>> GetEntries(
      const gen::PartIDList& pids, const model::RawDataFilter& filter, int64_t firstRow,
      int64_t maxRows, std::string_view sortKey);
  errors::Result<int64_t> Count(const gen::PartIDList& pids, const model::RawDataFilter& filter);
  errors::Result<model::RawDataDistinctValues> DistinctValues();
  errors::Result<int64_t> MaxID();

  // ---- Time information ----

  // The earliest reception time of a valid detection; the zero instant when none.
  errors::Result<date::Time> FirstReceived();
  // The latest valid detection (preferring those with a reception time); none when none.
  errors::Result<std::optional<model::RawData>> LatestByTime();

  // ---- Listeners ----
  errors::Error OnSettingChanged(const std::string& nameUpper, int64_t foreignID) override;
  errors::Error OnParticipantDeleted(const gen::PartIDList& pids) override;
  errors::Error OnTimingPointDeleted(const std::string& name) override;

  // The storage options of a participant list and filter (empty: everything).
  std::vector<dbmodel::RawDataOption> GetFilterOptions(const gen::PartIDList& pids,
                                                       const model::RawDataFilter& filter);

 private:
  friend std::shared_ptr<RawData> NewRawData(fields::Fields*, std::shared_ptr<gen::PartIDs>,
                                             memdb::MemDB&, std::shared_ptr<gen::LogAugmentor>,
                                             fields::Settings*, dependencies::Dependencies*);
  using StorePtr = std::shared_ptr<rawdatastore::RawDataStore>;

  struct timeInfo {
    bool firstReceivedLoaded = false;            // firstReceived is known
    date::Time firstReceived;                    // zero when none
    bool latestByTimeLoaded = false;             // latestByTime is known
    std::optional<model::RawData> latestByTime;  // the latest detection, if any
  };

  void registerDependencies();
  void loadSettings();
  // Filtered out by the order ID lists; localMux_ held (either way).
  bool ignoredLocked(int64_t orderID) const;
  // The fill pass; localMux_ held exclusively.
  errors::Error fillCache();
  StorePtr getRawDataStore(std::string_view name) const;  // localMux_ held
  StorePtr addRawDataStore(std::string_view name);        // localMux_ held exclusively
  StorePtr addOrGetRawDataStore(std::string_view name);   // takes localMux_
  StorePtr lookup(std::string_view name) const;           // takes localMux_ shared
  std::vector<StorePtr> snapshot() const;                 // takes localMux_ shared
  void notifyAll(gen::PartID pid);
  void notifyEntityDataChangedWithLock(std::optional<std::string_view> name, gen::PartID pid);
  // The participant number of a record ID; 0 when unknown.
  gen::PartID pidOf(int64_t recordID) const;
  errors::Result<std::vector<int64_t>> recordIDs(const gen::PartIDList& pids);
  errors::Result<std::optional<model::RawData>> loadLatestByTime(bool receivedFilter);
  void updateTimeInfoCache(const model::RawData& rd);
  static bool isNewLatestByTime(const std::optional<model::RawData>& latest,
                                const model::RawData& rd);
  void resetTimeInfoCache();
  void resetTimeInfoCacheOnDelete(const model::RawData& rd);
  static rawdatastore::MemRawData mem(const model::RawData& rd);

  fields::Fields* fields_;                                  // reads the field ID of participants
  std::shared_ptr<gen::PartIDs> partIDs_;                   // record ID <-> participant number
  std::shared_ptr<database::Connection> db_;                // the event file
  std::shared_ptr<gen::LogAugmentor> logAugmentor_;         // tags log records
  fields::Settings* settings_;                              // the order ID settings
  dependencies::Dependencies* dependencies_;                // registry and listeners; may be null
  std::atomic<bool> rawDataLoaded_{false};                  // stores filled from the file
  bool fillFailed_ = false;                                 // the last fill failed (localMux_)
  std::unordered_map<std::string, StorePtr> rawDataCache_;  // upper-case name -> store
  std::vector<int64_t> acceptedOrderIDs_;                   // "TimingAcceptedOrderIDs"
  std::vector<int64_t> ignoredOrderIDs_;                    // "TimingIgnoredOrderIDs"
  mutable helpers::RWLock localMux_;                        // guards the five above
  std::mutex timeInfoMux_;                                  // guards timeInfo_ and its loads
  timeInfo timeInfo_;                                       // first reception and latest detection
};

// The storage option of a sort key ("time DESC" and so on) and a reverse flag.
dbmodel::RawDataOption GetSortOption(std::string_view key, bool reverse);
// The sort order a key names (any other key: time) and whether it asks for descending.
struct SortKey {
  dbmodel::RawDataSortOrder order = dbmodel::RawDataSortOrderTime;  // column
  bool descending = false;                                          // " DESC" given
};
SortKey ParseSortKey(std::string_view key);

// A new entity over the event's store, listening for setting changes,
// participant deletions and timing point deletions (when a registry is given).
std::shared_ptr<RawData> NewRawData(fields::Fields* fields, std::shared_ptr<gen::PartIDs> partIDs,
                                    memdb::MemDB& memDB, std::shared_ptr<gen::LogAugmentor> la,
                                    fields::Settings* settings, dependencies::Dependencies* deps);

}  // namespace omnix::rawdata
