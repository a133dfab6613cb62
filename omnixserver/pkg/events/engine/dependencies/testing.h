// Test support for the dependency registry: a small real entity, a view into
// the registry's records, and the messages of captured log records. Never
// used by the programs.
#pragma once

#include <atomic>
#include <boost/json.hpp>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "lib/log/testing.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"

namespace omnix::dependencies {

// Reads the registry's records under its lock.
// The listeners of some lists, by address, in calling order.
struct ListenersProbe {
  static std::vector<const void*> SettingChanged(Listeners& l) { return of(l, l.settingChanged_); }
  static std::vector<const void*> ContestDeleted(Listeners& l) { return of(l, l.contestDeleted_); }
  static std::vector<const void*> ContestIDChanged(Listeners& l) {
    return of(l, l.contestIDChanged_);
  }
  static std::vector<const void*> ResultDeleted(Listeners& l) { return of(l, l.resultDeleted_); }
  static std::vector<const void*> ParticipantAdded(Listeners& l) {
    return of(l, l.participantAdded_);
  }
  static std::vector<const void*> ParticipantDeleted(Listeners& l) {
    return of(l, l.participantDeleted_);
  }
  static std::vector<const void*> TimingPointDeleted(Listeners& l) {
    return of(l, l.timingPointDeleted_);
  }
  static std::vector<const void*> TimingPointRenamed(Listeners& l) {
    return of(l, l.timingPointRenamed_);
  }

 private:
  template <class List>
  static std::vector<const void*> of(Listeners& l, const List& lst) {
    std::shared_lock lock(l.mux_);
    std::vector<const void*> out;
    for (const auto& e : lst) out.push_back(e.identity);
    return out;
  }
};

struct DependenciesProbe {
  static std::optional<gen::PartIDList> Pending(Dependencies& d, int64_t id) {
    std::shared_lock lock(d.localMux_);
    const auto* rec = d.item(id);
    return rec != nullptr ? rec->toUpdatePID : std::nullopt;
  }
  static std::vector<int64_t> Influentials(Dependencies& d, int64_t id) {
    std::shared_lock lock(d.localMux_);
    const auto* rec = d.item(id);
    return rec != nullptr ? rec->influentials : std::vector<int64_t>{};
  }
  static std::vector<int64_t> Dependents(Dependencies& d, int64_t id) {
    std::shared_lock lock(d.localMux_);
    const auto* rec = d.item(id);
    return rec != nullptr ? rec->dependents : std::vector<int64_t>{};
  }
  static int64_t ToUpdateCounter(Dependencies& d) {
    std::shared_lock lock(d.localMux_);
    return d.toUpdateCounter_;
  }
  static void SetToUpdateCounter(Dependencies& d, int64_t n) {
    std::unique_lock lock(d.localMux_);
    d.toUpdateCounter_ = n;
  }
  static bool Analyzed(Dependencies& d) { return d.dependenciesAnalyzed_.load() == 1; }
  // The name of every registered entity, by ID ("" for a free ID).
  static std::vector<std::string> Names(Dependencies& d) {
    std::shared_lock lock(d.localMux_);
    std::vector<std::string> out;
    for (const auto& rec : d.entities_) out.push_back(rec != nullptr ? rec->name : "");
    return out;
  }
  // How many records are visited marks of the cycle search.
  static int CircRefChecked(Dependencies& d) {
    std::shared_lock lock(d.localMux_);
    int n = 0;
    for (const auto& rec : d.entities_) n += rec != nullptr && rec->circRefChecked ? 1 : 0;
    return n;
  }
  static void ClearCircRefChecked(Dependencies& d) {
    std::unique_lock lock(d.localMux_);
    for (const auto& rec : d.entities_) {
      if (rec != nullptr) rec->circRefChecked = false;
    }
  }
  // How many records hold a pending list.
  static int PendingRecords(Dependencies& d) {
    std::shared_lock lock(d.localMux_);
    int n = 0;
    for (const auto& rec : d.entities_) n += rec != nullptr && rec->toUpdatePID ? 1 : 0;
    return n;
  }
};

namespace testing {

// The text of a participant list, "[1 2 3]".
inline std::string Text(const gen::PartIDList& l) {
  std::string s = "[";
  for (size_t i = 0; i < l.size(); ++i) s += (i > 0 ? " " : "") + std::to_string(l[i]);
  return s + "]";
}

// The updates of a small event, in the order they ran: "name[pids]".
class UpdateLog {
 public:
  void Add(std::string s) {
    std::lock_guard lock(mu_);
    log_.push_back(std::move(s));
  }
  std::vector<std::string> Take() {
    std::lock_guard lock(mu_);
    return std::exchange(log_, {});
  }

 private:
  std::mutex mu_;
  std::vector<std::string> log_;  // one entry per Update call
};

// A small real entity: per participant it holds a base value and computes
// base + the sum of its inputs' values. A change of base (Set) or of a
// computed value is reported to the registry, which is how a change travels.
class Node : public DependencyEntity, public std::enable_shared_from_this<Node> {
 public:
  // A node of the event's participants 1..participants, registered under name.
  static std::shared_ptr<Node> New(Dependencies& deps, UpdateLog* log, std::string name,
                                   int participants = 3, std::string label = "") {
    auto n = std::shared_ptr<Node>(new Node(deps, log, name, participants));
    n->id_ = deps.RegisterEntity(std::move(name), std::move(label), n);
    return n;
  }

  int64_t ID() const { return id_; }
  const std::string& Name() const { return name_; }

  // What the node reads from now on; the registry learns it when it asks.
  void Reads(const std::vector<std::shared_ptr<Node>>& inputs) {
    std::lock_guard lock(mu_);
    inputs_.assign(inputs.begin(), inputs.end());
    extraIDs_.clear();
  }
  // Further IDs the record names (its own, invalid ones) beside the inputs.
  void AlsoNames(std::vector<int64_t> ids) {
    std::lock_guard lock(mu_);
    extraIDs_ = std::move(ids);
  }

  // A data change: the base value of pid; the dependents become pending.
  void Set(gen::PartID pid, int v) {
    {
      std::lock_guard lock(mu_);
      value_[pid] += v - base_[pid];
      base_[pid] = v;
    }
    deps_.EntityDataChanged(id_, pid);
  }
  int Value(gen::PartID pid) const {
    std::lock_guard lock(mu_);
    auto it = value_.find(pid);
    return it != value_.end() ? it->second : 0;
  }

  // Called at the start of each Update, before the values are computed.
  std::function<void(Node&, const gen::PartIDList&)> onUpdate;
  // Whether changed values are reported (a node that never signals ends chains).
  bool signals = true;

  int Updates() const { return updates_.load(); }
  int ConfigNotifications() const { return configNotifications_.load(); }
  std::shared_ptr<const dependency::Dependency> LastRecord() const {
    std::lock_guard lock(mu_);
    return last_;
  }

  std::shared_ptr<const dependency::Dependency> GetDependency() override {
    std::vector<std::shared_ptr<Node>> inputs = Inputs();
    std::vector<int64_t> extra;
    {
      std::lock_guard lock(mu_);
      extra = extraIDs_;
    }
    if (inputs.empty() && extra.empty()) return nullptr;
    auto d = std::make_shared<dependency::Dependency>();
    for (const auto& in : inputs) d->AddEntity(in->ID());
    for (int64_t id : extra) d->AddEntity(id);
    std::lock_guard lock(mu_);
    last_ = d;
    return d;
  }

  void InfluentialsChangedConfigNotification() override {
    ++configNotifications_;
    if (log_ != nullptr) log_->Add(name_ + " notified");
  }

  void Update(gen::PartIDList pids) override {
    ++updates_;
    if (log_ != nullptr) log_->Add(name_ + Text(pids));
    if (onUpdate) onUpdate(*this, pids);
    gen::PartIDList which = pids;
    const bool all = !pids.empty() && pids[0] == 0;
    if (all) {
      which.clear();
      for (gen::PartID p = 1; p <= participants_; ++p) which.push_back(p);
    }
    const std::vector<std::shared_ptr<Node>> inputs = Inputs();
    bool anyChanged = false;
    for (gen::PartID p : which) {
      int v = 0;
      for (const auto& in : inputs) v += in->Value(p);
      bool changed = false;
      {
        std::lock_guard lock(mu_);
        v += base_[p];
        changed = value_[p] != v;
        value_[p] = v;
      }
      anyChanged = anyChanged || changed;
      if (changed && signals && !all) deps_.EntityDataChanged(id_, p);
    }
    if (anyChanged && signals && all) deps_.EntityDataChanged(id_, 0);
  }

 private:
  Node(Dependencies& deps, UpdateLog* log, std::string name, int participants)
      : deps_(deps), log_(log), name_(std::move(name)), participants_(participants) {}

  // The inputs that still exist.
  std::vector<std::shared_ptr<Node>> Inputs() const {
    std::lock_guard lock(mu_);
    std::vector<std::shared_ptr<Node>> v;
    for (const auto& w : inputs_) {
      if (auto in = w.lock()) v.push_back(std::move(in));
    }
    return v;
  }

  Dependencies& deps_;
  UpdateLog* log_;                                      // may be null
  std::string name_;                                    // registered name
  int participants_;                                    // participants 1..participants_ make "all"
  int64_t id_ = -1;                                     // entity ID
  mutable std::mutex mu_;                               // guards the members below
  std::vector<std::weak_ptr<Node>> inputs_;             // what it reads (nodes may read in a cycle)
  std::vector<int64_t> extraIDs_;                       // further IDs its record names
  std::map<gen::PartID, int> base_;                     // own data per participant
  std::map<gen::PartID, int> value_;                    // computed value per participant
  std::shared_ptr<const dependency::Dependency> last_;  // the last record handed out
  std::atomic<int> updates_{0};
  std::atomic<int> configNotifications_{0};
};

// Runs fn on a thread of its own and waits for it to finish. A call that has
// not finished within the limit is taken for a deadlock: the process ends
// with a message, since a stuck thread can be neither joined nor abandoned.
inline void FinishesWithin(std::chrono::seconds limit, const std::function<void()>& fn) {
  std::mutex mu;
  std::condition_variable cv;
  bool done = false;
  std::thread t([&] {
    fn();
    std::lock_guard lock(mu);
    done = true;
    cv.notify_all();
  });
  {
    std::unique_lock lock(mu);
    if (!cv.wait_for(lock, limit, [&] { return done; })) {
      std::fprintf(stderr, "no progress within %lld s: deadlock\n",
                   static_cast<long long>(limit.count()));
      std::abort();
    }
  }
  t.join();
}

// The messages of the records written while it lives.
class LogMessages {
 public:
  std::vector<std::string> Messages() const {
    std::vector<std::string> out;
    for (const std::string& rec : capture_.Writes()) {
      out.emplace_back(boost::json::parse(rec).as_object().at("msg").as_string());
    }
    return out;
  }
  // How many messages begin with prefix.
  int Count(std::string_view prefix) const {
    int n = 0;
    for (const std::string& m : Messages()) n += m.starts_with(prefix) ? 1 : 0;
    return n;
  }

 private:
  log::testhook::Capture capture_{log::DebugLevel};
};

}  // namespace testing
}  // namespace omnix::dependencies
