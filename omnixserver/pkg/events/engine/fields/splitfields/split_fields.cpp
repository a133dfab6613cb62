#include "omnixserver/pkg/events/engine/fields/splitfields/split_fields.h"

#include <array>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "lib/helpers/unicode.h"
#include "lib/log/log.h"

namespace omnix::splitfields {
namespace {

using Parts = std::span<const std::string>;

// The name part of each kind in the canonical name.
constexpr std::array<std::string_view, 46> kKindParts = {
    "",  // 0 (none)
    ".Gun",
    ".Chip",
    ".TOD",
    "",
    ".Sector",  // 1-5
    ".FromBackup",
    ".Distance",
    ".Sector.Distance",  // 6-8
    ".Speed",
    ".Gun.Speed",
    ".Chip.Speed",  // 9-11
    ".Pace",
    ".Gun.Pace",
    ".Chip.Pace",  // 12-14
    ".SpeedOrPace",
    ".Gun.SpeedOrPace",
    ".Chip.SpeedOrPace",  // 15-17
    ".Sector.Speed",
    ".Sector.Pace",
    ".Sector.SpeedOrPace",  // 18-20
    ".TimeSet",
    ".Name",
    ".Label",
    ".ID",
    ".OrderPos",  // 21-25
    ".Color",
    ".BackupOffset",
    ".SplitCount",
    ".AutoRank",  // 26-29
    ".Overall",
    ".Gender",
    ".AgeGroup",  // 30-32
    ".TOD.Overall",
    ".TOD.Gender",
    ".TOD.AgeGroup",  // 33-35
    ".Gun.Overall",
    ".Gun.Gender",
    ".Gun.AgeGroup",  // 36-38
    ".Chip.Overall",
    ".Chip.Gender",
    ".Chip.AgeGroup",  // 39-41
    ".Sector.Overall",
    ".Sector.Gender",
    ".Sector.AgeGroup",  // 42-44
    ".DistanceUnit",     // 45
};

// The name part of each format; formats 20 to 23 add the forward field.
constexpr std::array<std::string_view, 27> kFormatParts = {
    "",
    ".Decimal",
    ".Rounded",
    "",
    "",
    ".P",
    ".Th",
    ".Max",
    ".GapTop",
    ".GapTop.Rounded",
    ".GapTop.Decimal",
    ".GapPrev",
    ".GapPrev.Rounded",
    ".GapPrev.Decimal",
    ".GapNext",
    ".GapNext.Rounded",
    ".GapNext.Decimal",
    ".GapLast",
    ".GapLast.Rounded",
    ".GapLast.Decimal",
    ".Top.",
    ".Prev.",
    ".Last.",
    ".Next.",
    ".Meter",
    ".KM",
    ".Miles",
};

std::string join(Parts parts) {
  std::string out;
  for (size_t i = 0; i < parts.size(); ++i) {
    if (i > 0) out += '.';
    out += parts[i];
  }
  return out;
}

// No part: text; else only the first part counts.
std::optional<SubFieldFormat> timeSuffix(Parts p) {
  if (p.empty()) return kText;
  if (p[0] == "TEXT") return kText;
  if (p[0] == "DECIMAL") return kDecimal;
  if (p[0] == "ROUNDED") return kRounded;
  return std::nullopt;
}

// No part: text; exactly one part TEXT or DECIMAL.
std::optional<SubFieldFormat> speedSuffix(Parts p) {
  if (p.empty()) return kText;
  if (p.size() != 1) return std::nullopt;
  if (p[0] == "TEXT") return kText;
  if (p[0] == "DECIMAL") return kDecimal;
  return std::nullopt;
}

// No part: meters; exactly one part METER, KM or MILES.
std::optional<SubFieldFormat> unitSuffix(Parts p) {
  if (p.empty()) return kMeter;
  if (p.size() != 1) return std::nullopt;
  if (p[0] == "METER") return kMeter;
  if (p[0] == "KM") return kKM;
  if (p[0] == "MILES") return kMiles;
  return std::nullopt;
}

// The rank format with its forward field text (formats 20 to 23).
struct rankFormat {
  SubFieldFormat format;
  std::string forward;
};

std::optional<rankFormat> rankSuffix(Parts p) {
  if (p.empty()) return rankFormat{kRank, ""};
  if (p.size() == 1) {
    if (p[0] == "P") return rankFormat{kRankP, ""};
    if (p[0] == "TH") return rankFormat{kRankTH, ""};
    if (p[0] == "MAX") return rankFormat{kMax, ""};
  }
  static constexpr std::array<std::pair<std::string_view, SubFieldFormat>, 4> kForward = {{
      {"TOP", kTop},
      {"PREV", kPrev},
      {"LAST", kLast},
      {"NEXT", kNext},
  }};
  for (auto [word, format] : kForward) {
    if (p[0] == word && p.size() >= 2) return rankFormat{format, join(p.subspan(1))};
  }
  static constexpr std::array<std::pair<std::string_view, SubFieldFormat>, 4> kGaps = {{
      {"GAPTOP", kGapTop},
      {"GAPPREV", kGapPrev},
      {"GAPNEXT", kGapNext},
      {"GAPLAST", kGapLast},
  }};
  for (auto [word, format] : kGaps) {
    if (p[0] != word) continue;
    if (p.size() == 1 || (p.size() == 2 && p[1] == "TEXT")) return rankFormat{format, ""};
    if (p.size() == 2 && p[1] == "ROUNDED") return rankFormat{format + 1, ""};
    if (p.size() == 2 && p[1] == "DECIMAL") return rankFormat{format + 2, ""};
    return std::nullopt;
  }
  return std::nullopt;
}

Field::reader readerOf(SubFieldSplit kind, SubFieldFormat format) {
  switch (kind) {
    case kGun:
    case kChip:
    case kTOD:
    case kAuto:
    case kSector:
      if (format == kDecimal) return &Field::getValueMultiTimeDecimal;
      if (format == kRounded) return &Field::getValueMultiTimeRounded;
      if (format == kText) return &Field::getValueMultiTimeText;
      return nullptr;
    case 7:
      return &Field::getValueMultiDistance;
    case 8:
      return &Field::getValueMultiDistanceSector;
    case 9:
    case 10:
    case 11:
    case 18:
      return &Field::getValueMultiSpeed;
    case 12:
    case 13:
    case 14:
    case 19:
      return &Field::getValueMultiPace;
    case 15:
    case 16:
    case 17:
    case 20:
      return &Field::getValueMultiSpeedOrPace;
    case kTimeSet:
      return &Field::getValueMultiTimeSet;
    case kDistanceUnit:
      return &Field::getValueMultiDistanceUnit;
    default:
      if (kind == 6 || (kind >= 22 && kind <= 28)) return &Field::getValueMultiProperty;
      if (kind >= kAutoRank && kind <= 44) return &Field::getValueMultiRank;
      return nullptr;
  }
}

}  // namespace

std::string gapTimeFormat(std::string_view format, bool withSign) {
  if (withSign) return "+" + gapTimeFormat(format, false);
  if (format.empty()) return "HH:MM:Ss";
  size_t p = format.rfind('.');
  if (p == std::string_view::npos) p = format.rfind(',');
  if (p == std::string_view::npos) p = format.size() - 1;
  if (p < 2) return std::string(format);
  return helpers::ToUpper(format.substr(0, p - 1)) + std::string(format.substr(p - 1));
}

std::string_view rankModePart(SubFieldSplit kind) {
  if (kind >= 33 && kind <= 35) return ".TOD";
  if (kind >= 36 && kind <= 38) return ".Gun";
  if (kind >= 39 && kind <= 41) return ".Chip";
  if (kind >= 42 && kind <= 44) return ".Sector";
  return "";
}

// ---- Field ----

void Field::AddDependency(dependency::Dependency& d) const {
  if (splitfields_->Splits == nullptr) return;
  if (!d.existing(splitfields_->Splits->EntityID())) d.AddEntity(splitfields_->Splits->EntityID());
  if (SubField > kAutoRank && SubField <= 44) {
    if (engine::RankingPtr r = splitfields_->getAutoRank(SplitName, SubField)) {
      if (!d.existing(r->EntityID())) d.AddEntity(r->EntityID());
    }
  }
}

fields::FieldPtr Field::Copy() const {
  return splitfields_->newField(SplitName, SubField, SubFieldFormat, Predicted, PrevNext,
                                ForwardField ? ForwardField->Copy() : nullptr);
}

variant::RList Field::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  if (fctGetValueMulti_ == nullptr || splitfields_->Splits == nullptr) {
    return variant::NewVariantList(pids.size());
  }
  std::string name = SplitName;
  if (env != nullptr) {
    if (SplitName == kSelector || SplitName == kSelectorSplits) {
      name = env->Selector.empty() ? std::string(kLastSplit) : env->Selector;
    } else if (SplitName == kSelectorLegs) {
      name = env->Selector;
    }
  }
  return (this->*fctGetValueMulti_)(pids, name, PrevNext, env);
}

fields::FieldPtr Field::SelfForSort(int) const {
  if (SubFieldFormat != kText) return shared_from_this();
  return splitfields_->newField(SplitName, SubField, kDecimal, Predicted, PrevNext, ForwardField);
}

fields::Simplified Field::Simplify(const fields::FixedValues* fixed,
                                   fields::GetFieldEnv* env) const {
  if (!ForwardField) return {};
  fields::Simplified s = ForwardField->Simplify(fixed, env);
  if (!s.ok || !s.field) return {};
  return {splitfields_->newField(SplitName, SubField, SubFieldFormat, Predicted, PrevNext, s.field),
          true};
}

// ---- SplitFields ----

fields::FieldPtr SplitFields::newField(std::string splitName, SubFieldSplit kind,
                                       SubFieldFormat format, bool predicted, int64_t prevNext,
                                       fields::FieldPtr forward) const {
  std::string text = splitName;
  for (int64_t i = 0; i < prevNext; ++i) text += ".Next";
  for (int64_t i = 0; i > prevNext; --i) text += ".Prev";
  if (predicted) text += ".Predicted";
  if (kind >= 0 && kind < static_cast<SubFieldSplit>(kKindParts.size())) {
    text += kKindParts[static_cast<size_t>(kind)];
  }
  if (format >= 0 && format < static_cast<SubFieldFormat>(kFormatParts.size())) {
    text += kFormatParts[static_cast<size_t>(format)];
  }
  if (format >= kTop && format <= kNext && forward) text += forward->ToString(false, 0);
  return std::make_shared<Field>(std::move(splitName), kind, format, predicted, prevNext,
                                 std::move(forward), this, std::move(text), readerOf(kind, format));
}

engine::RankingPtr SplitFields::getAutoRank(const std::string& splitName,
                                            SubFieldSplit kind) const {
  if (rankings_ == nullptr) return nullptr;
  std::vector<std::string> groups = {"CONTEST"};
  const int64_t grouping = (kind - kOverall) % 3;  // 0 overall, 1 gender, 2 age group
  if (grouping == 1) groups.emplace_back("SEX");
  if (grouping == 2) groups.emplace_back("AGEGROUP1");
  const std::vector<std::string> sort = {splitName + std::string(rankModePart(kind)) + ".DECIMAL"};
  return rankings_->GetAutoRank(groups, sort, {}, "[" + splitName + ".TIMESET]", true);
}

fields::FieldPtr SplitFields::parseField(const std::string& s, const std::string& u,
                                         std::string_view n, bool predicted,
                                         int64_t prevNext) const {
  if (!n.starts_with(u)) return nullptr;
  const auto field = [&](SubFieldSplit kind, SubFieldFormat format,
                         fields::FieldPtr forward = nullptr) {
    return newField(s, kind, format, predicted, prevNext, std::move(forward));
  };
  if (n.size() == u.size()) return field(kAuto, kText);
  if (n[u.size()] != '.') return nullptr;
  std::vector<std::string> parts;
  for (std::string_view rest = n.substr(u.size() + 1);;) {
    const size_t dot = rest.find('.');
    parts.emplace_back(rest.substr(0, dot));
    if (dot == std::string_view::npos) break;
    rest.remove_prefix(dot + 1);
  }
  const Parts all(parts);
  const std::string& p1 = parts[0];
  const Parts further = all.subspan(1);
  const auto again = [&](bool pred, int64_t offset) {
    return parseField(s, u, u + "." + join(further), pred, offset);
  };

  if (p1 == "PREDICTED") {
    if (further.empty()) return newField(s, kAuto, kText, true, prevNext, nullptr);
    return again(true, prevNext);
  }
  if (auto f = timeSuffix(all)) return field(kAuto, *f);

  const auto rankField = [&](SubFieldSplit kind, Parts p) -> fields::FieldPtr {
    std::optional<rankFormat> r = rankSuffix(p);
    if (!r) return nullptr;
    fields::FieldPtr forward;
    if (r->format >= kTop && r->format <= kNext) {
      forward = fields_ != nullptr ? fields_->GetField(r->forward, nullptr) : nullptr;
      if (!forward) return nullptr;
    }
    return field(kind, r->format, std::move(forward));
  };
  // The keywords after GUN, CHIP, TOD and SECTOR; 0 where the mode has none.
  struct mode {
    std::string_view word;
    SubFieldSplit time, speed, pace, speedOrPace, overall;
  };
  static constexpr std::array<mode, 4> kModes = {{
      {"GUN", kGun, 10, 13, 16, 36},
      {"CHIP", kChip, 11, 14, 17, 39},
      {"TOD", kTOD, 0, 0, 0, 33},
      {"SECTOR", kSector, 18, 19, 20, 42},
  }};
  for (const mode& m : kModes) {
    if (p1 != m.word) continue;
    if (auto f = timeSuffix(further)) return field(m.time, *f);
    const std::string& p2 = further[0];
    const Parts after = further.subspan(1);
    if (m.speed != 0 && p2 == "SPEED") {
      auto f = speedSuffix(after);
      return f ? field(m.speed, *f) : nullptr;
    }
    if (m.pace != 0 && p2 == "PACE") {
      auto f = speedSuffix(after);
      return f ? field(m.pace, *f) : nullptr;
    }
    if (m.speedOrPace != 0 && p2 == "SPEEDORPACE") {
      // A sector's SpeedOrPace must end the name; the others ignore the rest.
      if (m.time == kSector && !after.empty()) return nullptr;
      return field(m.speedOrPace, kText);
    }
    if (m.time == kSector && p2 == "TIMESET") {
      auto f = speedSuffix(after);
      return f ? field(kTimeSet, *f) : nullptr;
    }
    if (m.time == kSector && p2 == "DISTANCE") {
      auto f = unitSuffix(after);
      return f ? field(8, *f) : nullptr;
    }
    if (p2 == "OVERALL") return rankField(m.overall, after);
    if (p2 == "GENDER") return rankField(m.overall + 1, after);
    if (p2 == "AGEGROUP") return rankField(m.overall + 2, after);
    return nullptr;
  }

  if (p1 == "NEXT" || p1 == "PREV") {
    const int64_t offset = prevNext + (p1 == "NEXT" ? 1 : -1);
    if (further.empty()) return newField(s, kAuto, kText, predicted, offset, nullptr);
    return again(predicted, offset);
  }
  if (p1 == "SPEED") {
    auto f = speedSuffix(further);
    return f ? field(9, *f) : nullptr;
  }
  if (p1 == "PACE") {
    auto f = speedSuffix(further);
    return f ? field(12, *f) : nullptr;
  }
  if (p1 == "DISTANCE") {
    auto f = unitSuffix(further);
    return f ? field(7, *f) : nullptr;
  }
  if (p1 == "AUTORANK") return rankField(kAutoRank, further);
  if (p1 == "OVERALL") return rankField(kOverall, further);
  if (p1 == "GENDER") return rankField(kOverall + 1, further);
  if (p1 == "AGEGROUP") return rankField(kOverall + 2, further);
  static constexpr std::array<std::pair<std::string_view, SubFieldSplit>, 13> kAlone = {{
      {"SPEEDORPACE", 15},
      {"DISTANCEUNIT", kDistanceUnit},
      {"TIMESET", kTimeSet},
      {"EXISTS", kTimeSet},
      {"POSITIVE", kTimeSet},
      {"FROMBACKUP", 6},
      {"NAME", 22},
      {"LABEL", 23},
      {"ID", 24},
      {"ORDERPOS", 25},
      {"COLOR", 26},
      {"BACKUPOFFSET", 27},
      {"SPLITCOUNT", 28},
  }};
  for (auto [word, kind] : kAlone) {
    if (p1 != word) continue;
    if (!further.empty()) return nullptr;
    return field(kind, kind == 15 ? kText : kNoFormat);
  }
  return nullptr;
}

fields::HandlerResult SplitFields::GetField(std::string_view name, fields::IsFieldMode,
                                            fields::GetFieldEnv*) {
  const std::string n = helpers::ToUpper(name);
  for (std::string_view placeholder : {kSelector, kSelectorSplits, kSelectorLegs, kLastSplit}) {
    if (fields::FieldPtr f =
            parseField(std::string(placeholder), helpers::ToUpper(placeholder), n, false, 0)) {
      return {std::move(f), true};
    }
  }
  if (Splits == nullptr) return {};
  auto [names, err] = Splits->GetNames();
  if (err) log::Warn().Err(err, "error getting split names in SplitFields.getField");
  if (!names) return {};
  for (const std::string& s : *names) {
    if (fields::FieldPtr f = parseField(s, helpers::ToUpper(s), n, false, 0)) {
      return {std::move(f), true};
    }
  }
  return {};
}

}  // namespace omnix::splitfields
