// A test event for the command objects: a new event file in a private
// folder, opened as an engine with its command hub, and helpers that fill it.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/sqlite.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/memdbtest/event_file.h"

namespace omnix::command::testing {

// The hub's view of a full engine.
class CoreEngine final : public Engine {
 public:
  explicit CoreEngine(engine::Engine& e) : e_(e) {}
  std::shared_ptr<database::FileLifecycle> DB() override { return e_.memDB->DB(); }
  dependencies::Dependencies& Dependencies() override { return *e_.Dependencies; }
  engine::ModJobIDs& ModJobIDs() override { return *e_.ModJobIDs; }
  triggers::Triggers& Triggers() override { return *e_.Triggers; }
  engine::Engine* Core() override { return &e_; }

 private:
  engine::Engine& e_;
};

class TestEvent {
 public:
  TestEvent() : path(dir.File("event.omnix")) {
    sqlite::SQLite maker;
    maker.filename = path;
    EXPECT_EQ(maker.Create(), nullptr);
    auto [eng, err] = engine::NewOmnixFile(
        path, [](const errors::Error& err) { ADD_FAILURE() << "fatal: " << errors::Text(err); });
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    e = std::move(eng);
    hub = NewCommands(std::make_shared<CoreEngine>(*e));
    jb.ConnectionID = 1;
    jb.ConnectionName = "test";
    jb.UserNameForHistory = "tester";
  }
  ~TestEvent() {
    hub->Close();
    e->Close(false);
  }

  // A participant with the bib (and contest); its number.
  gen::PartID AddParticipant(int64_t bib, int64_t contest = 0) {
    auto [pid, err] = e->Participants->Add(bib, contest, "test");
    EXPECT_EQ(err, nullptr) << errors::Text(err);
    return pid;
  }
  void AddTimingPoint(model::TimingPoint tp) {
    EXPECT_EQ(e->TimingPoints->InsertChange("", tp), nullptr);
  }
  // A manual result at the timing point.
  void AddResult(int64_t id, std::string name, std::string timingPoint) {
    std::vector<omnix::results::ResultWithOldID> defs(1);
    defs[0].ID = id;
    defs[0].Name = std::move(name);
    defs[0].Location = std::move(timingPoint);
    EXPECT_EQ(e->Results->InsertChange(defs), nullptr);
  }
  void SetSetting(std::string_view name, variant::Variant v) {
    EXPECT_EQ(e->Settings->SaveValue(name, v, 0, 0).err, nullptr);
  }

  memdbtest::TempDir dir;             // holds the file
  std::string path;                   // the event file
  std::unique_ptr<engine::Engine> e;  // the event
  std::unique_ptr<Commands> hub;      // its write path
  job::OmnixJob jb;                   // the job of every call
};

}  // namespace omnix::command::testing
