#include "omnixserver/pkg/events/enginefile/enginefile.h"

#include <mutex>
#include <utility>

#include "lib/log/log.h"
#include "model/datetime/datetime.h"
#include "model/variant/variant.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/command/commands.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::events::enginefile {

namespace {

// What the command hub needs of the engine, answered by the engine itself.
// The event has no forwarding links in this build, so the hub runs without
// them.
class hubEngine final : public command::Engine {
 public:
  explicit hubEngine(engine::Engine* e) : e_(e), hooks_(e) {}

  std::shared_ptr<database::FileLifecycle> DB() override { return e_->memDB->DB(); }
  dependencies::Dependencies& Dependencies() override { return *e_->Dependencies; }
  engine::ModJobIDs& ModJobIDs() override { return *e_->ModJobIDs; }
  triggers::Triggers& Triggers() override { return *e_->Triggers; }
  command::WebHookQueue* WebHooks() override { return e_->WebHooks ? &hooks_ : nullptr; }
  engine::Engine* Core() override { return e_; }

 private:
  // The engine's web hooks as the hub's after-write step sees them.
  class hookQueue final : public command::WebHookQueue {
   public:
    explicit hookQueue(engine::Engine* e) : e_(e) {}
    void SendQueue() override { e_->WebHooks->SendQueue(); }

   private:
    engine::Engine* e_;  // as hubEngine's
  };

  engine::Engine* e_;  // owned by the file, which outlives the hub
  hookQueue hooks_;    // forwards to e_->WebHooks
};

class engineFile final : public EventFile {
 public:
  engineFile(std::string path, std::unique_ptr<engine::Engine> e)
      : path_(std::move(path)), engine_(std::move(e)) {
    hub_ = command::NewCommands(std::make_shared<hubEngine>(engine_.get()));
  }

  ~engineFile() override { closeOnce(false); }

  memdb::MemDB& Tables() override { return *engine_->memDB; }
  engine::Engine* GetEngine() override { return engine_.get(); }
  command::Commands* Hub() override { return hub_.get(); }
  const std::string& Path() const override { return path_; }

  errors::Result<std::string> EventID() override { return SettingText("FileGUID"); }
  std::string CurrentEventID() const override { return engine_->Settings->EventID(); }
  errors::Error EventIDUpdate(const std::string& id) override {
    return engine_->Settings->EventIDUpdate(id);
  }

  // Settings are read and written through the engine's settings so that a
  // change reaches everything calculated from it.
  errors::Result<std::string> SettingText(const std::string& name) override {
    auto [v, err] = engine_->Settings->GetValue(name);
    if (err) return {"", err};
    return {variant::ToString(v), nullptr};
  }
  errors::Error SaveSettingText(const std::string& name, const std::string& value) override {
    return engine_->Settings->SaveValue(name, variant::RString(value), 0, 0).err;
  }
  errors::Error SaveFileCreatedNow() override {
    return engine_->Settings
        ->SaveValue("FileCreated", variant::RDateTime(datetime::Now(true)), 0, 0)
        .err;
  }

  int64_t ModJobID() override { return engine_->ModJobIDs->GetMIDGeneral(); }
  void SetModJobIDs(int64_t general, int64_t settings) override {
    engine_->ModJobIDs->SetModJobIDs(general, settings);
  }
  void IncModJobID(bool affectsSettings) override {
    engine_->ModJobIDs->IncModJobID(affectsSettings);
  }

  std::unique_ptr<job::JobResult> ProcessJob(const job::OmnixJob& j) override {
    return engine_->ProcessJob(j);
  }
  bool IsBackupFile() const override { return engine_->IsBackupFile.load(); }

  errors::Result<std::string> FileListItem(const std::vector<std::string>& settings) override {
    return engine_->FileListItem(settings);
  }
  errors::Result<std::string> MarshalJSON() override { return {engine_->MarshalJSON(), nullptr}; }

  void ConnectionClosed(int64_t connectionID) override {
    engine_->Triggers->ConnectionClosed(connectionID);
  }
  void ReduceMem() override { engine_->ReduceMem(); }

  errors::Error Close(bool allowCompact) override { return closeOnce(allowCompact); }

 private:
  // The hub's links stop before the engine they read closes.
  errors::Error closeOnce(bool allowCompact) {
    std::lock_guard lock(closeMu_);
    if (closed_) return nullptr;
    closed_ = true;
    hub_->Close();
    return engine_->Close(allowCompact);
  }

  const std::string path_;                  // the file as it was opened
  std::unique_ptr<engine::Engine> engine_;  // the event's engine
  std::unique_ptr<command::Commands> hub_;  // its command hub
  std::mutex closeMu_;                      // guards closed_
  bool closed_ = false;                     // Close has run
};

}  // namespace

errors::Result<std::unique_ptr<EventFile>> Open(const std::string& path, FatalCallback fatal) {
  auto [e, err] = engine::NewOmnixFile(path, std::move(fatal));
  if (err) return {nullptr, err};
  return {std::make_unique<engineFile>(path, std::move(e)), nullptr};
}

}  // namespace omnix::events::enginefile
