// Dependencies: the dependency registry and solver of one open event.
//
// Every calculated or data-holding entity of an event (participants, result
// calculators, rankings, raw data stores, value indexes, ...) registers here
// and states through its Dependency record which other entities it reads.
// From these statements the registry derives each entity's influentials (what
// it reads) and dependents (who reads it). When an entity's data changes for
// one participant or for all, it calls EntityDataChanged and its dependents
// become pending for that participant; after the write job Solve hands every
// pending entity its list of participants, in an order in which an entity
// waits until the entities it reads are up to date:
//
//   auto deps = std::make_unique<dependencies::Dependencies>(&fields, logAugmentor);
//   int64_t id = deps->RegisterEntity("Result1", "Finish", result);   // build order fixes IDs
//   ...
//   deps->EntityDataChanged(rawDataID, pid);   // a detection was stored
//   deps->Solve();                             // after the job: results, rankings, ...
//
// Pending lists: a list whose first entry is 0 means all participants. A list
// never holds more than kMaxPendingPIDs participants; the next marking turns
// it into "all", because beyond that a full recalculation is cheaper than
// tracking. Negative participant numbers are temporary copies and never
// become pending through EntityDataChanged.
//
// Solve runs rounds in entity ID order (which is registration order). An
// entity whose influential is itself pending waits for a later round; when a
// round updates nothing (every pending entity waits for another, a cycle),
// entities stop waiting for the rest of that Solve. An entity is updated at
// most kMaxUpdateRounds times per Solve, so that every Solve ends. A later
// marking of an entity that feeds itself (it lies on a cycle of the graph, or
// its own Update marked it) is dropped with a warning, so a self-feeding
// chain cannot run for ever; any other entity was marked from outside this
// Solve (a change made while it ran), and its list stays pending for the next
// Solve, which whoever made the change runs.
//
// Ownership: the registry keeps a weak reference to each entity. An entity
// unregisters itself (by ID) when it goes away; one destroyed without
// unregistering is no longer asked or updated. Solve holds the entity it is
// updating alive for the duration of that Update.
//
// Concurrency: any task of the event may call the registry. The registry lock
// is never held while an entity runs (GetDependency, Update,
// InfluentialsChangedConfigNotification), so an Update may register,
// unregister, mark, or run Solve again; a nested or concurrent Solve only takes
// lists that are still pending, so no list is handed out twice. Full analyses
// are serialised among themselves.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "lib/helpers/rwlock.h"
#include "omnixserver/pkg/events/engine/dependencies/dependency/dependency.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::fields {
class Fields;
}  // namespace omnix::fields

namespace omnix::gen {
class LogAugmentor;
}  // namespace omnix::gen

namespace omnix::dependencies {

// The most participants a pending list tracks one by one.
inline constexpr size_t kMaxPendingPIDs = 100;
// Updates one entity receives in one Solve; further markings are dropped
// (feedback) or left for the next Solve (changes from outside).
inline constexpr int kMaxUpdateRounds = 5;
// Cycles the cycle report looks for (a few more may be found in its last step).
inline constexpr int kMaxCircularReferences = 20;
// Entities the cycle report follows at most, so that a huge graph stays cheap.
inline constexpr int64_t kMaxCircularReferenceVisits = 1'000'000;

// The contract of a registered entity.
class DependencyEntity {
 public:
  virtual ~DependencyEntity() = default;
  // The entity IDs this entity reads; none means it reads nothing. The
  // registry only reads the record and keeps a copy of its IDs.
  virtual std::shared_ptr<const dependency::Dependency> GetDependency() = 0;
  // An entity this one reads changed its configuration: drop conclusions
  // drawn from it (most entities do nothing).
  virtual void InfluentialsChangedConfigNotification() = 0;
  // Bring the entity up to date for these participants (first entry 0: all).
  // An Update that changes the entity's values reports it with
  // EntityDataChanged on its own ID, which is how a change travels on.
  virtual void Update(gen::PartIDList pids) = 0;
};

class Dependencies {
 public:
  // fields (may be null) is owned by the engine and outlives the registry;
  // logAugmentor tags the registry's log records with the event (a fresh one
  // when null).
  Dependencies(fields::Fields* fields, std::shared_ptr<gen::LogAugmentor> logAugmentor);
  Dependencies(const Dependencies&) = delete;
  Dependencies& operator=(const Dependencies&) = delete;
  ~Dependencies();

  // Adds the entity and returns its ID: the lowest free ID, else the next one.
  int64_t RegisterEntity(std::string name, std::string label,
                         std::shared_ptr<DependencyEntity> entity);
  // Removes the entity and frees its ID; invalid IDs change nothing.
  void UnregisterEntity(int64_t id);
  // Data of the entity changed for pid (0 = all): its dependents become pending.
  void EntityDataChanged(int64_t id, gen::PartID pid);
  // The entity itself becomes pending for pid (0 = all).
  void EntityNeedsUpdate(int64_t id, gen::PartID pid);
  // The entity calculated everything by itself: its pending list is dropped.
  void EntityCalculated(int64_t id);
  // The entity's definition changed: its dependents are notified, and its own
  // influentials are read again at the next UpdateDependencies.
  void UpdateMyDependencies(int64_t id);
  // The entity's records changed in a way that may change what its dependents
  // read: UpdateMyDependencies for every dependent.
  void UpdateEntityDependenciesUsingMe(int64_t id);
  // Reads again the influentials of every entity flagged for it.
  void UpdateDependencies();
  // Field names may mean something else now: clears the field parse cache,
  // rebuilds the whole graph and marks every entity whose influentials
  // changed pending for all.
  void FieldMeaningsChanged();
  // Runs all pending updates.
  void Solve();
  // The event's change listeners.
  dependencies::Listeners& Listeners() { return listeners_; }
  // True while a full analysis runs.
  bool IsAnalyzing() const { return isAnalyzing_.load() == 1; }

  // The dependency trees of every entity that reads others.
  std::string Show();
  // One line per cycle found ("A->C->B->A"), lines separated by CR LF; empty
  // when there is none. Cached until the graph changes.
  std::string CircularReferences();

 private:
  friend struct DependenciesProbe;  // tests look at the records

  // One registered entity.
  struct dependencyEntityItem {
    std::weak_ptr<DependencyEntity> entity;      // the registered object
    int64_t id = 0;                              // its index in entities_
    uint64_t serial = 0;                         // unique per registration (an ID is reused)
    std::string name;                            // given at registration
    std::string label;                           // optional second text; usually empty
    std::vector<int64_t> influentials;           // IDs it reads, valid ones only, no own ID
    std::vector<int64_t> dependents;             // IDs that read it, in filling order
    std::optional<gen::PartIDList> toUpdatePID;  // pending participants; absent = not pending
    bool circRefChecked = false;                 // visited mark of the cycle search
    bool dependenciesNeedUpdate = false;         // influentials must be read again
  };
  using itemPtr = std::unique_ptr<dependencyEntityItem>;

  // The record of a valid, occupied ID, or null. Lock held.
  dependencyEntityItem* item(int64_t id) const;
  // Marks the record pending for pid. Exclusive lock held.
  void entityNeedsUpdate(dependencyEntityItem& rec, gen::PartID pid);
  // The record's IDs filtered to valid influentials (own ID and invalid IDs
  // dropped, the latter logged with suffix). Exclusive lock held.
  std::vector<int64_t> validInfluentials(const dependencyEntityItem& rec,
                                         const dependency::Dependency* dep, std::string_view suffix,
                                         bool dump);
  // Removes every occurrence of id from the dependents of rec's influentials.
  // Exclusive lock held.
  void removeFromInfluentials(const dependencyEntityItem& rec);
  // The full analysis; see FieldMeaningsChanged for calcUpdated. Without
  // force it does nothing once the graph is analysed.
  void analyzeDependencies(bool calcUpdated, bool force = false);
  // Re-reads the influentials of one flagged record.
  void updateMyDependencies(int64_t id, uint64_t serial,
                            const std::weak_ptr<DependencyEntity>& entity);
  // UpdateDependencies when analysed, else the full analysis.
  void bringUpToDate();
  // One tree of the Show report.
  void showTree(const dependencyEntityItem& rec, const std::string& prefix, int64_t& count,
                std::string& out) const;
  // A listing of every ID and name, for the debug record of an invalid ID.
  std::string dumpEntities() const;
  void logMsg(std::string_view msg) const;

  fields::Fields* fields_;                              // parse cache owner; not owned; may be null
  std::shared_ptr<gen::LogAugmentor> logAugmentor_;     // adds the event to log records
  std::vector<itemPtr> entities_;                       // by entity ID; null = free ID
  int64_t toUpdateCounter_ = 0;                         // records holding a pending list
  int64_t entityIDGaps_ = 0;                            // null slots in entities_
  uint64_t nextSerial_ = 1;                             // serial of the next registration
  std::string circularReferences_;                      // cached cycle report
  std::atomic<bool> circularReferencesChecked_{false};  // the cached report is current
  std::atomic<int32_t> dependenciesAnalyzed_{0};        // 1: influentials and dependents built
  std::atomic<int32_t> isAnalyzing_{0};                 // 1 while a full analysis runs
  std::atomic<bool> dependenciesNeedUpdate_{false};     // some record needs a re-read
  dependencies::Listeners listeners_;                   // the event's change listeners
  mutable helpers::RWLock localMux_;                    // guards entities_, records, counters
  std::mutex analyzeMux_;                               // serialises full analyses
  std::mutex circularReferencesMux_;                    // one cycle report computed at a time
};

}  // namespace omnix::dependencies
