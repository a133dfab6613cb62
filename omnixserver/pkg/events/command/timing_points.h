// TimingPointRules, TimingPoints: the commands that read and change the
// timing points of an event and the rules that assign detections to them.
//
// Reads go straight to the entity tables. Every change runs in one write job
// with the settings flag, so that dependency solving, both change counters,
// triggers, web hooks and forwarding follow it:
//
//   command::TimingPoints tps(engine, hub.Sync());
//   errors::Error err = tps.Save("Finish", jb, renamed);   // rename Finish
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/records/definitions.h"
#include "omnixbase/job/job.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine
namespace omnix::jobsync {
class Sync;
}  // namespace omnix::jobsync

namespace omnix::command {

class TimingPointRules {
 public:
  TimingPointRules(engine::Engine& e, jobsync::Sync& sync) : e_(e), sync_(sync) {}

  // Every rule in table order.
  errors::Result<std::vector<model::TimingPointRule>> Get();
  // The rule; "timing point rule <id> not found" (-404).
  errors::Result<model::TimingPointRule> GetByID(int64_t id);
  // Deletes the rule; "timing point rule <id> not found" (-400).
  errors::Error Delete(int64_t id, const job::OmnixJob& jb);
  // Creates or changes each rule in list order (an OrderPos of 0 or below
  // goes 100 behind the highest); the IDs saved before the first error.
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::TimingPointRule>& rules,
                                            const job::OmnixJob& jb);

 private:
  engine::Engine& e_;    // the event
  jobsync::Sync& sync_;  // its write path
};

class TimingPoints {
 public:
  TimingPoints(engine::Engine& e, jobsync::Sync& sync) : e_(e), sync_(sync) {}

  // Every timing point, by OrderPos then name.
  errors::Result<std::vector<model::TimingPoint>> Get();
  // Deletes the timing point with its rules and raw data.
  errors::Error Delete(std::string_view name, const job::OmnixJob& jb);
  // Creates the timing point, or changes (and renames) the one called
  // oldName (empty: tp.Name); rules, splits and results follow a rename.
  errors::Error Save(std::string_view oldName, const job::OmnixJob& jb,
                     const model::TimingPoint& tp);

 private:
  engine::Engine& e_;    // the event
  jobsync::Sync& sync_;  // its write path
};

}  // namespace omnix::command
