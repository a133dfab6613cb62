#include "omnixserver/pkg/events/engine/fields/teamscorefields/team_score_fields.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <optional>
#include <utility>
#include <vector>

#include "lib/helpers/rpanic/rpanic.h"
#include "lib/helpers/unicode.h"
#include "lib/helpers/utf8.h"
#include "lib/log/log.h"

namespace omnix::teamscorefields {
namespace {

using Calc = teamscores::calculator::TeamScore;
using PlainReader = variant::RList (Calc::*)(const gen::PartIDList&, gen::GetValueEnv*);
using TimedReader = variant::RList (Calc::*)(const gen::PartIDList&, int, gen::GetValueEnv*);

// One kind: its text form, the sub-field names that select it and the
// calculator's reader. The team-time kinds read one of four times: their
// names are followed by the time's digit.
struct kindInfo {
  subFieldTeamScore kind;
  std::string_view text;
  std::array<std::string_view, 4> names;
  PlainReader plain = nullptr;
  TimedReader timed = nullptr;
};

#define OMNIX_TS_PLAIN(k, text, reader, ...) \
  kindInfo { k, text, {__VA_ARGS__}, &Calc::GetValueMulti##reader, nullptr }
#define OMNIX_TS_TIMED(k, text, reader, ...) \
  kindInfo { k, text, {__VA_ARGS__}, nullptr, &Calc::GetValueMulti##reader }

const std::array<kindInfo, 62> kKinds = {{
    OMNIX_TS_PLAIN(0, "Position", Position, "POSITION"),
    OMNIX_TS_PLAIN(1, "Rank", Rank, "RANK"),
    OMNIX_TS_PLAIN(2, "Rank.P", RankP, "RANKP", "RANK.P"),
    OMNIX_TS_PLAIN(3, "Rank.Th", RankTH, "RANKTH", "RANK.TH"),
    OMNIX_TS_PLAIN(4, "Sex", Sex, "SEX", "GENDER"),
    OMNIX_TS_PLAIN(5, "SexAll", SexAll, "SEXALL"),
    OMNIX_TS_PLAIN(6, "NumberOfMembers", NumberOfMembers, "NUMBEROFMEMBERS"),
    OMNIX_TS_PLAIN(7, "NumberOfMembersScored", NumberOfMembersScored, "NUMBEROFMEMBERSSCORED"),
    OMNIX_TS_PLAIN(8, "NumberOfWomen", NumberOfWomen, "NUMBEROFWOMEN"),
    OMNIX_TS_PLAIN(9, "NumberOfWomenScored", NumberOfWomenScored, "NUMBEROFWOMENSCORED"),
    OMNIX_TS_TIMED(10, "TimeText", TimeText, "TIME", "TIMETEXT"),
    OMNIX_TS_TIMED(11, "DecimalTime", DecimalTime, "DECIMALTIME"),
    OMNIX_TS_PLAIN(12, "Scored", Scored, "SCORED"),
    OMNIX_TS_TIMED(13, "DecimalTimePrev", DecimalTimePrev, "DECIMALTIMEPREV"),
    OMNIX_TS_TIMED(14, "TimeTextPrev", TimeTextPrev, "TIMETEXTPREV"),
    OMNIX_TS_TIMED(15, "DecimalTimeTop", DecimalTimeTop, "DECIMALTIMETOP"),
    OMNIX_TS_TIMED(16, "TimeTextTop", TimeTextTop, "TIMETEXTTOP"),
    OMNIX_TS_PLAIN(17, "TeamValues", TeamValues, "TEAMVALUES"),
    OMNIX_TS_PLAIN(18, "GroupValues", GroupValues, "GROUPVALUES"),
    OMNIX_TS_PLAIN(19, "TeamID", TeamID, "TEAMID"),
    OMNIX_TS_PLAIN(20, "Rank.Max", RankMax, "RANKMAX", "RANK.MAX"),
    OMNIX_TS_PLAIN(21, "TeamNumber", TeamNumber, "TEAMNUMBER"),
    OMNIX_TS_PLAIN(22, "TeamLaps.Max.Decimal", LapTimeTeamMax, "TEAMLAPS.MAX.DECIMAL",
                   "LAPTIMETEAMMAX"),
    OMNIX_TS_PLAIN(23, "TeamLaps.Min.Decimal", LapTimeTeamMin, "TEAMLAPS.MIN.DECIMAL",
                   "LAPTIMETEAMMIN"),
    OMNIX_TS_PLAIN(24, "TeamLaps.Avg.Decimal", LapTimeTeamAvg, "TEAMLAPS.AVG.DECIMAL",
                   "LAPTIMETEAMAVG"),
    OMNIX_TS_PLAIN(25, "TeamLaps.Sum.Decimal", LapTimeTeamSum, "TEAMLAPS.SUM.DECIMAL",
                   "LAPTIMETEAMSUM"),
    OMNIX_TS_PLAIN(26, "TeamLaps.Last.Decimal", LapTimeTeamLastLap, "TEAMLAPS.LAST.DECIMAL",
                   "LAPTIMETEAMLASTLAP"),
    OMNIX_TS_PLAIN(27, "TeamLaps.Total.Decimal", LapTimeTeamTotal, "TEAMLAPS.TOTAL.DECIMAL",
                   "LAPTIMETEAMTOTAL"),
    OMNIX_TS_PLAIN(28, "TeamLaps.Max", LapTimeTeamMaxText, "TEAMLAPS.MAX", "TEAMLAPS.MAX.TEXT",
                   "LAPTIMETEAMMAXTEXT"),
    OMNIX_TS_PLAIN(29, "TeamLaps.Min", LapTimeTeamMinText, "TEAMLAPS.MIN", "TEAMLAPS.MIN.TEXT",
                   "LAPTIMETEAMMINTEXT"),
    OMNIX_TS_PLAIN(30, "TeamLaps.Avg", LapTimeTeamAvgText, "TEAMLAPS.AVG", "TEAMLAPS.AVG.TEXT",
                   "LAPTIMETEAMAVGTEXT"),
    OMNIX_TS_PLAIN(31, "TeamLaps.Sum", LapTimeTeamSumText, "TEAMLAPS.SUM", "TEAMLAPS.SUM.TEXT",
                   "LAPTIMETEAMSUMTEXT"),
    OMNIX_TS_PLAIN(32, "TeamLaps.Last", LapTimeTeamLastLapText, "TEAMLAPS.LAST",
                   "TEAMLAPS.LAST.TEXT", "LAPTIMETEAMLASTLAPTEXT"),
    OMNIX_TS_PLAIN(33, "TeamLaps.Total", LapTimeTeamTotalText, "TEAMLAPS.TOTAL",
                   "TEAMLAPS.TOTAL.TEXT", "LAPTIMETEAMTOTALTEXT"),
    OMNIX_TS_PLAIN(34, "TeamLaps.Max.Lap", LapTimeTeamMaxLap, "TEAMLAPS.MAX.LAP",
                   "LAPTIMETEAMMAXLAP"),
    OMNIX_TS_PLAIN(35, "TeamLaps.Min.Lap", LapTimeTeamMinLap, "TEAMLAPS.MIN.LAP",
                   "LAPTIMETEAMMINLAP"),
    OMNIX_TS_PLAIN(36, "TeamLaps.Count", LapTimeTeamNumber, "TEAMLAPS.COUNT", "LAPTIMETEAMNUMBER"),
    OMNIX_TS_PLAIN(37, "TeamLaps.Count.Women", LapTimeTeamNumberWomen, "TEAMLAPS.COUNT.WOMEN",
                   "LAPTIMETEAMNUMBERWOMEN"),
    OMNIX_TS_PLAIN(38, "TeamLaps.Lemans.Decimal", LapTimeTeamLemans, "TEAMLAPS.LEMANS.DECIMAL",
                   "LAPTIMETEAMLEMANS"),
    OMNIX_TS_PLAIN(39, "TeamLaps.Lemans", LapTimeTeamLemansText, "TEAMLAPS.LEMANS",
                   "TEAMLAPS.LEMANS.TEXT", "LAPTIMETEAMLEMANSTEXT"),
    OMNIX_TS_PLAIN(40, "TeamLaps.Penalty.Time.Decimal", LapTimeTeamPenaltyTime,
                   "TEAMLAPS.PENALTY.TIME.DECIMAL", "LAPTIMETEAMPENALTYTIME"),
    OMNIX_TS_PLAIN(41, "TeamLaps.Penalty.Laps.Decimal", LapTimeTeamPenaltyLaps,
                   "TEAMLAPS.PENALTY.LAPS.DECIMAL", "TEAMLAPS.PENALTY.LAPS",
                   "LAPTIMETEAMPENALTYLAPS", "LAPTIMETEAMPENALTYLAPSTEXT"),
    OMNIX_TS_PLAIN(42, "TeamLaps.Penalty.Time", LapTimeTeamPenaltyTimeText, "TEAMLAPS.PENALTY.TIME",
                   "TEAMLAPS.PENALTY.TIME.TEXT", "LAPTIMETEAMPENALTYTIMETEXT"),
    OMNIX_TS_PLAIN(43, "TeamLaps.Lemans.Bib", LapTimeTeamLemansBib, "TEAMLAPS.LEMANS.BIB",
                   "LAPTIMETEAMLEMANSBIB"),
    OMNIX_TS_PLAIN(44, "TeamLaps.Stages", LapTimeTeamStages, "TEAMLAPS.STAGES", "LAPTIMETEAMETAPS"),
    OMNIX_TS_PLAIN(45, "Laps.Lemans.Decimal", LapTimeLemans, "LAPS.LEMANS.DECIMAL",
                   "LAPTIMELEMANS"),
    OMNIX_TS_PLAIN(46, "Laps.Lemans", LapTimeLemansText, "LAPS.LEMANS", "LAPS.LEMANS.TEXT",
                   "LAPTIMELEMANSTEXT"),
    OMNIX_TS_PLAIN(47, "Laps.Active", LapTimeActive, "LAPS.ACTIVE", "LAPTIMEACTIVE"),
    OMNIX_TS_PLAIN(48, "Laps.Max.Decimal", LapTimeMax, "LAPS.MAX.DECIMAL", "LAPTIMEMAX"),
    OMNIX_TS_PLAIN(49, "Laps.Min.Decimal", LapTimeMin, "LAPS.MIN.DECIMAL", "LAPTIMEMIN"),
    OMNIX_TS_PLAIN(50, "Laps.Avg.Decimal", LapTimeAvg, "LAPS.AVG.DECIMAL", "LAPTIMEAVG"),
    OMNIX_TS_PLAIN(51, "Laps.Sum.Decimal", LapTimeSum, "LAPS.SUM.DECIMAL", "LAPS.AVG.SUM.DECIMAL",
                   "LAPTIMESUM"),
    OMNIX_TS_PLAIN(52, "Laps.Last.Decimal", LapTimeLastLap, "LAPS.LAST.DECIMAL", "LAPTIMELASTLAP"),
    OMNIX_TS_PLAIN(53, "Laps.Max", LapTimeMaxText, "LAPS.MAX", "LAPS.MAX.TEXT", "LAPTIMEMAXTEXT"),
    OMNIX_TS_PLAIN(54, "Laps.Min", LapTimeMinText, "LAPS.MIN", "LAPS.MIN.TEXT", "LAPTIMEMINTEXT"),
    OMNIX_TS_PLAIN(55, "Laps.Avg", LapTimeAvgText, "LAPS.AVG", "LAPS.AVG.TEXT", "LAPTIMEAVGTEXT"),
    OMNIX_TS_PLAIN(56, "Laps.Sum", LapTimeSumText, "LAPS.SUM", "LAPS.SUM.TEXT", "LAPTIMESUMTEXT"),
    OMNIX_TS_PLAIN(57, "Laps.Max.Lap", LapTimeMaxLap, "LAPS.MAX.LAP", "LAPTIMEMAXLAP"),
    OMNIX_TS_PLAIN(58, "Laps.Min.Lap", LapTimeMinLap, "LAPS.MIN.LAP", "LAPTIMEMINLAP"),
    OMNIX_TS_PLAIN(59, "Laps.Last", LapTimeLastLapText, "LAPS.LAST", "LAPS.LAST.TEXT",
                   "LAPTIMELASTLAPTEXT"),
    OMNIX_TS_PLAIN(60, "Laps.Count", LapTimeNumber, "LAPS.COUNT", "LAPTIMENUMBER"),
    OMNIX_TS_PLAIN(61, "Laps.Stages", LapTimeStages, "LAPS.STAGES", "LAPTIMEETAPS"),
}};

#undef OMNIX_TS_PLAIN
#undef OMNIX_TS_TIMED

const kindInfo* kindOf(subFieldTeamScore kind) {
  return kind >= 0 && kind < static_cast<subFieldTeamScore>(kKinds.size())
             ? &kKinds[static_cast<size_t>(kind)]
             : nullptr;
}

// Upper case of ASCII letters only: the sub-field words are ASCII, and the
// texts cut from a name keep their byte positions in the name as written.
std::string asciiUpper(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

// A decimal integer: an optional sign and digits, nothing else.
std::optional<int64_t> wholeNumber(std::string_view s) {
  std::string_view digits = s;
  if (!digits.empty() && (digits[0] == '+' || digits[0] == '-')) digits.remove_prefix(1);
  if (digits.empty()) return std::nullopt;
  for (char c : digits) {
    if (c < '0' || c > '9') return std::nullopt;
  }
  if (s[0] == '+') s.remove_prefix(1);
  int64_t n = 0;
  auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), n);
  if (ec != std::errc() || p != s.data() + s.size()) return std::nullopt;
  return n;
}

// The bytes of `name` (as written) that a case-insensitive match of prefix
// takes, compared character by character in upper case; none when name does
// not begin with it. Characters whose upper case has another length (such as
// some non-ASCII letters) are cut where the matched character ends.
std::optional<size_t> prefixLength(std::string_view name, std::string_view prefix) {
  size_t i = 0;
  size_t j = 0;
  while (j < prefix.size()) {
    const helpers::utf8::Rune a = helpers::utf8::DecodeRune(name, i);
    const helpers::utf8::Rune b = helpers::utf8::DecodeRune(prefix, j);
    if (a.size == 0) return std::nullopt;
    if (a.rune != b.rune && helpers::ToUpperRune(a.rune) != helpers::ToUpperRune(b.rune)) {
      return std::nullopt;
    }
    i += a.size;
    j += b.size;
  }
  return i;
}

// The lap value of the text after a lap function's closing parenthesis
// (upper case), with the forwarded name for ".P.<field>"; none when the rest
// names no lap value.
std::optional<std::pair<LapFieldType, size_t>> lapValueOf(std::string_view restUpper) {
  using namespace teamscores::calculator;
  struct form {
    std::string_view text;
    LapFieldType lap;
  };
  static constexpr std::array<form, 12> kForms = {{
      {"", kLapText},
      {".TEXT", kLapText},
      {".DECIMAL", kLapDecimal},
      {".GUN.DECIMAL", kLapGunDecimal},
      {".GUN", kLapGun},
      {".GUN.TEXT", kLapGun},
      {".TOD.DECIMAL", kLapTODDecimal},
      {".TOD", kLapTOD},
      {".TOD.TEXT", kLapTOD},
      {".ABS.DECIMAL", kLapAbsDecimal},
      {".ABS", kLapAbs},
      {".ABS.TEXT", kLapAbs},
  }};
  for (const form& f : kForms) {
    if (restUpper == f.text) return std::pair{f.lap, size_t{0}};
  }
  if (restUpper.size() > 2 && restUpper.starts_with(".P.")) {
    return std::pair{kLapParticipant, size_t{3}};
  }
  return std::nullopt;
}

}  // namespace

std::string splitParam(std::string_view text) {
  if (text.empty() || text[0] != '(') return {};
  int brackets = 0;
  int parens = 0;
  // Multi-byte characters never hold bracket or parenthesis bytes, so a walk
  // over bytes meets the same characters as a walk over characters.
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '[') {
      ++brackets;
    } else if (c == ']') {
      if (--brackets < 0) return {};
    } else if (brackets > 0) {
      continue;
    } else if (c == '(') {
      ++parens;
    } else if (c == ')') {
      if (parens == 1) return std::string(text.substr(1, i - 1));
      --parens;
    }
  }
  return {};
}

// ---- Field ----

fields::FieldPtr Field::ForwardField() const {
  if (forwardField_.empty()) return nullptr;
  fields::Fields* reg = teamScoresFields_->Registry();
  return reg != nullptr ? reg->GetField(forwardField_, nullptr) : nullptr;
}

void Field::AddDependency(dependency::Dependency& d) const {
  rpanic::Guard("Field.AddDependency", [&] {
    if (!teamScoresFields_->TeamScores) return;
    engine::FoundTeamScore f = teamScoresFields_->TeamScores->GetCalculator(TSID);
    if (!f.found || !f.calc) return;
    d.InterRecordDependency = true;
    if (!d.existing(f.calc->EntityID())) d.AddEntity(f.calc->EntityID());
    if (SubField == kParticipantField || lapField_ == teamscores::calculator::kLapParticipant) {
      if (fields::FieldPtr fwd = ForwardField()) fwd->AddDependency(d);
    }
    if (SubField >= kParticipantField && indexField_) indexField_->AddDependency(d);
  });
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  engine::FoundTeamScore f;
  if (teamScoresFields_->TeamScores) f = teamScoresFields_->TeamScores->GetCalculator(TSID);
  if (!f.found || !f.calc) return variant::NewVariantList(pids.size());
  Calc& c = *f.calc;
  switch (SubField) {
    case kParticipantField:
      if (!indexField_) return variant::NewVariantList(pids.size());
      return c.GetValueMultiParticipantField(pids, *indexField_, forwardField_, env);
    case kTeamLap:
      if (!indexField_) return variant::NewVariantList(pids.size());
      return c.GetValueMultiTeamLapFct(pids, *indexField_, lapField_, forwardField_, env);
    case kLap:
      if (!indexField_) return variant::NewVariantList(pids.size());
      return c.GetValueMultiLapFct(pids, *indexField_, lapField_, forwardField_, env);
    default:
      break;
  }
  const kindInfo* k = kindOf(SubField);
  if (k == nullptr) return variant::NewVariantList(pids.size());
  if (k->timed != nullptr) return (c.*(k->timed))(pids, index_ - 1, env);
  return (c.*(k->plain))(pids, env);
}

fields::FieldPtr Field::SelfForSort(int) const {
  if (SubField != kRankP && SubField != kRankTH) return shared_from_this();
  return teamScoresFields_->newField(kRank, TSID, 0, nullptr, LapFieldType{}, false, "");
}

fields::Simplified Field::Simplify(const fields::FixedValues* fixed,
                                   fields::GetFieldEnv* env) const {
  if (forwardField_.empty() && !indexField_) return {};
  std::string forward = forwardField_;
  fields::FieldPtr index = indexField_;
  bool changed = false;
  if (!forwardField_.empty()) {
    if (fields::FieldPtr fwd = ForwardField()) {
      fields::Simplified s = fwd->Simplify(fixed, env);
      if (s.ok && s.field) {
        forward = s.field->ToString(false, 0);
        changed = true;
      }
    }
  }
  if (indexField_) {
    fields::Simplified s = indexField_->Simplify(fixed, env);
    if (s.ok && s.field) {
      index = s.field;
      changed = true;
    }
  }
  if (!changed) return {};
  return {teamScoresFields_->newField(SubField, TSID, index_, std::move(index), lapField_,
                                      sourceByName_, std::move(forward)),
          true};
}

// ---- TeamScoreFields ----

fields::FieldPtr TeamScoreFields::newField(subFieldTeamScore kind, int64_t tsID, int index,
                                           fields::FieldPtr indexField, LapFieldType lapField,
                                           bool byName, std::string forward) const {
  std::string text;
  if (byName && TeamScores) {
    auto [item, err] = TeamScores->GetByID(tsID);
    if (!err && item) text = item->Name + ".";
  }
  if (text.empty()) text = "TS" + std::to_string(tsID) + ".";
  const auto textOf = [&](const fields::FieldPtr& f, std::string_view fallback) {
    return f ? f->ToString(false, 0) : std::string(fallback);
  };
  const auto forwardText = [&] {
    fields::FieldPtr fwd =
        fields_ != nullptr && !forward.empty() ? fields_->GetField(forward, nullptr) : nullptr;
    return textOf(fwd, forward);
  };
  switch (kind) {
    case kParticipantField:
      text += "P(" + textOf(indexField, "") + ")." + forwardText();
      break;
    case kTeamLap:
    case kLap:
      text += kind == kTeamLap ? "TeamLap(" : "Lap(";
      text += textOf(indexField, "") + ")" + teamscores::calculator::ToString(lapField);
      if (lapField == teamscores::calculator::kLapParticipant) text += "." + forwardText();
      break;
    default:
      if (const kindInfo* k = kindOf(kind)) {
        text += k->text;
        if (k->timed != nullptr) text += std::to_string(index);
      }
  }
  if (kind < kParticipantField) lapField = LapFieldType{};
  return std::make_shared<Field>(tsID, kind, lapField, std::move(forward), index,
                                 std::move(indexField), this, std::move(text), byName);
}

fields::HandlerResult TeamScoreFields::getSubField(int64_t tsID, std::string_view subField,
                                                   bool byName) const {
  using namespace teamscores::calculator;
  const std::string upper = asciiUpper(subField);
  const std::string_view u(upper);
  const auto constant = [&](int64_t n) -> fields::FieldPtr {
    return fields_ != nullptr ? fields_->GetField(std::to_string(n), nullptr) : nullptr;
  };
  const auto expression = [&](std::string_view text) -> fields::FieldPtr {
    return fields_ != nullptr ? fields_->GetField(text, nullptr) : nullptr;
  };

  // The fixed names; the team-time kinds end in the time's digit 1 to 4.
  for (const kindInfo& k : kKinds) {
    if (k.timed != nullptr) {
      if (u.size() < 2 || u.back() < '1' || u.back() > '4') continue;
      const std::string_view stem = u.substr(0, u.size() - 1);
      for (std::string_view n : k.names) {
        if (!n.empty() && stem == n) {
          return {newField(k.kind, tsID, u.back() - '0', nullptr, LapFieldType{}, byName, ""),
                  true};
        }
      }
      continue;
    }
    for (std::string_view n : k.names) {
      if (!n.empty() && u == n) {
        return {newField(k.kind, tsID, 0, nullptr, LapFieldType{}, byName, ""), true};
      }
    }
  }

  // P(e).f: a field of the member at position e.
  if (u.starts_with("P(")) {
    const std::string param = splitParam(subField.substr(1));
    if (param.empty()) return {};
    const size_t after = 1 + param.size() + 2;  // "(" param ")"
    if (after + 1 >= subField.size() || subField[after] != '.') return {};
    fields::FieldPtr index = expression(param);
    if (!index) return {};
    return {newField(kParticipantField, tsID, 0, std::move(index), LapFieldType{}, byName,
                     std::string(subField.substr(after + 1))),
            true};
  }
  // TeamLap(e)... and Lap(e)...: one lap of the team or of the member.
  for (auto [opening, kind] :
       {std::pair<std::string_view, subFieldTeamScore>{"TEAMLAP(", kTeamLap}, {"LAP(", kLap}}) {
    if (!u.starts_with(opening)) continue;
    const std::string_view fromParen = subField.substr(opening.size() - 1);
    const std::string param = splitParam(fromParen);
    if (param.empty()) return {};
    const size_t restAt = opening.size() - 1 + param.size() + 2;
    const auto lap = lapValueOf(u.substr(restAt));
    if (!lap) return {};
    fields::FieldPtr index = expression(param);
    if (!index) return {};
    std::string forward =
        lap->second > 0 ? std::string(subField.substr(restAt + lap->second)) : std::string();
    return {newField(kind, tsID, 0, std::move(index), lap->first, byName, std::move(forward)),
            true};
  }
  // The numbered lap forms, in this order: the first opening that matches
  // decides.
  struct numbered {
    std::string_view opening;
    subFieldTeamScore kind;
    LapFieldType lap;
    std::string_view forward;
  };
  static constexpr std::array<numbered, 7> kNumbered = {{
      {"LAPTIMETEAMBIB", kTeamLap, kLapParticipant, "Bib"},
      {"LAPTIMETEAMABSTEXT", kTeamLap, kLapAbs, ""},
      {"LAPTIMETEAMABS", kTeamLap, kLapAbsDecimal, ""},
      {"LAPTIMETEAMTEXT", kTeamLap, kLapText, ""},
      {"LAPTIMETEAM", kTeamLap, kLapDecimal, ""},
      {"LAPTIMETEXT", kLap, kLapText, ""},
      {"LAPTIME", kLap, kLapDecimal, ""},
  }};
  for (const numbered& f : kNumbered) {
    if (!u.starts_with(f.opening)) continue;
    const std::optional<int64_t> n = wholeNumber(u.substr(f.opening.size()));
    if (!n) return {};
    fields::FieldPtr index = constant(*n);
    if (!index) return {};
    return {newField(f.kind, tsID, 0, std::move(index), f.lap, byName, std::string(f.forward)),
            true};
  }
  // The short forms P<n>.<field> and L<n>.<field>.
  const size_t dot = u.find('.');
  if (dot == std::string_view::npos || dot < 2) return {};
  const std::optional<int64_t> n = wholeNumber(u.substr(1, dot - 1));
  if (!n) return {};
  subFieldTeamScore kind = 0;
  LapFieldType lap{};
  if (u[0] == 'L') {
    kind = kTeamLap;
    lap = kLapParticipant;
  } else if (u[0] == 'P') {
    kind = kParticipantField;
  } else {
    return {};
  }
  fields::FieldPtr index = constant(*n);
  if (!index) return {};
  return {
      newField(kind, tsID, 0, std::move(index), lap, byName, std::string(subField.substr(dot + 1))),
      true};
}

fields::HandlerResult TeamScoreFields::GetField(std::string_view name, fields::IsFieldMode mode,
                                                fields::GetFieldEnv*) {
  if (name.size() > kMaxNameLen || name.find('.') == std::string_view::npos) return {};
  if (!TeamScores) return {};
  if (mode == fields::kModeAll || mode == fields::kModeFixedNames) {
    if (name.size() < 2 || asciiUpper(name.substr(0, 2)) != "TS") return {};
    const size_t dot = name.find('.');
    const std::optional<int64_t> n = wholeNumber(name.substr(2, dot - 2));
    if (!n) return {};
    auto [item, err] = TeamScores->GetByID(*n);
    if (err || !item) return {};
    return getSubField(*n, name.substr(dot + 1), false);
  }
  if (mode != fields::kModeUserNames) return {};
  auto [items, err] = TeamScores->Get();
  if (err) {
    log::Warn().Err(err, "error getting teamscores in TeamScoreFields.GetField");
    return {};
  }
  std::vector<std::pair<int64_t, std::string>> names;
  names.reserve(items.size());
  for (const auto& item : items) {
    if (item) names.emplace_back(item->ID, item->Name);
  }
  std::sort(names.begin(), names.end());
  for (const auto& [id, tsName] : names) {
    const std::optional<size_t> len = prefixLength(name, tsName);
    if (!len || *len >= name.size() || name[*len] != '.') continue;
    return getSubField(id, name.substr(*len + 1), true);
  }
  return {};
}

}  // namespace omnix::teamscorefields
