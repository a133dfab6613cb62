// The route handlers this server carries, one function per route, grouped
// by area in one file each (data.cpp, ...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/api/httpapi.h"

namespace omnix::api {

// ---- data (data.cpp) ----

// The filter parameters of data/count and data/list as one filter formula:
// "[Contest]=n" for a whole number above 0, else "[Contest] IN" the text;
// "[Sex]=" the text; "[TimeSet<n>]"; "[Bib]=n"; then the free filter, in
// parentheses after other conditions; joined by " AND ". The contest and sex
// texts go in as text literals of the formula language (QuoteFormulaText),
// so that what a client sends there cannot change the formula.
std::string CompileFilter(std::string_view filter, std::string_view contest, std::string_view sex,
                          int64_t timeSet, int64_t bib);
// s as a text literal of the formula language: in double quotes, each
// double quote doubled.
std::string QuoteFormulaText(std::string_view s);

// data/count and data/counter: the number of participants as a JSON number.
std::unique_ptr<job::JobResult> DataCount(Commands& cmd, const helpers::HTTPParams* params,
                                          const job::OmnixJob& j);
// data/list: the list in its format; result code 1 JSON, 2 text, 3 XML.
std::unique_ptr<job::JobResult> DataList(Commands& cmd, const helpers::HTTPParams* params,
                                         const job::OmnixJob& j);
// data/transformation: the pivot table as JSON.
std::unique_ptr<job::JobResult> DataTransformation(Commands& cmd, const helpers::HTTPParams* params,
                                                   const job::OmnixJob& j);
// data/eval: the body's formulas evaluated, as a JSON list of values.
std::unique_ptr<job::JobResult> DataEval(Commands& cmd, const helpers::HTTPParams* params,
                                         const job::OmnixJob& j);
// data/mapdata: the map data as JSON.
std::unique_ptr<job::JobResult> DataMapData(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);

// ---- dependencies (dependencies.cpp) ----

// dependencies/show and dependencies/circularreferences: the reports as text.
std::unique_ptr<job::JobResult> DependenciesShow(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> DependenciesCircularReferences(Commands& cmd,
                                                               const helpers::HTTPParams* params,
                                                               const job::OmnixJob& j);

// ---- exporters (exporters.cpp) ----

// exporters/get: always a list (of one for an id).
std::unique_ptr<job::JobResult> ExportersGet(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
// exporters/delete: -400 "no id given" for an id of 0 or below.
std::unique_ptr<job::JobResult> ExportersDelete(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);
// exporters/save: one exporter; answers its ID.
std::unique_ptr<job::JobResult> ExportersSave(Commands& cmd, const helpers::HTTPParams* params,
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
std::unique_ptr<job::JobResult> TimesSingleStart(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TimesRandomTimes(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TimesInterpolate(Commands& cmd, const helpers::HTTPParams* params,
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
std::unique_ptr<job::JobResult> RawDataExport(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);

// statistics.cpp: counts per contest and result, entry fee tables, split
// read rates and minimum and maximum times.
std::unique_ptr<job::JobResult> StatisticsContestStatistic(Commands& cmd,
                                                           const helpers::HTTPParams* params,
                                                           const job::OmnixJob& j);
std::unique_ptr<job::JobResult> StatisticsResultStatistic(Commands& cmd,
                                                          const helpers::HTTPParams* params,
                                                          const job::OmnixJob& j);
std::unique_ptr<job::JobResult> StatisticsResultsStatistic(Commands& cmd,
                                                           const helpers::HTTPParams* params,
                                                           const job::OmnixJob& j);
std::unique_ptr<job::JobResult> StatisticsEntryFeeStatistic(Commands& cmd,
                                                            const helpers::HTTPParams* params,
                                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> StatisticsSplitsReadRates(Commands& cmd,
                                                          const helpers::HTTPParams* params,
                                                          const job::OmnixJob& j);
std::unique_ptr<job::JobResult> StatisticsSplitsMinMax(Commands& cmd,
                                                       const helpers::HTTPParams* params,
                                                       const job::OmnixJob& j);

// invoices.cpp: previewing, creating and keeping invoices.
std::unique_ptr<job::JobResult> InvoicesPreview(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InvoicesCreate(Commands& cmd, const helpers::HTTPParams* params,
                                               const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InvoicesRecreate(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InvoicesGet(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InvoicesGetWithDetails(Commands& cmd,
                                                       const helpers::HTTPParams* params,
                                                       const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InvoicesPayRefMap(Commands& cmd, const helpers::HTTPParams* params,
                                                  const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InvoicesDetails(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InvoicesReverse(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InvoicesDelete(Commands& cmd, const helpers::HTTPParams* params,
                                               const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InvoicesSent(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);

// grouptimes.cpp: group start times and finish time limits.
std::unique_ptr<job::JobResult> GroupTimesGet(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> GroupTimesSave(Commands& cmd, const helpers::HTTPParams* params,
                                               const job::OmnixJob& j);

}  // namespace omnix::api
