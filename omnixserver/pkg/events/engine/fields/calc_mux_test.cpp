#include "omnixserver/pkg/events/engine/fields/calc_mux.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <barrier>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <future>
#include <latch>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "lib/log/testing.h"

namespace omnix::fields {
namespace {

using ::testing::HasSubstr;
using ::testing::IsEmpty;

// The first guard of the process, made before any test runs.
const int32_t kFirstGuardID = CalcMux(std::make_shared<DeadlockMap>()).ID();

// A guard that waits for itself never returns; these tests give a hang this
// long to show itself and then end the run instead of blocking it.
constexpr auto kHangLimit = std::chrono::seconds(30);

// Runs fn on its own thread and waits for it to finish.
void RunOrDie(const char* what, std::function<void()> fn) {
  auto done = std::make_shared<std::promise<void>>();
  auto finished = done->get_future();
  std::thread([fn = std::move(fn), done] {
    fn();
    done->set_value();
  }).detach();
  if (finished.wait_for(kHangLimit) != std::future_status::ready) {
    std::fprintf(stderr, "%s did not finish: the guard hangs\n", what);
    std::_Exit(1);
  }
}

TEST(CalcMuxTest, IDsStartAtOneAndAreUniqueAcrossThreads) {
  EXPECT_EQ(kFirstGuardID, 1);
  auto dlm = std::make_shared<DeadlockMap>();
  const int32_t before = CalcMux(dlm).ID();
  EXPECT_EQ(CalcMux(dlm).ID(), before + 1);

  constexpr int kThreads = 8;
  constexpr int kPerThread = 200;
  std::vector<std::vector<int32_t>> ids(kThreads);
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kPerThread; ++i) ids[t].push_back(CalcMux(dlm).ID());
    });
  }
  for (auto& th : threads) th.join();
  std::set<int32_t> all;
  for (const auto& v : ids) all.insert(v.begin(), v.end());
  EXPECT_EQ(all.size(), static_cast<size_t>(kThreads * kPerThread));
  EXPECT_GT(*all.begin(), before + 1);
  EXPECT_EQ(*all.rbegin(), maxID.load());
}

TEST(CalcMuxTest, SixteenFirstReadersCalculateOnce) {
  constexpr int kReaders = 16;
  CalcMux mux(std::make_shared<DeadlockMap>());
  std::atomic<int> calculations{0};
  std::atomic<int> value{0};  // what the calculation produces
  std::atomic<int> readsWhileCalculating{0};
  std::atomic<int> goodReads{0};
  std::latch start(kReaders);

  RunOrDie("sixteen readers", [&] {
    std::vector<std::thread> readers;
    for (int i = 0; i < kReaders; ++i) {
      readers.emplace_back([&] {
        std::shared_ptr<gen::GetValueEnv> env;
        start.arrive_and_wait();
        mux.TryCalc(
            env,
            [&] {
              calculations.fetch_add(1);
              value.store(42);
            },
            [&](bool whileCalculating) {
              if (whileCalculating) readsWhileCalculating.fetch_add(1);
              if (value.load() == 42) goodReads.fetch_add(1);
            });
        // A reader that had to calculate or wait was given a context (one
        // that found the guard calculated needs none); the chain is left as
        // it was found.
        if (env != nullptr) {
          EXPECT_THAT(env->ContextChainGet(), IsEmpty());
        }
      });
    }
    for (auto& r : readers) r.join();
  });

  EXPECT_EQ(calculations.load(), 1);
  EXPECT_EQ(readsWhileCalculating.load(), 0);
  EXPECT_EQ(goodReads.load(), kReaders);
  EXPECT_TRUE(mux.GetCalculated());
}

TEST(CalcMuxTest, ReadInsideOwnCalculationDoesNotWait) {
  CalcMux mux(std::make_shared<DeadlockMap>());
  std::vector<std::string> seen;  // what happened, in order
  std::shared_ptr<gen::GetValueEnv> env;

  RunOrDie("read inside own calculation", [&] {
    mux.TryCalc(
        env,
        [&] {
          seen.push_back("calculate");
          EXPECT_TRUE(env->ContextChainHas(mux.ID()));
          // The same thread, through the same context.
          mux.TryCalc(
              env, [&] { seen.push_back("calculated again"); },
              [&](bool w) { seen.push_back(w ? "own read while calculating" : "own read"); });
          // A worker that evaluates part of the calculation with a copy of
          // the context: the exclusive lock is held by the calculating thread.
          std::thread worker([&, copy = env->Copy()]() mutable {
            mux.TryCalc(
                copy, [&] { seen.push_back("worker calculated"); },
                [&](bool w) {
                  seen.push_back(w ? "worker read while calculating" : "worker read");
                });
            // The worker's own copy of the copy, one level further down.
            auto nested = copy->Copy();
            mux.TryCalc(
                nested, [&] { seen.push_back("nested calculated"); },
                [&](bool w) {
                  seen.push_back(w ? "nested read while calculating" : "nested read");
                });
          });
          worker.join();
        },
        [&](bool w) { seen.push_back(w ? "read while calculating" : "read"); });
  });

  EXPECT_EQ(seen, (std::vector<std::string>{"calculate", "own read while calculating",
                                            "worker read while calculating",
                                            "nested read while calculating", "read"}));
  ASSERT_NE(env, nullptr);
  EXPECT_THAT(env->ContextChainGet(), IsEmpty());
}

TEST(CalcMuxTest, TwoGuardWaitCycleIsDetectedAndLogged) {
  log::testhook::Capture cap(log::WarnLevel);
  auto dlm = std::make_shared<DeadlockMap>();
  CalcMux x(dlm);
  CalcMux y(dlm);
  std::latch bothCalculating(2);
  std::atomic<int> calcX{0}, calcY{0};
  std::atomic<int> nestedReadsWhileCalculating{0};
  std::atomic<int> outerReads{0};

  // Calculating X reads Y, calculating Y reads X: each waits for the other.
  auto run = [&](CalcMux& self, CalcMux& other, std::atomic<int>& count) {
    std::shared_ptr<gen::GetValueEnv> env;
    self.TryCalc(
        env,
        [&] {
          count.fetch_add(1);
          bothCalculating.arrive_and_wait();
          other.TryCalc(
              env, [] { ADD_FAILURE() << "the other guard calculates already"; },
              [&](bool w) {
                if (w) nestedReadsWhileCalculating.fetch_add(1);
              });
        },
        [&](bool w) {
          EXPECT_FALSE(w);
          outerReads.fetch_add(1);
        });
  };

  RunOrDie("two calculations waiting for each other", [&] {
    std::thread a([&] { run(x, y, calcX); });
    std::thread b([&] { run(y, x, calcY); });
    a.join();
    b.join();
  });

  EXPECT_EQ(calcX.load(), 1);
  EXPECT_EQ(calcY.load(), 1);
  EXPECT_EQ(outerReads.load(), 2);
  // The cycle is broken by one of the two waiters; both may notice it when
  // their checks meet before the first one takes its wait back.
  EXPECT_GE(nestedReadsWhileCalculating.load(), 1);
  EXPECT_LE(nestedReadsWhileCalculating.load(), 2);
  const size_t warnings = cap.count("possible deadlock detected");
  EXPECT_EQ(warnings, static_cast<size_t>(nestedReadsWhileCalculating.load()));
  EXPECT_THAT(cap.text(), HasSubstr("\"log_level\":\"warn\""));
  EXPECT_THAT(cap.text(), HasSubstr("\"msg\":\"possible deadlock detected\""));
  EXPECT_TRUE(x.GetCalculated());
  EXPECT_TRUE(y.GetCalculated());
}

TEST(CalcMuxTest, NoDeadlockWhileAnIndependentCalculationRuns) {
  log::testhook::Capture cap(log::WarnLevel);
  auto dlm = std::make_shared<DeadlockMap>();
  CalcMux x(dlm), y(dlm), z(dlm);
  std::latch zRunning(1);
  std::latch releaseZ(1);
  std::atomic<bool> zReleased{false};
  std::latch bothCalculating(2);
  std::latch bothWaiting(2);
  std::atomic<int> breaks{0};

  auto run = [&](CalcMux& self, CalcMux& other) {
    std::shared_ptr<gen::GetValueEnv> env;
    self.TryCalc(
        env,
        [&] {
          bothCalculating.arrive_and_wait();
          bothWaiting.count_down();
          other.TryCalc(
              env, [] {},
              [&](bool w) {
                if (!w) return;
                breaks.fetch_add(1);
                // Z could still progress until it was released.
                EXPECT_TRUE(zReleased.load());
              });
        },
        [](bool) {});
  };

  RunOrDie("wait cycle beside an independent calculation", [&] {
    std::thread c([&] {
      std::shared_ptr<gen::GetValueEnv> env;
      z.TryCalc(
          env,
          [&] {
            zRunning.count_down();
            releaseZ.wait();
          },
          [](bool) {});
    });
    zRunning.wait();
    std::thread a([&] { run(x, y); });
    std::thread b([&] { run(y, x); });
    bothWaiting.wait();
    EXPECT_EQ(cap.count("possible deadlock detected"), 0u);
    zReleased.store(true);
    releaseZ.count_down();
    a.join();
    b.join();
    c.join();
  });

  EXPECT_GE(breaks.load(), 1);
  EXPECT_EQ(cap.count("possible deadlock detected"), static_cast<size_t>(breaks.load()));
}

TEST(CalcMuxTest, UpdateOnlyWhenCalculated) {
  CalcMux mux(std::make_shared<DeadlockMap>());
  std::shared_ptr<gen::GetValueEnv> env;
  int updates = 0;
  mux.TryUpdate(env, [&](gen::GetValueEnv*) { ++updates; });
  EXPECT_EQ(updates, 0);
  EXPECT_FALSE(mux.GetCalculated());

  int calculations = 0;
  mux.TryCalc(
      env, [&] { ++calculations; }, [](bool) {});
  EXPECT_TRUE(mux.GetCalculated());
  ASSERT_NE(env, nullptr);

  // An update runs with the guard in the chain, so reads inside it do not wait.
  RunOrDie("read inside an update", [&] {
    mux.TryUpdate(env, [&](gen::GetValueEnv* e) {
      ++updates;
      EXPECT_TRUE(e->ContextChainHas(mux.ID()));
      std::shared_ptr<gen::GetValueEnv> copy = e->Copy();
      std::thread worker([&] {
        mux.TryCalc(
            copy, [&] { ++calculations; }, [&](bool w) { EXPECT_TRUE(w); });
      });
      worker.join();
    });
  });
  EXPECT_EQ(updates, 1);
  EXPECT_THAT(env->ContextChainGet(), IsEmpty());
  EXPECT_TRUE(mux.GetCalculated());

  mux.Recalc();
  EXPECT_FALSE(mux.GetCalculated());
  mux.TryUpdate(env, [&](gen::GetValueEnv*) { ++updates; });
  EXPECT_EQ(updates, 1);
  EXPECT_FALSE(mux.GetCalculated());

  // After Recalc the next read calculates from scratch.
  mux.TryCalc(
      env, [&] { ++calculations; }, [&](bool w) { EXPECT_FALSE(w); });
  EXPECT_EQ(calculations, 2);
  mux.TryCalc(
      env, [&] { ++calculations; }, [](bool) {});
  EXPECT_EQ(calculations, 2);

  // A missing context is created for the update.
  std::shared_ptr<gen::GetValueEnv> none;
  mux.TryUpdate(none, [&](gen::GetValueEnv* e) {
    ++updates;
    EXPECT_NE(e, nullptr);
  });
  EXPECT_EQ(updates, 2);
  EXPECT_NE(none, nullptr);
}

TEST(CalcMuxTest, GetCalculatedWaitsForARunningUpdate) {
  CalcMux mux(std::make_shared<DeadlockMap>());
  std::shared_ptr<gen::GetValueEnv> env;
  mux.TryCalc(
      env, [] {}, [](bool) {});

  std::latch updating(1);
  std::latch finishUpdate(1);
  std::atomic<bool> updateDone{false};
  std::atomic<bool> answer{false};
  std::atomic<bool> sawUpdateDone{false};
  RunOrDie("GetCalculated during an update", [&] {
    std::thread updater([&] {
      std::shared_ptr<gen::GetValueEnv> e;
      mux.TryUpdate(e, [&](gen::GetValueEnv*) {
        updating.count_down();
        finishUpdate.wait();
        updateDone.store(true);
      });
    });
    updating.wait();
    std::thread asker([&] {
      answer.store(mux.GetCalculated());
      sawUpdateDone.store(updateDone.load());
    });
    finishUpdate.count_down();
    updater.join();
    asker.join();
  });
  EXPECT_TRUE(answer.load());
  EXPECT_TRUE(sawUpdateDone.load());
}

TEST(CalcMuxTest, UpdateWaitsForRunningReads) {
  CalcMux mux(std::make_shared<DeadlockMap>());
  std::shared_ptr<gen::GetValueEnv> env;
  mux.TryCalc(
      env, [] {}, [](bool) {});

  std::latch reading(2);
  std::latch finishReads(1);
  std::atomic<int> readsDone{0};
  std::atomic<int> readsSeenByUpdate{-1};
  RunOrDie("update after reads", [&] {
    std::vector<std::thread> readers;
    for (int i = 0; i < 2; ++i) {
      readers.emplace_back([&] {
        std::shared_ptr<gen::GetValueEnv> e;
        mux.TryCalc(
            e, [] {},
            [&](bool) {
              reading.count_down();
              finishReads.wait();  // both reads are inside at once
              readsDone.fetch_add(1);
            });
      });
    }
    reading.wait();
    std::thread updater([&] {
      std::shared_ptr<gen::GetValueEnv> e;
      mux.TryUpdate(e, [&](gen::GetValueEnv*) { readsSeenByUpdate.store(readsDone.load()); });
    });
    finishReads.count_down();
    for (auto& r : readers) r.join();
    updater.join();
  });
  EXPECT_EQ(readsSeenByUpdate.load(), 2);
}

TEST(CalcMuxTest, FailedCalculationEndsCalculated) {
  CalcMux mux(std::make_shared<DeadlockMap>());
  std::shared_ptr<gen::GetValueEnv> env;
  bool read = false;
  EXPECT_THROW(
      mux.TryCalc(
          env, [] { throw std::runtime_error("calculation failed"); }, [&](bool) { read = true; }),
      std::runtime_error);
  EXPECT_FALSE(read);
  EXPECT_TRUE(mux.GetCalculated());
  ASSERT_NE(env, nullptr);
  EXPECT_THAT(env->ContextChainGet(), IsEmpty());

  // The lock was released: reads and updates go on.
  int calculations = 0;
  mux.TryCalc(
      env, [&] { ++calculations; },
      [&](bool w) {
        EXPECT_FALSE(w);
        read = true;
      });
  EXPECT_TRUE(read);
  EXPECT_EQ(calculations, 0);

  EXPECT_THROW(
      mux.TryUpdate(env, [](gen::GetValueEnv*) { throw std::runtime_error("update failed"); }),
      std::runtime_error);
  EXPECT_TRUE(mux.GetCalculated());
  EXPECT_THAT(env->ContextChainGet(), IsEmpty());
  int updates = 0;
  mux.TryUpdate(env, [&](gen::GetValueEnv*) { ++updates; });
  EXPECT_EQ(updates, 1);
}

// The wait-cycle rule on the map alone.
TEST(DeadlockMapTest, EveryRunningCalculationMustBeBlocked) {
  DeadlockMap m;
  // Nothing runs: a plain reader that waits is no deadlock.
  EXPECT_FALSE(m.AddWaitAndCheck({}, 1));

  m.SetCalculating(1, true);
  m.SetCalculating(2, true);
  EXPECT_FALSE(m.AddWaitAndCheck({1}, 2));  // 1 waits for 2, 2 is free
  EXPECT_TRUE(m.AddWaitAndCheck({2}, 1));   // and 2 for 1
  m.RemoveWait({2}, 1);
  EXPECT_FALSE(m.AddWaitAndCheck({}, 1));

  // A third running calculation that waits for nobody keeps the others
  // polling, although the cycle is back.
  m.SetCalculating(3, true);
  EXPECT_FALSE(m.AddWaitAndCheck({2}, 1));
  m.SetCalculating(3, false);
  EXPECT_TRUE(m.AddWaitAndCheck({2}, 1));

  // A chain of several enclosing calculations: each of them waits. IDs that
  // are not running are left out.
  m.SetCalculating(1, true);  // entered again: an empty wait set
  m.SetCalculating(2, true);
  m.SetCalculating(4, true);
  EXPECT_FALSE(m.AddWaitAndCheck({9, 1, 2}, 4));  // 4 waits for nobody
  EXPECT_TRUE(m.AddWaitAndCheck({4}, 1));
  m.RemoveWait({9, 1, 2}, 4);
  EXPECT_FALSE(m.AddWaitAndCheck({}, 4));

  // Waiting for a calculation that is not running blocks nobody.
  m.SetCalculating(4, false);
  m.SetCalculating(1, true);
  m.SetCalculating(2, true);
  EXPECT_FALSE(m.AddWaitAndCheck({1, 2}, 7));
}

}  // namespace
}  // namespace omnix::fields
