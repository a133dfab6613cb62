// The route handlers this server carries, one function per route, grouped
// by area in one file each (data.cpp, ...).
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "model/date/time.h"
#include "model/records/definitions.h"
#include "model/records/history.h"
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

// file.cpp: the event file as a whole. file/rights needs the API key.
// The server clock as "yyyy-mm-dd hh:mm:ss.hh" (hundredths cut, not rounded).
std::string ServerTimeText(const date::Time& t);
std::unique_ptr<job::JobResult> FileModJobID(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> FileModJobIDs(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> FileRescore(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> FileServerTime(Commands& cmd, const helpers::HTTPParams* params,
                                               const job::OmnixJob& j);
std::unique_ptr<job::JobResult> FileTimeInfo(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> FileCompactRepair(Commands& cmd, const helpers::HTTPParams* params,
                                                  const job::OmnixJob& j);
std::unique_ptr<job::JobResult> FileCheckExpression(Commands& cmd,
                                                    const helpers::HTTPParams* params,
                                                    const job::OmnixJob& j);
std::unique_ptr<job::JobResult> FileInfo(Commands& cmd, const helpers::HTTPParams* params,
                                         const job::OmnixJob& j);
std::unique_ptr<job::JobResult> FileSetDecoderTime(Commands& cmd, const helpers::HTTPParams* params,
                                                   const job::OmnixJob& j);
std::unique_ptr<job::JobResult> FileDecoderTime(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);
std::unique_ptr<job::JobResult> FileMultiRequest(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> FileOmnixVersion(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> FileSetCheckedOut(Commands& cmd, const helpers::HTTPParams* params,
                                                  const job::OmnixJob& j);
std::unique_ptr<job::JobResult> FileSetCheckedIn(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> FileRights(Commands& cmd, const helpers::HTTPParams* params,
                                           const job::OmnixJob& j);

// settings.cpp: settings by name, contest and result; names must be UTF-8.
bool ValidUTF8(std::string_view s);
std::unique_ptr<job::JobResult> SettingsGetSettings(Commands& cmd,
                                                    const helpers::HTTPParams* params,
                                                    const job::OmnixJob& j);
std::unique_ptr<job::JobResult> SettingsGetSetting(Commands& cmd, const helpers::HTTPParams* params,
                                                   const job::OmnixJob& j);
std::unique_ptr<job::JobResult> SettingsGetSettingBinary(Commands& cmd,
                                                         const helpers::HTTPParams* params,
                                                         const job::OmnixJob& j);
std::unique_ptr<job::JobResult> SettingsSaveSettings(Commands& cmd,
                                                     const helpers::HTTPParams* params,
                                                     const job::OmnixJob& j);
std::unique_ptr<job::JobResult> SettingsSaveSetting(Commands& cmd,
                                                    const helpers::HTTPParams* params,
                                                    const job::OmnixJob& j);
std::unique_ptr<job::JobResult> SettingsSaveSettingBinary(Commands& cmd,
                                                          const helpers::HTTPParams* params,
                                                          const job::OmnixJob& j);
std::unique_ptr<job::JobResult> SettingsDeleteSetting(Commands& cmd,
                                                      const helpers::HTTPParams* params,
                                                      const job::OmnixJob& j);
std::unique_ptr<job::JobResult> SettingsExternalSettingsVersionIDs(
    Commands& cmd, const helpers::HTTPParams* params, const job::OmnixJob& j);
std::unique_ptr<job::JobResult> SettingsSettingNamesByPrefix(Commands& cmd,
                                                             const helpers::HTTPParams* params,
                                                             const job::OmnixJob& j);

// history.cpp: the change history; history/counter is served by HistoryCount.
// The compact form of history/get: one nine-member array per entry.
std::string HistoryCompactJSON(const std::vector<model::HistoryEntry>& entries);
std::unique_ptr<job::JobResult> HistoryGet(Commands& cmd, const helpers::HTTPParams* params,
                                           const job::OmnixJob& j);
std::unique_ptr<job::JobResult> HistoryGetIDs(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> HistoryDelete(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> HistoryCount(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> HistoryRevert(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);

// information.cpp: shared reference data; information/addfirstname needs
// the API key.
std::unique_ptr<job::JobResult> InformationGetSex(Commands& cmd, const helpers::HTTPParams* params,
                                                  const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InformationAddFirstName(Commands& cmd,
                                                        const helpers::HTTPParams* params,
                                                        const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InformationFrequentNames(Commands& cmd,
                                                         const helpers::HTTPParams* params,
                                                         const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InformationGetZIP(Commands& cmd, const helpers::HTTPParams* params,
                                                  const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InformationGetCity(Commands& cmd, const helpers::HTTPParams* params,
                                                   const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InformationGetCities(Commands& cmd,
                                                     const helpers::HTTPParams* params,
                                                     const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InformationGetBanks(Commands& cmd,
                                                    const helpers::HTTPParams* params,
                                                    const job::OmnixJob& j);
std::unique_ptr<job::JobResult> InformationCountries(Commands& cmd,
                                                     const helpers::HTTPParams* params,
                                                     const job::OmnixJob& j);
// definitions.cpp: age groups, bib ranges, chip file, contests, custom fields,
// entry fees, overwrite values, results, splits, table, team scores.
// The comma-separated IDs of a query value; a piece that is no whole number
// counts as 0 (pieces are not trimmed).
std::vector<int64_t> IDList(std::string_view text);
// The contest that "contests/save" starts a new contest from.
model::Contest NewContestModel();
// vouchers.cpp: the IDs of a "vouchers/delete" body: its pieces between ";"
// that are whole numbers, in order; other pieces are dropped.
std::vector<int64_t> VoucherIDs(std::string_view body);
std::unique_ptr<job::JobResult> AgeGroupsGet(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> AgeGroupsDelete(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);
std::unique_ptr<job::JobResult> AgeGroupsReassign(Commands& cmd, const helpers::HTTPParams* params,
                                                  const job::OmnixJob& j);
std::unique_ptr<job::JobResult> AgeGroupsSave(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> BibRangesGet(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> BibRangesDelete(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);
std::unique_ptr<job::JobResult> BibRangesSave(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ChipFileGet(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ChipFileClear(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ChipFileSave(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ContestsGet(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ContestsDelete(Commands& cmd, const helpers::HTTPParams* params,
                                               const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ContestsSave(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> CustomFieldsGet(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);
std::unique_ptr<job::JobResult> CustomFieldsDelete(Commands& cmd, const helpers::HTTPParams* params,
                                                   const job::OmnixJob& j);
std::unique_ptr<job::JobResult> CustomFieldsSave(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> EntryFeesGet(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> EntryFeesDelete(Commands& cmd, const helpers::HTTPParams* params,
                                                const job::OmnixJob& j);
std::unique_ptr<job::JobResult> EntryFeesSave(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> OverwriteValuesCount(Commands& cmd,
                                                     const helpers::HTTPParams* params,
                                                     const job::OmnixJob& j);
std::unique_ptr<job::JobResult> OverwriteValuesDelete(Commands& cmd,
                                                      const helpers::HTTPParams* params,
                                                      const job::OmnixJob& j);
std::unique_ptr<job::JobResult> OverwriteValuesSave(Commands& cmd,
                                                    const helpers::HTTPParams* params,
                                                    const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ResultsGet(Commands& cmd, const helpers::HTTPParams* params,
                                           const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ResultsDelete(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> ResultsSave(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> SplitsGet(Commands& cmd, const helpers::HTTPParams* params,
                                          const job::OmnixJob& j);
std::unique_ptr<job::JobResult> SplitsDelete(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> SplitsSave(Commands& cmd, const helpers::HTTPParams* params,
                                           const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TableGet(Commands& cmd, const helpers::HTTPParams* params,
                                         const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TableSave(Commands& cmd, const helpers::HTTPParams* params,
                                          const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TeamScoresGet(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TeamScoresDelete(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> TeamScoresSave(Commands& cmd, const helpers::HTTPParams* params,
                                               const job::OmnixJob& j);
std::unique_ptr<job::JobResult> VouchersGet(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> VouchersDelete(Commands& cmd, const helpers::HTTPParams* params,
                                               const job::OmnixJob& j);
std::unique_ptr<job::JobResult> VouchersSave(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> WebHooksGet(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> WebHooksDelete(Commands& cmd, const helpers::HTTPParams* params,
                                               const job::OmnixJob& j);
std::unique_ptr<job::JobResult> WebHooksSave(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
// participants.cpp: participant read-outs, bib proposals and write commands.
std::unique_ptr<job::JobResult> PartGetFields(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartGetFieldsWithChanges(Commands& cmd,
                                                         const helpers::HTTPParams* params,
                                                         const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartSaveValue(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartSaveExpression(Commands& cmd, const helpers::HTTPParams* params,
                                                   const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartSaveValueArray(Commands& cmd, const helpers::HTTPParams* params,
                                                   const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartSaveFields(Commands& cmd, const helpers::HTTPParams* params,
                                               const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartDelete(Commands& cmd, const helpers::HTTPParams* params,
                                           const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartResetIDs(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartNew(Commands& cmd, const helpers::HTTPParams* params,
                                        const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartEntryFee(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartCreateBlanks(Commands& cmd, const helpers::HTTPParams* params,
                                                 const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartSwapBibs(Commands& cmd, const helpers::HTTPParams* params,
                                             const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartResetBibs(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartDataManipulation(Commands& cmd,
                                                     const helpers::HTTPParams* params,
                                                     const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartClearBankInformation(Commands& cmd,
                                                         const helpers::HTTPParams* params,
                                                         const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartFreeBib(Commands& cmd, const helpers::HTTPParams* params,
                                            const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartFreeBibInRange(Commands& cmd, const helpers::HTTPParams* params,
                                                   const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartBibRanges(Commands& cmd, const helpers::HTTPParams* params,
                                              const job::OmnixJob& j);
std::unique_ptr<job::JobResult> PartForbiddenBibs(Commands& cmd, const helpers::HTTPParams* params,
                                                  const job::OmnixJob& j);

}  // namespace omnix::api
