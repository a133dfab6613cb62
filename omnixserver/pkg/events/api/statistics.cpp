// The routes of the area "statistics": counts per contest and result, entry
// fee tables and the split read rates, all read without the job lock.
#include "omnixserver/pkg/events/command/statistics.h"

#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/api/route_params.h"
#include "omnixserver/pkg/events/engine/core/engine.h"

namespace omnix::api {

using namespace params;  // NOLINT(google-build-using-namespace)

std::unique_ptr<job::JobResult> StatisticsContestStatistic(Commands& cmd,
                                                           const helpers::HTTPParams* p,
                                                           const job::OmnixJob& j) {
  if (!cmd.engine) return NoEngine(j);
  auto [v, err] = command::Statistics(*cmd.engine)
                      .ContestStatistic(Int(p, "contest"), Int(p, "result"), Str(p, "filter"));
  return JSON(j, v, err);
}

std::unique_ptr<job::JobResult> StatisticsResultStatistic(Commands& cmd,
                                                          const helpers::HTTPParams* p,
                                                          const job::OmnixJob& j) {
  if (!cmd.engine) return NoEngine(j);
  auto [v, err] =
      command::Statistics(*cmd.engine).ResultStatistic(Int(p, "contest"), Str(p, "filter"));
  return JSON(j, v, err);
}

std::unique_ptr<job::JobResult> StatisticsResultsStatistic(Commands& cmd,
                                                           const helpers::HTTPParams* p,
                                                           const job::OmnixJob& j) {
  if (!cmd.engine) return NoEngine(j);
  auto [text, err] = command::Statistics(*cmd.engine).ResultsStatistic(Str(p, "filter"));
  if (err) return j.RespondError(err);
  return j.RespondText(std::move(text));
}

std::unique_ptr<job::JobResult> StatisticsEntryFeeStatistic(Commands& cmd,
                                                            const helpers::HTTPParams* p,
                                                            const job::OmnixJob& j) {
  if (!cmd.engine) return NoEngine(j);
  auto [v, err] = command::Statistics(*cmd.engine)
                      .EntryFeeStatistic(Str(p, "colfield"), Str(p, "filter"), Int(p, "mode"));
  return JSON(j, v, err);
}

std::unique_ptr<job::JobResult> StatisticsSplitsReadRates(Commands& cmd,
                                                          const helpers::HTTPParams* p,
                                                          const job::OmnixJob& j) {
  if (!cmd.engine) return NoEngine(j);
  return JSON(j, command::Statistics(*cmd.engine).SplitsReadRates(Str(p, "filter")));
}

std::unique_ptr<job::JobResult> StatisticsSplitsMinMax(Commands& cmd, const helpers::HTTPParams* p,
                                                       const job::OmnixJob& j) {
  if (!cmd.engine) return NoEngine(j);
  return JSON(j, command::Statistics(*cmd.engine).SplitsMinMax(Str(p, "filter")));
}

}  // namespace omnix::api
