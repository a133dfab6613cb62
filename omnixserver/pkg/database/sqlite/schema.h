// The layout of an event file: one text per table, each a CREATE TABLE IF NOT
// EXISTS statement followed by the CREATE INDEX IF NOT EXISTS statements of
// that table, so that running a text again is harmless.
//
// Column names, declared types and defaults are the file format. The
// declared type decides how a value reads back (value.h: DATE, DATETIME and
// TIMESTAMP give instants, BOOL and BOOLEAN flags), and files written by
// earlier versions hold these very texts in their schema, so none of them
// may change; a new column comes as a migration step (migrate.cpp) and is
// added to its text here as well, at the end, so that a new file is born
// with every column and opening it migrates nothing.
//
// Foreign keys work because every connection switches them on: deleting a
// participant deletes its custom field values, history, overwrite values and
// times; deleting a contest its bib ranges; a result its times; an invoice
// its source items; changing such an ID carries over likewise.
#pragma once

#include <cstdint>
#include <map>
#include <string_view>

namespace omnix::sqlite {

// The tables of an event file, as the texts below create them. A file from
// outside whose table of one of these names is a view is refused on open.
inline constexpr std::string_view kEventTables[] = {
    "agegroups",    "contests",          "bibranges", "participants",
    "customFields", "customFieldValues", "entryfees", "exporters",
    "history",      "overwriteValues",   "rankings",  "rawdata",
    "rawdatarules", "results",           "settings",  "splits",
    "tableValues",  "teamScores",        "times",     "timingpointrules",
    "timingpoints", "vouchers",          "invoices",  "invoiceSourceItems",
};

// Table agegroups.
inline constexpr std::string_view agegroupsCreate = R"sql(CREATE TABLE IF NOT EXISTS agegroups (
  ID        INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  Name      TEXT NOT NULL DEFAULT '',
  ShortName TEXT NOT NULL DEFAULT '',
  Sex       TEXT NOT NULL DEFAULT '',
  DoBFrom   DATE NOT NULL DEFAULT '0000-00-00',
  DoBTo     DATE NOT NULL DEFAULT '0000-00-00',
  AgeFrom   INTEGER NOT NULL DEFAULT 0,
  AgeTo     INTEGER NOT NULL DEFAULT 0,
  Contest   INTEGER NOT NULL DEFAULT 0,
  OrderPos  INTEGER NOT NULL DEFAULT 0,
  AGSet     INTEGER NOT NULL DEFAULT 0
))sql";

// Table contests.
inline constexpr std::string_view contestsCreate = R"sql(CREATE TABLE IF NOT EXISTS contests (
  ID               INTEGER NOT NULL PRIMARY KEY UNIQUE,
  Name             TEXT NOT NULL DEFAULT '',
  NameShort        TEXT NOT NULL DEFAULT '',
  Color            TEXT NOT NULL DEFAULT '',
  DoBFrom          DATE NOT NULL DEFAULT '0000-00-00',
  DoBTo            DATE NOT NULL DEFAULT '0000-00-00',
  Sex              TEXT NOT NULL DEFAULT '',
  Start            INTEGER NOT NULL DEFAULT 0,
  TimeFormat       TEXT NOT NULL DEFAULT '',
  TimeRounding     INTEGER NOT NULL DEFAULT 0,
  StartTransponder INTEGER NOT NULL DEFAULT 0,
  StartResult      INTEGER NOT NULL DEFAULT 0,
  TimeDifference   INTEGER NOT NULL DEFAULT 0,
  FinishResult     INTEGER NOT NULL DEFAULT 0,
  Sort1            TEXT NOT NULL DEFAULT '',
  SortDesc1        BOOL NOT NULL DEFAULT FALSE,
  Sort2            TEXT NOT NULL DEFAULT '',
  SortDesc2        BOOL NOT NULL DEFAULT FALSE,
  Sort3            TEXT NOT NULL DEFAULT '',
  SortDesc3        BOOL NOT NULL DEFAULT FALSE,
  Sort4            TEXT NOT NULL DEFAULT '',
  SortDesc4        BOOL NOT NULL DEFAULT FALSE,
  Inactive         BOOL NOT NULL DEFAULT FALSE,
  FinishTimeLimit  INTEGER NOT NULL DEFAULT 0,
  Day              INTEGER NOT NULL DEFAULT 0,
  Laps             INTEGER NOT NULL DEFAULT 0,
  Length           INTEGER NOT NULL DEFAULT 0,
  LengthUnit       TEXT NOT NULL DEFAULT '',
  MinResultID      INTEGER NOT NULL DEFAULT 0,
  MinLapTime       INTEGER NOT NULL DEFAULT 0,
  OrderPos         FLOAT NOT NULL DEFAULT 0,
  TimingMode       INTEGER NOT NULL DEFAULT 0,
  TimingModeFilter TEXT NOT NULL DEFAULT '',
  Attributes       TEXT NOT NULL DEFAULT ''
))sql";

// Table bibranges.
inline constexpr std::string_view bibrangesCreate = R"sql(CREATE TABLE IF NOT EXISTS bibranges (
  ID              INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  BibStart        INTEGER NOT NULL DEFAULT 0,
  BibEnd          INTEGER NOT NULL DEFAULT 0,
  ContestID       INTEGER NOT NULL DEFAULT 0,
  TimeDifference  INTEGER NOT NULL DEFAULT 0,
  FinishTimeLimit INTEGER NOT NULL DEFAULT 0,
  Comment         TEXT NOT NULL DEFAULT '',
  Filter          TEXT NOT NULL DEFAULT '',
  Disabled        BOOL NOT NULL DEFAULT FALSE,
  FOREIGN KEY (ContestID) REFERENCES contests (ID) ON DELETE CASCADE ON UPDATE CASCADE
))sql";

// Table participants.
inline constexpr std::string_view participantsCreate =
    R"sql(CREATE TABLE IF NOT EXISTS participants (
  ID                INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  Bib               INTEGER NOT NULL DEFAULT 0 UNIQUE,
  ForeignKey        TEXT NOT NULL DEFAULT '',
  Transponder1      TEXT NOT NULL DEFAULT '',
  Transponder2      TEXT NOT NULL DEFAULT '',
  RegNo             TEXT NOT NULL DEFAULT '',
  Title             TEXT NOT NULL DEFAULT '',
  Lastname          TEXT NOT NULL DEFAULT '',
  Firstname         TEXT NOT NULL DEFAULT '',
  Sex               TEXT NOT NULL DEFAULT '',
  DateOfBirth       DATE NOT NULL DEFAULT '0000-00-00',
  Street            TEXT NOT NULL DEFAULT '',
  ZIP               TEXT NOT NULL DEFAULT '',
  City              TEXT NOT NULL DEFAULT '',
  State             TEXT NOT NULL DEFAULT '',
  Country           TEXT NOT NULL DEFAULT '',
  Nation            TEXT NOT NULL DEFAULT '',
  AgeGroup1         INTEGER NOT NULL DEFAULT 0,
  AgeGroup2         INTEGER NOT NULL DEFAULT 0,
  AgeGroup3         INTEGER NOT NULL DEFAULT 0,
  Club              TEXT NOT NULL DEFAULT '',
  Contest           INTEGER NOT NULL DEFAULT 0,
  Status            INTEGER NOT NULL DEFAULT 0,
  Booleans          INTEGER NOT NULL DEFAULT 0,
  PaidEntryFee      INTEGER NOT NULL DEFAULT 0,
  Phone             TEXT NOT NULL DEFAULT '',
  CellPhone         TEXT NOT NULL DEFAULT '',
  SendSMS           INTEGER NOT NULL DEFAULT 0,
  Email             TEXT NOT NULL DEFAULT '',
  AccountNo         TEXT NOT NULL DEFAULT '',
  BranchNo          TEXT NOT NULL DEFAULT '',
  Bankname          TEXT NOT NULL DEFAULT '',
  AccountOwner      TEXT NOT NULL DEFAULT '',
  Comment           TEXT NOT NULL DEFAULT '',
  Created           DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  Modified          DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  Uploaded          DATETIME NOT NULL DEFAULT CURRENT_TIMESTAMP,
  ForeignID         INTEGER NOT NULL DEFAULT 0,
  VadiveDirGUID     TEXT NOT NULL DEFAULT '',
  ActivationEventID TEXT NOT NULL DEFAULT '',
  OPJSON            TEXT NOT NULL DEFAULT '',
  OPID              INTEGER NOT NULL DEFAULT 0,
  OPMethod          INTEGER NOT NULL DEFAULT 0,
  OPStatus          INTEGER NOT NULL DEFAULT 0,
  OPEntryFee        INTEGER NOT NULL DEFAULT 0,
  OPUserFee         INTEGER NOT NULL DEFAULT 0,
  OPPaymentFee      INTEGER NOT NULL DEFAULT 0,
  OPCurrency        TEXT NOT NULL DEFAULT '',
  OPToPay           INTEGER NOT NULL DEFAULT 0,
  OPBalance         INTEGER NOT NULL DEFAULT 0,
  OPBalanceDate     DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
  OPReference       TEXT NOT NULL DEFAULT '',
  IBAN              TEXT NOT NULL DEFAULT '',
  BIC               TEXT NOT NULL DEFAULT '',
  License           TEXT NOT NULL DEFAULT '',
  ShowUnderscores   BOOLEAN NOT NULL DEFAULT FALSE,
  GroupRegPos       INTEGER NOT NULL DEFAULT 0,
  CreatedBy         TEXT NOT NULL DEFAULT '',
  SEPAMandate       TEXT NOT NULL DEFAULT '',
  Password          TEXT NOT NULL DEFAULT '',
  Voucher           TEXT NOT NULL DEFAULT '',
  GroupID           INTEGER NOT NULL DEFAULT 0,
  Language          TEXT NOT NULL DEFAULT ''
);
CREATE INDEX IF NOT EXISTS idx_bib ON participants (Bib))sql";

// Table customFields.
inline constexpr std::string_view customFields = R"sql(CREATE TABLE IF NOT EXISTS customFields (
  ID          INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  Name        TEXT NOT NULL DEFAULT '',
  AltName     TEXT NOT NULL DEFAULT '',
  Label       TEXT NOT NULL DEFAULT '',
  [Group]     TEXT NOT NULL DEFAULT '',
  FieldType   INTEGER NOT NULL DEFAULT 0,
  Enabled     BOOLEAN NOT NULL DEFAULT TRUE,
  Config      TEXT NOT NULL DEFAULT '',
  OrderPos    INTEGER NOT NULL DEFAULT 0,
  [Default]   TEXT NOT NULL DEFAULT '',
  Placeholder TEXT NOT NULL DEFAULT '',
  Mandatory   BOOLEAN NOT NULL DEFAULT FALSE,
  MinLen      INTEGER NOT NULL DEFAULT 0,
  MaxLen      INTEGER NOT NULL DEFAULT 0
))sql";

// Table customFieldValues.
inline constexpr std::string_view customFieldValuesCreate =
    R"sql(CREATE TABLE IF NOT EXISTS customFieldValues (
  FieldID INTEGER NOT NULL,
  PID     INTEGER NOT NULL,
  Value   TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (FieldID, PID),
  FOREIGN KEY (FieldID) REFERENCES customFields (ID) ON DELETE CASCADE ON UPDATE CASCADE,
  FOREIGN KEY (PID) REFERENCES participants (ID) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_customFieldValues_pid ON customFieldValues (PID))sql";

// Table entryfees.
inline constexpr std::string_view entryFeeCreate = R"sql(CREATE TABLE IF NOT EXISTS entryfees (
  ID              INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  Name            TEXT NOT NULL DEFAULT '',
  Contest         INTEGER NOT NULL DEFAULT 0,
  DoBFrom         DATE NOT NULL DEFAULT '1900-01-01',
  DoBTo           DATE NOT NULL DEFAULT '2100-12-31',
  RegFrom         DATE NOT NULL DEFAULT '1900-01-01',
  RegTo           DATE NOT NULL DEFAULT '2100-12-31',
  Field           TEXT NOT NULL DEFAULT '',
  Operator        TEXT NOT NULL DEFAULT '',
  Value           TEXT NOT NULL DEFAULT '',
  Fee             INTEGER NOT NULL DEFAULT 0,
  ShowAsBasicFee  INTEGER NOT NULL DEFAULT 0,
  IsMultiplicator INTEGER NOT NULL DEFAULT 0,
  Multiplication  TEXT NOT NULL DEFAULT '',
  Category        TEXT NOT NULL DEFAULT '',
  Tax             INTEGER NOT NULL DEFAULT 0,
  OrderPos        INTEGER NOT NULL DEFAULT 0
))sql";

// Table exporters.
inline constexpr std::string_view exportersCreate = R"sql(CREATE TABLE IF NOT EXISTS exporters (
  ID                 INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  Name               TEXT NOT NULL DEFAULT '',
  [Filter]           TEXT NOT NULL DEFAULT '',
  TriggerTimingPoint TEXT NOT NULL DEFAULT '',
  TriggerResultID    INTEGER NOT NULL DEFAULT 0,
  TriggerSplit       TEXT NOT NULL DEFAULT '',
  DestinationType    TEXT NOT NULL DEFAULT '',
  Destination        TEXT NOT NULL DEFAULT '',
  [Data]             TEXT NOT NULL DEFAULT '',
  MTB                INTEGER NOT NULL DEFAULT 0,
  MQL                INTEGER NOT NULL DEFAULT 0,
  ProcessingDelay    INTEGER NOT NULL DEFAULT 0,
  LineEnding         TEXT NOT NULL DEFAULT '',
  StartPaused        INTEGER NOT NULL DEFAULT 0,
  IgnoreBefore       INTEGER NOT NULL DEFAULT 0,
  IgnoreAfter        INTEGER NOT NULL DEFAULT 0,
  Encoding           TEXT NOT NULL DEFAULT '',
  OrderPos           INTEGER NOT NULL DEFAULT 0,
  ConnectMsg         TEXT NOT NULL DEFAULT ''
))sql";

// Table history.
inline constexpr std::string_view historyCreate = R"sql(CREATE TABLE IF NOT EXISTS history (
  ID          INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  PID         INTEGER NOT NULL DEFAULT 0,
  Timestamp   TIMESTAMP NOT NULL DEFAULT CURRENT_TIMESTAMP,
  Field       INTEGER NOT NULL DEFAULT 0,
  User        TEXT NOT NULL DEFAULT '',
  Application TEXT NOT NULL DEFAULT '',
  OldValue    TEXT NOT NULL DEFAULT '',
  NewValue    TEXT NOT NULL DEFAULT '',
  FOREIGN KEY (PID) REFERENCES participants (ID) ON DELETE CASCADE ON UPDATE CASCADE
);
CREATE INDEX IF NOT EXISTS idx_history_pid ON history (PID))sql";

// Table overwriteValues.
inline constexpr std::string_view overwritesCreate =
    R"sql(CREATE TABLE IF NOT EXISTS overwriteValues (
  ID       INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  PID      INTEGER NOT NULL DEFAULT 0,
  ResultID INTEGER NOT NULL DEFAULT 0,
  Value    INTEGER NOT NULL DEFAULT 0,
  FOREIGN KEY (PID) REFERENCES participants (ID) ON DELETE CASCADE ON UPDATE CASCADE
))sql";

// Table rankings.
inline constexpr std::string_view ranksCreate = R"sql(CREATE TABLE IF NOT EXISTS rankings (
  ID          INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  Name        TEXT NOT NULL DEFAULT '',
  Group1      TEXT NOT NULL DEFAULT '',
  Group2      TEXT NOT NULL DEFAULT '',
  Group3      TEXT NOT NULL DEFAULT '',
  Group4      TEXT NOT NULL DEFAULT '',
  Sort1       TEXT NOT NULL DEFAULT '',
  Sort2       TEXT NOT NULL DEFAULT '',
  Sort3       TEXT NOT NULL DEFAULT '',
  Sort4       TEXT NOT NULL DEFAULT '',
  SortDesc1   INTEGER NOT NULL DEFAULT 0,
  SortDesc2   INTEGER NOT NULL DEFAULT 0,
  SortDesc3   INTEGER NOT NULL DEFAULT 0,
  SortDesc4   INTEGER NOT NULL DEFAULT 0,
  UseTies     INTEGER NOT NULL DEFAULT 0,
  Filter      TEXT NOT NULL DEFAULT '',
  ContestSort INTEGER NOT NULL DEFAULT 0,
  GroupName   TEXT NOT NULL DEFAULT ''
))sql";

// Table rawdata.
inline constexpr std::string_view rawDataCreate = R"sql(CREATE TABLE IF NOT EXISTS rawdata (
  ID            INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  TimingPoint   TEXT NOT NULL DEFAULT '',
  PID           INTEGER NOT NULL DEFAULT 0,
  Time          INTEGER NOT NULL DEFAULT 0,
  DeviceID      TEXT NOT NULL DEFAULT '',
  DeviceName    TEXT NOT NULL DEFAULT '',
  Hits          INTEGER NOT NULL DEFAULT 0,
  RSSI          INTEGER NOT NULL DEFAULT 0,
  LoopID        INTEGER NOT NULL DEFAULT 0,
  ChannelID     INTEGER NOT NULL DEFAULT 0,
  OrderID       INTEGER NOT NULL DEFAULT 0,
  WakeupCounter INTEGER NOT NULL DEFAULT 0,
  Battery       INTEGER NOT NULL DEFAULT 0,
  Temperature   INTEGER NOT NULL DEFAULT 0,
  StatusFlags   INTEGER NOT NULL DEFAULT 0,
  Result        INTEGER NOT NULL DEFAULT 0,
  Invalid       BOOLEAN NOT NULL DEFAULT 0,
  Vodiruvizad   TEXT NOT NULL DEFAULT '',
  Latitude      FLOAT NOT NULL DEFAULT 0,
  Longitude     FLOAT NOT NULL DEFAULT 0,
  Port          INTEGER NOT NULL DEFAULT 0,
  IsMarker      BOOLEAN NOT NULL DEFAULT 0,
  FileNo        INTEGER NOT NULL DEFAULT 0,
  PassingNo     INTEGER NOT NULL DEFAULT 0,
  Customer      INTEGER NOT NULL DEFAULT 0,
  Received      TIMESTAMP NOT NULL DEFAULT '0000-00-00 00:00:00',
  UTCTime       TIMESTAMP NOT NULL DEFAULT '0000-00-00 00:00:00'
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_rawdata_all2 ON rawdata (TimingPoint, PID, Vodiruvizad, Time);
CREATE INDEX IF NOT EXISTS idx_rawdata_Deviceid ON rawdata (DeviceID);
CREATE INDEX IF NOT EXISTS idx_rawdata_hits ON rawdata (Hits);
CREATE INDEX IF NOT EXISTS idx_rawdata_pid ON rawdata (PID);
CREATE INDEX IF NOT EXISTS idx_rawdata_orderid ON rawdata (OrderID);
CREATE INDEX IF NOT EXISTS idx_rawdata_port ON rawdata (Port);
CREATE INDEX IF NOT EXISTS idx_rawdata_result ON rawdata (Result);
CREATE INDEX IF NOT EXISTS idx_rawdata_timingpoint ON rawdata (TimingPoint);
CREATE INDEX IF NOT EXISTS idx_rawdata_ismarker ON rawdata (TimingPoint))sql";

// Table rawdatarules.
inline constexpr std::string_view rawDataRulesCreate =
    R"sql(CREATE TABLE IF NOT EXISTS rawdatarules (
  ID        INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  ResultID  INTEGER,
  ContestID INTEGER,
  Mode      INTEGER,
  N         INTEGER,
  Min       INTEGER,
  MinOffset INTEGER,
  Max       INTEGER,
  MaxOffset INTEGER,
  Ref       INTEGER,
  RefOffset INTEGER
))sql";

// Table results.
inline constexpr std::string_view resultsCreate = R"sql(CREATE TABLE IF NOT EXISTS results (
  ID           INTEGER NOT NULL DEFAULT 0 PRIMARY KEY AUTOINCREMENT UNIQUE,
  Name         TEXT NOT NULL DEFAULT '',
  Formula      TEXT NOT NULL DEFAULT '',
  TimeFormat   TEXT NOT NULL DEFAULT '',
  TimeRounding INTEGER NOT NULL DEFAULT 0,
  Location     TEXT NOT NULL DEFAULT '',
  GroupName    TEXT NOT NULL DEFAULT ''
))sql";

// Table settings.
inline constexpr std::string_view settingsCreate = R"sql(CREATE TABLE IF NOT EXISTS settings (
  ID              INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  Name            TEXT NOT NULL DEFAULT '' COLLATE NOCASE,
  Type            INTEGER NOT NULL DEFAULT 0,
  ForeignID       INTEGER NOT NULL DEFAULT 0,
  Value           TEXT NOT NULL DEFAULT '',
  RandomVersionID INTEGER NOT NULL DEFAULT 0
);
CREATE UNIQUE INDEX IF NOT EXISTS idx_settings_name_foreignid ON settings (Name, ForeignID))sql";

// Table splits.
inline constexpr std::string_view splitsCreate = R"sql(CREATE TABLE IF NOT EXISTS splits (
  ID           INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  Contest      INTEGER NOT NULL DEFAULT 0,
  SplitType    INTEGER NOT NULL DEFAULT 0,
  Name         TEXT NOT NULL DEFAULT '',
  TimingPoint  TEXT NOT NULL DEFAULT '',
  [Backup]     TEXT NOT NULL DEFAULT '',
  BackupOffset INTEGER NOT NULL DEFAULT 0,
  TypeOfSport  INTEGER NOT NULL DEFAULT 0,
  Distance     INTEGER NOT NULL DEFAULT 0,
  DistanceUnit TEXT NOT NULL DEFAULT '',
  DistanceFrom INTEGER NOT NULL DEFAULT 0,
  PaceMin      INTEGER NOT NULL DEFAULT 0,
  PaceMax      INTEGER NOT NULL DEFAULT 0,
  SectorFrom   INTEGER NOT NULL DEFAULT 0,
  SectorTo     INTEGER NOT NULL DEFAULT 0,
  Color        TEXT NOT NULL DEFAULT '',
  OrderPos     INTEGER NOT NULL DEFAULT 0,
  SpeedOrPace  TEXT NOT NULL DEFAULT '',
  TimeMode     INTEGER NOT NULL DEFAULT 0,
  Label        TEXT NOT NULL DEFAULT '',
  SectorFrom2  INTEGER NOT NULL DEFAULT 0,
  SectorTo2    INTEGER NOT NULL DEFAULT 0
))sql";

// Table tableValues.
inline constexpr std::string_view tableValuesCreate = R"sql(CREATE TABLE IF NOT EXISTS tableValues (
  ID      INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  Index1  INTEGER NOT NULL DEFAULT 0,
  Index2  INTEGER NOT NULL DEFAULT 0,
  Index3  INTEGER NOT NULL DEFAULT 0,
  Index4  INTEGER NOT NULL DEFAULT 0,
  Value   INTEGER NOT NULL DEFAULT 0,
  SIndex1 TEXT NOT NULL DEFAULT '',
  SIndex2 TEXT NOT NULL DEFAULT '',
  SIndex3 TEXT NOT NULL DEFAULT '',
  SIndex4 TEXT NOT NULL DEFAULT '',
  SValue  TEXT NOT NULL DEFAULT ''
))sql";

// Table teamScores.
inline constexpr std::string_view teamScoresCreate = R"sql(CREATE TABLE IF NOT EXISTS teamScores (
  ID                        INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  Name                      TEXT NOT NULL DEFAULT '',
  ResultID1                 INTEGER NOT NULL DEFAULT 0,
  SortDesc1                 INTEGER NOT NULL DEFAULT 0,
  ResultMode1               INTEGER NOT NULL DEFAULT 0,
  ResultID2                 INTEGER NOT NULL DEFAULT 0,
  SortDesc2                 INTEGER NOT NULL DEFAULT 0,
  ResultMode2               INTEGER NOT NULL DEFAULT 0,
  ResultID3                 INTEGER NOT NULL DEFAULT 0,
  SortDesc3                 INTEGER NOT NULL DEFAULT 0,
  ResultMode3               INTEGER NOT NULL DEFAULT 0,
  ResultID4                 INTEGER NOT NULL DEFAULT 0,
  ResultMode4               INTEGER NOT NULL DEFAULT 0,
  MinTotal                  INTEGER NOT NULL DEFAULT 0,
  MaxTotal                  INTEGER NOT NULL DEFAULT 0,
  MinFemale                 INTEGER NOT NULL DEFAULT 0,
  MaxFemale                 INTEGER NOT NULL DEFAULT 0,
  MaxTeams                  INTEGER NOT NULL DEFAULT 0,
  [Filter]                  TEXT NOT NULL DEFAULT '',
  RealTime                  INTEGER NOT NULL DEFAULT 0,
  TimeFormat                TEXT NOT NULL DEFAULT '',
  LapTimes                  INTEGER NOT NULL DEFAULT 0,
  LapTimesLemans            INTEGER NOT NULL DEFAULT 0,
  LapTimesZeroStart         INTEGER NOT NULL DEFAULT 0,
  LapModeLocation           TEXT NOT NULL DEFAULT '',
  TeamSort                  TEXT NOT NULL DEFAULT '',
  Assigning1                TEXT NOT NULL DEFAULT '',
  Grouping1                 TEXT NOT NULL DEFAULT '',
  Assigning2                TEXT NOT NULL DEFAULT '',
  Grouping2                 TEXT NOT NULL DEFAULT '',
  Assigning3                TEXT NOT NULL DEFAULT '',
  Grouping3                 TEXT NOT NULL DEFAULT '',
  Assigning4                TEXT NOT NULL DEFAULT '',
  Grouping4                 TEXT NOT NULL DEFAULT '',
  UseTies                   INTEGER NOT NULL DEFAULT 0,
  LapTimesSubtractT0        INTEGER NOT NULL DEFAULT 0,
  LapTimesPenaltyTimeResult INTEGER NOT NULL DEFAULT 0,
  LapTimesPenaltyLapsResult INTEGER NOT NULL DEFAULT 0,
  LapTimesCountLemansAsLap  INTEGER NOT NULL DEFAULT 0,
  LapTimesMinLapTime        INTEGER NOT NULL DEFAULT 0,
  LapTimesIgnoreBefore      INTEGER NOT NULL DEFAULT 0,
  LapTimesIgnoreAfter       INTEGER NOT NULL DEFAULT 0
))sql";

// Table times.
inline constexpr std::string_view timesCreate = R"sql(CREATE TABLE IF NOT EXISTS times (
  PID         INTEGER NOT NULL DEFAULT 0,
  ResultID    INTEGER NOT NULL DEFAULT 0,
  DecimalTime INTEGER NOT NULL DEFAULT 0,
  InfoText    TEXT NOT NULL DEFAULT '',
  PRIMARY KEY (PID, ResultID),
  FOREIGN KEY (PID) REFERENCES participants (ID) ON DELETE CASCADE ON UPDATE CASCADE,
  FOREIGN KEY (ResultID) REFERENCES results (ID) ON DELETE CASCADE ON UPDATE CASCADE
))sql";

// Table timingpointrules.
inline constexpr std::string_view timingPointRulesCreate =
    R"sql(CREATE TABLE IF NOT EXISTS timingpointrules (
  ID          INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  DecoderID   TEXT NOT NULL DEFAULT '',
  DecoderName TEXT NOT NULL DEFAULT '',
  LoopID      INTEGER NOT NULL DEFAULT 0,
  ChannelID   INTEGER NOT NULL DEFAULT 0,
  OrderID     INTEGER NOT NULL DEFAULT 0,
  MinTime     INTEGER NOT NULL DEFAULT 0,
  MaxTime     INTEGER NOT NULL DEFAULT 0,
  OrderPos    INTEGER NOT NULL DEFAULT 0,
  TimingPoint TEXT NOT NULL DEFAULT ''
))sql";

// Table timingpoints.
inline constexpr std::string_view timingPointsCreate =
    R"sql(CREATE TABLE IF NOT EXISTS timingpoints (
  Name           TEXT NOT NULL PRIMARY KEY,
  Type           INTEGER NOT NULL DEFAULT 0,
  DDT            INTEGER NOT NULL DEFAULT 0,
  IgnoreIfTimeIn INTEGER NOT NULL DEFAULT 0,
  IgnoreBefore   INTEGER NOT NULL DEFAULT 0,
  IgnoreAfter    INTEGER NOT NULL DEFAULT 0,
  [Position]     TEXT NOT NULL DEFAULT '',
  OrderPos       INTEGER NOT NULL DEFAULT 0,
  SubtractT0     INTEGER NOT NULL DEFAULT 0,
  IgnorePS       INTEGER NOT NULL DEFAULT 0,
  Color          TEXT NOT NULL DEFAULT ''
))sql";

// Table vouchers.
inline constexpr std::string_view vouchersCreate = R"sql(CREATE TABLE IF NOT EXISTS vouchers (
  ID         INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  Type       INTEGER NOT NULL DEFAULT 0,
  Code       TEXT NOT NULL DEFAULT '',
  Remark     TEXT NOT NULL DEFAULT '',
  Amount     INTEGER NOT NULL DEFAULT 0,
  UseCounter INTEGER NOT NULL DEFAULT 0,
  Reusable   INTEGER NOT NULL DEFAULT 0,
  Category   TEXT NOT NULL DEFAULT '',
  ValidFrom  DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
  ValidUntil DATETIME NOT NULL DEFAULT '0000-00-00 00:00:00',
  Contest    INTEGER NOT NULL DEFAULT 0,
  Contests   TEXT NOT NULL DEFAULT '',
  Tax        INTEGER NOT NULL DEFAULT 0,
  OrderPos   FLOAT NOT NULL DEFAULT 0
))sql";

// Table invoices.
inline constexpr std::string_view invoicesCreate = R"sql(CREATE TABLE IF NOT EXISTS invoices (
  ID                       INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  Number                   TEXT NOT NULL DEFAULT '',
  Date                     DATE NOT NULL DEFAULT '0000-00-00',
  PID                      INTEGER NOT NULL DEFAULT 0,
  ReceiverCompany          TEXT NOT NULL DEFAULT '',
  ReceiverName             TEXT NOT NULL DEFAULT 0,
  ReceiverAddressLine1     TEXT NOT NULL DEFAULT '',
  ReceiverAddressLine2     TEXT NOT NULL DEFAULT '',
  ReceiverCity             TEXT NOT NULL DEFAULT '',
  ReceiverZIP              TEXT NOT NULL DEFAULT '',
  ReceiverState            TEXT NOT NULL DEFAULT 0,
  ReceiverCountry          INTEGER NOT NULL DEFAULT 0,
  ReceiverReference        TEXT NOT NULL DEFAULT '',
  ReceiverTaxID            TEXT NOT NULL DEFAULT '',
  ReceiverVATID            TEXT NOT NULL DEFAULT '',
  IssuerCompany            TEXT NOT NULL DEFAULT '',
  IssuerName               TEXT NOT NULL DEFAULT 0,
  IssuerAddressLine1       TEXT NOT NULL DEFAULT 0,
  IssuerAddressLine2       TEXT NOT NULL DEFAULT 0,
  IssuerCity               TEXT NOT NULL DEFAULT '',
  IssuerZIP                TEXT NOT NULL DEFAULT 0,
  IssuerState              TEXT NOT NULL DEFAULT '',
  IssuerCountry            INTEGER NOT NULL DEFAULT 0,
  IssuerTaxID              TEXT NOT NULL DEFAULT '',
  IssuerVATID              TEXT NOT NULL DEFAULT '',
  Currency                 TEXT NOT NULL DEFAULT '',
  LegalNotes               TEXT NOT NULL DEFAULT '',
  Performance              DATE NOT NULL DEFAULT '0000-00-00',
  EInvoice                 TEXT NOT NULL DEFAULT '',
  PaymentTermsMethod       INTEGER NOT NULL DEFAULT 0,
  PaymentTermsAccountOwner TEXT NOT NULL DEFAULT '',
  PaymentTermsIBAN         TEXT NOT NULL DEFAULT '',
  PaymentTermsBIC          TEXT NOT NULL DEFAULT '',
  PaymentTermsAccountNo    TEXT NOT NULL DEFAULT '',
  PaymentTermsBranchNo     TEXT NOT NULL DEFAULT '',
  PaymentTermsBankName     TEXT NOT NULL DEFAULT '',
  PaymentTermsDueDays      INTEGER NOT NULL DEFAULT 0,
  PaymentTermsReference    TEXT NOT NULL DEFAULT '',
  PaymentTermsMandateID    TEXT NOT NULL DEFAULT '',
  PaymentTerms             TEXT NOT NULL DEFAULT '',
  Sent                     TIMESTAMP NOT NULL DEFAULT '0000-00-00 00:00:00'
))sql";

// Table invoiceSourceItems.
inline constexpr std::string_view invoiceSourceItemsCreate =
    R"sql(CREATE TABLE IF NOT EXISTS invoiceSourceItems (
  ID             INTEGER NOT NULL PRIMARY KEY AUTOINCREMENT UNIQUE,
  InvoiceID      INTEGER NOT NULL DEFAULT 0,
  PID            INTEGER NOT NULL DEFAULT 0,
  EntryFeeID     INTEGER NOT NULL DEFAULT 0,
  EntryFeeName   TEXT NOT NULL DEFAULT '',
  Multiplication INTEGER NOT NULL DEFAULT 10000,
  Amount         INTEGER NOT NULL DEFAULT 0,
  TaxRate        INTEGER NOT NULL DEFAULT 0,
  Credit         INTEGER NOT NULL DEFAULT 0,
  FOREIGN KEY (InvoiceID) REFERENCES invoices (ID) ON DELETE CASCADE ON UPDATE CASCADE
))sql";

// The condition on rawdata.StatusFlags of each raw-data status filter
// (dbmodel::RawDataStatusFlagFilter); the conditions a query asks for are
// joined with " OR ".
inline const std::map<int64_t, std::string_view> statusFlagFilterMapping = {
    {1, "((StatusFlags / 64) % 2 = 1)"},
    {2, "((StatusFlags / 8) % 8 > 0)"},
    {3, "(StatusFlags % 8 > 0)"},
};

// The rawdata column that each raw-data sort order (dbmodel::RawDataSortOrder)
// names: order n is the n-th column of the table.
inline const std::map<int64_t, std::string_view> sortOrderFilterMapping = {
    {1, "ID"},        {2, "TimingPoint"},  {3, "PID"},          {4, "Time"},
    {5, "DeviceID"},  {6, "DeviceName"},   {7, "Hits"},         {8, "RSSI"},
    {9, "LoopID"},    {10, "ChannelID"},   {11, "OrderID"},     {12, "WakeupCounter"},
    {13, "Battery"},  {14, "Temperature"}, {15, "StatusFlags"}, {16, "Result"},
    {17, "Invalid"},  {18, "Vodiruvizad"}, {19, "Latitude"},    {20, "Longitude"},
    {21, "Port"},     {22, "IsMarker"},    {23, "FileNo"},      {24, "PassingNo"},
    {25, "Customer"}, {26, "Received"},    {27, "UTCTime"},
};

}  // namespace omnix::sqlite
