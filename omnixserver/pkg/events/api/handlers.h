// The route handlers this server carries, one function per route, grouped
// by area in one file each (data.cpp, ...).
#pragma once

#include <memory>

#include "omnixserver/pkg/events/api/httpapi.h"

namespace omnix::api {

// data/count and data/counter: the number of participants as a JSON number.
std::unique_ptr<job::JobResult> DataCount(Commands& cmd, const helpers::HTTPParams* params,
                                          const job::OmnixJob& j);

// times.cpp: passings as JSON (times/add) and as TAB lines (times/addnew).
std::unique_ptr<job::JobResult> TimesAdd(Commands& cmd, const helpers::HTTPParams* params,
                                         const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TimesAddNew(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TimesDelete(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TimesSwap(Commands& cmd, const helpers::HTTPParams* params,
                                          const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TimesCopy(Commands& cmd, const helpers::HTTPParams* params,
                                          const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TimesCount(Commands& cmd, const helpers::HTTPParams* params,
                                           const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TimesGet(Commands& cmd, const helpers::HTTPParams* params,
                                         const job::OmnixJob& j);

// timing.cpp: timing-point rules, timing points, user fields, triggers.
std::unique_ptr<job::JobResult> TimingPointRulesGet(Commands& cmd,
                                                    const helpers::HTTPParams* params,
                                                    const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TimingPointRulesDelete(Commands& cmd,
                                                       const helpers::HTTPParams* params,
                                                       const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TimingPointRulesSave(Commands& cmd,
                                                     const helpers::HTTPParams* params,
                                                     const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TimingPointsGet(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TimingPointsDelete(Commands& cmd, const helpers::HTTPParams* params,
                                                   const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TimingPointsSave(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> UserFieldsGet(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> UserFieldsSet(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TriggerCreate(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TriggerDelete(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TriggerReplay(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);

// rawdata.cpp: rankings, raw-data rules and raw data.
std::unique_ptr<job::JobResult> RanksGet(Commands& cmd, const helpers::HTTPParams* params,
                                         const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RanksDelete(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RanksSave(Commands& cmd, const helpers::HTTPParams* params,
                                          const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataRulesGet(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataRulesDelete(Commands& cmd, const helpers::HTTPParams* params,
                                                   const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataRulesSave(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataGet(Commands& cmd, const helpers::HTTPParams* params,
                                           const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataCount(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataDistinctValues(Commands& cmd,
                                                      const helpers::HTTPParams* params,
                                                      const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataSetInvalid(Commands& cmd, const helpers::HTTPParams* params,
                                                  const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataDeleteID(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataDelete(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataSetInvalidBatch(Commands& cmd,
                                                       const helpers::HTTPParams* params,
                                                       const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataSetTimingPointBatch(Commands& cmd,
                                                           const helpers::HTTPParams* params,
                                                           const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataAddManual(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataCopy(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataSwap(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> RawDataGetIntervals(Commands& cmd,
                                                    const helpers::HTTPParams* params,
                                                    const job::OmnixJob& j);

}  // namespace omnix::api
