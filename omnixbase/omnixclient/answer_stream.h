// A JSON answer parsed by Boost.JSON as its body arrives, for the calls whose
// answers are turned into values cell by cell. Kept out of the area headers so
// that their users do not see Boost.JSON.
#pragma once

#include <boost/json/storage_ptr.hpp>
#include <boost/json/value.hpp>

#include "lib/log/errors/errors.h"
#include "omnixbase/job/job.h"

namespace omnix::omnixclient {

// The whole answer as one JSON value allocated from storage; a parse error
// as "json: ..." and a read error wrapped, with the null value.
errors::Result<boost::json::value> ParseAnswerStream(job::Reader* body,
                                                     boost::json::storage_ptr storage);

}  // namespace omnix::omnixclient
