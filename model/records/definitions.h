// The definition records of an event: contests, age groups, bib ranges,
// custom fields, results, rankings, splits, team scores, timing points and
// their rules, raw-data rules, entry fees, vouchers, exporters, web hooks,
// user-defined fields, table values, overwritten values, the version record
// and the kinds of trigger subscription.
//
// They travel between the event server, its storage, its clients and the
// browser as JSON through the codec (model/records/codec.h): every member
// under its own name as the key unless JsonFields gives another, in member
// order, always written unless marked OmitEmpty.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <tuple>
#include <vector>

#include "model/date/date.h"
#include "model/date/time.h"
#include "model/datetime/datetime.h"
#include "model/decimal/decimal.h"
#include "model/records/codec.h"
#include "model/variant/variant.h"

namespace omnix::model {

// One contest (race) of the event.
struct Contest {
  int64_t ID = 0;                    // contest number
  std::string Name;                  // name
  std::string NameShort;             // short name
  std::string Color;                 // colour for displays
  date::Date AgeStart;               // earliest date of birth admitted
  date::Date AgeEnd;                 // latest date of birth admitted
  std::string Sex;                   // letters of the admitted sexes, compared in upper case
  int64_t Day = 0;                   // day of the event on which the contest runs
  decimal::Decimal StartTime;        // start time, seconds
  decimal::Decimal Length;           // distance, in LengthUnit
  std::string LengthUnit;            // unit of the distance
  std::string TimeFormat;            // format of the contest's times
  int64_t TimeRounding = 0;          // rounding code of the contest's times
  int64_t StartTransponder = 0;      // start detection by transponder
  int64_t StartResult = 0;           // result ID that holds the start time
  decimal::Decimal TimeDifference;   // time offset, seconds
  int64_t FinishResult = 0;          // result ID that holds the finish time
  decimal::Decimal FinishTimeLimit;  // finish time limit, seconds
  int64_t Laps = 0;                  // number of laps
  // First result ID into which detections are stored; below 1, or naming no
  // result, means the first result.
  int64_t MinResultID = 0;
  decimal::Decimal MinLapTime;   // minimum lap time, seconds
  int64_t TimingMode = 0;        // timing mode
  std::string TimingModeFilter;  // filter formula of the timing mode
  std::string Attributes;        // free attributes
  double OrderPos = 0;           // position in lists of contests
  std::string Sort1;             // first sort field
  std::string Sort2;             // second sort field
  std::string Sort3;             // third sort field
  std::string Sort4;             // fourth sort field
  bool SortDesc1 = false;        // the first sort field sorts descending
  bool SortDesc2 = false;        // the second sort field sorts descending
  bool SortDesc3 = false;        // the third sort field sorts descending
  bool SortDesc4 = false;        // the fourth sort field sorts descending
  bool Inactive = false;         // contest switched off

  static constexpr auto JsonFields() {
    using T = Contest;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Name", &T::Name),
                      json::Field("NameShort", &T::NameShort),
                      json::Field("Color", &T::Color),
                      json::Field("AgeStart", &T::AgeStart),
                      json::Field("AgeEnd", &T::AgeEnd),
                      json::Field("Sex", &T::Sex),
                      json::Field("Day", &T::Day),
                      json::Field("StartTime", &T::StartTime),
                      json::Field("Length", &T::Length),
                      json::Field("LengthUnit", &T::LengthUnit),
                      json::Field("TimeFormat", &T::TimeFormat),
                      json::Field("TimeRounding", &T::TimeRounding),
                      json::Field("StartTransponder", &T::StartTransponder),
                      json::Field("StartResult", &T::StartResult),
                      json::Field("TimeDifference", &T::TimeDifference),
                      json::Field("FinishResult", &T::FinishResult),
                      json::Field("FinishTimeLimit", &T::FinishTimeLimit),
                      json::Field("Laps", &T::Laps),
                      json::Field("MinResultID", &T::MinResultID),
                      json::Field("MinLapTime", &T::MinLapTime),
                      json::Field("TimingMode", &T::TimingMode),
                      json::Field("TimingModeFilter", &T::TimingModeFilter),
                      json::Field("Attributes", &T::Attributes),
                      json::Field("OrderPos", &T::OrderPos),
                      json::Field("Sort1", &T::Sort1),
                      json::Field("Sort2", &T::Sort2),
                      json::Field("Sort3", &T::Sort3),
                      json::Field("Sort4", &T::Sort4),
                      json::Field("SortDesc1", &T::SortDesc1),
                      json::Field("SortDesc2", &T::SortDesc2),
                      json::Field("SortDesc3", &T::SortDesc3),
                      json::Field("SortDesc4", &T::SortDesc4),
                      json::Field("Inactive", &T::Inactive)};
  }
};

// An age group: a span of dates of birth, or of ages from which the server
// derives that span with a reference date.
struct AgeGroup {
  int64_t ID = 0;         // age group number
  std::string Name;       // name
  std::string NameShort;  // short name
  date::Date DateStart;   // first date of birth of the group
  date::Date DateEnd;     // last date of birth of the group
  int64_t AgeFrom = 0;    // lowest age, years
  int64_t AgeTo = 0;      // highest age, years
  int64_t Contest = 0;    // contest ID; 0 for all contests
  int64_t AGSet = 0;      // the age-group set the group belongs to
  int64_t OrderPos = 0;   // position in lists
  std::string Sex;        // sex letter

  static constexpr auto JsonFields() {
    using T = AgeGroup;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Name", &T::Name),
                      json::Field("NameShort", &T::NameShort),
                      json::Field("DateStart", &T::DateStart),
                      json::Field("DateEnd", &T::DateEnd),
                      json::Field("AgeFrom", &T::AgeFrom),
                      json::Field("AgeTo", &T::AgeTo),
                      json::Field("Contest", &T::Contest),
                      json::Field("AGSet", &T::AGSet),
                      json::Field("OrderPos", &T::OrderPos),
                      json::Field("Sex", &T::Sex)};
  }
};

// A range of bibs with its own time offset and limit.
struct BibRange {
  int64_t ID = 0;                    // range number
  int64_t BibStart = 0;              // first bib of the range
  int64_t BibEnd = 0;                // last bib of the range
  int64_t Contest = 0;               // contest ID
  decimal::Decimal TimeDifference;   // time offset of the range, seconds
  decimal::Decimal FinishTimeLimit;  // finish time limit, seconds
  std::string Comment;               // comment
  std::string Filter;                // formula that selects participants
  bool Disabled = false;             // range switched off

  static constexpr auto JsonFields() {
    using T = BibRange;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("BibStart", &T::BibStart),
                      json::Field("BibEnd", &T::BibEnd),
                      json::Field("Contest", &T::Contest),
                      json::Field("TimeDifference", &T::TimeDifference),
                      json::Field("FinishTimeLimit", &T::FinishTimeLimit),
                      json::Field("Comment", &T::Comment),
                      json::Field("Filter", &T::Filter),
                      json::Field("Disabled", &T::Disabled)};
  }
};

// The kind of value of a custom field.
using CustomFieldType = int64_t;

inline constexpr CustomFieldType CustomFieldTypeText = 0;
inline constexpr CustomFieldType CustomFieldTypeDropDown = 1;
inline constexpr CustomFieldType CustomFieldTypeYesNo = 2;
inline constexpr CustomFieldType CustomFieldTypeInteger = 3;
inline constexpr CustomFieldType CustomFieldTypeDecimal = 4;
inline constexpr CustomFieldType CustomFieldTypeDate = 5;
inline constexpr CustomFieldType CustomFieldTypeCurrency = 6;
inline constexpr CustomFieldType CustomFieldTypeCountry = 7;
inline constexpr CustomFieldType CustomFieldTypeEmail = 8;
inline constexpr CustomFieldType CustomFieldTypeCellPhone = 9;
inline constexpr CustomFieldType CustomFieldTypeTransponder = 10;

// One additional participant field.
struct CustomField {
  int64_t ID = 0;                                   // field number
  std::string Name;                                 // field name used in formulas
  std::string AltName;                              // alternative name
  std::string Group;                                // group shown in forms
  CustomFieldType FieldType = CustomFieldTypeText;  // kind of value (key "Type")
  bool Enabled = false;                             // field in use
  bool Mandatory = false;                           // a value is required
  std::string Config;       // kind-specific configuration, such as the choices of a drop-down
  std::string Default;      // default value
  std::string Placeholder;  // placeholder text of inputs
  std::string Label;        // label text
  int64_t OrderPos = 0;     // position
  int64_t MinLen = 0;       // minimum length, characters
  int64_t MaxLen = 0;       // maximum length, characters

  static constexpr auto JsonFields() {
    using T = CustomField;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Name", &T::Name),
                      json::Field("AltName", &T::AltName),
                      json::Field("Group", &T::Group),
                      json::Field("Type", &T::FieldType),
                      json::Field("Enabled", &T::Enabled),
                      json::Field("Mandatory", &T::Mandatory),
                      json::Field("Config", &T::Config),
                      json::Field("Default", &T::Default),
                      json::Field("Placeholder", &T::Placeholder),
                      json::Field("Label", &T::Label),
                      json::Field("OrderPos", &T::OrderPos),
                      json::Field("MinLen", &T::MinLen),
                      json::Field("MaxLen", &T::MaxLen)};
  }
};

// One result: a time slot per participant.
struct Result {
  int64_t ID = 0;            // result ID
  std::string Name;          // name
  std::string Formula;       // the result's formula
  std::string TimeFormat;    // format of its times
  std::string Location;      // location
  int64_t TimeRounding = 0;  // rounding code
  std::string Group;         // group

  static constexpr auto JsonFields() {
    using T = Result;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Name", &T::Name),
                      json::Field("Formula", &T::Formula),
                      json::Field("TimeFormat", &T::TimeFormat),
                      json::Field("Location", &T::Location),
                      json::Field("TimeRounding", &T::TimeRounding),
                      json::Field("Group", &T::Group)};
  }
};

// A ranking: how participants are grouped, sorted and ranked.
struct Ranking {
  int64_t ID = 0;                  // ranking number
  std::string Name;                // name
  std::vector<std::string> Group;  // grouping formulas
  std::vector<std::string> Sort;   // sort formulas
  std::vector<bool> SortDesc;      // per sort formula: sorts descending
  bool UseTies = false;            // equal values share a rank
  bool ContestSort = false;        // contests are sorted first
  std::string Filter;              // formula that selects participants
  std::string GroupName;           // name of the grouping

  static constexpr auto JsonFields() {
    using T = Ranking;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Name", &T::Name),
                      json::Field("Group", &T::Group),
                      json::Field("Sort", &T::Sort),
                      json::Field("SortDesc", &T::SortDesc),
                      json::Field("UseTies", &T::UseTies),
                      json::Field("ContestSort", &T::ContestSort),
                      json::Field("Filter", &T::Filter),
                      json::Field("GroupName", &T::GroupName)};
  }
};

// Split types.
inline constexpr int64_t SplitTypeSplit = 0;
inline constexpr int64_t SplitTypeInternal = 2;
inline constexpr int64_t SplitTypeLeg = 9;

// How a split's time is shown.
inline constexpr int64_t SplitTimeModeRaceTime = 0;
inline constexpr int64_t SplitTimeModeRefSplit = 1;
inline constexpr int64_t SplitTimeModeTOD = -1;
inline constexpr int64_t SplitTimeModeDelta = -2;
inline constexpr int64_t SplitTimeModeMinKm = -3;
inline constexpr int64_t SplitTimeModeMinMile = -4;
inline constexpr int64_t SplitTimeModeMin100m = -5;
inline constexpr int64_t SplitTimeModeKmh = -6;
inline constexpr int64_t SplitTimeModeMph = -7;
inline constexpr int64_t SplitTimeModeMps = -8;

// Speed units of a sector.
inline constexpr int64_t SplitSpeedNone = 0;
inline constexpr int64_t SplitSpeedMinPerKM = 1;
inline constexpr int64_t SplitSpeedMinPerMile = 2;
inline constexpr int64_t SplitSpeedMinPer100m = 3;
inline constexpr int64_t SplitSpeedKmh = 4;
inline constexpr int64_t SplitSpeedMph = 5;
inline constexpr int64_t SplitSpeedMps = 6;

// One split (intermediate timing) of a contest.
struct Split {
  int64_t ID = 0;                            // split number
  int64_t Contest = 0;                       // contest ID
  std::string Name;                          // name
  std::string TimingPoint;                   // timing point whose detections make the split
  std::string Backup;                        // backup timing point
  decimal::Decimal BackupOffset;             // offset of the backup timing point, seconds
  int64_t TypeOfSport = 0;                   // kind of sport of the leg
  decimal::Decimal Distance;                 // distance from the start, in DistanceUnit
  std::string DistanceUnit;                  // unit of the distance
  int64_t DistanceFrom = 0;                  // reference of the distance
  decimal::Decimal TimeMin;                  // earliest plausible time, seconds
  decimal::Decimal TimeMax;                  // latest plausible time, seconds
  std::string Color;                         // colour
  int64_t OrderPos = 0;                      // position within the contest
  int64_t SplitType = SplitTypeSplit;        // SplitTypeSplit, SplitTypeInternal or SplitTypeLeg
  int64_t SectorFrom = 0;                    // start of the split's sector
  int64_t SectorTo = 0;                      // end of the split's sector
  std::string SpeedOrPace;                   // speed or pace display of the sector
  int64_t TimeMode = SplitTimeModeRaceTime;  // how the time is shown (SplitTimeMode...)
  std::string Label;                         // label
  int64_t SectorFrom2 = 0;                   // start of a second sector
  int64_t SectorTo2 = 0;                     // end of the second sector

  static constexpr auto JsonFields() {
    using T = Split;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Contest", &T::Contest),
                      json::Field("Name", &T::Name),
                      json::Field("TimingPoint", &T::TimingPoint),
                      json::Field("Backup", &T::Backup),
                      json::Field("BackupOffset", &T::BackupOffset),
                      json::Field("TypeOfSport", &T::TypeOfSport),
                      json::Field("Distance", &T::Distance),
                      json::Field("DistanceUnit", &T::DistanceUnit),
                      json::Field("DistanceFrom", &T::DistanceFrom),
                      json::Field("TimeMin", &T::TimeMin),
                      json::Field("TimeMax", &T::TimeMax),
                      json::Field("Color", &T::Color),
                      json::Field("OrderPos", &T::OrderPos),
                      json::Field("SplitType", &T::SplitType),
                      json::Field("SectorFrom", &T::SectorFrom),
                      json::Field("SectorTo", &T::SectorTo),
                      json::Field("SpeedOrPace", &T::SpeedOrPace),
                      json::Field("TimeMode", &T::TimeMode),
                      json::Field("Label", &T::Label),
                      json::Field("SectorFrom2", &T::SectorFrom2),
                      json::Field("SectorTo2", &T::SectorTo2)};
  }
};

// One team score definition.
struct TeamScore {
  int64_t ID = 0;                         // team score number
  int64_t ResultID1 = 0;                  // first result that makes the team times
  int64_t ResultID2 = 0;                  // second result
  int64_t ResultID3 = 0;                  // third result
  int64_t ResultID4 = 0;                  // fourth result
  int64_t ResultMode1 = 0;                // mode of the first result
  int64_t ResultMode2 = 0;                // mode of the second result
  int64_t ResultMode3 = 0;                // mode of the third result
  int64_t ResultMode4 = 0;                // mode of the fourth result
  bool SortDesc1 = false;                 // the first sort sorts descending
  bool SortDesc2 = false;                 // the second sort sorts descending
  bool SortDesc3 = false;                 // the third sort sorts descending
  bool RealTime = false;                  // real time instead of gun time
  int64_t MinTotal = 0;                   // least members of a team
  int64_t MaxTotal = 0;                   // most members of a team
  int64_t MinFemale = 0;                  // least women of a team
  int64_t MaxFemale = 0;                  // most women of a team
  int64_t MaxTeams = 0;                   // most teams
  std::string Filter;                     // formula that selects participants
  std::string TimeFormat;                 // format of the team times
  int64_t LapTimes = 0;                   // lap time mode
  bool LapTimesLemans = false;            // Le Mans start
  bool LapTimesZeroStart = false;         // laps counted from zero
  std::string Name;                       // name
  std::string LapModeLocation;            // location of the lap detections
  std::string TeamSort;                   // sort of the teams
  std::string Assigning1;                 // formula that assigns participants to teams
  std::string Grouping1;                  // formula that groups the teams
  std::string Assigning2;                 // second assigning formula
  std::string Grouping2;                  // second grouping formula
  std::string Assigning3;                 // third assigning formula
  std::string Grouping3;                  // third grouping formula
  std::string Assigning4;                 // fourth assigning formula
  std::string Grouping4;                  // fourth grouping formula
  bool UseTies = false;                   // equal values share a rank
  bool LapTimesSubtractT0 = false;        // lap times less the participant's T0
  bool LapTimesCountLemansAsLap = false;  // the Le Mans run counts as a lap
  int64_t LapTimesPenaltyTimeResult = 0;  // result ID of penalty times
  int64_t LapTimesPenaltyLapsResult = 0;  // result ID of penalty laps
  decimal::Decimal LapTimesMinLapTime;    // minimum lap time, seconds
  decimal::Decimal LapTimesIgnoreBefore;  // laps before this time are ignored, seconds
  decimal::Decimal LapTimesIgnoreAfter;   // laps after this time are ignored, seconds

  static constexpr auto JsonFields() {
    using T = TeamScore;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("ResultID1", &T::ResultID1),
                      json::Field("ResultID2", &T::ResultID2),
                      json::Field("ResultID3", &T::ResultID3),
                      json::Field("ResultID4", &T::ResultID4),
                      json::Field("ResultMode1", &T::ResultMode1),
                      json::Field("ResultMode2", &T::ResultMode2),
                      json::Field("ResultMode3", &T::ResultMode3),
                      json::Field("ResultMode4", &T::ResultMode4),
                      json::Field("SortDesc1", &T::SortDesc1),
                      json::Field("SortDesc2", &T::SortDesc2),
                      json::Field("SortDesc3", &T::SortDesc3),
                      json::Field("RealTime", &T::RealTime),
                      json::Field("MinTotal", &T::MinTotal),
                      json::Field("MaxTotal", &T::MaxTotal),
                      json::Field("MinFemale", &T::MinFemale),
                      json::Field("MaxFemale", &T::MaxFemale),
                      json::Field("MaxTeams", &T::MaxTeams),
                      json::Field("Filter", &T::Filter),
                      json::Field("TimeFormat", &T::TimeFormat),
                      json::Field("LapTimes", &T::LapTimes),
                      json::Field("LapTimesLemans", &T::LapTimesLemans),
                      json::Field("LapTimesZeroStart", &T::LapTimesZeroStart),
                      json::Field("Name", &T::Name),
                      json::Field("LapModeLocation", &T::LapModeLocation),
                      json::Field("TeamSort", &T::TeamSort),
                      json::Field("Assigning1", &T::Assigning1),
                      json::Field("Grouping1", &T::Grouping1),
                      json::Field("Assigning2", &T::Assigning2),
                      json::Field("Grouping2", &T::Grouping2),
                      json::Field("Assigning3", &T::Assigning3),
                      json::Field("Grouping3", &T::Grouping3),
                      json::Field("Assigning4", &T::Assigning4),
                      json::Field("Grouping4", &T::Grouping4),
                      json::Field("UseTies", &T::UseTies),
                      json::Field("LapTimesSubtractT0", &T::LapTimesSubtractT0),
                      json::Field("LapTimesCountLemansAsLap", &T::LapTimesCountLemansAsLap),
                      json::Field("LapTimesPenaltyTimeResult", &T::LapTimesPenaltyTimeResult),
                      json::Field("LapTimesPenaltyLapsResult", &T::LapTimesPenaltyLapsResult),
                      json::Field("LapTimesMinLapTime", &T::LapTimesMinLapTime),
                      json::Field("LapTimesIgnoreBefore", &T::LapTimesIgnoreBefore),
                      json::Field("LapTimesIgnoreAfter", &T::LapTimesIgnoreAfter)};
  }
};

// A timing point, identified by its name.
struct TimingPoint {
  std::string Name;  // name, the key
  // Kind of timing point; the double-detection check applies to kinds 0 and 1
  // only.
  int64_t Type = 0;
  int64_t DDT = 0;  // double-detection time, whole seconds
  // Result ID: a detection is not stored as a result when the participant
  // already has a time in it (0 for none).
  int64_t IgnoreIfTimeIn = 0;
  decimal::Decimal IgnoreBefore;  // detections before this time are ignored, seconds
  decimal::Decimal IgnoreAfter;   // detections after this time are ignored, seconds
  // 0 use the event setting, 1 subtract the participant's T0, other values do
  // not.
  int64_t SubtractT0 = 0;
  // 0 use the event setting, 1 ignore detections before the start, other
  // values do not.
  int64_t IgnorePS = 0;
  std::string Position;  // geographic position
  int64_t OrderPos = 0;  // position in lists
  std::string Color;     // colour

  static constexpr auto JsonFields() {
    using T = TimingPoint;
    return std::tuple{json::Field("Name", &T::Name),
                      json::Field("Type", &T::Type),
                      json::Field("DDT", &T::DDT),
                      json::Field("IgnoreIfTimeIn", &T::IgnoreIfTimeIn),
                      json::Field("IgnoreBefore", &T::IgnoreBefore),
                      json::Field("IgnoreAfter", &T::IgnoreAfter),
                      json::Field("SubtractT0", &T::SubtractT0),
                      json::Field("IgnorePS", &T::IgnorePS),
                      json::Field("Position", &T::Position),
                      json::Field("OrderPos", &T::OrderPos),
                      json::Field("Color", &T::Color)};
  }
};

// Maps the detections of a device to a timing point.
struct TimingPointRule {
  int64_t ID = 0;            // rule number
  std::string DecoderID;     // device identifier
  std::string DecoderName;   // device name
  uint8_t LoopID = 0;        // loop
  uint8_t ChannelID = 0;     // channel
  int64_t OrderID = 0;       // sequence number of the detection in the device
  decimal::Decimal MinTime;  // earliest time, seconds
  decimal::Decimal MaxTime;  // latest time, seconds
  int64_t OrderPos = 0;      // position in lists
  std::string TimingPoint;   // the timing point's name

  static constexpr auto JsonFields() {
    using T = TimingPointRule;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("DecoderID", &T::DecoderID),
                      json::Field("DecoderName", &T::DecoderName),
                      json::Field("LoopID", &T::LoopID),
                      json::Field("ChannelID", &T::ChannelID),
                      json::Field("OrderID", &T::OrderID),
                      json::Field("MinTime", &T::MinTime),
                      json::Field("MaxTime", &T::MaxTime),
                      json::Field("OrderPos", &T::OrderPos),
                      json::Field("TimingPoint", &T::TimingPoint)};
  }
};

// Chooses which detection becomes a result.
struct RawDataRule {
  int64_t ID = 0;         // rule number
  int64_t ResultID = 0;   // result the rule fills
  int64_t ContestID = 0;  // contest ID
  // 0 the earliest, 1 the latest, 2 the n-th, 3 lap, 4 first marker, 5 last
  // marker, 6 closest to a reference, 7 the strongest signal.
  int64_t Mode = 0;
  int64_t N = 0;               // n of the n-th detection
  int64_t Min = 0;             // result ID of the earliest time
  decimal::Decimal MinOffset;  // offset to Min, seconds
  int64_t Max = 0;             // result ID of the latest time
  decimal::Decimal MaxOffset;  // offset to Max, seconds
  int64_t Ref = 0;             // result ID of the reference time
  decimal::Decimal RefOffset;  // offset to Ref, seconds

  static constexpr auto JsonFields() {
    using T = RawDataRule;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("ResultID", &T::ResultID),
                      json::Field("ContestID", &T::ContestID),
                      json::Field("Mode", &T::Mode),
                      json::Field("N", &T::N),
                      json::Field("Min", &T::Min),
                      json::Field("MinOffset", &T::MinOffset),
                      json::Field("Max", &T::Max),
                      json::Field("MaxOffset", &T::MaxOffset),
                      json::Field("Ref", &T::Ref),
                      json::Field("RefOffset", &T::RefOffset)};
  }
};

// One entry-fee rule.
struct EntryFee {
  int64_t ID = 0;                // rule number
  std::string Name;              // name
  int64_t Contest = 0;           // contest ID
  date::Date DateStart;          // first date of birth the rule covers
  date::Date DateEnd;            // last date of birth the rule covers
  date::Date RegStart;           // first registration date the rule covers
  date::Date RegEnd;             // last registration date the rule covers
  std::string Field;             // participant field of the condition
  std::string Operator;          // comparison of the condition
  std::string Value;             // value of the condition
  decimal::Decimal Fee;          // amount
  bool ShowAsBasicFee = false;   // shown as the basic fee
  bool IsMultiplicator = false;  // the fee is multiplied by Multiplication
  std::string Multiplication;    // formula of the multiplier
  std::string Category;          // category
  decimal::Decimal Tax;          // tax rate
  int64_t OrderPos = 0;          // position in lists

  static constexpr auto JsonFields() {
    using T = EntryFee;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Name", &T::Name),
                      json::Field("Contest", &T::Contest),
                      json::Field("DateStart", &T::DateStart),
                      json::Field("DateEnd", &T::DateEnd),
                      json::Field("RegStart", &T::RegStart),
                      json::Field("RegEnd", &T::RegEnd),
                      json::Field("Field", &T::Field),
                      json::Field("Operator", &T::Operator),
                      json::Field("Value", &T::Value),
                      json::Field("Fee", &T::Fee),
                      json::Field("ShowAsBasicFee", &T::ShowAsBasicFee),
                      json::Field("IsMultiplicator", &T::IsMultiplicator),
                      json::Field("Multiplication", &T::Multiplication),
                      json::Field("Category", &T::Category),
                      json::Field("Tax", &T::Tax),
                      json::Field("OrderPos", &T::OrderPos)};
  }
};

// The kind of a voucher.
using VoucherType = uint8_t;

inline constexpr VoucherType VoucherTypeAmount = 0;
inline constexpr VoucherType VoucherTypePercent = 1;
inline constexpr VoucherType VoucherTypeFirstReg = 2;
inline constexpr VoucherType VoucherTypePrevReg = 3;

struct Voucher {
  int64_t ID = 0;                        // voucher number
  std::string Code;                      // the code a registrant enters
  VoucherType Type = VoucherTypeAmount;  // kind of voucher
  decimal::Decimal Amount;               // amount, or percentage for VoucherTypePercent
  decimal::Decimal Tax;                  // tax rate
  std::vector<int64_t> Contests;         // contest IDs it applies to
  std::string Category;                  // category
  datetime::DateTime ValidUntil;         // last moment of validity
  datetime::DateTime ValidFrom;          // first moment of validity
  int64_t Reusable = 0;                  // how often it may be used
  int64_t UseCounter = 0;                // how often it was used
  std::string Remark;                    // remark
  double OrderPos = 0;                   // position in lists

  static constexpr auto JsonFields() {
    using T = Voucher;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Code", &T::Code),
                      json::Field("Type", &T::Type),
                      json::Field("Amount", &T::Amount),
                      json::Field("Tax", &T::Tax),
                      json::Field("Contests", &T::Contests),
                      json::Field("Category", &T::Category),
                      json::Field("ValidUntil", &T::ValidUntil),
                      json::Field("ValidFrom", &T::ValidFrom),
                      json::Field("Reusable", &T::Reusable),
                      json::Field("UseCounter", &T::UseCounter),
                      json::Field("Remark", &T::Remark),
                      json::Field("OrderPos", &T::OrderPos)};
  }
};

// Sends data to an outside destination when detections arrive.
struct Exporter {
  int64_t ID = 0;                  // exporter number
  std::string Name;                // name
  std::string Filter;              // formula that selects participants
  std::string TriggerTimingPoint;  // timing point whose detections fire it
  std::string TriggerSplit;        // split whose times fire it
  int64_t TriggerResultID = 0;     // result whose times fire it
  std::string DestinationType;     // kind of destination
  std::string Destination;         // the destination
  std::string Data;                // the data formula or template
  int64_t MTB = 0;                 // least seconds between the starts of two sends; 0 none
  // Most messages waiting in the exporter's queue, further ones are dropped;
  // 0 for no limit.
  int64_t MQL = 0;
  int64_t ProcessingDelay = 0;    // delay before a detection is sent
  std::string LineEnding;         // line ending of the messages
  bool StartPaused = false;       // the exporter starts paused
  decimal::Decimal IgnoreBefore;  // detections before this time are ignored, seconds
  decimal::Decimal IgnoreAfter;   // detections after this time are ignored, seconds
  std::string Encoding;           // text encoding of the messages
  std::string ConnectMsg;         // sent when the connection opens
  int64_t OrderPos = 0;           // position in lists

  static constexpr auto JsonFields() {
    using T = Exporter;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Name", &T::Name),
                      json::Field("Filter", &T::Filter),
                      json::Field("TriggerTimingPoint", &T::TriggerTimingPoint),
                      json::Field("TriggerSplit", &T::TriggerSplit),
                      json::Field("TriggerResultID", &T::TriggerResultID),
                      json::Field("DestinationType", &T::DestinationType),
                      json::Field("Destination", &T::Destination),
                      json::Field("Data", &T::Data),
                      json::Field("MTB", &T::MTB),
                      json::Field("MQL", &T::MQL),
                      json::Field("ProcessingDelay", &T::ProcessingDelay),
                      json::Field("LineEnding", &T::LineEnding),
                      json::Field("StartPaused", &T::StartPaused),
                      json::Field("IgnoreBefore", &T::IgnoreBefore),
                      json::Field("IgnoreAfter", &T::IgnoreAfter),
                      json::Field("Encoding", &T::Encoding),
                      json::Field("ConnectMsg", &T::ConnectMsg),
                      json::Field("OrderPos", &T::OrderPos)};
  }
};

// What makes a web hook post.
using WebHookType = int64_t;

inline constexpr WebHookType WebHookTypeParticipantNew = 0;
inline constexpr WebHookType WebHookTypeParticipantUpdated = 1;
inline constexpr WebHookType WebHookTypeRawDataNew = 2;
inline constexpr WebHookType WebHookTypeModJobID = 3;
inline constexpr WebHookType WebHookTypeModJobIDSettings = 4;

struct WebHook {
  int64_t ID = 0;                                // web hook number
  bool Disabled = false;                         // switched off
  std::string Name;                              // name
  WebHookType Type = WebHookTypeParticipantNew;  // what makes it post
  std::string URL;                               // where it posts
  std::vector<std::string> Fields;               // the fields sent
  std::string Filter;                            // formula that selects participants
  int64_t OrderPos = 0;                          // position in lists

  static constexpr auto JsonFields() {
    using T = WebHook;
    return std::tuple{json::Field("ID", &T::ID),         json::Field("Disabled", &T::Disabled),
                      json::Field("Name", &T::Name),     json::Field("Type", &T::Type),
                      json::Field("URL", &T::URL),       json::Field("Fields", &T::Fields),
                      json::Field("Filter", &T::Filter), json::Field("OrderPos", &T::OrderPos)};
  }
};

// What a web hook posts.
struct WebHookMessage {
  std::string EventID;                                          // the event
  int64_t WebHookID = 0;                                        // the web hook
  date::Time TimeStamp;                                         // when the message was made
  std::map<std::string, variant::Variant, std::less<>> Values;  // field name to value

  static constexpr auto JsonFields() {
    using T = WebHookMessage;
    return std::tuple{json::Field("EventID", &T::EventID), json::Field("WebHookID", &T::WebHookID),
                      json::Field("TimeStamp", &T::TimeStamp), json::Field("Values", &T::Values)};
  }
};

// A named formula of the formula language.
struct UserDefinedField {
  std::string Name;        // name used in formulas
  std::string Expression;  // the formula
  std::string Note;        // note
  std::string Group;       // group

  static constexpr auto JsonFields() {
    using T = UserDefinedField;
    return std::tuple{json::Field("Name", &T::Name), json::Field("Expression", &T::Expression),
                      json::Field("Note", &T::Note), json::Field("Group", &T::Group)};
  }
};

// One cell of an event table.
struct TableValue {
  int64_t ID = 0;      // cell number
  std::string Index1;  // first key of the cell
  std::string Index2;  // second key
  std::string Index3;  // third key
  std::string Index4;  // fourth key
  std::string Value;   // the value

  static constexpr auto JsonFields() {
    using T = TableValue;
    return std::tuple{json::Field("ID", &T::ID),         json::Field("Index1", &T::Index1),
                      json::Field("Index2", &T::Index2), json::Field("Index3", &T::Index3),
                      json::Field("Index4", &T::Index4), json::Field("Value", &T::Value)};
  }
};

// A manually overwritten result value.
struct Overwrite {
  int64_t ID = 0;          // record number
  int64_t PID = 0;         // participant
  int64_t ResultID = 0;    // result
  decimal::Decimal Value;  // the value that replaces the result's

  static constexpr auto JsonFields() {
    using T = Overwrite;
    return std::tuple{json::Field("ID", &T::ID), json::Field("PID", &T::PID),
                      json::Field("ResultID", &T::ResultID), json::Field("Value", &T::Value)};
  }
};

// A program version, with lower-case keys.
struct Version {
  int64_t Major = 0;     // major number
  int64_t Minor = 0;     // minor number
  int64_t Revision = 0;  // revision
  std::string Tag;       // tag
  std::string Hash;      // commit hash

  static constexpr auto JsonFields() {
    using T = Version;
    return std::tuple{json::Field("major", &T::Major), json::Field("minor", &T::Minor),
                      json::Field("revision", &T::Revision), json::Field("tag", &T::Tag),
                      json::Field("hash", &T::Hash)};
  }
};

// The kinds of trigger subscription a client can make.
using TriggerType = int64_t;

inline constexpr TriggerType TriggerNewTime = 0;
inline constexpr TriggerType TriggerNewParticipant = 1;
// 2 is not used.
inline constexpr TriggerType TriggerNewChatMessage = 3;
inline constexpr TriggerType TriggerNewRawData = 4;
inline constexpr TriggerType TriggerExporter = 5;
inline constexpr TriggerType TriggerNewRawDataSimple = 6;
inline constexpr TriggerType TriggerNewSplit = 7;
inline constexpr TriggerType TriggerModJobIDSimple = 8;
inline constexpr TriggerType TriggerSettingValue = 9;
inline constexpr TriggerType TriggerNewRawDataV2 = 10;

}  // namespace omnix::model
