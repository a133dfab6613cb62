#include "omnixserver/pkg/events/command/triggers.h"

#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <thread>
#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/core/engine.h"
#include "omnixserver/pkg/events/memdb/gen/tables.h"

namespace omnix::command {

namespace {

// The running replay tasks of the process.
struct replayCount {
  std::mutex mu;
  std::condition_variable cv;
  int64_t running = 0;
};
replayCount& replays() {
  static replayCount* r = new replayCount;  // never destroyed: tasks may end after exit starts
  return *r;
}

// What one replay task holds; the event may close meanwhile, so the task
// keeps its own references.
struct replayTask {
  std::shared_ptr<triggers::Trigger> trigger;  // receives the records
  std::shared_ptr<rawdata::RawData> rawData;   // reads them
  std::shared_ptr<gen::PartIDs> partIDs;       // record ID -> participant number
  std::shared_ptr<gen::LogAugmentor> la;       // the event's log fields
  int64_t from = 0;                            // first raw-data ID
  int64_t maxID = 0;                           // last raw-data ID
  std::string timingPoint;                     // restriction; empty for all
  int64_t number = 0;                          // this replay's generation

  void run() {
    std::this_thread::sleep_for(std::chrono::milliseconds(kReplayDelayMillis));
    log::Info().Msg(helpers::Sprintf("Replay starting for trigger %d", trigger->ID), *la);
    detail::ReplayWalk(
        *trigger, from, maxID, timingPoint, number,
        [this](const model::RawDataFilter& f) { return rawData->GetEntries({}, f, 0, 0, "ID"); },
        [this](int64_t recordID) -> gen::PartID {
          auto [p, ok] = partIDs->IDIndex->Get(recordID);
          return ok ? p : 0;
        },
        *la);
  }
};

}  // namespace

namespace detail {

void ReplayWalk(triggers::Trigger& trigger, int64_t from, int64_t maxID,
                const std::string& timingPoint, int64_t number, const WindowLoader& load,
                const std::function<gen::PartID(int64_t)>& pidOf, const gen::LogAugmentor& la) {
  for (int64_t lo = from; lo <= maxID; lo += kReplayWindow) {
    model::RawDataFilter f;
    f.MinID = lo;
    f.MaxID = std::min(lo + kReplayWindow - 1, maxID);
    if (!timingPoint.empty()) f.TimingPoint = {timingPoint};
    auto [rows, err] = load(f);
    if (err) {
      log::Error().Err(err, "error loading raw data during replay", la);
      return;
    }
    for (auto& rd : rows) {
      // The event closed: its registry, and what the subscription reads, are gone.
      std::shared_ptr<triggers::Triggers> owner = trigger.owner.lock();
      if (!owner) return;
      if (trigger.ReplayCount.load() != number) {
        log::Info().Msg(helpers::Sprintf("Replay of trigger %d canceled", trigger.ID), la);
        return;
      }
      trigger.NewRawData(rd->PID > 0 ? pidOf(rd->PID) : 0, *rd, false);
      rd.reset();  // released at once: a window is the most held
    }
  }
}

}  // namespace detail

void WaitForReplays() {
  replayCount& r = replays();
  std::unique_lock lk(r.mu);
  r.cv.wait(lk, [&] { return r.running == 0; });
}

int64_t Triggers::Create(int64_t triggerType, int64_t replayFrom, int64_t resultID,
                         int64_t contestID, std::string splitName, int64_t exporterID,
                         std::vector<std::string> returnFields, std::vector<std::string> names,
                         std::string filter, model::RawDataFilter rdFilter,
                         const job::OmnixJob& jb) {
  int64_t id = e_.Triggers->Create(
      triggerType, resultID, contestID, std::move(splitName), exporterID, std::move(returnFields),
      std::move(names), std::move(filter), std::move(rdFilter), jb.ConnectionID, jb.TriggerSender);
  if (replayFrom > 0) {
    if (errors::Error err = Replay(id, replayFrom, jb))
      log::Error().Err(err, "Replay in triggers.create failed", *e_.LogAugmentor);
  }
  return id;
}

void Triggers::Delete(int64_t triggerID, const job::OmnixJob& jb) {
  e_.Triggers->Delete(jb.ConnectionID, triggerID);
}

errors::Error Triggers::Replay(int64_t triggerID, int64_t from, const job::OmnixJob& jb) {
  std::shared_ptr<triggers::Trigger> t = e_.Triggers->GetByID(jb.ConnectionID, triggerID);
  if (!t) return errors::New("trigger ID unknown", errors::ErrNo(gen::kErrNoBadRequest));
  std::string timingPoint;
  switch (t->triggerType) {
    case triggers::TriggerNewRawData:
    case triggers::TriggerNewRawDataSimple:
    case triggers::TriggerNewRawDataV2:
      break;
    case triggers::TriggerExporter: {
      auto [ex, err] = e_.Exporters()->GetByID(t->ExporterID);
      if (err) return err;
      timingPoint = std::string(ex->TimingPoint());
      break;
    }
    default:
      return errors::New("replay of this trigger type not supported",
                         errors::ErrNo(gen::kErrNoBadRequest));
  }
  auto [maxID, err] = e_.RawData->MaxID();
  if (err) return errors::Wrap(err, errors::Msg("error loading rawdata max id"));

  auto task = std::make_shared<replayTask>();
  task->trigger = t;
  task->rawData = e_.RawData;
  task->partIDs = e_.PartIDs();
  task->la = e_.LogAugmentor;
  task->from = from;
  task->maxID = maxID;
  task->timingPoint = std::move(timingPoint);
  task->number = t->ReplayCount.fetch_add(1) + 1;
  {
    std::lock_guard lk(replays().mu);
    ++replays().running;
  }
  std::thread([task] {
    try {
      task->run();
    } catch (const std::exception& ex) {
      log::Error().Msg(std::string("Panic recover in trigger replay: ") + ex.what(), *task->la);
    }
    replayCount& r = replays();
    std::lock_guard lk(r.mu);
    --r.running;
    r.cv.notify_all();
  }).detach();
  return nullptr;
}

}  // namespace omnix::command
