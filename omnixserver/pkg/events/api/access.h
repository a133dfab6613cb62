// Routes that not every client may call: those that change the reference
// data every event of the server shares (learning first names or cities) and
// those that read the log, rights or tokens. They need the server's API key
// (the program's flag crmSystemAPIKey). A handler calls one check first:
//
//   if (errors::Error err = api::RequireAPIKey(j)) return j.RespondError(err);
//
// The key travels in the job's Authorization header ("Bearer <key>" or the
// key alone), never in the request URI, whose query the job box and the
// logs show. A server without a configured key refuses these routes to
// everybody.
#pragma once

#include <string_view>

#include "lib/log/errors/errors.h"

namespace omnix::job {
struct OmnixJob;
}  // namespace omnix::job

namespace omnix::api {

// The error number of a refusal.
inline constexpr int64_t kErrNoAPIKeyRequired = -401;

// None when the job's Authorization header carries the server's API key;
// else "api key required" (-401). The comparison takes the same time
// whatever the header holds.
errors::Error RequireAPIKey(const job::OmnixJob& j);
// The same check against the key given (empty: refused).
errors::Error CheckAPIKey(std::string_view authorization, std::string_view key);

}  // namespace omnix::api
