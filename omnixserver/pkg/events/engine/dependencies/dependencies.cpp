#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"

#include <algorithm>
#include <shared_mutex>
#include <utility>

#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"

namespace omnix::dependencies {
namespace {

// Sets a flag for the lifetime of the scope, whichever way it is left.
class flagScope {
 public:
  explicit flagScope(std::atomic<int32_t>& f) : f_(f) { f_.store(1); }
  ~flagScope() { f_.store(0); }
  flagScope(const flagScope&) = delete;
  flagScope& operator=(const flagScope&) = delete;

 private:
  std::atomic<int32_t>& f_;
};

// The entity whose Update runs on this thread under Solve, so that a marking
// it makes of itself is told from a marking that comes from elsewhere.
struct updatingEntity {
  const void* registry;  // the Dependencies that runs the Update
  int64_t id;            // the entity's ID
  bool markedItself;     // the Update marked its own entity
};
thread_local updatingEntity tlsUpdating{nullptr, -1, false};

// Sets tlsUpdating for the lifetime of the scope; nested Solves restore the
// outer entity.
class updatingScope {
 public:
  updatingScope(const void* registry, int64_t id) : saved_(tlsUpdating) {
    tlsUpdating = {registry, id, false};
  }
  ~updatingScope() { tlsUpdating = saved_; }
  // Whether the Update marked its own entity so far.
  bool MarkedItself() const { return tlsUpdating.markedItself; }
  updatingScope(const updatingScope&) = delete;
  updatingScope& operator=(const updatingScope&) = delete;

 private:
  updatingEntity saved_;
};

// Removes every occurrence of id, walking from the end.
void eraseAll(std::vector<int64_t>& v, int64_t id) {
  for (size_t i = v.size(); i-- > 0;) {
    if (v[i] == id) v.erase(v.begin() + static_cast<std::ptrdiff_t>(i));
  }
}

}  // namespace

Dependencies::Dependencies(fields::Fields* fields, std::shared_ptr<gen::LogAugmentor> logAugmentor)
    : fields_(fields),
      logAugmentor_(logAugmentor != nullptr ? std::move(logAugmentor) : gen::NewLogAugmentor()) {}

Dependencies::~Dependencies() = default;

void Dependencies::logMsg(std::string_view msg) const { log::Info().Msg(msg, *logAugmentor_); }

Dependencies::dependencyEntityItem* Dependencies::item(int64_t id) const {
  if (id < 0 || id >= static_cast<int64_t>(entities_.size())) return nullptr;
  return entities_[static_cast<size_t>(id)].get();
}

int64_t Dependencies::RegisterEntity(std::string name, std::string label,
                                     std::shared_ptr<DependencyEntity> entity) {
  std::unique_lock lock(localMux_);
  int64_t id = -1;
  if (entityIDGaps_ > 0) {
    auto it = std::find(entities_.begin(), entities_.end(), nullptr);
    if (it != entities_.end()) {
      id = it - entities_.begin();
      --entityIDGaps_;
    } else {
      entityIDGaps_ = 0;  // the count was off; nothing is free
    }
  }
  if (id < 0) {
    id = static_cast<int64_t>(entities_.size());
    entities_.emplace_back();
  }
  auto rec = std::make_unique<dependencyEntityItem>();
  rec->entity = std::move(entity);
  rec->id = id;
  rec->serial = nextSerial_++;
  rec->name = std::move(name);
  rec->label = std::move(label);
  if (dependenciesAnalyzed_.load() == 1) {
    // The graph stays as it is; the newcomer's influentials are read at the
    // next UpdateDependencies.
    rec->dependenciesNeedUpdate = true;
    dependenciesNeedUpdate_.store(true);
  }
  entities_[static_cast<size_t>(id)] = std::move(rec);
  return id;
}

void Dependencies::UnregisterEntity(int64_t id) {
  itemPtr gone;  // destroyed after the lock is released
  {
    std::unique_lock lock(localMux_);
    dependencyEntityItem* rec = item(id);
    if (rec == nullptr) return;
    logMsg("Entity " + rec->name + " unregistered from Dependencies, ID " + std::to_string(id));
    if (rec->toUpdatePID.has_value()) {
      rec->toUpdatePID.reset();
      --toUpdateCounter_;
    }
    if (!rec->dependents.empty()) {
      // Whoever read this entity must learn what it reads now: rebuild all.
      dependenciesAnalyzed_.store(0);
    } else {
      removeFromInfluentials(*rec);
    }
    gone = std::move(entities_[static_cast<size_t>(id)]);
    ++entityIDGaps_;
  }
}

void Dependencies::removeFromInfluentials(const dependencyEntityItem& rec) {
  for (int64_t inf : rec.influentials) {
    if (dependencyEntityItem* r = item(inf)) eraseAll(r->dependents, rec.id);
  }
}

void Dependencies::entityNeedsUpdate(dependencyEntityItem& rec, gen::PartID pid) {
  if (tlsUpdating.registry == this && tlsUpdating.id == rec.id) tlsUpdating.markedItself = true;
  if (!rec.toUpdatePID.has_value()) {
    ++toUpdateCounter_;
    rec.toUpdatePID = gen::PartIDList{pid};
    return;
  }
  gen::PartIDList& l = *rec.toUpdatePID;
  if (pid != 0 && l.size() < kMaxPendingPIDs) {
    if ((!l.empty() && l[0] == 0) || l.Contains(pid)) return;
    l.push_back(pid);
    return;
  }
  // Everything: asked for, or past the point where tracking pays off.
  l.assign(1, 0);
}

void Dependencies::EntityDataChanged(int64_t id, gen::PartID pid) {
  if (pid < 0) return;  // a temporary copy of a participant
  bringUpToDate();
  std::unique_lock lock(localMux_);
  const dependencyEntityItem* rec = item(id);
  if (rec == nullptr) return;
  for (int64_t d : rec->dependents) {
    if (dependencyEntityItem* r = item(d)) entityNeedsUpdate(*r, pid);
  }
}

void Dependencies::EntityNeedsUpdate(int64_t id, gen::PartID pid) {
  std::unique_lock lock(localMux_);
  if (dependencyEntityItem* rec = item(id)) entityNeedsUpdate(*rec, pid);
}

void Dependencies::EntityCalculated(int64_t id) {
  std::unique_lock lock(localMux_);
  dependencyEntityItem* rec = item(id);
  if (rec != nullptr && rec->toUpdatePID.has_value()) {
    rec->toUpdatePID.reset();
    --toUpdateCounter_;
  }
}

std::string Dependencies::dumpEntities() const {
  std::string s = "Entities:";
  for (size_t i = 0; i < entities_.size(); ++i) {
    s += "\n" + std::to_string(i) + " ";
    s += entities_[i] != nullptr ? entities_[i]->name : std::string("(free)");
  }
  return s;
}

std::vector<int64_t> Dependencies::validInfluentials(const dependencyEntityItem& rec,
                                                     const dependency::Dependency* dep,
                                                     std::string_view suffix, bool dump) {
  if (dep == nullptr) return {};
  const std::vector<int64_t>& ids = dep->GetEntityIDs();
  std::vector<bool> keep(ids.size(), true);
  // From the last to the first, so the log shows the drops in that order.
  for (size_t i = ids.size(); i-- > 0;) {
    const int64_t id = ids[i];
    if (id == rec.id) {
      keep[i] = false;  // reading itself is no dependency
    } else if (item(id) == nullptr) {
      keep[i] = false;
      std::string msg = "Debug: Unexpected invalid entity ID " + std::to_string(id);
      msg += suffix;
      if (dump) msg += "\n" + dumpEntities();
      logMsg(msg);
    }
  }
  std::vector<int64_t> out;
  out.reserve(ids.size());
  for (size_t i = 0; i < ids.size(); ++i) {
    if (keep[i]) out.push_back(ids[i]);
  }
  return out;
}

void Dependencies::analyzeDependencies(bool calcUpdated, bool force) {
  if (!force && dependenciesAnalyzed_.load() == 1) return;
  std::lock_guard analyzing(analyzeMux_);
  flagScope isAnalyzing(isAnalyzing_);
  circularReferencesChecked_.store(false);
  dependenciesNeedUpdate_.store(false);
  logMsg("Analyzing dependencies...");

  // Every entity is asked without the registry lock: it evaluates fields,
  // which may call back into the registry.
  struct asked {
    int64_t id;                                         // entity ID at the time of asking
    uint64_t serial;                                    // the registration asked
    std::weak_ptr<DependencyEntity> entity;             // the entity
    std::shared_ptr<const dependency::Dependency> dep;  // its answer
  };
  std::vector<asked> snapshot;
  {
    std::shared_lock lock(localMux_);
    snapshot.reserve(entities_.size());
    for (const itemPtr& rec : entities_) {
      if (rec != nullptr) snapshot.push_back({rec->id, rec->serial, rec->entity, nullptr});
    }
  }
  for (asked& a : snapshot) {
    if (std::shared_ptr<DependencyEntity> e = a.entity.lock()) a.dep = e->GetDependency();
  }

  std::unique_lock lock(localMux_);
  std::vector<const asked*> byID(entities_.size(), nullptr);
  for (const asked& a : snapshot) {
    const dependencyEntityItem* rec = item(a.id);
    if (rec != nullptr && rec->serial == a.serial) byID[static_cast<size_t>(a.id)] = &a;
  }
  for (const itemPtr& rec : entities_) {
    if (rec == nullptr) continue;
    const asked* a = byID[static_cast<size_t>(rec->id)];
    if (a == nullptr) {
      // Registered while the others were asked: read at the next re-read.
      rec->dependenciesNeedUpdate = true;
      dependenciesNeedUpdate_.store(true);
    } else {
      std::vector<int64_t> influentials = validInfluentials(*rec, a->dep.get(), "", true);
      rec->dependenciesNeedUpdate = false;
      const bool changed = influentials != rec->influentials;
      rec->influentials = std::move(influentials);
      if (calcUpdated && changed) entityNeedsUpdate(*rec, 0);
    }
    rec->dependents.clear();
  }
  logMsg("Filling dependents...");
  for (const itemPtr& rec : entities_) {
    if (rec == nullptr) continue;
    for (int64_t inf : rec->influentials) item(inf)->dependents.push_back(rec->id);
  }
  // Set under the lock, so that an unregistration after this point is what
  // decides whether the graph is current.
  dependenciesAnalyzed_.store(1);
  logMsg("Dependencies analyzed.");
}

void Dependencies::updateMyDependencies(int64_t id, uint64_t serial,
                                        const std::weak_ptr<DependencyEntity>& entity) {
  std::shared_ptr<const dependency::Dependency> dep;
  if (std::shared_ptr<DependencyEntity> e = entity.lock()) dep = e->GetDependency();
  std::unique_lock lock(localMux_);
  dependencyEntityItem* rec = item(id);
  if (rec == nullptr || rec->serial != serial) return;  // unregistered meanwhile
  rec->dependenciesNeedUpdate = false;
  removeFromInfluentials(*rec);
  rec->influentials = validInfluentials(*rec, dep.get(), " (addMyDependencies)", false);
  for (int64_t inf : rec->influentials) item(inf)->dependents.push_back(id);
}

void Dependencies::UpdateDependencies() {
  if (!dependenciesNeedUpdate_.load()) return;
  struct flagged {
    int64_t id;                              // entity ID
    uint64_t serial;                         // its registration
    std::weak_ptr<DependencyEntity> entity;  // the entity
  };
  std::vector<flagged> todo;
  {
    std::unique_lock lock(localMux_);
    dependenciesNeedUpdate_.store(false);
    for (const itemPtr& rec : entities_) {
      if (rec != nullptr && rec->dependenciesNeedUpdate) {
        todo.push_back({rec->id, rec->serial, rec->entity});
      }
    }
  }
  for (const flagged& f : todo) updateMyDependencies(f.id, f.serial, f.entity);
}

void Dependencies::bringUpToDate() {
  if (dependenciesAnalyzed_.load() == 1) {
    UpdateDependencies();
  } else {
    analyzeDependencies(false);
  }
}

void Dependencies::UpdateMyDependencies(int64_t id) {
  std::vector<std::weak_ptr<DependencyEntity>> dependents;
  uint64_t serial = 0;
  {
    std::shared_lock lock(localMux_);
    const dependencyEntityItem* rec = item(id);
    if (rec == nullptr) return;
    serial = rec->serial;
    for (int64_t d : rec->dependents) {
      if (const dependencyEntityItem* r = item(d)) dependents.push_back(r->entity);
    }
  }
  for (const std::weak_ptr<DependencyEntity>& w : dependents) {
    if (std::shared_ptr<DependencyEntity> e = w.lock()) e->InfluentialsChangedConfigNotification();
  }
  if (dependenciesAnalyzed_.load() == 1) {
    std::unique_lock lock(localMux_);
    dependencyEntityItem* rec = item(id);
    if (rec != nullptr && rec->serial == serial) {
      rec->dependenciesNeedUpdate = true;
      dependenciesNeedUpdate_.store(true);
    }
    circularReferencesChecked_.store(false);
  }
}

void Dependencies::UpdateEntityDependenciesUsingMe(int64_t id) {
  UpdateDependencies();
  std::vector<int64_t> dependents;
  {
    std::shared_lock lock(localMux_);
    const dependencyEntityItem* rec = item(id);
    if (rec == nullptr) return;
    dependents = rec->dependents;
  }
  for (int64_t d : dependents) UpdateMyDependencies(d);
}

void Dependencies::FieldMeaningsChanged() {
  dependenciesAnalyzed_.store(0);
  if (fields_ != nullptr) fields_->ClearCache();
  // Forced: an analysis that was running when the meanings changed may mark
  // the graph analysed before this one starts, with answers given under the
  // old meanings.
  analyzeDependencies(true, true);
}

void Dependencies::Solve() {
  std::vector<int> updates;      // updates per entity ID in this Solve
  std::vector<bool> deferred;    // by entity ID: left pending for the next Solve
  std::vector<bool> selfMarked;  // by entity ID: its last Update marked itself
  bool hadZeroRound = false;
  std::unique_lock lock(localMux_);
  const auto pending = [](const dependencyEntityItem* r) {
    return r != nullptr && r->toUpdatePID.has_value() && !r->toUpdatePID->empty();
  };
  const auto isDeferred = [&](size_t i) { return i < deferred.size() && deferred[i]; };
  const auto mark = [](std::vector<bool>& v, size_t i, bool b) {
    if (v.size() <= i) v.resize(i + 1, false);
    v[i] = b;
  };
  // Whether the entity's dependents lead back to it. Lock held.
  const auto onCycle = [&](const dependencyEntityItem& rec) {
    std::vector<bool> seen(entities_.size(), false);
    std::vector<int64_t> todo;
    for (int64_t d : rec.dependents) todo.push_back(d);
    while (!todo.empty()) {
      const int64_t id = todo.back();
      todo.pop_back();
      if (id == rec.id) return true;
      const dependencyEntityItem* r = item(id);
      if (r == nullptr || seen[static_cast<size_t>(id)]) continue;
      seen[static_cast<size_t>(id)] = true;
      for (int64_t d : r->dependents) todo.push_back(d);
    }
    return false;
  };
  while (toUpdateCounter_ > 0) {
    const size_t n = entities_.size();
    int64_t roundCount = 0;
    bool workToDo = false;
    // entities_ may grow or shrink while an Update runs; it is indexed afresh
    // after every release of the lock.
    for (size_t i = 0; i < n && i < entities_.size(); ++i) {
      dependencyEntityItem* rec = entities_[i].get();
      if (!pending(rec) || isDeferred(i)) continue;
      if (!hadZeroRound) {
        // A deferred input is not waited for: this Solve will not update it.
        const bool waits =
            std::any_of(rec->influentials.begin(), rec->influentials.end(), [&](int64_t inf) {
              if (inf < 0 || static_cast<size_t>(inf) >= std::min(n, entities_.size())) {
                return false;
              }
              const auto k = static_cast<size_t>(inf);
              return pending(entities_[k].get()) && !isDeferred(k);
            });
        if (waits) {
          workToDo = true;
          continue;  // not ready: an input is still pending
        }
      }
      if (updates.size() <= i) updates.resize(i + 1, 0);
      if (++updates[i] <= kMaxUpdateRounds) {
        --toUpdateCounter_;
        gen::PartIDList pids = std::move(*rec->toUpdatePID);
        rec->toUpdatePID.reset();
        const int64_t id = rec->id;
        std::shared_ptr<DependencyEntity> e = rec->entity.lock();
        lock.unlock();
        bool markedItself = false;
        if (e != nullptr) {
          updatingScope scope(this, id);
          e->Update(std::move(pids));
          markedItself = scope.MarkedItself();
        }
        e.reset();  // may be the last owner: its destructor unregisters
        lock.lock();
        mark(selfMarked, i, markedItself);
      } else if ((i < selfMarked.size() && selfMarked[i]) || onCycle(*rec)) {
        // Feedback: the entity's own chain marked it again.
        --toUpdateCounter_;
        rec->toUpdatePID.reset();
        logMsg("Warning, " + rec->name + " had " + std::to_string(kMaxUpdateRounds) +
               " update rounds, now ignored");
      } else {
        // Marked from outside while this Solve ran: the marking is kept for
        // the next Solve, and this one stays bounded.
        mark(deferred, i, true);
        continue;
      }
      ++roundCount;
      workToDo = true;
    }
    // Nobody could go: a cycle. From now on nobody waits for its inputs.
    if (roundCount == 0) hadZeroRound = true;
    if (!workToDo) {
      // What is left pending (deferred lists, markings that arrived for
      // entities registered meanwhile) stays counted for the next Solve.
      toUpdateCounter_ = std::count_if(entities_.begin(), entities_.end(), [](const itemPtr& r) {
        return r != nullptr && r->toUpdatePID.has_value();
      });
      break;
    }
  }
}

namespace {

// How deep a tree may still go, by the items printed so far: a big report
// gets shallower trees, so that it stays readable and bounded.
size_t depthLimit(int64_t count) {
  if (count > 5000) return 0;
  if (count > 4000) return 3;
  if (count > 3000) return 6;
  if (count > 2000) return 9;
  if (count > 1000) return 12;
  if (count > 500) return 15;
  if (count > 300) return 18;
  return 21;
}

// More influentials than this print as a count instead of subtrees.
constexpr size_t kMaxShownInfluentials = 100;

}  // namespace

void Dependencies::showTree(const dependencyEntityItem& rec, const std::string& prefix,
                            int64_t& count, std::string& out) const {
  const size_t limit = depthLimit(count);
  ++count;
  if (prefix.size() > limit) {
    out += prefix + rec.name + " [...]";
    return;
  }
  out += prefix + rec.name;
  if (!rec.label.empty()) out += ": " + rec.label;
  const std::string parent = prefix.empty() ? std::string() : prefix.substr(0, prefix.size() - 3);
  if (rec.influentials.size() > kMaxShownInfluentials) {
    out += "\r\n";
    out += prefix.empty() ? "|__" : parent + "   |__";
    out += "[" + std::to_string(rec.influentials.size()) + " dependencies..]";
    return;
  }
  const std::string child = prefix.empty() ? "|__" : parent + "|  |__";
  for (int64_t inf : rec.influentials) {
    const dependencyEntityItem* r = item(inf);
    if (r == nullptr) continue;
    out += "\r\n";
    showTree(*r, child, count, out);
  }
}

std::string Dependencies::Show() {
  bringUpToDate();
  std::shared_lock lock(localMux_);
  std::string out;
  int64_t count = 0;
  for (const itemPtr& rec : entities_) {
    if (rec == nullptr || rec->influentials.empty()) continue;
    showTree(*rec, "", count, out);
    out += "\r\n\r\n";
  }
  return out;
}

std::string Dependencies::CircularReferences() {
  // One report at a time: a second caller would otherwise find the report
  // marked current while the first is still writing it, and answer "none".
  std::lock_guard reporting(circularReferencesMux_);
  if (circularReferencesChecked_.load()) {
    std::shared_lock lock(localMux_);
    return circularReferences_;
  }
  circularReferencesChecked_.store(true);
  {
    std::unique_lock lock(localMux_);
    circularReferences_.clear();
  }
  bringUpToDate();  // a full analysis here clears the flag again

  std::unique_lock lock(localMux_);
  for (const itemPtr& rec : entities_) {
    if (rec != nullptr) rec->circRefChecked = false;
  }
  int cycles = 0;
  int64_t visits = 0;
  // Marks an entity visited if it may be followed.
  const auto enter = [&](dependencyEntityItem* f) {
    if (f->circRefChecked || cycles >= kMaxCircularReferences) return false;
    if (++visits > kMaxCircularReferenceVisits) return false;
    f->circRefChecked = true;
    return true;
  };
  // A depth-first walk with its own stack: a long chain of entities must not
  // exhaust the thread's stack.
  struct frame {
    const dependencyEntityItem* rec;  // the entity being followed
    size_t next;                      // influentials still to walk, from the last
  };
  std::vector<frame> stack;
  std::vector<int64_t> path;
  std::vector<bool> onPath(entities_.size(), false);
  for (const itemPtr& top : entities_) {
    if (top == nullptr) continue;
    path.assign(1, top->id);
    onPath[static_cast<size_t>(top->id)] = true;
    if (enter(top.get())) stack.push_back({top.get(), top->influentials.size()});
    while (!stack.empty()) {
      frame& f = stack.back();
      if (f.next == 0) {
        stack.pop_back();
        if (!stack.empty()) {  // the followed influential leaves the path
          onPath[static_cast<size_t>(path.back())] = false;
          path.pop_back();
        }
        continue;
      }
      const int64_t k = f.rec->influentials[--f.next];
      dependencyEntityItem* kr = item(k);
      if (kr == nullptr) continue;
      if (onPath[static_cast<size_t>(k)]) {
        // The line reads the way data flows: each name reads the one before.
        ++cycles;
        std::string line = kr->name;
        for (size_t j = path.size(); j-- > 0;) {
          line += "->" + item(path[j])->name;
          if (path[j] == k) break;
        }
        if (!circularReferences_.empty()) circularReferences_ += "\r\n";
        circularReferences_ += line;
        continue;
      }
      path.push_back(k);
      onPath[static_cast<size_t>(k)] = true;
      if (enter(kr)) {
        stack.push_back({kr, kr->influentials.size()});  // f is not used after this
      } else {
        onPath[static_cast<size_t>(k)] = false;
        path.pop_back();
      }
    }
    onPath[static_cast<size_t>(top->id)] = false;
  }
  return circularReferences_;
}

}  // namespace omnix::dependencies
