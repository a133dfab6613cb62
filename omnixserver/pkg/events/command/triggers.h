// Triggers: a client connection's subscriptions to the changes of an event,
// and the replay of stored raw data through one of them.
//
// A subscription belongs to the connection that created it (the job's
// ConnectionID and TriggerSender); it is looked up and deleted only together
// with the asking connection's ID, so one connection never sees or removes
// another's. Replay hands the raw data already stored to a raw-data or
// exporter subscription, so that a client that connects late receives the
// passings it missed:
//
//   command::Triggers trg(engine);
//   int64_t id = trg.Create(triggers::TriggerNewRawData, 1, 0, 0, "", 0, {}, {}, "", {}, jb);
//   // ... the connection receives one message per stored record, then live ones
//
// The replay runs as a task of its own beside the event's write jobs and
// reads the raw data in windows of kReplayWindow IDs, so a large event never
// sits in memory at once. A newer replay of the same subscription ends the
// older one at its next record. Nothing here takes the event's job lock.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/raw_data.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine

namespace omnix::gen {
class LogAugmentor;
}  // namespace omnix::gen
namespace omnix::triggers {
class Trigger;
}  // namespace omnix::triggers

namespace omnix::command {

// Raw-data IDs read per window of a replay.
inline constexpr int64_t kReplayWindow = 50000;
// Wait before a replay starts, so that the answer of the job that started it
// reaches the client before the replayed messages.
inline constexpr int64_t kReplayDelayMillis = 100;

class Triggers {
 public:
  // The engine outlives the object; a running replay holds what it reads.
  explicit Triggers(engine::Engine& e) : e_(e) {}

  // A new subscription of the job's connection; its ID. With replayFrom
  // above 0 the stored raw data from that ID on is replayed through it; a
  // refused replay is logged and the ID returned all the same.
  int64_t Create(int64_t triggerType, int64_t replayFrom, int64_t resultID, int64_t contestID,
                 std::string splitName, int64_t exporterID, std::vector<std::string> returnFields,
                 std::vector<std::string> names, std::string filter, model::RawDataFilter rdFilter,
                 const job::OmnixJob& jb);
  // Removes the connection's subscription of that ID, all of them for an ID
  // of 0 or below. An unknown ID removes nothing.
  void Delete(int64_t triggerID, const job::OmnixJob& jb);
  // Checks the request and starts the replay task: "trigger ID unknown"
  // (-400), "replay of this trigger type not supported" (-400), the
  // exporter's not-found error, or the highest raw-data ID's read error.
  errors::Error Replay(int64_t triggerID, int64_t from, const job::OmnixJob& jb);

 private:
  engine::Engine& e_;  // the event
};

namespace detail {

// Loads the records of one window (MinID, MaxID and the timing point set).
using WindowLoader = std::function<errors::Result<std::vector<std::shared_ptr<model::RawData>>>(
    const model::RawDataFilter&)>;

// The walk of one replay: windows of kReplayWindow IDs from `from` to maxID,
// each loaded once, every record handed to the subscription as a replayed
// one, until a newer replay (ReplayCount no longer number) or the event's
// close stops it. pidOf turns a record ID into a participant number.
void ReplayWalk(triggers::Trigger& trigger, int64_t from, int64_t maxID,
                const std::string& timingPoint, int64_t number, const WindowLoader& load,
                const std::function<gen::PartID(int64_t)>& pidOf, const gen::LogAugmentor& la);

}  // namespace detail

// Waits until no replay task of any event runs (tests, shutdown).
void WaitForReplays();

}  // namespace omnix::command
