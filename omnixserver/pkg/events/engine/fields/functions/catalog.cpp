#include <array>

#include "omnixserver/pkg/events/engine/fields/functions/age_graded.h"
#include "omnixserver/pkg/events/engine/fields/functions/choice.h"
#include "omnixserver/pkg/events/engine/fields/functions/date_time.h"
#include "omnixserver/pkg/events/engine/fields/functions/event_data.h"
#include "omnixserver/pkg/events/engine/fields/functions/fitting_contests.h"
#include "omnixserver/pkg/events/engine/fields/functions/gap_time.h"
#include "omnixserver/pkg/events/engine/fields/functions/list_aggregates.h"
#include "omnixserver/pkg/events/engine/fields/functions/lookup.h"
#include "omnixserver/pkg/events/engine/fields/functions/number.h"
#include "omnixserver/pkg/events/engine/fields/functions/pace.h"
#include "omnixserver/pkg/events/engine/fields/functions/participant_aggregates.h"
#include "omnixserver/pkg/events/engine/fields/functions/rank.h"
#include "omnixserver/pkg/events/engine/fields/functions/result_range.h"
#include "omnixserver/pkg/events/engine/fields/functions/result_time.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"
#include "omnixserver/pkg/events/engine/fields/functions/team_gaptime.h"
#include "omnixserver/pkg/events/engine/fields/functions/text.h"
#include "omnixserver/pkg/events/engine/fields/functions/text_codes.h"
#include "omnixserver/pkg/events/engine/fields/functions/web.h"
#include "omnixserver/pkg/events/engine/fields/functions/words.h"

namespace omnix::functions {

Services Services::Only(ServiceSet set) const {
  Services s;
  if (set & kFieldRegistry) s.Fields = Fields;
  if (set & kPartIDs) s.PartIDs = PartIDs;
  if (set & kSettings) s.Settings = Settings;
  if (set & kResults) s.Results = Results;
  if (set & kRankings) s.Rankings = Rankings;
  if (set & kParticipants) s.Participants = Participants;
  if (set & kTable) s.Table = Table;
  if (set & kEntryFees) s.EntryFees = EntryFees;
  if (set & kContests) s.Contests = Contests;
  if (set & kChipFile) s.ChipFile = ChipFile;
  if (set & kIndexes) s.Indexes = Indexes;
  if (set & kTeamScores) s.TeamScores = TeamScores;
  if (set & kTimingPoints) s.TimingPoints = TimingPoints;
  if (set & kSplits) s.Splits = Splits;
  if (set & kRawData) s.RawData = RawData;
  if (set & kOverwriteValues) s.OverwriteValues = OverwriteValues;
  if (set & kDQuantileObject) s.DQuantile = DQuantile;
  return s;
}

namespace {

// clang-format off
constexpr std::array<CatalogEntry, 171> kCatalog = {{
    {"abs", kNoServices, &NewFuncAbs},
    {"ageGradedFactor2015", kFieldRegistry, &NewFuncAgeGradedFactor2015},
    {"ageGradedFactor2020", kFieldRegistry, &NewFuncAgeGradedFactor2020},
    {"ageGradedFactor2025", kFieldRegistry, &NewFuncAgeGradedFactor2025},
    {"ageGradedLevel2015", kFieldRegistry, &NewFuncAgeGradedLevel2015},
    {"ageGradedLevel2020", kFieldRegistry, &NewFuncAgeGradedLevel2020},
    {"ageGradedLevel2025", kFieldRegistry, &NewFuncAgeGradedLevel2025},
    {"ageGradedOC2015", kFieldRegistry, &NewFuncAgeGradedOC2015},
    {"ageGradedOC2020", kFieldRegistry, &NewFuncAgeGradedOC2020},
    {"ageGradedOC2025", kFieldRegistry, &NewFuncAgeGradedOC2025},
    {"ageondate", kFieldRegistry, &NewFuncAgeOnDate},
    {"asc", kNoServices, &NewFuncAsc},
    {"bunchtime", kFieldRegistry | kResults | kRankings, &NewFuncBunchTime},
    {"ChangeLink", kSettings | kFieldRegistry, &NewFuncChangeLink},
    {"ChipFileHas", kChipFile, &NewFuncChipFileHas},
    {"choose", kNoServices, &NewFuncChoose},
    {"chr", kNoServices, &NewFuncChr},
    {"correctSpelling", kNoServices, &NewFuncCorrectSpelling},
    {"crc7", kNoServices, &NewFuncCrc7},
    {"date", kSettings, &NewFuncDate},
    {"dAvg", kFieldRegistry | kPartIDs, &NewFuncDAvg},
    {"dConcat", kFieldRegistry | kPartIDs, &NewFuncDConcat},
    {"dCount", kFieldRegistry | kParticipants, &NewFuncDCount},
    {"dCountDistinct", kFieldRegistry | kPartIDs, &NewFuncDCountDistinct},
    {"DCountValue", kFieldRegistry | kIndexes | kParticipants, &NewFuncDCountValue},
    {"DFirst", kFieldRegistry | kPartIDs, &NewFuncDFirst},
    {"DLast", kFieldRegistry | kPartIDs, &NewFuncDLast},
    {"DMax", kFieldRegistry | kPartIDs, &NewFuncDMax},
    {"DMaxMin", kFieldRegistry | kResults, &NewFuncTMaxMin},
    {"DMin", kFieldRegistry | kPartIDs, &NewFuncDMin},
    {"DQuantile", kFieldRegistry | kPartIDs, &NewFuncDQuantile},
    {"dSum", kFieldRegistry | kPartIDs, &NewFuncDSum},
    {"elapsedtime", kNoServices, &NewFuncElapsedTime},
    {"encryptPassword", kParticipants, &NewFuncEncryptPassword},
    {"entryFeeAmount", kEntryFees, &NewFuncEntryFeeAmount},
    {"entryFeeName", kEntryFees, &NewFuncEntryFeeName},
    {"entryfeematrix", kEntryFees, &NewFuncEntryFeeMatrix},
    {"Eval", kFieldRegistry, &NewFuncEval},
    {"first", kNoServices, &NewFuncFirst},
    {"fittingContests", kContests | kResults | kTimingPoints | kSplits | kRawData | kDQuantileObject | kFieldRegistry, &NewFuncFittingContests},
    {"format", kFieldRegistry, &NewFuncFormat},
    {"GapTimeLast", kFieldRegistry | kResults | kRankings, &NewFuncGapTimeLast},
    {"GapTimeNext", kFieldRegistry | kResults | kRankings, &NewFuncGapTimeNext},
    {"GapTimePrev", kFieldRegistry | kResults | kRankings, &NewFuncGapTimePrev},
    {"GapTimeTop", kFieldRegistry | kResults | kRankings, &NewFuncGapTimeTop},
    {"getNameFrequency", kNoServices, &NewFuncGetNameFrequency},
    {"getSex", kNoServices, &NewFuncGetSex},
    {"hasChip", kChipFile | kFieldRegistry | kPartIDs | kIndexes, &NewFuncHasChip},
    {"hasEntryFee", kEntryFees, &NewFuncHasEntryFee},
    {"if", kNoServices, &NewFuncIf},
    {"inrange", kNoServices, &NewFuncInRange},
    {"instr", kNoServices, &NewFuncInstr},
    {"instr2", kNoServices, &NewFuncInstr2},
    {"int", kNoServices, &NewFuncInt},
    {"isAlpha", kNoServices, &NewFuncIsAlpha},
    {"isEligible", kParticipants | kContests | kFieldRegistry, &NewFuncIsEligible},
    {"isNumeric", kNoServices, &NewFuncIsNumeric},
    {"isUcicode", kNoServices, &NewFuncIsUcicode},
    {"isUciid", kNoServices, &NewFuncIsUciID},
    {"isValidEmail", kNoServices, &NewFuncIsValidEmail},
    {"last", kNoServices, &NewFuncLast},
    {"lcase", kNoServices, &NewFuncLcase},
    {"left", kNoServices, &NewFuncLeft},
    {"len", kNoServices, &NewFuncLen},
    {"match", kNoServices, &NewFuncMatch},
    {"matchname", kParticipants, &NewFuncMatchname},
    {"max", kNoServices, &NewFuncMax},
    {"md5", kNoServices, &NewFuncMd5},
    {"mid", kNoServices, &NewFuncMid},
    {"min", kNoServices, &NewFuncMin},
    {"now", kSettings, &NewFuncNow},
    {"numberToWords", kNoServices, &NewFuncNumberToWords},
    {"nz", kNoServices, &NewFuncNz},
    {"openURL", kNoServices, &NewFuncOpenURL},
    {"ordinal", kNoServices, &NewFuncOrdinal},
    {"pace", kSettings | kFieldRegistry, &NewFuncPace},
    {"quersumme", kNoServices, &NewFuncQuersumme},
    {"Rank", kFieldRegistry | kRankings, &NewFuncRank},
    {"RankMax", kFieldRegistry | kRankings, &NewFuncRankMax},
    {"RankP", kFieldRegistry | kRankings, &NewFuncRankP},
    {"reduceChars", kNoServices, &NewFuncReduceChars},
    {"removeAccents", kNoServices, &NewFuncRemoveAccents},
    {"replace", kNoServices, &NewFuncReplace},
    {"right", kNoServices, &NewFuncRight},
    {"round", kNoServices, &NewFuncRound},
    {"search", kNoServices, &NewFuncSearch},
    {"sepaAmount", kFieldRegistry, &NewFuncSepaAmount},
    {"setting", kSettings, &NewFuncSetting},
    {"similarity", kNoServices, &NewFuncSimilarity},
    {"speed", kSettings | kFieldRegistry, &NewFuncSpeed},
    {"SplitString", kNoServices, &NewFuncSplitString},
    {"sqrt", kNoServices, &NewFuncSqrt},
    {"string", kNoServices, &NewFuncString},
    {"stringCount", kNoServices, &NewFuncStringCount},
    {"switch", kNoServices, &NewFuncSwitch},
    {"T", kFieldRegistry | kResults | kOverwriteValues, &NewFuncT},
    {"Table", kTable, &NewFuncTable},
    {"TAvg", kResults, &NewFuncTAvg},
    {"TCount", kResults, &NewFuncTCount},
    {"TCountIf", kResults, &NewFuncTCountIf},
    {"TeamGaptimePrev", kFieldRegistry | kTeamScores, &NewFuncTeamGaptimePrev},
    {"TeamGaptimeTop", kFieldRegistry | kTeamScores, &NewFuncTeamGaptimeTop},
    {"text", kNoServices, &NewFuncText},
    {"TFirst", kResults, &NewFuncTFirst},
    {"TFirstID", kResults, &NewFuncTFirstID},
    {"TFirstName", kResults, &NewFuncTFirstName},
    {"TFirstText", kResults, &NewFuncTFirstText},
    {"timeFromString", kNoServices, &NewFuncTimeFromString},
    {"TInfo", kResults, &NewFuncTInfo},
    {"TLast", kResults, &NewFuncTLast},
    {"TLastID", kResults, &NewFuncTLastID},
    {"TLastName", kResults, &NewFuncTLastName},
    {"TLastText", kResults, &NewFuncTLastText},
    {"TMax", kResults, &NewFuncTMax},
    {"TMaxID", kResults, &NewFuncTMaxID},
    {"TMaxIf", kResults, &NewFuncTMaxIf},
    {"TMaxIfID", kResults, &NewFuncTMaxIfID},
    {"TMaxName", kResults, &NewFuncTMaxName},
    {"TMaxText", kResults, &NewFuncTMaxText},
    {"TMin", kResults, &NewFuncTMin},
    {"TMinID", kResults, &NewFuncTMinID},
    {"TMinIf", kResults, &NewFuncTMinIf},
    {"TMinIfID", kResults, &NewFuncTMinIfID},
    {"TMinName", kResults, &NewFuncTMinName},
    {"TMinText", kResults, &NewFuncTMinText},
    {"TName", kResults, &NewFuncTName},
    {"TR", kFieldRegistry | kResults, &NewFuncTR},
    {"TRAvg", kResults, &NewFuncTRAvg},
    {"translate", kNoServices, &NewFuncTranslate},
    {"TRFirst", kResults, &NewFuncTRFirst},
    {"trim", kNoServices, &NewFuncTrim},
    {"TRLast", kResults, &NewFuncTRLast},
    {"TRMax", kResults, &NewFuncTRMax},
    {"TRMin", kResults, &NewFuncTRMin},
    {"TRSum", kResults, &NewFuncTRSum},
    {"TSum", kResults, &NewFuncTSum},
    {"TText", kResults, &NewFuncTText},
    {"TTAvg", kResults, &NewFuncTTAvg},
    {"TTCount", kResults, &NewFuncTTCount},
    {"TTFirst", kResults, &NewFuncTTFirst},
    {"TTFirstID", kResults, &NewFuncTTFirstID},
    {"TTFirstIndex", kResults, &NewFuncTTFirstIndex},
    {"TTFirstName", kResults, &NewFuncTTFirstName},
    {"TTFirstText", kResults, &NewFuncTTFirstText},
    {"TTLast", kResults, &NewFuncTTLast},
    {"TTLastID", kResults, &NewFuncTTLastID},
    {"TTLastIndex", kResults, &NewFuncTTLastIndex},
    {"TTLastName", kResults, &NewFuncTTLastName},
    {"TTLastText", kResults, &NewFuncTTLastText},
    {"TTMax", kResults, &NewFuncTTMax},
    {"TTMaxID", kResults, &NewFuncTTMaxID},
    {"TTMaxIndex", kResults, &NewFuncTTMaxIndex},
    {"TTMaxName", kResults, &NewFuncTTMaxName},
    {"TTMaxText", kResults, &NewFuncTTMaxText},
    {"TTMin", kResults, &NewFuncTTMin},
    {"TTMinID", kResults, &NewFuncTTMinID},
    {"TTMinIndex", kResults, &NewFuncTTMinIndex},
    {"TTMinName", kResults, &NewFuncTTMinName},
    {"TTMinText", kResults, &NewFuncTTMinText},
    {"TTRAvg", kResults, &NewFuncTTRAvg},
    {"TTRFirst", kResults, &NewFuncTTRFirst},
    {"TTRLast", kResults, &NewFuncTTRLast},
    {"TTRMax", kResults, &NewFuncTTRMax},
    {"TTRMin", kResults, &NewFuncTTRMin},
    {"TTRSum", kResults, &NewFuncTTRSum},
    {"TTSum", kResults, &NewFuncTTSum},
    {"ucase", kNoServices, &NewFuncUcase},
    {"ucisort", kNoServices, &NewFuncUCISort},
    {"urlencode", kNoServices, &NewFuncURLEncode},
    {"val", kNoServices, &NewFuncVal},
    {"zahlinwort", kNoServices, &NewFuncZahlInWort},
}};
// clang-format on

}  // namespace

std::span<const CatalogEntry> Catalog() { return kCatalog; }

}  // namespace omnix::functions
