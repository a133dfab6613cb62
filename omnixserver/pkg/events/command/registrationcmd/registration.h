// Registration: the online registration requests of one open event.
//
// The web server's registration form sends each state of a form here: while
// the registrant types, as a preview that computes values, fees and a
// duplicate hint on temporary copies of participants ("dummies", one per
// form position under the key "<regID>_<position>"); at the end, as a save
// that creates or changes the participants.
//
// A save with a payment token captures the payment only after every record
// of the registration has been written, still inside the write job, so that
// a payment is never taken for a registration that failed to save. When the
// capture fails, the registration is undone before the job ends: the
// participants it created are deleted and the columns of the participants
// it changed are written back, and the vouchers it used are given back. The
// error then says that the registration was rolled back.
//
// Vouchers are checked inside the write job before anything is written (a
// voucher without uses left refuses the save, -400) and counted before the
// payment is captured, so that two registrations cannot both take a
// voucher's last use.
//
//   registrationcmd::Registration reg(engine, hub->Sync());
//   auto [resp, err] = reg.Request("reg-1", body, true, jb);
//
// Concurrency: the object keeps no state; everything that reads or writes
// participants runs in one write job of the event (previews included, they
// create dummies). CountParticipants takes no job lock.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "lib/log/errors/errors.h"
#include "model/records/commerce.h"
#include "omnixbase/job/job.h"

namespace omnix::engine {
class Engine;
}  // namespace omnix::engine
namespace omnix::jobsync {
class Sync;
}  // namespace omnix::jobsync

namespace omnix::registrationcmd {

class Registration {
 public:
  // The engine and its job lock outlive the command object.
  Registration(engine::Engine& e, jobsync::Sync& sync) : e_(e), sync_(sync) {}

  // Answers one request of the registration regID (not empty): body is the
  // JSON of a RegistrationRequest; save stores the records, else they are
  // previewed on dummies. A body that does not decode: "could not unmarshall
  // JSON" (-400).
  errors::Result<model::RegistrationRequestResponse> Request(std::string_view regID,
                                                             std::string_view body, bool save,
                                                             const job::OmnixJob& jb);

  // The participants of the contest (0: all); with countDummies also the
  // registrations in progress, up to the first whose key begins with
  // stopAtRegID (when not empty).
  int64_t CountParticipants(int64_t contestID, bool countDummies, std::string_view stopAtRegID);

 private:
  engine::Engine& e_;    // the event
  jobsync::Sync& sync_;  // its write path
};

}  // namespace omnix::registrationcmd
