#include "omnixserver/pkg/events/command/commands.h"

#include <gtest/gtest.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "omnixserver/pkg/events/engine/dependencies/dependencies.h"
#include "omnixserver/pkg/events/engine/engine_testing.h"
#include "omnixserver/pkg/events/engine/mod_job_ids.h"
#include "omnixserver/pkg/events/engine/settings.h"
#include "omnixserver/pkg/events/engine/triggers/triggers.h"

namespace omnix::command {
namespace {

using Strings = std::vector<std::string>;

// What happened, in order.
struct journal {
  void Add(std::string s) {
    std::lock_guard lk(mu);
    v.push_back(std::move(s));
  }
  Strings Take() {
    std::lock_guard lk(mu);
    Strings out;
    out.swap(v);
    return out;
  }
  std::mutex mu;
  Strings v;
};

// An entity that only reports that the solver updated it.
class solvedEntity final : public dependencies::DependencyEntity {
 public:
  explicit solvedEntity(journal* j) : j_(j) {}
  std::shared_ptr<const dependency::Dependency> GetDependency() override { return nullptr; }
  void InfluentialsChangedConfigNotification() override {}
  void Update(gen::PartIDList) override { j_->Add("solve"); }

 private:
  journal* j_;
};

class hooks final : public WebHookQueue {
 public:
  explicit hooks(journal* j) : j_(j) {}
  void SendQueue() override { j_->Add("webhooks"); }

 private:
  journal* j_;
};

class link final : public ForwardLink {
 public:
  link(journal* j, std::string name) : j_(j), name_(std::move(name)) {}
  void ForwardJob(const job::OmnixJob& jb) override {
    j_->Add(name_ + "(" + std::to_string(jb.ID) + ")");
  }
  void Stop() override { j_->Add(name_ + " stopped"); }

 private:
  journal* j_;
  std::string name_;
};

// The event file's store as the write path sees it, with its transactions
// written into the journal.
class journaledStore final : public database::FileLifecycle {
 public:
  journaledStore(std::shared_ptr<database::FileLifecycle> inner, journal* j)
      : inner_(std::move(inner)), j_(j) {}
  errors::Error Open() override { return inner_->Open(); }
  errors::Error Close() override { return inner_->Close(); }
  errors::Error Compact() override { return inner_->Compact(); }
  errors::Result<bool> ShouldCompact() override { return inner_->ShouldCompact(); }
  void StartTransaction() override {
    j_->Add("begin");
    inner_->StartTransaction();
  }
  void CommitTransaction() override { CommitTransactionChecked(); }
  errors::Error CommitTransactionChecked() override {
    errors::Error err = inner_->CommitTransactionChecked();
    j_->Add(err ? "commit failed" : "commit");
    return err;
  }
  errors::Error WithSavepoint(const std::function<errors::Error()>& fn) override {
    return inner_->WithSavepoint(fn);
  }

 private:
  std::shared_ptr<database::FileLifecycle> inner_;
  journal* j_;
};

// The engine of a test event: a new event file, its registry, settings,
// change counters and triggers, and recording web hooks and links.
class testEngine final : public Engine {
 public:
  explicit testEngine(journal* j) : j_(j), hooks_(j) {
    settings = engine::NewSettings(ev.db->Settings(), ev.deps);
    counters = engine::NewModJobIDs(ev.la, &ev.deps, settings);
    triggers::Services svc;
    svc.dependencies = &ev.deps;
    svc.logAugmentor = ev.la;
    svc.memdb = ev.db.get();
    trg = triggers::NewTriggers(svc);
    entity = std::make_shared<solvedEntity>(j);
    entityID = ev.deps.RegisterEntity("solved", "", entity);
  }

  std::shared_ptr<database::FileLifecycle> DB() override {
    if (journalStore) return std::make_shared<journaledStore>(ev.db->DB(), j_);
    return ev.db->DB();
  }
  dependencies::Dependencies& Dependencies() override { return ev.deps; }
  engine::ModJobIDs& ModJobIDs() override { return *counters; }
  triggers::Triggers& Triggers() override { return *trg; }
  WebHookQueue* WebHooks() override { return withLinks ? &hooks_ : nullptr; }
  std::shared_ptr<ForwardLink> NewForwardLink(jobsync::Sync&, bool isBackup) override {
    if (!withLinks) return nullptr;
    return std::make_shared<link>(j_, isBackup ? "backup" : "forward");
  }

  bool withLinks = true;
  bool journalStore = false;  // the write path's transactions go into the journal
  engine::testing::Event ev;
  std::shared_ptr<engine::Settings> settings;
  std::shared_ptr<engine::ModJobIDs> counters;
  std::shared_ptr<triggers::Triggers> trg;
  std::shared_ptr<solvedEntity> entity;
  int64_t entityID = 0;

 private:
  journal* j_;
  hooks hooks_;
};

class CommandsTest : public ::testing::Test {
 protected:
  CommandsTest() : eng(std::make_shared<testEngine>(&j)) {}

  // A subscription of the connection that writes into the journal.
  void Subscribe(triggers::TriggerType type, std::vector<std::string> fields) {
    eng->trg->Create(type, 0, 0, "", 0, std::move(fields), {}, "", {}, 1,
                     [this](std::unique_ptr<job::Message> m) {
                       auto* t = dynamic_cast<job::TriggerResult*>(m.get());
                       j.Add("trigger " + t->Data.Bytes);
                     });
  }

  // The setting as stored in the event file: the file is closed and opened
  // again, so only committed writes are seen.
  std::string StoredAfterReopen(std::string_view name) {
    eng->ev.db->Close(false);
    eng->ev.db = std::make_unique<memdb::MemDB>();
    EXPECT_EQ(eng->ev.db->Open(
                  eng->ev.path(), [](const errors::Error&) {}, eng->ev.la),
              nullptr);
    return eng->ev.db->Settings()->GetValueNoError(name).toString();
  }

  std::string Counters() {
    return std::to_string(eng->counters->GetMIDGeneral()) + "/" +
           std::to_string(eng->counters->GetMIDSettings());
  }

  journal j;
  std::shared_ptr<testEngine> eng;
};

TEST_F(CommandsTest, TheAfterWriteStepRunsInItsOrderAfterEveryJob) {
  auto cmds = NewCommands(eng);
  Subscribe(triggers::TriggerModJobIDSimple, {});
  Subscribe(triggers::TriggerNewTime, {"InsertResult"});
  job::OmnixJob jb;
  jb.ID = 41;
  errors::Error err = cmds->Sync().WriteJob(false, jb, [&] {
    eng->ev.deps.EntityNeedsUpdate(eng->entityID, 1);
    eng->ev.deps.Listeners().TimeAdded(1, 3);
    j.Add("change");
    return errors::Error();
  });
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(j.Take(), (Strings{"change", "solve", "trigger 1;0", "trigger [3]", "webhooks",
                               "forward(41)", "backup(41)"}));
  cmds->Close();
  EXPECT_EQ(j.Take(), (Strings{"forward stopped", "backup stopped"}));
}

TEST_F(CommandsTest, FailedAndThrowingJobsKeepTheirWritesAndRaiseTheCounters) {
  auto cmds = NewCommands(eng);
  auto settings = eng->ev.db->Settings();
  errors::Error err = cmds->Sync().WriteJob(false, job::OmnixJob{}, [&] {
    EXPECT_EQ(settings->SaveValue("EventName", variant::RString("City Run"), 0, 0).err, nullptr);
    return errors::New("second step failed");
  });
  EXPECT_EQ(errors::Text(err), "second step failed");
  EXPECT_EQ(Counters(), "1/0");
  err = cmds->Sync().WriteJob(true, job::OmnixJob{}, [&]() -> errors::Error {
    EXPECT_EQ(settings->SaveValue("EventPlace", variant::RString("Graz"), 0, 0).err, nullptr);
    throw std::out_of_range("vector::at");
  });
  // Never answered as success: the client must learn that the change broke.
  ASSERT_NE(err, nullptr);
  EXPECT_EQ(errors::Text(err), "write job failed: vector::at");
  std::unique_ptr<job::JobResult> answer = job::OmnixJob{}.RespondError(err);
  EXPECT_EQ(answer->Result, job::Error500InternalServerError);
  EXPECT_EQ(answer->Data, R"({"error":"write job failed: vector::at"})");
  EXPECT_EQ(Counters(), "2/2");
  // Both jobs' writes were committed.
  EXPECT_EQ(StoredAfterReopen("EventName"), "City Run");
  EXPECT_EQ(eng->ev.db->Settings()->GetValueNoError("EventPlace").toString(), "Graz");
}

TEST_F(CommandsTest, AGroupOfJobsSettlesInsideOneCommitAndNotifiesAfterIt) {
  eng->journalStore = true;
  auto cmds = NewCommands(eng);
  Subscribe(triggers::TriggerNewTime, {"InsertResult"});
  jobsync::PriorityRWMutex& mu = cmds->Sync().Mutex();
  std::atomic<bool> firstIn{false};
  std::atomic<bool> release{false};
  std::vector<errors::Error> errs(3);
  std::vector<job::OmnixJob> jbs(3);
  std::vector<std::thread> ts;
  for (int i = 0; i < 3; ++i) {
    jbs[i].ID = 41 + i;
    ts.emplace_back([&, i] {
      errs[i] = cmds->Sync().WriteJob(false, jbs[i], [&, i] {
        eng->ev.deps.EntityNeedsUpdate(eng->entityID, 1);
        eng->ev.deps.Listeners().TimeAdded(1, 3);
        j.Add("change " + std::to_string(41 + i));
        if (i == 0) {
          firstIn = true;
          while (!release) std::this_thread::yield();
        }
        return errors::Error();
      });
    });
    // The first job holds the lock until the others wait behind it.
    if (i == 0) {
      while (!firstIn) std::this_thread::yield();
    } else {
      while (mu.Snapshot().waitingWriters != static_cast<size_t>(i)) std::this_thread::yield();
    }
  }
  release = true;
  for (auto& t : ts) t.join();
  for (const errors::Error& err : errs) EXPECT_EQ(err, nullptr);
  // No subscriber hears of a time before the file holds it.
  EXPECT_EQ(j.Take(),
            (Strings{"begin",       "change 41",  "solve",       "change 42",   "solve",
                     "change 43",   "solve",      "commit",      "trigger [3]", "trigger [3]",
                     "trigger [3]", "webhooks",   "forward(41)", "backup(41)",  "webhooks",
                     "forward(42)", "backup(42)", "webhooks",    "forward(43)", "backup(43)"}));
  EXPECT_EQ(Counters(), "3/0");
  cmds->Close();
}

TEST_F(CommandsTest, OnlyDefinitionChangesMoveTheSettingsCounter) {
  eng->withLinks = false;  // nothing to forward: the step skips the links
  auto cmds = NewCommands(eng);
  EXPECT_EQ(cmds->Forwarding(), nullptr);
  EXPECT_EQ(cmds->Backup(), nullptr);
  auto ok = [] { return errors::Error(); };
  cmds->Sync().WriteJob(true, job::OmnixJob{}, ok);
  EXPECT_EQ(Counters(), "1/1");
  cmds->Sync().WriteJob(false, job::OmnixJob{}, ok);
  cmds->Sync().WriteJob(false, job::OmnixJob{}, ok);
  EXPECT_EQ(Counters(), "3/1");
  cmds->Sync().WriteJob(true, job::OmnixJob{}, ok);
  EXPECT_EQ(Counters(), "4/4");
  EXPECT_EQ(j.Take(), Strings{});
  cmds->Close();
}

}  // namespace
}  // namespace omnix::command
