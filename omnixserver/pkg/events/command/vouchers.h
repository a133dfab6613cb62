// Vouchers, WebHooks: the commands that read and change an event's vouchers
// and web-hook definitions.
//
// Reads go straight to the voucher table and the web-hook list. Every change
// runs in one write job with the settings flag, so that dependency solving,
// both change counters, triggers, web hooks and forwarding follow it:
//
//   auto [ids, err] = hub.Vouchers->Save(vouchers, jb);
//   errors::Error derr = hub.Vouchers->Delete({5, 99, 7}, jb);  // stops at 99
#pragma once

#include <cstdint>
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

class Vouchers {
 public:
  Vouchers(engine::Engine& e, jobsync::Sync& sync) : e_(e), sync_(sync) {}

  // Every voucher in table order for an empty code; else the first voucher
  // whose code equals code but for case, whatever its contests (an empty
  // list when none has it).
  errors::Result<std::vector<model::Voucher>> Get(std::string_view code);
  // Deletes the vouchers in list order; an unknown ID answers "voucher <id>
  // not found" (-400) and stops, the vouchers before it stay deleted.
  errors::Error Delete(const std::vector<int64_t>& ids, const job::OmnixJob& jb);
  // Creates or changes each voucher by its ID (an OrderPos of 0 or below
  // goes 1 behind the highest); the IDs in list order, none on error.
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::Voucher>& list,
                                            const job::OmnixJob& jb);

 private:
  engine::Engine& e_;    // the event
  jobsync::Sync& sync_;  // its write path
};

class WebHooks {
 public:
  WebHooks(engine::Engine& e, jobsync::Sync& sync) : e_(e), sync_(sync) {}

  // A copy of the event's web-hook list, by OrderPos.
  std::vector<model::WebHook> Get();
  // Removes the web hook and saves the list; "webhook not found" (-404).
  errors::Error Delete(int64_t id, const job::OmnixJob& jb);
  // Adds or replaces the web hooks (an ID or OrderPos of 0 or below goes 1
  // behind the highest, counting those added before in the same call) and
  // saves the list; the IDs in list order, none on error.
  errors::Result<std::vector<int64_t>> Save(const std::vector<model::WebHook>& list,
                                            const job::OmnixJob& jb);

 private:
  engine::Engine& e_;    // the event
  jobsync::Sync& sync_;  // its write path
};

}  // namespace omnix::command
