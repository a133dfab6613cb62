// The routes of the online registration (registration.cpp).
#pragma once

#include <memory>

#include "omnixserver/pkg/events/api/httpapi.h"

namespace omnix::api {

// registration/request: the records of the answer as a JSON list;
// registration/request2: the whole answer with the payment terms. Both
// refuse an empty "regID" with -400 "no regID given" before reading the body.
std::unique_ptr<job::JobResult> RegistrationRequest(Commands& cmd,
                                                    const helpers::HTTPParams* params,
                                                    const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RegistrationRequest2(Commands& cmd,
                                                     const helpers::HTTPParams* params,
                                                     const job::OmnixJob& j);
// registration/count: the number of participants as a JSON integer.
std::unique_ptr<job::JobResult> RegistrationCount(Commands& cmd, const helpers::HTTPParams* params,
                                                  const job::OmnixJob& j);

}  // namespace omnix::api
