#include "omnixserver/pkg/events/api/httpapi.h"

#include <set>

#include "lib/helpers/general/http_params.h"
#include "lib/helpers/unicode.h"
#include "lib/log/errors/errors.h"
#include "omnixbase/job/job.h"
#include "omnixserver/pkg/events/api/handlers.h"
#include "omnixserver/pkg/events/api/mirror_handlers.h"
#include "omnixserver/pkg/events/api/participants_import.h"
#include "omnixserver/pkg/events/api/registration.h"

namespace omnix::api {

namespace {

// The routes of every area, in the order the table is filled; the handler
// column names the carried commands, every other route waits for its own.
struct Area {
  std::string_view prefix;
  std::vector<std::string_view> verbs;
};

const std::vector<Area>& Areas() {
  static const std::vector<Area> areas = {
      {"agegroups", {"get", "delete", "save", "reassign"}},
      {"archives",
       {"createnewregno", "getmatches", "getentry", "getparticipations", "download", "remove",
        "create", "write", "import"}},
      {"backup", {"active", "start", "restart", "stop", "info"}},
      {"bibranges", {"get", "delete", "save"}},
      {"chat", {"getmessages", "getusers", "postmessage"}},
      {"chipfile", {"get", "clear", "save"}},
      {"contests", {"get", "delete", "save"}},
      {"fields", {"get", "delete", "save"}},
      {"data", {"count", "counter", "list", "transformation", "eval", "mapdata"}},
      {"dependencies", {"circularreferences", "show"}},
      {"entryfees", {"get", "delete", "save"}},
      {"exporters", {"get", "delete", "save"}},
      {"forwarding", {"active", "start", "restart", "stop", "info"}},
      {"grouptimes", {"get", "save"}},
      {"history", {"get", "getids", "delete", "count", "counter", "revert"}},
      {"information",
       {"getsex", "addfirstname", "frequentnames", "getzip", "getcity", "getcities", "getbanks",
        "countries"}},
      {"invoices",
       {"preview", "create", "recreate", "get", "getwithdetails", "payrefmap", "details", "reverse",
        "delete", "sent"}},
      {"overwritevalues", {"count", "delete", "save"}},
      {"part",
       {"getfields",
        "getfieldswithchanges",
        "savevalue",
        "saveexpression",
        "savevaluearray",
        "savefields",
        "delete",
        "resetids",
        "new",
        "entryfee",
        "createblanks",
        "swapbibs",
        "resetbibs",
        "datamanipulation",
        "clearbankinformation",
        "importomnix",
        "import",
        "freebib",
        "freebibinrange",
        "bibranges",
        "forbiddenbibs",
        "frequentclubs",
        "search"}},
      {"ranks", {"get", "delete", "save"}},
      {"rawdata",
       {"setinvalid", "deleteid", "delete", "setinvalidbatch", "settimingpointbatch", "get",
        "export", "count", "distinctvalues", "addmanual", "copy", "getintervals", "swap"}},
      {"rawdatarules", {"get", "delete", "save"}},
      {"registration", {"request", "request2", "count"}},
      {"results", {"get", "delete", "save"}},
      {"settings",
       {"getsettings", "getsetting", "getsettingbinary", "savesettings", "savesetting",
        "savesettingbinary", "deletesetting", "externalsettingsversionids",
        "settingnamesbyprefix"}},
      {"splits", {"get", "delete", "save"}},
      {"statistics",
       {"conteststatistic", "resultstatistic", "resultsstatistic", "entryfeestatistic",
        "splitsreadrates", "splitsminmax"}},
      {"table", {"get", "save"}},
      {"teamscores", {"get", "delete", "save"}},
      {"times",
       {"addnew", "add", "delete", "swap", "swap2", "singlestart", "randomtimes", "copy",
        "interpolate", "count", "get"}},
      {"timingpointrules", {"get", "delete", "save"}},
      {"timingpoints", {"get", "delete", "save"}},
      {"userdefinedfields", {"get", "set"}},
      {"trigger", {"create", "delete", "replay"}},
      {"vouchers", {"get", "delete", "save"}},
      {"webhooks", {"get", "delete", "save"}},
      {"file",
       {"modjobid", "modjobids", "rescore", "servertime", "timeinfo", "compactrepair",
        "checkexpression", "info", "setdecodertime", "decodertime", "multirequest", "omnixversion",
        "setcheckedout", "setcheckedin", "rights"}},
  };
  return areas;
}

// Verbs that only read. Everything else (also a reading-sounding verb of a
// route that acts, such as file/multirequest) counts as changing data, so a
// caller that may only read is never handed a writing route by mistake.
bool ReadingVerb(std::string_view route) {
  static const std::set<std::string_view> reading = {"get",
                                                     "getmatches",
                                                     "getentry",
                                                     "getparticipations",
                                                     "download",
                                                     "active",
                                                     "info",
                                                     "getmessages",
                                                     "getusers",
                                                     "count",
                                                     "counter",
                                                     "list",
                                                     "transformation",
                                                     "eval",
                                                     "mapdata",
                                                     "circularreferences",
                                                     "show",
                                                     "getids",
                                                     "getsex",
                                                     "frequentnames",
                                                     "getzip",
                                                     "getcity",
                                                     "getcities",
                                                     "getbanks",
                                                     "countries",
                                                     "preview",
                                                     "getwithdetails",
                                                     "payrefmap",
                                                     "details",
                                                     "getfields",
                                                     "getfieldswithchanges",
                                                     "entryfee",
                                                     "freebib",
                                                     "freebibinrange",
                                                     "bibranges",
                                                     "forbiddenbibs",
                                                     "frequentclubs",
                                                     "search",
                                                     "export",
                                                     "distinctvalues",
                                                     "getintervals",
                                                     "getsettings",
                                                     "getsetting",
                                                     "getsettingbinary",
                                                     "externalsettingsversionids",
                                                     "settingnamesbyprefix",
                                                     "conteststatistic",
                                                     "resultstatistic",
                                                     "resultsstatistic",
                                                     "entryfeestatistic",
                                                     "splitsreadrates",
                                                     "splitsminmax",
                                                     "modjobid",
                                                     "modjobids",
                                                     "servertime",
                                                     "timeinfo",
                                                     "checkexpression",
                                                     "decodertime",
                                                     "omnixversion",
                                                     "rights"};
  size_t slash = route.find('/');
  return reading.count(route.substr(slash + 1)) > 0;
}

std::vector<Route> BuildRoutes() {
  // The carried commands, by route.
  const std::vector<std::pair<std::string_view, HandlerFunc>> carried = {
      {"archives/createnewregno", &ArchivesCreateNewRegNo},
      {"archives/getmatches", &ArchivesGetMatches},
      {"archives/getentry", &ArchivesGetEntry},
      {"archives/getparticipations", &ArchivesGetParticipations},
      {"archives/download", &ArchivesDownload},
      {"archives/remove", &ArchivesRemove},
      {"archives/create", &ArchivesCreate},
      {"archives/write", &ArchivesWrite},
      {"archives/import", &ArchivesImport},
      {"backup/active", &BackupActive},
      {"backup/start", &BackupStart},
      {"backup/restart", &BackupRestart},
      {"backup/stop", &BackupStop},
      {"backup/info", &BackupInfo},
      {"chat/getmessages", &ChatGetMessages},
      {"chat/getusers", &ChatGetUsers},
      {"chat/postmessage", &ChatPostMessage},
      {"forwarding/active", &ForwardingActive},
      {"forwarding/start", &ForwardingStart},
      {"forwarding/restart", &ForwardingRestart},
      {"forwarding/stop", &ForwardingStop},
      {"forwarding/info", &ForwardingInfo},
      {"data/count", &DataCount},
      {"data/counter", &DataCount},
      {"data/list", &DataList},
      {"data/transformation", &DataTransformation},
      {"data/eval", &DataEval},
      {"data/mapdata", &DataMapData},
      {"dependencies/show", &DependenciesShow},
      {"dependencies/circularreferences", &DependenciesCircularReferences},
      {"exporters/get", &ExportersGet},
      {"exporters/delete", &ExportersDelete},
      {"exporters/save", &ExportersSave},
      {"part/search", &PartSearch},
      {"part/frequentclubs", &PartFrequentClubs},
      {"part/import", &PartImport},
      {"part/importomnix", &PartImportOmnix},
      {"registration/request", &RegistrationRequest},
      {"registration/request2", &RegistrationRequest2},
      {"registration/count", &RegistrationCount},
      {"times/add", &TimesAdd},
      {"times/addnew", &TimesAddNew},
      {"times/delete", &TimesDelete},
      {"times/swap", &TimesSwap},
      {"times/swap2", &TimesSwap},
      {"times/copy", &TimesCopy},
      {"times/count", &TimesCount},
      {"times/get", &TimesGet},
      {"times/singlestart", &TimesSingleStart},
      {"times/randomtimes", &TimesRandomTimes},
      {"times/interpolate", &TimesInterpolate},
      {"timingpointrules/get", &TimingPointRulesGet},
      {"timingpointrules/delete", &TimingPointRulesDelete},
      {"timingpointrules/save", &TimingPointRulesSave},
      {"timingpoints/get", &TimingPointsGet},
      {"timingpoints/delete", &TimingPointsDelete},
      {"timingpoints/save", &TimingPointsSave},
      {"userdefinedfields/get", &UserFieldsGet},
      {"userdefinedfields/set", &UserFieldsSet},
      {"trigger/create", &TriggerCreate},
      {"trigger/delete", &TriggerDelete},
      {"trigger/replay", &TriggerReplay},
      {"ranks/get", &RanksGet},
      {"ranks/delete", &RanksDelete},
      {"ranks/save", &RanksSave},
      {"rawdatarules/get", &RawDataRulesGet},
      {"rawdatarules/delete", &RawDataRulesDelete},
      {"rawdatarules/save", &RawDataRulesSave},
      {"rawdata/get", &RawDataGet},
      {"rawdata/count", &RawDataCount},
      {"rawdata/distinctvalues", &RawDataDistinctValues},
      {"rawdata/setinvalid", &RawDataSetInvalid},
      {"rawdata/deleteid", &RawDataDeleteID},
      {"rawdata/delete", &RawDataDelete},
      {"rawdata/setinvalidbatch", &RawDataSetInvalidBatch},
      {"rawdata/settimingpointbatch", &RawDataSetTimingPointBatch},
      {"rawdata/addmanual", &RawDataAddManual},
      {"rawdata/copy", &RawDataCopy},
      {"rawdata/swap", &RawDataSwap},
      {"rawdata/getintervals", &RawDataGetIntervals},
      {"file/modjobid", &FileModJobID},
      {"file/modjobids", &FileModJobIDs},
      {"file/rescore", &FileRescore},
      {"file/servertime", &FileServerTime},
      {"file/timeinfo", &FileTimeInfo},
      {"file/compactrepair", &FileCompactRepair},
      {"file/checkexpression", &FileCheckExpression},
      {"file/info", &FileInfo},
      {"file/setdecodertime", &FileSetDecoderTime},
      {"file/decodertime", &FileDecoderTime},
      {"file/multirequest", &FileMultiRequest},
      {"file/omnixversion", &FileOmnixVersion},
      {"file/setcheckedout", &FileSetCheckedOut},
      {"file/setcheckedin", &FileSetCheckedIn},
      {"file/rights", &FileRights},
      {"settings/getsettings", &SettingsGetSettings},
      {"settings/getsetting", &SettingsGetSetting},
      {"settings/getsettingbinary", &SettingsGetSettingBinary},
      {"settings/savesettings", &SettingsSaveSettings},
      {"settings/savesetting", &SettingsSaveSetting},
      {"settings/savesettingbinary", &SettingsSaveSettingBinary},
      {"settings/deletesetting", &SettingsDeleteSetting},
      {"settings/externalsettingsversionids", &SettingsExternalSettingsVersionIDs},
      {"settings/settingnamesbyprefix", &SettingsSettingNamesByPrefix},
      {"history/get", &HistoryGet},
      {"history/getids", &HistoryGetIDs},
      {"history/delete", &HistoryDelete},
      {"history/count", &HistoryCount},
      {"history/revert", &HistoryRevert},
      {"history/counter", &HistoryCount},
      {"information/getsex", &InformationGetSex},
      {"information/addfirstname", &InformationAddFirstName},
      {"information/frequentnames", &InformationFrequentNames},
      {"information/getzip", &InformationGetZIP},
      {"information/getcity", &InformationGetCity},
      {"information/getcities", &InformationGetCities},
      {"information/getbanks", &InformationGetBanks},
      {"information/countries", &InformationCountries},
      {"agegroups/get", &AgeGroupsGet},
      {"agegroups/delete", &AgeGroupsDelete},
      {"agegroups/save", &AgeGroupsSave},
      {"agegroups/reassign", &AgeGroupsReassign},
      {"bibranges/get", &BibRangesGet},
      {"bibranges/delete", &BibRangesDelete},
      {"bibranges/save", &BibRangesSave},
      {"chipfile/get", &ChipFileGet},
      {"chipfile/clear", &ChipFileClear},
      {"chipfile/save", &ChipFileSave},
      {"contests/get", &ContestsGet},
      {"contests/delete", &ContestsDelete},
      {"contests/save", &ContestsSave},
      {"fields/get", &CustomFieldsGet},
      {"fields/delete", &CustomFieldsDelete},
      {"fields/save", &CustomFieldsSave},
      {"entryfees/get", &EntryFeesGet},
      {"entryfees/delete", &EntryFeesDelete},
      {"entryfees/save", &EntryFeesSave},
      {"overwritevalues/count", &OverwriteValuesCount},
      {"overwritevalues/delete", &OverwriteValuesDelete},
      {"overwritevalues/save", &OverwriteValuesSave},
      {"results/get", &ResultsGet},
      {"results/delete", &ResultsDelete},
      {"results/save", &ResultsSave},
      {"splits/get", &SplitsGet},
      {"splits/delete", &SplitsDelete},
      {"splits/save", &SplitsSave},
      {"table/get", &TableGet},
      {"table/save", &TableSave},
      {"teamscores/get", &TeamScoresGet},
      {"teamscores/delete", &TeamScoresDelete},
      {"teamscores/save", &TeamScoresSave},
      {"vouchers/get", &VouchersGet},
      {"vouchers/delete", &VouchersDelete},
      {"vouchers/save", &VouchersSave},
      {"webhooks/get", &WebHooksGet},
      {"webhooks/delete", &WebHooksDelete},
      {"webhooks/save", &WebHooksSave},
      {"part/getfields", &PartGetFields},
      {"part/getfieldswithchanges", &PartGetFieldsWithChanges},
      {"part/savevalue", &PartSaveValue},
      {"part/saveexpression", &PartSaveExpression},
      {"part/savevaluearray", &PartSaveValueArray},
      {"part/savefields", &PartSaveFields},
      {"part/delete", &PartDelete},
      {"part/resetids", &PartResetIDs},
      {"part/new", &PartNew},
      {"part/entryfee", &PartEntryFee},
      {"part/createblanks", &PartCreateBlanks},
      {"part/swapbibs", &PartSwapBibs},
      {"part/resetbibs", &PartResetBibs},
      {"part/datamanipulation", &PartDataManipulation},
      {"part/clearbankinformation", &PartClearBankInformation},
      {"part/freebib", &PartFreeBib},
      {"part/freebibinrange", &PartFreeBibInRange},
      {"part/bibranges", &PartBibRanges},
      {"part/forbiddenbibs", &PartForbiddenBibs},
      {"rawdata/export", &RawDataExport},
      {"grouptimes/get", &GroupTimesGet},
      {"grouptimes/save", &GroupTimesSave},
      {"invoices/preview", &InvoicesPreview},
      {"invoices/create", &InvoicesCreate},
      {"invoices/recreate", &InvoicesRecreate},
      {"invoices/get", &InvoicesGet},
      {"invoices/getwithdetails", &InvoicesGetWithDetails},
      {"invoices/payrefmap", &InvoicesPayRefMap},
      {"invoices/details", &InvoicesDetails},
      {"invoices/reverse", &InvoicesReverse},
      {"invoices/delete", &InvoicesDelete},
      {"invoices/sent", &InvoicesSent},
      {"statistics/conteststatistic", &StatisticsContestStatistic},
      {"statistics/resultstatistic", &StatisticsResultStatistic},
      {"statistics/resultsstatistic", &StatisticsResultsStatistic},
      {"statistics/entryfeestatistic", &StatisticsEntryFeeStatistic},
      {"statistics/splitsreadrates", &StatisticsSplitsReadRates},
      {"statistics/splitsminmax", &StatisticsSplitsMinMax},
  };
  // Owns the joined route texts for as long as the process lives (the
  // table is built once).
  static std::vector<std::string> names;
  std::vector<Route> routes;
  for (const Area& a : Areas()) {
    for (std::string_view v : a.verbs)
      names.push_back(std::string(a.prefix) + "/" + std::string(v));
  }
  size_t i = 0;
  for (const Area& a : Areas()) {
    for (size_t k = 0; k < a.verbs.size(); ++k, ++i) {
      std::string_view name = names[i];
      HandlerFunc h = nullptr;
      for (const auto& [route, fn] : carried) {
        if (route == name) h = fn;
      }
      routes.push_back({name, h, !ReadingVerb(name)});
    }
  }
  return routes;
}

}  // namespace

const std::vector<Route>& AllRoutes() {
  static const std::vector<Route> routes = BuildRoutes();
  return routes;
}

std::string_view RequestPath(std::string_view uri) { return uri.substr(0, uri.find('?')); }

bool RouteWrites(std::string_view uri) {
  static const std::unordered_map<std::string, bool> writes = [] {
    std::unordered_map<std::string, bool> m;
    for (const Route& r : AllRoutes()) m.emplace(std::string(r.name), r.writes);
    return m;
  }();
  auto it = writes.find(helpers::ToLower(RequestPath(uri)));
  return it != writes.end() && it->second;
}

HTTPAPI::HTTPAPI(Commands cmd) : cmd_(std::move(cmd)) {
  for (const Route& r : AllRoutes()) handlers_.emplace(std::string(r.name), &r);
}

const Route* HTTPAPI::Find(std::string_view path) const {
  auto it = handlers_.find(helpers::ToLower(path));
  return it == handlers_.end() ? nullptr : it->second;
}

std::unique_ptr<job::JobResult> HTTPAPI::ProcessJob(const job::OmnixJob& j) {
  if (j.Param.empty()) {
    return j.RespondError(errors::New("no requestURI given", errors::ErrNo{400}));
  }
  std::string_view uri = j.Param[0];
  size_t q = uri.find('?');
  std::unique_ptr<helpers::HTTPParams> params;
  if (q != std::string_view::npos) {
    std::string_view query = uri.substr(q + 1);
    query = query.substr(0, query.find('?'));  // a second "?" and what follows are ignored
    params = std::make_unique<helpers::HTTPParams>();
    params->Parse(query, j.Param.size() > 1 && j.Param[1] == "2");
  }
  const Route* r = Find(uri.substr(0, q));
  if (r == nullptr || r->handler == nullptr) {
    return j.RespondError(errors::New("command unknown", errors::ErrNo{404}));
  }
  return r->handler(cmd_, params.get(), j);
}

}  // namespace omnix::api
