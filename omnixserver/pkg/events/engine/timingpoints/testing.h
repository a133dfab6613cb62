// Test support for the timing side of the engine: an open event over a new
// event file with its field registry and dependency registry, and a listener
// that records timing point changes. Never used by the programs.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/memdb/memdb.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::engine::testing {

// A new event file, opened; closed again at the end.
class OpenEvent {
 public:
  OpenEvent() : path_(dir_.File("event.omnix")) {
    sqlite::SQLite maker;
    maker.filename = path_;
    errors::Error err = maker.Create();
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    err = db.Open(
        path_, [](const errors::Error& e) { ADD_FAILURE() << errors::Text(e); }, la);
    EXPECT_EQ(err, nullptr) << errors::Text(err);
  }
  ~OpenEvent() { db.Close(false); }
  OpenEvent(const OpenEvent&) = delete;
  OpenEvent& operator=(const OpenEvent&) = delete;

  // The event's store, for statements a test runs directly.
  sqlite::SQLite& Store() { return dynamic_cast<sqlite::SQLite&>(*db.DB()); }

 private:
  memdbtest::TempDir dir_;  // holds the file
  std::string path_;        // the event file

 public:
  std::shared_ptr<gen::LogAugmentor> la = gen::NewLogAugmentor();  // the event's augmentor
  memdb::MemDB db;                                                 // the tables
  fields::Fields fields{nullptr, nullptr, la};                     // the field registry
  dependencies::Dependencies deps{&fields, la};                    // the dependency registry
};

// Records the timing point changes it hears of; answers with failWith.
class TimingPointRecorder : public dependencies::ListenerTimingPointDeleted,
                            public dependencies::ListenerTimingPointRenamed,
                            public dependencies::ListenerTimingPointTypeChanged {
 public:
  static std::shared_ptr<TimingPointRecorder> On(dependencies::Dependencies& deps) {
    auto r = std::make_shared<TimingPointRecorder>();
    deps.Listeners().AddTimingPointDeletedListener(r);
    deps.Listeners().AddTimingPointRenamedListener(r);
    deps.Listeners().AddTimingPointTypeChangedListener(r);
    return r;
  }

  errors::Error OnTimingPointDeleted(const std::string& name) override {
    return add("deleted " + name);
  }
  errors::Error OnTimingPointRenamed(const std::string& oldName,
                                     const std::string& newName) override {
    return add("renamed " + oldName + "->" + newName);
  }
  errors::Error OnTimingPointTypeChanged(const std::string& name, int64_t oldType,
                                         int64_t newType) override {
    return add("type " + name + " " + std::to_string(oldType) + "->" + std::to_string(newType));
  }

  std::vector<std::string> Take() {
    std::lock_guard lock(mu_);
    return std::exchange(heard_, {});
  }

  errors::Error failWith;  // answered to every notification; none by default

 private:
  errors::Error add(std::string s) {
    std::lock_guard lock(mu_);
    heard_.push_back(std::move(s));
    return failWith;
  }

  std::mutex mu_;
  std::vector<std::string> heard_;  // one line per notification
};

}  // namespace omnix::engine::testing
