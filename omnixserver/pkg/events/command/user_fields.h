// UserFields: the command that reads and replaces the event's user-defined
// fields and functions.
//
// Set refuses lists that would make names ambiguous or formulas endless:
// empty and repeated names (ignoring case) before the job lock is taken; the
// names of built-in fields and formulas that use their own name inside the
// write job, where the field registry is consistent.
#pragma once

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

class UserFields {
 public:
  UserFields(engine::Engine& e, jobsync::Sync& sync) : e_(e), sync_(sync) {}

  // Every definition as stored; never an error.
  std::vector<model::UserDefinedField> Get();
  // Replaces every definition (one write job with the settings flag).
  errors::Error Set(const std::vector<model::UserDefinedField>& list, const job::OmnixJob& jb);

 private:
  engine::Engine& e_;    // the event
  jobsync::Sync& sync_;  // its write path
};

}  // namespace omnix::command
