// The route handlers this server carries, one function per route, grouped
// by area in one file each (data.cpp, ...).
#pragma once

#include <memory>

#include "omnixserver/pkg/events/api/httpapi.h"

namespace omnix::api {

// data/count and data/counter: the number of participants as a JSON number.
std::unique_ptr<job::JobResult> DataCount(Commands& cmd, const helpers::HTTPParams* params,
                                          const job::OmnixJob& j);

}  // namespace omnix::api
