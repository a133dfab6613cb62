#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "lib/log/testing.h"
#include "omnixserver/pkg/events/command/jobsync/priority_rw_mutex.h"
#include "omnixserver/pkg/events/command/jobsync/sync.h"

namespace omnix::jobsync {
namespace {

// Spins (yielding) until cond holds: the lock's own bookkeeping is the
// condition, there is nothing else to wait on.
void waitFor(const std::function<bool()>& cond) {
  while (!cond()) std::this_thread::yield();
}

// The order in which waiters got the lock.
class Order {
 public:
  void Add(const std::string& s) {
    std::lock_guard lk(mu_);
    v_.push_back(s);
  }
  std::vector<std::string> Get() const {
    std::lock_guard lk(mu_);
    return v_;
  }

 private:
  mutable std::mutex mu_;
  std::vector<std::string> v_;
};

// Starts one waiter and returns once it is queued.
class Waiters {
 public:
  explicit Waiters(PriorityRWMutex& mu) : mu_(mu) {}
  ~Waiters() {
    for (auto& t : threads_) t.join();
  }
  void Writer(const std::string& name, Order& order, std::function<void()> inside = nullptr) {
    size_t before = mu_.Snapshot().waitingWriters;
    threads_.emplace_back([this, name, &order, inside] {
      mu_.Lock();
      order.Add(name);
      if (inside) inside();
      mu_.Unlock();
    });
    waitFor([&] { return mu_.Snapshot().waitingWriters == before + 1; });
  }
  void Reader(const std::string& name, Order& order, std::function<void()> inside = nullptr) {
    size_t before = mu_.Snapshot().waitingReaders;
    threads_.emplace_back([this, name, &order, inside] {
      mu_.RLock();
      order.Add(name);
      if (inside) inside();
      mu_.RUnlock();
    });
    waitFor([&] { return mu_.Snapshot().waitingReaders == before + 1; });
  }
  void Join() {
    for (auto& t : threads_) t.join();
    threads_.clear();
  }

 private:
  PriorityRWMutex& mu_;
  std::vector<std::thread> threads_;
};

TEST(WaiterQueue, GrowsAtTheNinthPushAndKeepsOrderAcrossTheWrap) {
  std::vector<WakeUp*> slots;
  std::vector<std::unique_ptr<WakeUp>> owned;
  for (int i = 0; i < 12; ++i) {
    owned.push_back(std::make_unique<WakeUp>(0));
    slots.push_back(owned.back().get());
  }
  waiterQueue q;
  EXPECT_EQ(q.capacity(), 0u);
  q.push(slots[0]);
  EXPECT_EQ(q.capacity(), 8u);
  for (int i = 1; i < 8; ++i) q.push(slots[i]);
  // Move head forward so that the next pushes wrap around the ring's end.
  EXPECT_EQ(q.pop(), slots[0]);
  EXPECT_EQ(q.pop(), slots[1]);
  EXPECT_EQ(q.pop(), slots[2]);
  q.push(slots[8]);
  q.push(slots[9]);
  q.push(slots[10]);
  EXPECT_EQ(q.capacity(), 8u);
  EXPECT_EQ(q.size(), 8u);
  q.push(slots[11]);  // the ninth entry held
  EXPECT_EQ(q.capacity(), 16u);
  for (int i = 3; i < 12; ++i) EXPECT_EQ(q.pop(), slots[i]) << i;
  EXPECT_TRUE(q.empty());
}

TEST(PriorityRWMutex, WaitingWritersGoFirstThenAllReadersTogether) {
  PriorityRWMutex mu(10);
  Order order;
  mu.Lock();
  {
    Waiters w(mu);
    // Each reader stays in until all three got in: they hold the lock at once.
    std::atomic<int> entered{0};
    auto allReaders = [&] {
      entered.fetch_add(1);
      waitFor([&] { return entered.load() == 3; });
    };
    w.Reader("R1", order, allReaders);
    w.Writer("W1", order);
    w.Reader("R2", order, allReaders);
    w.Writer("W2", order);
    w.Reader("R3", order, allReaders);
    mu.Unlock();
  }
  std::vector<std::string> got = order.Get();
  ASSERT_EQ(got.size(), 5u);
  EXPECT_EQ(got[0], "W1");
  EXPECT_EQ(got[1], "W2");
  std::vector<std::string> readers(got.begin() + 2, got.end());
  std::sort(readers.begin(), readers.end());
  EXPECT_EQ(readers, (std::vector<std::string>{"R1", "R2", "R3"}));
  EXPECT_EQ(mu.Snapshot().writersInRow, 0);
}

TEST(PriorityRWMutex, AReaderGetsInAfterTenWritersInARow) {
  PriorityRWMutex mu(10);
  Order order;
  mu.Lock();  // the running writer is the first of the run
  {
    Waiters w(mu);
    for (int i = 1; i <= 11; ++i) {
      if (i == 11) w.Reader("R", order);
      w.Writer("W" + std::to_string(i), order);
    }
    mu.Unlock();
  }
  std::vector<std::string> want;
  for (int i = 1; i <= 9; ++i) want.push_back("W" + std::to_string(i));
  want.push_back("R");
  want.push_back("W10");
  want.push_back("W11");
  EXPECT_EQ(order.Get(), want);
  // Since the reader, two writers ran.
  EXPECT_EQ(mu.Snapshot().writersInRow, 2);
}

TEST(PriorityRWMutex, WithoutWaitingReadersWritersRunBeyondTheLimit) {
  PriorityRWMutex mu(10);
  Order order;
  int64_t lastRun = 0;
  mu.Lock();
  {
    Waiters w(mu);
    for (int i = 1; i <= 12; ++i) {
      w.Writer("W" + std::to_string(i), order, [&] { lastRun = mu.Snapshot().writersInRow; });
    }
    mu.Unlock();
  }
  EXPECT_EQ(order.Get().size(), 12u);
  EXPECT_EQ(lastRun, 13);
}

TEST(PriorityRWMutex, AReaderQueuesBehindAWaitingWriterEvenWhileReadersHoldTheLock) {
  PriorityRWMutex mu(10);
  Order order;
  mu.RLock();
  {
    Waiters w(mu);
    w.Writer("W", order);
    w.Reader("R", order);
    PriorityRWMutex::State s = mu.Snapshot();
    EXPECT_EQ(s.activeReaders, 1);
    EXPECT_EQ(s.waitingReaders, 1u);
    EXPECT_EQ(s.waitingWriters, 1u);
    // The last reader's release hands the lock to the writer.
    mu.RUnlock();
  }
  EXPECT_EQ(order.Get(), (std::vector<std::string>{"W", "R"}));
}

TEST(PriorityRWMutex, UncontendedReadersShareTheLock) {
  PriorityRWMutex mu(10);
  mu.RLock();
  mu.RLock();
  EXPECT_EQ(mu.Snapshot().activeReaders, 2);
  mu.RUnlock();
  mu.RUnlock();
  mu.Lock();
  EXPECT_TRUE(mu.Snapshot().writerActive);
  mu.Unlock();
}

// A store that only counts its transaction levels.
class countingStore final : public database::FileLifecycle {
 public:
  errors::Error Open() override { return nullptr; }
  errors::Error Close() override { return nullptr; }
  errors::Error Compact() override { return nullptr; }
  errors::Result<bool> ShouldCompact() override { return {false, nullptr}; }
  void StartTransaction() override {
    ++starts;
    ++level;
  }
  void CommitTransaction() override { CommitTransactionChecked(); }
  errors::Error CommitTransactionChecked() override {
    ++commits;
    --level;
    return failCommits ? errors::New("disk I/O error") : nullptr;
  }
  errors::Error WithSavepoint(const std::function<errors::Error()>& fn) override { return fn(); }

  // Touched only under the job lock, or after every job ended.
  int starts = 0;
  int commits = 0;
  int level = 0;
  bool failCommits = false;  // every commit reports a failure
};

struct writeFixture {
  std::shared_ptr<PriorityRWMutex> mu = std::make_shared<PriorityRWMutex>(10);
  std::shared_ptr<countingStore> store = std::make_shared<countingStore>();
  std::vector<std::string> steps;
  Sync sync{mu, store, [this](const job::OmnixJob& jb, bool affectsSettings) {
              // The commit has happened and the lock is still held.
              steps.push_back("after(" + std::to_string(jb.ID) + "," +
                              (affectsSettings ? "true" : "false") + ",level " +
                              std::to_string(store->level) +
                              (mu->Snapshot().writerActive ? ",locked)" : ",free)"));
            }};
};

TEST(SyncWriteJob, HowEveryWayOutOfTheChangeEnds) {
  struct Case {
    std::string name;
    std::function<errors::Error()> fn;
    std::string wantErr;  // empty: none
    bool panicLogged;
  };
  std::vector<Case> cases = {
      {"success", [] { return errors::Error(); }, "", false},
      {"error", [] { return errors::New("no such contest"); }, "no such contest", false},
      {"throw", []() -> errors::Error { throw std::runtime_error("index out of range"); },
       "write job failed: index out of range", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    log::testhook::Capture capture;
    writeFixture f;
    job::OmnixJob jb;
    jb.ID = 7;
    bool ran = false;
    errors::Error err = f.sync.WriteJob(true, jb, [&] {
      ran = true;
      EXPECT_EQ(f.store->level, 1);
      EXPECT_TRUE(f.mu->Snapshot().writerActive);
      return c.fn();
    });
    EXPECT_TRUE(ran);
    EXPECT_EQ(c.wantErr.empty() ? "" : errors::Text(err), c.wantErr);
    if (c.wantErr.empty()) {
      EXPECT_EQ(err, nullptr);
    }
    // Committed before the after-write step, which runs also after a failure.
    EXPECT_EQ(f.store->starts, 1);
    EXPECT_EQ(f.store->commits, 1);
    EXPECT_EQ(f.steps, (std::vector<std::string>{"after(7,true,level 0,locked)"}));
    PriorityRWMutex::State s = f.mu->Snapshot();
    EXPECT_FALSE(s.writerActive);
    bool logged = false;
    for (const std::string& rec : capture.Writes()) {
      logged = logged || rec.find("Panic recover in Sync.WriteJob:") != std::string::npos;
    }
    EXPECT_EQ(logged, c.panicLogged);
  }
}

TEST(SyncWriteJob, AThrowingAfterWriteStepIsLoggedAndFreesTheLock) {
  log::testhook::Capture capture;
  auto mu = std::make_shared<PriorityRWMutex>(10);
  auto store = std::make_shared<countingStore>();
  Sync sync(mu, store, [](const job::OmnixJob&, bool) { throw std::logic_error("solver broke"); });
  errors::Error err = sync.WriteJob(false, job::OmnixJob{}, [] { return errors::Error(); });
  EXPECT_EQ(err, nullptr);
  EXPECT_EQ(store->commits, 1);
  EXPECT_FALSE(mu->Snapshot().writerActive);
  bool logged = false;
  for (const std::string& rec : capture.Writes()) {
    logged = logged || (rec.find("Panic recover in Sync.WriteJob:") != std::string::npos &&
                        rec.find("solver broke") != std::string::npos);
  }
  EXPECT_TRUE(logged);
}

TEST(SyncWriteJob, WriteJobsNeverOverlap) {
  auto mu = std::make_shared<PriorityRWMutex>(10);
  auto store = std::make_shared<countingStore>();
  std::atomic<int> inside{0};
  std::atomic<int> overlaps{0};
  int afterWrites = 0;
  Sync sync(mu, store, [&](const job::OmnixJob&, bool) { ++afterWrites; });
  std::vector<std::thread> ts;
  for (int t = 0; t < 4; ++t) {
    ts.emplace_back([&] {
      for (int i = 0; i < 200; ++i) {
        if (i % 5 == 0) {
          sync.ReadJobConsistent([&] {
            if (inside.load() != 0) ++overlaps;
          });
          continue;
        }
        sync.WriteJob(false, job::OmnixJob{}, [&] {
          if (inside.fetch_add(1) != 0) ++overlaps;
          inside.fetch_sub(1);
          return errors::Error();
        });
      }
    });
  }
  for (auto& t : ts) t.join();
  EXPECT_EQ(overlaps.load(), 0);
  EXPECT_EQ(afterWrites, 4 * 160);
  EXPECT_EQ(store->starts, store->commits);
}

// Write jobs on their own threads, started one after another so that each
// is queued behind the first before the next comes: a group forms in the
// order of the jobs.
class groupRun {
 public:
  groupRun(int maxWritersInRow, int jobs)
      : mu(std::make_shared<PriorityRWMutex>(maxWritersInRow)),
        store(std::make_shared<countingStore>()),
        errs(jobs),
        jbs(jobs) {
    for (int i = 0; i < jobs; ++i) jbs[i].ID = i;
  }

  // Runs the jobs; the first keeps the lock until the others wait, then
  // onFirstHeld runs (still under the lock) and the first job ends.
  void Run(const std::function<errors::Error(int)>& fn,
           const std::function<void()>& onFirstHeld = nullptr) {
    std::atomic<bool> firstIn{false};
    std::atomic<bool> release{false};
    std::vector<std::thread> ts;
    auto start = [&](int i) {
      ts.emplace_back([&, i] {
        errs[i] = sync->WriteJob(false, jbs[i], [&, i] {
          steps.Add("change " + std::to_string(i) + at());
          if (i == 0) {
            firstIn = true;
            waitFor([&] { return release.load(); });
            if (onFirstHeld) onFirstHeld();
          }
          return fn(i);
        });
        const int64_t commits = sync->Commits();
        std::lock_guard lk(returnedMu);
        returnedAfterCommits.push_back(commits);
      });
    };
    start(0);
    waitFor([&] { return firstIn.load(); });
    for (size_t i = 1; i < jbs.size(); ++i) {
      start(static_cast<int>(i));
      waitFor([&] { return mu->Snapshot().waitingWriters == i; });
    }
    release = true;
    for (auto& t : ts) t.join();
  }

  // Where the store stands: open levels and commits so far.
  std::string at() const {
    return " level " + std::to_string(store->level) + " commits " + std::to_string(store->commits);
  }

  std::shared_ptr<PriorityRWMutex> mu;
  std::shared_ptr<countingStore> store;
  Order steps;
  std::unique_ptr<Sync> sync = std::make_unique<Sync>(
      mu, store,
      [this](const job::OmnixJob& jb, bool) {
        steps.Add("settle " + std::to_string(jb.ID) + at());
      },
      [this](const job::OmnixJob& jb, bool) {
        steps.Add("after " + std::to_string(jb.ID) + at() +
                  (mu->Snapshot().writerActive ? " locked" : " free"));
      });
  std::vector<errors::Error> errs;
  std::vector<job::OmnixJob> jbs;
  std::mutex returnedMu;
  std::vector<int64_t> returnedAfterCommits;  // the commits done when each job returned
};

TEST(SyncGroupCommit, JobsThatWaitTogetherShareOneCommitAndAreAnsweredAfterIt) {
  struct Case {
    std::string name;
    int failing;       // the job whose change fails; -1 none
    bool commitFails;  // the store cannot commit
    std::vector<std::string> wantErrs;
  };
  const std::string notSaved = "write job not saved: disk I/O error";
  std::vector<Case> cases = {
      {"every job succeeds", -1, false, {"", "", ""}},
      // A failing change keeps what it wrote (there is no roll-back) and
      // only its own job is answered with an error.
      {"one job fails", 1, false, {"", "no such timing point", ""}},
      {"the commit fails", 1, true, {notSaved, "no such timing point", notSaved}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    groupRun r(10, 3);
    r.store->failCommits = c.commitFails;
    r.Run([&](int i) { return i == c.failing ? errors::New("no such timing point") : nullptr; });
    std::vector<std::string> errs;
    for (const errors::Error& e : r.errs) errs.push_back(e ? errors::Text(e) : "");
    EXPECT_EQ(errs, c.wantErrs);
    EXPECT_EQ(r.store->starts, 1);
    EXPECT_EQ(r.store->commits, 1);
    // Each change settles inside the one transaction; the after-commit steps
    // follow the commit in the order of the jobs, still under the lock.
    EXPECT_EQ(r.steps.Get(),
              (std::vector<std::string>{"change 0 level 1 commits 0", "settle 0 level 1 commits 0",
                                        "change 1 level 1 commits 0", "settle 1 level 1 commits 0",
                                        "change 2 level 1 commits 0", "settle 2 level 1 commits 0",
                                        "after 0 level 0 commits 1 locked",
                                        "after 1 level 0 commits 1 locked",
                                        "after 2 level 0 commits 1 locked"}));
    EXPECT_EQ(r.returnedAfterCommits, (std::vector<int64_t>{1, 1, 1}));
    EXPECT_FALSE(r.mu->Snapshot().writerActive);
    EXPECT_EQ(r.sync->Commits(), 1);
  }
}

TEST(SyncGroupCommit, AGroupEndsAtItsLargestSize) {
  const int jobs = kMaxGroupJobs + 2;
  groupRun r(100, jobs);
  r.Run([](int) { return errors::Error(); });
  EXPECT_EQ(r.store->starts, 2);
  EXPECT_EQ(r.store->commits, 2);
  int afterFirst = 0;
  for (const std::string& s : r.steps.Get()) {
    afterFirst += s.rfind("after ", 0) == 0 && s.find("commits 1 ") != std::string::npos;
  }
  EXPECT_EQ(afterFirst, kMaxGroupJobs);
}

TEST(SyncGroupCommit, AReaderWaitingInsideAGroupSeesItOnlyCommitted) {
  // One writer in a row only: an ordinary release would let the reader in
  // between the jobs of the group.
  groupRun r(1, 3);
  std::thread reader;
  std::string seen;
  r.Run([](int) { return errors::Error(); },
        [&] {
          reader = std::thread([&] { r.sync->ReadJobConsistent([&] { seen = "read" + r.at(); }); });
          waitFor([&] { return r.mu->Snapshot().waitingReaders == 1; });
        });
  reader.join();
  EXPECT_EQ(seen, "read level 0 commits 1");
  EXPECT_EQ(r.store->commits, 1);
}

TEST(SyncGroupCommit, AGroupWhoseNextWriterNeverComesIsCommittedByItsWaitingJob) {
  auto mu = std::make_shared<PriorityRWMutex>(10);
  auto store = std::make_shared<countingStore>();
  Sync sync(mu, store, nullptr);
  // A holder of the exclusive side that is no write job: the group is handed
  // to it and it leaves without committing.
  std::thread other;
  std::atomic<bool> otherDone{false};
  const auto t0 = std::chrono::steady_clock::now();
  errors::Error err = sync.WriteJob(false, job::OmnixJob{}, [&] {
    other = std::thread([&] {
      mu->Lock();
      otherDone = true;
      mu->Unlock();
    });
    waitFor([&] { return mu->Snapshot().waitingWriters == 1; });
    return errors::Error();
  });
  const auto waited = std::chrono::steady_clock::now() - t0;
  other.join();
  EXPECT_EQ(err, nullptr);
  EXPECT_TRUE(otherDone.load());
  EXPECT_EQ(store->starts, 1);
  EXPECT_EQ(store->commits, 1);
  EXPECT_EQ(store->level, 0);
  EXPECT_GE(waited, kGroupCommitCheck);
  EXPECT_FALSE(mu->Snapshot().writerActive);
}

TEST(SyncReadJobConsistent, APanicIsLoggedAfterTheLockIsReleased) {
  log::testhook::Capture capture;
  auto mu = std::make_shared<PriorityRWMutex>(10);
  Sync sync(mu, nullptr, nullptr);
  bool ran = false;
  sync.ReadJobConsistent([&] {
    ran = true;
    EXPECT_EQ(mu->Snapshot().activeReaders, 1);
    throw std::runtime_error("bad read");
  });
  EXPECT_TRUE(ran);
  EXPECT_EQ(mu->Snapshot().activeReaders, 0);
  bool logged = false;
  for (const std::string& rec : capture.Writes()) {
    logged = logged || rec.find("Panic recover in Sync.ReadJobConsistent:") != std::string::npos;
  }
  EXPECT_TRUE(logged);
}

}  // namespace
}  // namespace omnix::jobsync
