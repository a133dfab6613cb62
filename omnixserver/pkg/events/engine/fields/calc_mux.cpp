#include "omnixserver/pkg/events/engine/fields/calc_mux.h"

#include <chrono>
#include <mutex>
#include <shared_mutex>
#include <thread>

#include "lib/log/log.h"

namespace omnix::fields {

std::atomic<int32_t> maxID{0};

namespace {

// How long a reader sleeps before it looks at a running calculation again
// (and runs the wait-cycle check again).
constexpr auto kCalcPoll = std::chrono::milliseconds(5);
// How long GetCalculated sleeps before it looks at a running calculation or
// update again.
constexpr auto kStatusPoll = std::chrono::milliseconds(1);

// Runs a function when the scope ends, also when it ends by an exception.
template <class F>
class Finally {
 public:
  explicit Finally(F f) : f_(std::move(f)) {}
  ~Finally() { f_(); }
  Finally(const Finally&) = delete;
  Finally& operator=(const Finally&) = delete;

 private:
  F f_;
};

}  // namespace

CalcMux::CalcMux(std::shared_ptr<DeadlockMap> dlm)
    : id_(maxID.fetch_add(1) + 1), dlm_(std::move(dlm)) {}

void CalcMux::TryCalc(std::shared_ptr<gen::GetValueEnv>& env,
                      const std::function<void()>& calculate,
                      const std::function<void(bool)>& read) {
  bool readWhileCalculating = false;
  bool waitRegistered = false;
  std::shared_lock<helpers::RWLock> readLock(noReadWhileUpdateMux_, std::defer_lock);

  for (;;) {
    // The usual case, calculated already: no lock until the status says so.
    if (calcStatus_.load() == kCalculated) {
      readLock.lock();
      if (calcStatus_.load() == kCalculated) break;  // the shared lock stays for the read
      readLock.unlock();
    }

    // Inside this very calculation or update (on this thread or in a worker
    // that carries a copy of its context): waiting would wait for ourselves.
    if (env != nullptr && env->ContextChainHas(id_)) {
      readWhileCalculating = true;
      break;
    }
    if (env == nullptr) env = gen::NewGetValueEnv();

    int32_t expected = kNotCalculated;
    if (calcStatus_.compare_exchange_strong(expected, kCalculating)) {
      env->ContextChainAdd(id_);
      {
        std::unique_lock<helpers::RWLock> writeLock(noReadWhileUpdateMux_);
        dlm_->SetCalculating(id_, true);
        // The calculation ends calculated even when it throws; the exception
        // then goes on to the caller after the chain is restored.
        Finally done([&] {
          int32_t calculating = kCalculating;
          calcStatus_.compare_exchange_strong(calculating, kCalculated);
          dlm_->SetCalculating(id_, false);
          writeLock.unlock();
          env->ContextChainRemove(id_);
        });
        calculate();
      }
      continue;  // now calculated: read it
    }

    // Someone else calculates or updates.
    waitRegistered = true;
    if (dlm_->AddWaitAndCheck(env->ContextChainGet(), id_)) {
      log::Warn().Msg("possible deadlock detected", gen::EnvAugmenter{env.get()});
      readWhileCalculating = true;
      break;
    }
    std::this_thread::sleep_for(kCalcPoll);
  }

  if (waitRegistered) dlm_->RemoveWait(env->ContextChainGet(), id_);
  read(readWhileCalculating);
}

void CalcMux::TryUpdate(std::shared_ptr<gen::GetValueEnv>& env,
                        const std::function<void(gen::GetValueEnv*)>& update) {
  std::unique_lock<helpers::RWLock> writeLock(noReadWhileUpdateMux_);
  int32_t expected = kCalculated;
  if (!calcStatus_.compare_exchange_strong(expected, kCalculating)) return;

  if (env == nullptr) env = gen::NewGetValueEnv();
  const bool added = env->ContextChainAdd(id_);
  Finally done([&] {
    if (added) env->ContextChainRemove(id_);
    calcStatus_.store(kCalculated);
    writeLock.unlock();
  });
  update(env.get());
}

bool CalcMux::GetCalculated() const {
  for (;;) {
    switch (calcStatus_.load()) {
      case kNotCalculated:
        return false;
      case kCalculated:
        return true;
      default:
        std::this_thread::sleep_for(kStatusPoll);
    }
  }
}

void CalcMux::Recalc() { calcStatus_.store(kNotCalculated); }

}  // namespace omnix::fields
