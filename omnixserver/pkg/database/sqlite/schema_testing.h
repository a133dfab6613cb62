// The layout of a new event file, transcribed column by column, and readers
// of a file's actual layout, for the schema and migration tests.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

#include "omnixserver/pkg/database/sqlite/driver.h"

namespace omnix::sqlite::testing {

// ---- The layout of a new event file, column by column ------------------------

struct ColumnInfo {
  std::string name;                 // column name
  std::string type;                 // declared type
  int notNull = 0;                  // 1 for NOT NULL
  std::optional<std::string> dflt;  // default as written, none when there is none
  int pk = 0;                       // position in the primary key, 0 when not in it
  bool operator==(const ColumnInfo&) const = default;
};

struct ForeignKey {
  std::string table, from, to, onUpdate, onDelete;
  bool operator==(const ForeignKey&) const = default;
};

struct TableLayout {
  std::string name;
  std::vector<ColumnInfo> columns;
  std::vector<ForeignKey> foreignKeys;
  // "name|unique|origin|columns" per index, sorted.
  std::vector<std::string> indexes;
};

inline std::ostream& operator<<(std::ostream& os, const ColumnInfo& c) {
  return os << c.name << " " << c.type << " notnull=" << c.notNull
            << " default=" << c.dflt.value_or("none") << " pk=" << c.pk;
}
inline std::ostream& operator<<(std::ostream& os, const ForeignKey& f) {
  return os << f.from << "->" << f.table << "." << f.to << " upd=" << f.onUpdate
            << " del=" << f.onDelete;
}

// Every table of a new file, in the order of creation.
inline const std::vector<TableLayout>& CurrentLayout() {
  static const std::vector<TableLayout> layout = {
      {"agegroups",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"Name", "TEXT", 1, "''", 0},
        {"ShortName", "TEXT", 1, "''", 0},
        {"Sex", "TEXT", 1, "''", 0},
        {"DoBFrom", "DATE", 1, "'0000-00-00'", 0},
        {"DoBTo", "DATE", 1, "'0000-00-00'", 0},
        {"AgeFrom", "INTEGER", 1, "0", 0},
        {"AgeTo", "INTEGER", 1, "0", 0},
        {"Contest", "INTEGER", 1, "0", 0},
        {"OrderPos", "INTEGER", 1, "0", 0},
        {"AGSet", "INTEGER", 1, "0", 0}},
       {},
       {"sqlite_autoindex_agegroups_1|1|u|ID"}},
      {"contests",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"Name", "TEXT", 1, "''", 0},
        {"NameShort", "TEXT", 1, "''", 0},
        {"Color", "TEXT", 1, "''", 0},
        {"DoBFrom", "DATE", 1, "'0000-00-00'", 0},
        {"DoBTo", "DATE", 1, "'0000-00-00'", 0},
        {"Sex", "TEXT", 1, "''", 0},
        {"Start", "INTEGER", 1, "0", 0},
        {"TimeFormat", "TEXT", 1, "''", 0},
        {"TimeRounding", "INTEGER", 1, "0", 0},
        {"StartTransponder", "INTEGER", 1, "0", 0},
        {"StartResult", "INTEGER", 1, "0", 0},
        {"TimeDifference", "INTEGER", 1, "0", 0},
        {"FinishResult", "INTEGER", 1, "0", 0},
        {"Sort1", "TEXT", 1, "''", 0},
        {"SortDesc1", "BOOL", 1, "FALSE", 0},
        {"Sort2", "TEXT", 1, "''", 0},
        {"SortDesc2", "BOOL", 1, "FALSE", 0},
        {"Sort3", "TEXT", 1, "''", 0},
        {"SortDesc3", "BOOL", 1, "FALSE", 0},
        {"Sort4", "TEXT", 1, "''", 0},
        {"SortDesc4", "BOOL", 1, "FALSE", 0},
        {"Inactive", "BOOL", 1, "FALSE", 0},
        {"FinishTimeLimit", "INTEGER", 1, "0", 0},
        {"Day", "INTEGER", 1, "0", 0},
        {"Laps", "INTEGER", 1, "0", 0},
        {"Length", "INTEGER", 1, "0", 0},
        {"LengthUnit", "TEXT", 1, "''", 0},
        {"MinResultID", "INTEGER", 1, "0", 0},
        {"MinLapTime", "INTEGER", 1, "0", 0},
        {"OrderPos", "FLOAT", 1, "0", 0},
        {"TimingMode", "INTEGER", 1, "0", 0},
        {"TimingModeFilter", "TEXT", 1, "''", 0},
        {"Attributes", "TEXT", 1, "''", 0}},
       {},
       {"sqlite_autoindex_contests_1|1|u|ID"}},
      {"bibranges",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"BibStart", "INTEGER", 1, "0", 0},
        {"BibEnd", "INTEGER", 1, "0", 0},
        {"ContestID", "INTEGER", 1, "0", 0},
        {"TimeDifference", "INTEGER", 1, "0", 0},
        {"FinishTimeLimit", "INTEGER", 1, "0", 0},
        {"Comment", "TEXT", 1, "''", 0},
        {"Filter", "TEXT", 1, "''", 0},
        {"Disabled", "BOOL", 1, "FALSE", 0}},
       {{"contests", "ContestID", "ID", "CASCADE", "CASCADE"}},
       {"sqlite_autoindex_bibranges_1|1|u|ID"}},
      {"participants",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"Bib", "INTEGER", 1, "0", 0},
        {"ForeignKey", "TEXT", 1, "''", 0},
        {"Transponder1", "TEXT", 1, "''", 0},
        {"Transponder2", "TEXT", 1, "''", 0},
        {"RegNo", "TEXT", 1, "''", 0},
        {"Title", "TEXT", 1, "''", 0},
        {"Lastname", "TEXT", 1, "''", 0},
        {"Firstname", "TEXT", 1, "''", 0},
        {"Sex", "TEXT", 1, "''", 0},
        {"DateOfBirth", "DATE", 1, "'0000-00-00'", 0},
        {"Street", "TEXT", 1, "''", 0},
        {"ZIP", "TEXT", 1, "''", 0},
        {"City", "TEXT", 1, "''", 0},
        {"State", "TEXT", 1, "''", 0},
        {"Country", "TEXT", 1, "''", 0},
        {"Nation", "TEXT", 1, "''", 0},
        {"AgeGroup1", "INTEGER", 1, "0", 0},
        {"AgeGroup2", "INTEGER", 1, "0", 0},
        {"AgeGroup3", "INTEGER", 1, "0", 0},
        {"Club", "TEXT", 1, "''", 0},
        {"Contest", "INTEGER", 1, "0", 0},
        {"Status", "INTEGER", 1, "0", 0},
        {"Booleans", "INTEGER", 1, "0", 0},
        {"PaidEntryFee", "INTEGER", 1, "0", 0},
        {"Phone", "TEXT", 1, "''", 0},
        {"CellPhone", "TEXT", 1, "''", 0},
        {"SendSMS", "INTEGER", 1, "0", 0},
        {"Email", "TEXT", 1, "''", 0},
        {"AccountNo", "TEXT", 1, "''", 0},
        {"BranchNo", "TEXT", 1, "''", 0},
        {"Bankname", "TEXT", 1, "''", 0},
        {"AccountOwner", "TEXT", 1, "''", 0},
        {"Comment", "TEXT", 1, "''", 0},
        {"Created", "DATETIME", 1, "CURRENT_TIMESTAMP", 0},
        {"Modified", "DATETIME", 1, "CURRENT_TIMESTAMP", 0},
        {"Uploaded", "DATETIME", 1, "CURRENT_TIMESTAMP", 0},
        {"ForeignID", "INTEGER", 1, "0", 0},
        {"VadiveDirGUID", "TEXT", 1, "''", 0},
        {"ActivationEventID", "TEXT", 1, "''", 0},
        {"OPJSON", "TEXT", 1, "''", 0},
        {"OPID", "INTEGER", 1, "0", 0},
        {"OPMethod", "INTEGER", 1, "0", 0},
        {"OPStatus", "INTEGER", 1, "0", 0},
        {"OPEntryFee", "INTEGER", 1, "0", 0},
        {"OPUserFee", "INTEGER", 1, "0", 0},
        {"OPPaymentFee", "INTEGER", 1, "0", 0},
        {"OPCurrency", "TEXT", 1, "''", 0},
        {"OPToPay", "INTEGER", 1, "0", 0},
        {"OPBalance", "INTEGER", 1, "0", 0},
        {"OPBalanceDate", "DATETIME", 1, "'0000-00-00 00:00:00'", 0},
        {"OPReference", "TEXT", 1, "''", 0},
        {"IBAN", "TEXT", 1, "''", 0},
        {"BIC", "TEXT", 1, "''", 0},
        {"License", "TEXT", 1, "''", 0},
        {"ShowUnderscores", "BOOLEAN", 1, "FALSE", 0},
        {"GroupRegPos", "INTEGER", 1, "0", 0},
        {"CreatedBy", "TEXT", 1, "''", 0},
        {"SEPAMandate", "TEXT", 1, "''", 0},
        {"Password", "TEXT", 1, "''", 0},
        {"Voucher", "TEXT", 1, "''", 0},
        {"GroupID", "INTEGER", 1, "0", 0},
        {"Language", "TEXT", 1, "''", 0}},
       {},
       {"idx_bib|0|c|Bib", "sqlite_autoindex_participants_1|1|u|ID",
        "sqlite_autoindex_participants_2|1|u|Bib"}},
      {"customFields",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"Name", "TEXT", 1, "''", 0},
        {"AltName", "TEXT", 1, "''", 0},
        {"Label", "TEXT", 1, "''", 0},
        {"Group", "TEXT", 1, "''", 0},
        {"FieldType", "INTEGER", 1, "0", 0},
        {"Enabled", "BOOLEAN", 1, "TRUE", 0},
        {"Config", "TEXT", 1, "''", 0},
        {"OrderPos", "INTEGER", 1, "0", 0},
        {"Default", "TEXT", 1, "''", 0},
        {"Placeholder", "TEXT", 1, "''", 0},
        {"Mandatory", "BOOLEAN", 1, "FALSE", 0},
        {"MinLen", "INTEGER", 1, "0", 0},
        {"MaxLen", "INTEGER", 1, "0", 0}},
       {},
       {"sqlite_autoindex_customFields_1|1|u|ID"}},
      {"customFieldValues",
       {{"FieldID", "INTEGER", 1, std::nullopt, 1},
        {"PID", "INTEGER", 1, std::nullopt, 2},
        {"Value", "TEXT", 1, "''", 0}},
       {{"customFields", "FieldID", "ID", "CASCADE", "CASCADE"},
        {"participants", "PID", "ID", "CASCADE", "CASCADE"}},
       {"idx_customFieldValues_pid|0|c|PID",
        "sqlite_autoindex_customFieldValues_1|1|pk|FieldID,PID"}},
      {"entryfees",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"Name", "TEXT", 1, "''", 0},
        {"Contest", "INTEGER", 1, "0", 0},
        {"DoBFrom", "DATE", 1, "'1900-01-01'", 0},
        {"DoBTo", "DATE", 1, "'2100-12-31'", 0},
        {"RegFrom", "DATE", 1, "'1900-01-01'", 0},
        {"RegTo", "DATE", 1, "'2100-12-31'", 0},
        {"Field", "TEXT", 1, "''", 0},
        {"Operator", "TEXT", 1, "''", 0},
        {"Value", "TEXT", 1, "''", 0},
        {"Fee", "INTEGER", 1, "0", 0},
        {"ShowAsBasicFee", "INTEGER", 1, "0", 0},
        {"IsMultiplicator", "INTEGER", 1, "0", 0},
        {"Multiplication", "TEXT", 1, "''", 0},
        {"Category", "TEXT", 1, "''", 0},
        {"Tax", "INTEGER", 1, "0", 0},
        {"OrderPos", "INTEGER", 1, "0", 0}},
       {},
       {"sqlite_autoindex_entryfees_1|1|u|ID"}},
      {"exporters",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"Name", "TEXT", 1, "''", 0},
        {"Filter", "TEXT", 1, "''", 0},
        {"TriggerTimingPoint", "TEXT", 1, "''", 0},
        {"TriggerResultID", "INTEGER", 1, "0", 0},
        {"TriggerSplit", "TEXT", 1, "''", 0},
        {"DestinationType", "TEXT", 1, "''", 0},
        {"Destination", "TEXT", 1, "''", 0},
        {"Data", "TEXT", 1, "''", 0},
        {"MTB", "INTEGER", 1, "0", 0},
        {"MQL", "INTEGER", 1, "0", 0},
        {"ProcessingDelay", "INTEGER", 1, "0", 0},
        {"LineEnding", "TEXT", 1, "''", 0},
        {"StartPaused", "INTEGER", 1, "0", 0},
        {"IgnoreBefore", "INTEGER", 1, "0", 0},
        {"IgnoreAfter", "INTEGER", 1, "0", 0},
        {"Encoding", "TEXT", 1, "''", 0},
        {"OrderPos", "INTEGER", 1, "0", 0},
        {"ConnectMsg", "TEXT", 1, "''", 0}},
       {},
       {"sqlite_autoindex_exporters_1|1|u|ID"}},
      {"history",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"PID", "INTEGER", 1, "0", 0},
        {"Timestamp", "TIMESTAMP", 1, "CURRENT_TIMESTAMP", 0},
        {"Field", "INTEGER", 1, "0", 0},
        {"User", "TEXT", 1, "''", 0},
        {"Application", "TEXT", 1, "''", 0},
        {"OldValue", "TEXT", 1, "''", 0},
        {"NewValue", "TEXT", 1, "''", 0}},
       {{"participants", "PID", "ID", "CASCADE", "CASCADE"}},
       {"idx_history_pid|0|c|PID", "sqlite_autoindex_history_1|1|u|ID"}},
      {"overwriteValues",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"PID", "INTEGER", 1, "0", 0},
        {"ResultID", "INTEGER", 1, "0", 0},
        {"Value", "INTEGER", 1, "0", 0}},
       {{"participants", "PID", "ID", "CASCADE", "CASCADE"}},
       {"sqlite_autoindex_overwriteValues_1|1|u|ID"}},
      {"rankings",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"Name", "TEXT", 1, "''", 0},
        {"Group1", "TEXT", 1, "''", 0},
        {"Group2", "TEXT", 1, "''", 0},
        {"Group3", "TEXT", 1, "''", 0},
        {"Group4", "TEXT", 1, "''", 0},
        {"Sort1", "TEXT", 1, "''", 0},
        {"Sort2", "TEXT", 1, "''", 0},
        {"Sort3", "TEXT", 1, "''", 0},
        {"Sort4", "TEXT", 1, "''", 0},
        {"SortDesc1", "INTEGER", 1, "0", 0},
        {"SortDesc2", "INTEGER", 1, "0", 0},
        {"SortDesc3", "INTEGER", 1, "0", 0},
        {"SortDesc4", "INTEGER", 1, "0", 0},
        {"UseTies", "INTEGER", 1, "0", 0},
        {"Filter", "TEXT", 1, "''", 0},
        {"ContestSort", "INTEGER", 1, "0", 0},
        {"GroupName", "TEXT", 1, "''", 0}},
       {},
       {"sqlite_autoindex_rankings_1|1|u|ID"}},
      {"rawdata",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"TimingPoint", "TEXT", 1, "''", 0},
        {"PID", "INTEGER", 1, "0", 0},
        {"Time", "INTEGER", 1, "0", 0},
        {"DeviceID", "TEXT", 1, "''", 0},
        {"DeviceName", "TEXT", 1, "''", 0},
        {"Hits", "INTEGER", 1, "0", 0},
        {"RSSI", "INTEGER", 1, "0", 0},
        {"LoopID", "INTEGER", 1, "0", 0},
        {"ChannelID", "INTEGER", 1, "0", 0},
        {"OrderID", "INTEGER", 1, "0", 0},
        {"WakeupCounter", "INTEGER", 1, "0", 0},
        {"Battery", "INTEGER", 1, "0", 0},
        {"Temperature", "INTEGER", 1, "0", 0},
        {"StatusFlags", "INTEGER", 1, "0", 0},
        {"Result", "INTEGER", 1, "0", 0},
        {"Invalid", "BOOLEAN", 1, "0", 0},
        {"Vodiruvizad", "TEXT", 1, "''", 0},
        {"Latitude", "FLOAT", 1, "0", 0},
        {"Longitude", "FLOAT", 1, "0", 0},
        {"Port", "INTEGER", 1, "0", 0},
        {"IsMarker", "BOOLEAN", 1, "0", 0},
        {"FileNo", "INTEGER", 1, "0", 0},
        {"PassingNo", "INTEGER", 1, "0", 0},
        {"Customer", "INTEGER", 1, "0", 0},
        {"Received", "TIMESTAMP", 1, "'0000-00-00 00:00:00'", 0},
        {"UTCTime", "TIMESTAMP", 1, "'0000-00-00 00:00:00'", 0}},
       {},
       {"idx_rawdata_Deviceid|0|c|DeviceID",
        "idx_rawdata_all2|1|c|TimingPoint,PID,Vodiruvizad,Time", "idx_rawdata_hits|0|c|Hits",
        "idx_rawdata_ismarker|0|c|TimingPoint", "idx_rawdata_orderid|0|c|OrderID",
        "idx_rawdata_pid|0|c|PID", "idx_rawdata_port|0|c|Port", "idx_rawdata_result|0|c|Result",
        "idx_rawdata_timingpoint|0|c|TimingPoint", "sqlite_autoindex_rawdata_1|1|u|ID"}},
      {"rawdatarules",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"ResultID", "INTEGER", 0, std::nullopt, 0},
        {"ContestID", "INTEGER", 0, std::nullopt, 0},
        {"Mode", "INTEGER", 0, std::nullopt, 0},
        {"N", "INTEGER", 0, std::nullopt, 0},
        {"Min", "INTEGER", 0, std::nullopt, 0},
        {"MinOffset", "INTEGER", 0, std::nullopt, 0},
        {"Max", "INTEGER", 0, std::nullopt, 0},
        {"MaxOffset", "INTEGER", 0, std::nullopt, 0},
        {"Ref", "INTEGER", 0, std::nullopt, 0},
        {"RefOffset", "INTEGER", 0, std::nullopt, 0}},
       {},
       {"sqlite_autoindex_rawdatarules_1|1|u|ID"}},
      {"results",
       {{"ID", "INTEGER", 1, "0", 1},
        {"Name", "TEXT", 1, "''", 0},
        {"Formula", "TEXT", 1, "''", 0},
        {"TimeFormat", "TEXT", 1, "''", 0},
        {"TimeRounding", "INTEGER", 1, "0", 0},
        {"Location", "TEXT", 1, "''", 0},
        {"GroupName", "TEXT", 1, "''", 0}},
       {},
       {"sqlite_autoindex_results_1|1|u|ID"}},
      {"settings",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"Name", "TEXT", 1, "''", 0},
        {"Type", "INTEGER", 1, "0", 0},
        {"ForeignID", "INTEGER", 1, "0", 0},
        {"Value", "TEXT", 1, "''", 0},
        {"RandomVersionID", "INTEGER", 1, "0", 0}},
       {},
       {"idx_settings_name_foreignid|1|c|Name,ForeignID", "sqlite_autoindex_settings_1|1|u|ID"}},
      {"splits",
       {{"ID", "INTEGER", 1, std::nullopt, 1},  {"Contest", "INTEGER", 1, "0", 0},
        {"SplitType", "INTEGER", 1, "0", 0},    {"Name", "TEXT", 1, "''", 0},
        {"TimingPoint", "TEXT", 1, "''", 0},    {"Backup", "TEXT", 1, "''", 0},
        {"BackupOffset", "INTEGER", 1, "0", 0}, {"TypeOfSport", "INTEGER", 1, "0", 0},
        {"Distance", "INTEGER", 1, "0", 0},     {"DistanceUnit", "TEXT", 1, "''", 0},
        {"DistanceFrom", "INTEGER", 1, "0", 0}, {"PaceMin", "INTEGER", 1, "0", 0},
        {"PaceMax", "INTEGER", 1, "0", 0},      {"SectorFrom", "INTEGER", 1, "0", 0},
        {"SectorTo", "INTEGER", 1, "0", 0},     {"Color", "TEXT", 1, "''", 0},
        {"OrderPos", "INTEGER", 1, "0", 0},     {"SpeedOrPace", "TEXT", 1, "''", 0},
        {"TimeMode", "INTEGER", 1, "0", 0},     {"Label", "TEXT", 1, "''", 0},
        {"SectorFrom2", "INTEGER", 1, "0", 0},  {"SectorTo2", "INTEGER", 1, "0", 0}},
       {},
       {"sqlite_autoindex_splits_1|1|u|ID"}},
      {"tableValues",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"Index1", "INTEGER", 1, "0", 0},
        {"Index2", "INTEGER", 1, "0", 0},
        {"Index3", "INTEGER", 1, "0", 0},
        {"Index4", "INTEGER", 1, "0", 0},
        {"Value", "INTEGER", 1, "0", 0},
        {"SIndex1", "TEXT", 1, "''", 0},
        {"SIndex2", "TEXT", 1, "''", 0},
        {"SIndex3", "TEXT", 1, "''", 0},
        {"SIndex4", "TEXT", 1, "''", 0},
        {"SValue", "TEXT", 1, "''", 0}},
       {},
       {"sqlite_autoindex_tableValues_1|1|u|ID"}},
      {"teamScores",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"Name", "TEXT", 1, "''", 0},
        {"ResultID1", "INTEGER", 1, "0", 0},
        {"SortDesc1", "INTEGER", 1, "0", 0},
        {"ResultMode1", "INTEGER", 1, "0", 0},
        {"ResultID2", "INTEGER", 1, "0", 0},
        {"SortDesc2", "INTEGER", 1, "0", 0},
        {"ResultMode2", "INTEGER", 1, "0", 0},
        {"ResultID3", "INTEGER", 1, "0", 0},
        {"SortDesc3", "INTEGER", 1, "0", 0},
        {"ResultMode3", "INTEGER", 1, "0", 0},
        {"ResultID4", "INTEGER", 1, "0", 0},
        {"ResultMode4", "INTEGER", 1, "0", 0},
        {"MinTotal", "INTEGER", 1, "0", 0},
        {"MaxTotal", "INTEGER", 1, "0", 0},
        {"MinFemale", "INTEGER", 1, "0", 0},
        {"MaxFemale", "INTEGER", 1, "0", 0},
        {"MaxTeams", "INTEGER", 1, "0", 0},
        {"Filter", "TEXT", 1, "''", 0},
        {"RealTime", "INTEGER", 1, "0", 0},
        {"TimeFormat", "TEXT", 1, "''", 0},
        {"LapTimes", "INTEGER", 1, "0", 0},
        {"LapTimesLemans", "INTEGER", 1, "0", 0},
        {"LapTimesZeroStart", "INTEGER", 1, "0", 0},
        {"LapModeLocation", "TEXT", 1, "''", 0},
        {"TeamSort", "TEXT", 1, "''", 0},
        {"Assigning1", "TEXT", 1, "''", 0},
        {"Grouping1", "TEXT", 1, "''", 0},
        {"Assigning2", "TEXT", 1, "''", 0},
        {"Grouping2", "TEXT", 1, "''", 0},
        {"Assigning3", "TEXT", 1, "''", 0},
        {"Grouping3", "TEXT", 1, "''", 0},
        {"Assigning4", "TEXT", 1, "''", 0},
        {"Grouping4", "TEXT", 1, "''", 0},
        {"UseTies", "INTEGER", 1, "0", 0},
        {"LapTimesSubtractT0", "INTEGER", 1, "0", 0},
        {"LapTimesPenaltyTimeResult", "INTEGER", 1, "0", 0},
        {"LapTimesPenaltyLapsResult", "INTEGER", 1, "0", 0},
        {"LapTimesCountLemansAsLap", "INTEGER", 1, "0", 0},
        {"LapTimesMinLapTime", "INTEGER", 1, "0", 0},
        {"LapTimesIgnoreBefore", "INTEGER", 1, "0", 0},
        {"LapTimesIgnoreAfter", "INTEGER", 1, "0", 0}},
       {},
       {"sqlite_autoindex_teamScores_1|1|u|ID"}},
      {"times",
       {{"PID", "INTEGER", 1, "0", 1},
        {"ResultID", "INTEGER", 1, "0", 2},
        {"DecimalTime", "INTEGER", 1, "0", 0},
        {"InfoText", "TEXT", 1, "''", 0}},
       {{"participants", "PID", "ID", "CASCADE", "CASCADE"},
        {"results", "ResultID", "ID", "CASCADE", "CASCADE"}},
       {"sqlite_autoindex_times_1|1|pk|PID,ResultID"}},
      {"timingpointrules",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"DecoderID", "TEXT", 1, "''", 0},
        {"DecoderName", "TEXT", 1, "''", 0},
        {"LoopID", "INTEGER", 1, "0", 0},
        {"ChannelID", "INTEGER", 1, "0", 0},
        {"OrderID", "INTEGER", 1, "0", 0},
        {"MinTime", "INTEGER", 1, "0", 0},
        {"MaxTime", "INTEGER", 1, "0", 0},
        {"OrderPos", "INTEGER", 1, "0", 0},
        {"TimingPoint", "TEXT", 1, "''", 0}},
       {},
       {"sqlite_autoindex_timingpointrules_1|1|u|ID"}},
      {"timingpoints",
       {{"Name", "TEXT", 1, std::nullopt, 1},
        {"Type", "INTEGER", 1, "0", 0},
        {"DDT", "INTEGER", 1, "0", 0},
        {"IgnoreIfTimeIn", "INTEGER", 1, "0", 0},
        {"IgnoreBefore", "INTEGER", 1, "0", 0},
        {"IgnoreAfter", "INTEGER", 1, "0", 0},
        {"Position", "TEXT", 1, "''", 0},
        {"OrderPos", "INTEGER", 1, "0", 0},
        {"SubtractT0", "INTEGER", 1, "0", 0},
        {"IgnorePS", "INTEGER", 1, "0", 0},
        {"Color", "TEXT", 1, "''", 0}},
       {},
       {"sqlite_autoindex_timingpoints_1|1|pk|Name"}},
      {"vouchers",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"Type", "INTEGER", 1, "0", 0},
        {"Code", "TEXT", 1, "''", 0},
        {"Remark", "TEXT", 1, "''", 0},
        {"Amount", "INTEGER", 1, "0", 0},
        {"UseCounter", "INTEGER", 1, "0", 0},
        {"Reusable", "INTEGER", 1, "0", 0},
        {"Category", "TEXT", 1, "''", 0},
        {"ValidFrom", "DATETIME", 1, "'0000-00-00 00:00:00'", 0},
        {"ValidUntil", "DATETIME", 1, "'0000-00-00 00:00:00'", 0},
        {"Contest", "INTEGER", 1, "0", 0},
        {"Contests", "TEXT", 1, "''", 0},
        {"Tax", "INTEGER", 1, "0", 0},
        {"OrderPos", "FLOAT", 1, "0", 0}},
       {},
       {"sqlite_autoindex_vouchers_1|1|u|ID"}},
      {"invoices",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"Number", "TEXT", 1, "''", 0},
        {"Date", "DATE", 1, "'0000-00-00'", 0},
        {"PID", "INTEGER", 1, "0", 0},
        {"ReceiverCompany", "TEXT", 1, "''", 0},
        {"ReceiverName", "TEXT", 1, "0", 0},
        {"ReceiverAddressLine1", "TEXT", 1, "''", 0},
        {"ReceiverAddressLine2", "TEXT", 1, "''", 0},
        {"ReceiverCity", "TEXT", 1, "''", 0},
        {"ReceiverZIP", "TEXT", 1, "''", 0},
        {"ReceiverState", "TEXT", 1, "0", 0},
        {"ReceiverCountry", "INTEGER", 1, "0", 0},
        {"ReceiverReference", "TEXT", 1, "''", 0},
        {"ReceiverTaxID", "TEXT", 1, "''", 0},
        {"ReceiverVATID", "TEXT", 1, "''", 0},
        {"IssuerCompany", "TEXT", 1, "''", 0},
        {"IssuerName", "TEXT", 1, "0", 0},
        {"IssuerAddressLine1", "TEXT", 1, "0", 0},
        {"IssuerAddressLine2", "TEXT", 1, "0", 0},
        {"IssuerCity", "TEXT", 1, "''", 0},
        {"IssuerZIP", "TEXT", 1, "0", 0},
        {"IssuerState", "TEXT", 1, "''", 0},
        {"IssuerCountry", "INTEGER", 1, "0", 0},
        {"IssuerTaxID", "TEXT", 1, "''", 0},
        {"IssuerVATID", "TEXT", 1, "''", 0},
        {"Currency", "TEXT", 1, "''", 0},
        {"LegalNotes", "TEXT", 1, "''", 0},
        {"Performance", "DATE", 1, "'0000-00-00'", 0},
        {"EInvoice", "TEXT", 1, "''", 0},
        {"PaymentTermsMethod", "INTEGER", 1, "0", 0},
        {"PaymentTermsAccountOwner", "TEXT", 1, "''", 0},
        {"PaymentTermsIBAN", "TEXT", 1, "''", 0},
        {"PaymentTermsBIC", "TEXT", 1, "''", 0},
        {"PaymentTermsAccountNo", "TEXT", 1, "''", 0},
        {"PaymentTermsBranchNo", "TEXT", 1, "''", 0},
        {"PaymentTermsBankName", "TEXT", 1, "''", 0},
        {"PaymentTermsDueDays", "INTEGER", 1, "0", 0},
        {"PaymentTermsReference", "TEXT", 1, "''", 0},
        {"PaymentTermsMandateID", "TEXT", 1, "''", 0},
        {"PaymentTerms", "TEXT", 1, "''", 0},
        {"Sent", "TIMESTAMP", 1, "'0000-00-00 00:00:00'", 0}},
       {},
       {"sqlite_autoindex_invoices_1|1|u|ID"}},
      {"invoiceSourceItems",
       {{"ID", "INTEGER", 1, std::nullopt, 1},
        {"InvoiceID", "INTEGER", 1, "0", 0},
        {"PID", "INTEGER", 1, "0", 0},
        {"EntryFeeID", "INTEGER", 1, "0", 0},
        {"EntryFeeName", "TEXT", 1, "''", 0},
        {"Multiplication", "INTEGER", 1, "10000", 0},
        {"Amount", "INTEGER", 1, "0", 0},
        {"TaxRate", "INTEGER", 1, "0", 0},
        {"Credit", "INTEGER", 1, "0", 0}},
       {{"invoices", "InvoiceID", "ID", "CASCADE", "CASCADE"}},
       {"sqlite_autoindex_invoiceSourceItems_1|1|u|ID"}},
  };
  return layout;
}

inline std::vector<ColumnInfo> ReadColumns(const std::shared_ptr<DB>& db,
                                           const std::string& table) {
  std::vector<ColumnInfo> out;
  auto [rows, err] = db->Query(
      "SELECT name, type, \"notnull\", dflt_value, pk FROM pragma_table_info(?)", {table});
  EXPECT_EQ(err, nullptr);
  while (rows.Next()) {
    ColumnInfo c;
    EXPECT_EQ(rows.Scan(&c.name, &c.type, &c.notNull, &c.dflt, &c.pk), nullptr);
    out.push_back(c);
  }
  return out;
}

inline std::vector<ForeignKey> ReadForeignKeys(const std::shared_ptr<DB>& db,
                                               const std::string& table) {
  std::vector<ForeignKey> out;
  auto [rows, err] = db->Query(
      "SELECT \"table\", \"from\", \"to\", on_update, on_delete FROM pragma_foreign_key_list(?) "
      "ORDER BY id",
      {table});
  EXPECT_EQ(err, nullptr);
  while (rows.Next()) {
    ForeignKey f;
    EXPECT_EQ(rows.Scan(&f.table, &f.from, &f.to, &f.onUpdate, &f.onDelete), nullptr);
    out.push_back(f);
  }
  // SQLite lists them last declared first.
  std::reverse(out.begin(), out.end());
  return out;
}

inline std::vector<std::string> ReadIndexes(const std::shared_ptr<DB>& db,
                                            const std::string& table) {
  std::vector<std::string> out;
  auto [rows, err] =
      db->Query("SELECT name, \"unique\", origin FROM pragma_index_list(?)", {table});
  EXPECT_EQ(err, nullptr);
  while (rows.Next()) {
    std::string name, origin;
    int64_t unique = 0;
    EXPECT_EQ(rows.Scan(&name, &unique, &origin), nullptr);
    std::string cols;
    auto [crows, cerr] = db->Query("SELECT name FROM pragma_index_info(?) ORDER BY seqno", {name});
    EXPECT_EQ(cerr, nullptr);
    while (crows.Next()) {
      std::string col;
      EXPECT_EQ(crows.Scan(&col), nullptr);
      cols += (cols.empty() ? "" : ",") + col;
    }
    out.push_back(name + "|" + std::to_string(unique) + "|" + origin + "|" + cols);
  }
  std::sort(out.begin(), out.end());
  return out;
}

inline std::vector<std::string> ReadTables(const std::shared_ptr<DB>& db) {
  std::vector<std::string> out;
  auto [rows, err] = db->Query(
      "SELECT name FROM sqlite_schema WHERE type = 'table' AND name NOT LIKE 'sqlite_%' ORDER BY "
      "rowid");
  EXPECT_EQ(err, nullptr);
  while (rows.Next()) {
    std::string name;
    EXPECT_EQ(rows.Scan(&name), nullptr);
    out.push_back(name);
  }
  return out;
}

// The whole schema as stored: every object's type, name and text.
inline std::map<std::string, std::string> ReadSchema(const std::shared_ptr<DB>& db) {
  std::map<std::string, std::string> out;
  auto [rows, err] = db->Query("SELECT type || ' ' || name, coalesce(sql, '') FROM sqlite_schema");
  EXPECT_EQ(err, nullptr);
  while (rows.Next()) {
    std::string key, sql;
    EXPECT_EQ(rows.Scan(&key, &sql), nullptr);
    out[key] = sql;
  }
  return out;
}

}  // namespace omnix::sqlite::testing
