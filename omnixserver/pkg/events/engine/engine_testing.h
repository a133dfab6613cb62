// Test support for the engine's entities: a small event opened through MemDB
// from a new event file in a private temporary folder, its dependency
// registry, a listener that records every notification, and readers of
// entities that show what was marked. Never used by the programs.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/dependencies/listeners.h"
#include "omnixserver/pkg/events/engine/dependencies/testing.h"
#include "omnixserver/pkg/events/memdb/gen/log_augment.h"
#include "omnixserver/pkg/events/memdb/memdb.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::engine::testing {

// Records every notification it hears as "Kind(args)", in order, into a log
// shared with the readers below. A kind listed in failing answers with the
// error "listener failed".
class Recorder final : public dependencies::ListenerContestDeleted,
                       public dependencies::ListenerContestChanged,
                       public dependencies::ListenerContestIDChanged,
                       public dependencies::ListenerResultDeleted,
                       public dependencies::ListenerResultIDChanged,
                       public dependencies::ListenerSettingChanged,
                       public dependencies::ListenerParticipantAdded,
                       public dependencies::ListenerParticipantUpdated,
                       public dependencies::ListenerParticipantDeleted,
                       public dependencies::ListenerNewModJobID {
 public:
  explicit Recorder(dependencies::testing::UpdateLog* log) : log_(log) {}

  // Added to every list of kinds it implements.
  static std::shared_ptr<Recorder> AddTo(dependencies::Listeners& l,
                                         dependencies::testing::UpdateLog* log) {
    auto r = std::make_shared<Recorder>(log);
    l.AddContestDeletedListener(r);
    l.AddContestChangedListener(r);
    l.AddContestIDChangedListener(r);
    l.AddResultDeletedListener(r);
    l.AddResultIDChangedListener(r);
    l.AddSettingChangedListener(r);
    l.AddParticipantAddedListener(r);
    l.AddParticipantUpdatedListener(r);
    l.AddParticipantDeletedListener(r);
    l.AddNewModJobIDListener(r);
    return r;
  }

  // Appended to every record (such as what is pending at that moment).
  std::function<std::string()> state;
  // Kinds that answer with an error.
  std::set<std::string> failing;

  errors::Error OnContestDeleted(int64_t id) override {
    return rec("ContestDeleted", std::to_string(id));
  }
  errors::Error OnContestChanged(int64_t id) override {
    return rec("ContestChanged", std::to_string(id));
  }
  errors::Error OnContestIDChanged(int64_t oldID, int64_t newID) override {
    return rec("ContestIDChanged", std::to_string(oldID) + "," + std::to_string(newID));
  }
  errors::Error OnResultDeleted(int64_t id) override {
    return rec("ResultDeleted", std::to_string(id));
  }
  errors::Error OnResultIDChanged(int64_t oldID, int64_t newID) override {
    return rec("ResultIDChanged", std::to_string(oldID) + "," + std::to_string(newID));
  }
  errors::Error OnSettingChanged(const std::string& name, int64_t foreignID) override {
    return rec("SettingChanged", name + "," + std::to_string(foreignID));
  }
  errors::Error OnParticipantAdded(gen::PartID pid) override {
    return rec("ParticipantAdded", std::to_string(pid));
  }
  errors::Error OnParticipantUpdated(gen::PartID pid) override {
    return rec("ParticipantUpdated", std::to_string(pid));
  }
  errors::Error OnParticipantDeleted(const gen::PartIDList& pids) override {
    return rec("ParticipantDeleted", dependencies::testing::Text(pids));
  }
  errors::Error OnNewMobJobID(int64_t general, int64_t settings) override {
    return rec("NewModJobID", std::to_string(general) + "," + std::to_string(settings));
  }

 private:
  errors::Error rec(const std::string& kind, const std::string& args) {
    std::string s = kind + "(" + args + ")";
    if (state) s += state();
    log_->Add(std::move(s));
    if (failing.contains(kind)) return errors::New("listener failed");
    return nullptr;
  }

  dependencies::testing::UpdateLog* log_;  // where the records go
};

// A new event file opened through MemDB, with a registry (without field
// registry unless given) and a recorder on every listener list. Readers of
// an entity show what the entity marked.
class Event {
 public:
  explicit Event(fields::Fields* fields = nullptr)
      : path_(dir_.File("event.ses")), deps(fields, la) {
    sqlite::SQLite maker;
    maker.filename = path_;
    errors::Error err = maker.Create();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    db = std::make_unique<memdb::MemDB>();
    err = db->Open(
        path_, [](const errors::Error& e) { ADD_FAILURE() << "fatal: " << errors::Text(e); }, la);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
  }
  ~Event() {
    if (db) db->Close(false);
  }
  Event(const Event&) = delete;
  Event& operator=(const Event&) = delete;

  // Adds the recorder to every list (after the entities built so far, so it
  // hears every notification after their fix-ups).
  void Record() { recorder = Recorder::AddTo(deps.Listeners(), &log); }

  // A reader of the entity: what the entity marks becomes pending for it.
  std::shared_ptr<dependencies::testing::Node> Reader(int64_t entityID, std::string name) {
    auto n = dependencies::testing::Node::New(deps, &log, std::move(name));
    n->AlsoNames({entityID});
    // The graph is analysed with the reader in it.
    deps.UpdateMyDependencies(n->ID());
    deps.FieldMeaningsChanged();
    deps.EntityCalculated(n->ID());
    readers_.push_back(n);
    return n;
  }
  // The reader's pending list as text ("-" when not pending), and clears it.
  std::string Pending(const dependencies::testing::Node& n) {
    std::optional<gen::PartIDList> p = dependencies::DependenciesProbe::Pending(deps, n.ID());
    deps.EntityCalculated(n.ID());
    return p ? dependencies::testing::Text(*p) : "-";
  }
  // The reader's pending list without clearing it.
  std::string PendingNow(const dependencies::testing::Node& n) {
    std::optional<gen::PartIDList> p = dependencies::DependenciesProbe::Pending(deps, n.ID());
    return p ? dependencies::testing::Text(*p) : "-";
  }

  const std::string& path() const { return path_; }

  dependencies::testing::LogMessages logs;                         // what the event logged
  memdbtest::TempDir dir_;                                         // holds the file
  std::string path_;                                               // the event file
  std::shared_ptr<gen::LogAugmentor> la = gen::NewLogAugmentor();  // the event's augmentor
  std::unique_ptr<memdb::MemDB> db;                                // the open event
  dependencies::Dependencies deps;                                 // its registry
  dependencies::testing::UpdateLog log;  // notifications and reader events, in order
  std::shared_ptr<Recorder> recorder;    // set by Record
  std::vector<std::shared_ptr<dependencies::testing::Node>> readers_;  // kept alive
};

}  // namespace omnix::engine::testing
