#include "lib/helpers/general/http_params.h"
#include "lib/log/errors/errors.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/eventfile/eventfile.h"
#include "omnixserver/pkg/events/memdb/memdb.h"

namespace omnix::api {

namespace {

// Whether the query asks for a filtered count. "filterContest" 0 or -1 adds
// no condition, as does a "filterTimeSet" of 0.
bool HasFilter(const helpers::HTTPParams* p) {
  if (p == nullptr) return false;
  std::string contest = p->GetString("filtercontest");
  return !p->GetString("filter").empty() || !p->GetString("filtersex").empty() ||
         (!contest.empty() && contest != "0" && contest != "-1") || p->GetInt("filtertimeset") != 0;
}

}  // namespace

std::unique_ptr<job::JobResult> DataCount(Commands& cmd, const helpers::HTTPParams* params,
                                          const job::OmnixJob& j) {
  // A filter is a formula over the participants' fields: it needs the
  // calculation engine, which the default event file does not carry. Until
  // an engine is installed such a count is a command this server does not
  // know, never a count that ignores the filter.
  if (HasFilter(params)) return j.RespondError(errors::New("command unknown", errors::ErrNo{404}));
  int64_t n = cmd.file->Tables().Participants()->Count();
  return j.RespondJSON(std::to_string(n));
}

}  // namespace omnix::api
