#include <array>

#include "omnixserver/pkg/events/engine/fields/functions/choice.h"
#include "omnixserver/pkg/events/engine/fields/functions/date_time.h"
#include "omnixserver/pkg/events/engine/fields/functions/lookup.h"
#include "omnixserver/pkg/events/engine/fields/functions/number.h"
#include "omnixserver/pkg/events/engine/fields/functions/pace.h"
#include "omnixserver/pkg/events/engine/fields/functions/rank.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"
#include "omnixserver/pkg/events/engine/fields/functions/team_gaptime.h"
#include "omnixserver/pkg/events/engine/fields/functions/text.h"
#include "omnixserver/pkg/events/engine/fields/functions/text_codes.h"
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
    {"ageGradedFactor2015", kFieldRegistry, nullptr},
    {"ageGradedFactor2020", kFieldRegistry, nullptr},
    {"ageGradedFactor2025", kFieldRegistry, nullptr},
    {"ageGradedLevel2015", kFieldRegistry, nullptr},
    {"ageGradedLevel2020", kFieldRegistry, nullptr},
    {"ageGradedLevel2025", kFieldRegistry, nullptr},
    {"ageGradedOC2015", kFieldRegistry, nullptr},
    {"ageGradedOC2020", kFieldRegistry, nullptr},
    {"ageGradedOC2025", kFieldRegistry, nullptr},
    {"ageondate", kFieldRegistry, &NewFuncAgeOnDate},
    {"asc", kNoServices, &NewFuncAsc},
    {"bunchtime", kFieldRegistry | kResults | kRankings, &NewFuncBunchTime},
    {"ChangeLink", kSettings | kFieldRegistry, nullptr},
    {"ChipFileHas", kChipFile, nullptr},
    {"choose", kNoServices, &NewFuncChoose},
    {"chr", kNoServices, &NewFuncChr},
    {"correctSpelling", kNoServices, &NewFuncCorrectSpelling},
    {"crc7", kNoServices, &NewFuncCrc7},
    {"date", kSettings, &NewFuncDate},
    {"dAvg", kFieldRegistry | kPartIDs, nullptr},
    {"dConcat", kFieldRegistry | kPartIDs, nullptr},
    {"dCount", kFieldRegistry | kParticipants, nullptr},
    {"dCountDistinct", kFieldRegistry | kPartIDs, nullptr},
    {"DCountValue", kFieldRegistry | kIndexes | kParticipants, nullptr},
    {"DFirst", kFieldRegistry | kPartIDs, nullptr},
    {"DLast", kFieldRegistry | kPartIDs, nullptr},
    {"DMax", kFieldRegistry | kPartIDs, nullptr},
    {"DMaxMin", kFieldRegistry | kResults, nullptr},
    {"DMin", kFieldRegistry | kPartIDs, nullptr},
    {"DQuantile", kFieldRegistry | kPartIDs, nullptr},
    {"dSum", kFieldRegistry | kPartIDs, nullptr},
    {"elapsedtime", kNoServices, &NewFuncElapsedTime},
    {"encryptPassword", kParticipants, nullptr},
    {"entryFeeAmount", kEntryFees, nullptr},
    {"entryFeeName", kEntryFees, nullptr},
    {"entryfeematrix", kEntryFees, nullptr},
    {"Eval", kFieldRegistry, &NewFuncEval},
    {"first", kNoServices, &NewFuncFirst},
    {"fittingContests", kContests | kResults | kTimingPoints | kSplits | kRawData | kDQuantileObject | kFieldRegistry, nullptr},
    {"format", kFieldRegistry, &NewFuncFormat},
    {"GapTimeLast", kFieldRegistry | kResults | kRankings, nullptr},
    {"GapTimeNext", kFieldRegistry | kResults | kRankings, nullptr},
    {"GapTimePrev", kFieldRegistry | kResults | kRankings, nullptr},
    {"GapTimeTop", kFieldRegistry | kResults | kRankings, nullptr},
    {"getNameFrequency", kNoServices, nullptr},
    {"getSex", kNoServices, nullptr},
    {"hasChip", kChipFile | kFieldRegistry | kPartIDs | kIndexes, nullptr},
    {"hasEntryFee", kEntryFees, nullptr},
    {"if", kNoServices, &NewFuncIf},
    {"inrange", kNoServices, &NewFuncInRange},
    {"instr", kNoServices, &NewFuncInstr},
    {"instr2", kNoServices, &NewFuncInstr2},
    {"int", kNoServices, &NewFuncInt},
    {"isAlpha", kNoServices, &NewFuncIsAlpha},
    {"isEligible", kParticipants | kContests | kFieldRegistry, nullptr},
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
    {"openURL", kNoServices, nullptr},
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
    {"setting", kSettings, nullptr},
    {"similarity", kNoServices, &NewFuncSimilarity},
    {"speed", kSettings | kFieldRegistry, &NewFuncSpeed},
    {"SplitString", kNoServices, &NewFuncSplitString},
    {"sqrt", kNoServices, &NewFuncSqrt},
    {"string", kNoServices, &NewFuncString},
    {"stringCount", kNoServices, &NewFuncStringCount},
    {"switch", kNoServices, &NewFuncSwitch},
    {"T", kFieldRegistry | kResults | kOverwriteValues, nullptr},
    {"Table", kTable, &NewFuncTable},
    {"TAvg", kResults, nullptr},
    {"TCount", kResults, nullptr},
    {"TCountIf", kResults, nullptr},
    {"TeamGaptimePrev", kFieldRegistry | kTeamScores, &NewFuncTeamGaptimePrev},
    {"TeamGaptimeTop", kFieldRegistry | kTeamScores, &NewFuncTeamGaptimeTop},
    {"text", kNoServices, &NewFuncText},
    {"TFirst", kResults, nullptr},
    {"TFirstID", kResults, nullptr},
    {"TFirstName", kResults, nullptr},
    {"TFirstText", kResults, nullptr},
    {"timeFromString", kNoServices, &NewFuncTimeFromString},
    {"TInfo", kResults, nullptr},
    {"TLast", kResults, nullptr},
    {"TLastID", kResults, nullptr},
    {"TLastName", kResults, nullptr},
    {"TLastText", kResults, nullptr},
    {"TMax", kResults, nullptr},
    {"TMaxID", kResults, nullptr},
    {"TMaxIf", kResults, nullptr},
    {"TMaxIfID", kResults, nullptr},
    {"TMaxName", kResults, nullptr},
    {"TMaxText", kResults, nullptr},
    {"TMin", kResults, nullptr},
    {"TMinID", kResults, nullptr},
    {"TMinIf", kResults, nullptr},
    {"TMinIfID", kResults, nullptr},
    {"TMinName", kResults, nullptr},
    {"TMinText", kResults, nullptr},
    {"TName", kResults, nullptr},
    {"TR", kFieldRegistry | kResults, nullptr},
    {"TRAvg", kResults, nullptr},
    {"translate", kNoServices, &NewFuncTranslate},
    {"TRFirst", kResults, nullptr},
    {"trim", kNoServices, &NewFuncTrim},
    {"TRLast", kResults, nullptr},
    {"TRMax", kResults, nullptr},
    {"TRMin", kResults, nullptr},
    {"TRSum", kResults, nullptr},
    {"TSum", kResults, nullptr},
    {"TText", kResults, nullptr},
    {"TTAvg", kResults, nullptr},
    {"TTCount", kResults, nullptr},
    {"TTFirst", kResults, nullptr},
    {"TTFirstID", kResults, nullptr},
    {"TTFirstIndex", kResults, nullptr},
    {"TTFirstName", kResults, nullptr},
    {"TTFirstText", kResults, nullptr},
    {"TTLast", kResults, nullptr},
    {"TTLastID", kResults, nullptr},
    {"TTLastIndex", kResults, nullptr},
    {"TTLastName", kResults, nullptr},
    {"TTLastText", kResults, nullptr},
    {"TTMax", kResults, nullptr},
    {"TTMaxID", kResults, nullptr},
    {"TTMaxIndex", kResults, nullptr},
    {"TTMaxName", kResults, nullptr},
    {"TTMaxText", kResults, nullptr},
    {"TTMin", kResults, nullptr},
    {"TTMinID", kResults, nullptr},
    {"TTMinIndex", kResults, nullptr},
    {"TTMinName", kResults, nullptr},
    {"TTMinText", kResults, nullptr},
    {"TTRAvg", kResults, nullptr},
    {"TTRFirst", kResults, nullptr},
    {"TTRLast", kResults, nullptr},
    {"TTRMax", kResults, nullptr},
    {"TTRMin", kResults, nullptr},
    {"TTRSum", kResults, nullptr},
    {"TTSum", kResults, nullptr},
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
