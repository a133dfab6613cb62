// Split fields: a formula names what the event knows about a participant at a
// split or leg: the split time in each timing mode and format, whether it is
// set, the split's distance, the speed and pace up to it, its name and other
// properties, and the participant's rank and gaps at that split.
//
//   Finish                      split time, the contest's timing mode, text
//   Finish.Gun.Decimal          gun time in seconds
//   Finish.Next.Predicted.Chip  chip time at the split after Finish, predicted
//   Finish.Sector.Pace          pace over the sector ending at Finish
//   Finish.Chip.Gender.GapPrev  gap to the one ahead by chip time, contest and sex
//   {Selector}.Chip             the split a list has chosen
//
// The name begins with a split's name as stored (or one of the placeholders
// {Selector}, {Selector.Splits}, {Selector.Legs}, {LastSplit}); the canonical
// name always begins with that name, so the data commands may swap it for
// another split's name and resolve the result again.
//
// The engine registers the handler once, in mode 0, between the first and the
// second registrations of the result, ranking and team score handlers; the
// handler ignores the mode.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <utility>

#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/rankings/rankings.h"
#include "omnixserver/pkg/events/engine/settings.h"
#include "omnixserver/pkg/events/engine/splits/splits.h"

namespace omnix::splitfields {

// What a split field reads (1 to 45) and in which format (0 to 26).
using SubFieldSplit = int64_t;
using SubFieldFormat = int64_t;

inline constexpr SubFieldSplit kGun = 1;
inline constexpr SubFieldSplit kChip = 2;
inline constexpr SubFieldSplit kTOD = 3;
inline constexpr SubFieldSplit kAuto = 4;  // the contest's own timing mode
inline constexpr SubFieldSplit kSector = 5;
inline constexpr SubFieldSplit kTimeSet = 21;
inline constexpr SubFieldSplit kAutoRank = 29;  // the context's automatic ranking
inline constexpr SubFieldSplit kOverall = 30;
inline constexpr SubFieldSplit kDistanceUnit = 45;

inline constexpr SubFieldFormat kNoFormat = 0;
inline constexpr SubFieldFormat kDecimal = 1;
inline constexpr SubFieldFormat kRounded = 2;
inline constexpr SubFieldFormat kText = 3;
inline constexpr SubFieldFormat kRank = 4;
inline constexpr SubFieldFormat kRankP = 5;
inline constexpr SubFieldFormat kRankTH = 6;
inline constexpr SubFieldFormat kMax = 7;
inline constexpr SubFieldFormat kGapTop = 8;    // 8 text, 9 rounded, 10 decimal
inline constexpr SubFieldFormat kGapPrev = 11;  // 11 to 13
inline constexpr SubFieldFormat kGapNext = 14;  // 14 to 16
inline constexpr SubFieldFormat kGapLast = 17;  // 17 to 19
inline constexpr SubFieldFormat kTop = 20;      // forward field of the first
inline constexpr SubFieldFormat kPrev = 21;
inline constexpr SubFieldFormat kLast = 22;
inline constexpr SubFieldFormat kNext = 23;
inline constexpr SubFieldFormat kMeter = 24;
inline constexpr SubFieldFormat kKM = 25;
inline constexpr SubFieldFormat kMiles = 26;

// The placeholders a name may begin with instead of a split's name.
inline constexpr std::string_view kSelector = "{Selector}";
inline constexpr std::string_view kSelectorSplits = "{Selector.Splits}";
inline constexpr std::string_view kSelectorLegs = "{Selector.Legs}";
inline constexpr std::string_view kLastSplit = "{LastSplit}";

// The gap format of a contest time format: the elements before the last
// digit of the seconds become optional ("h:mm:ss,kk" gives "H:MM:Ss,kk"),
// with "+" before it when withSign.
std::string gapTimeFormat(std::string_view format, bool withSign);

class SplitFields;

class Field final : public fields::LeafField {
 public:
  using reader = variant::RList (Field::*)(const gen::PartIDList& pids, const std::string& name,
                                           int64_t prevNext, gen::GetValueEnv* env) const;

  // Use SplitFields::newField.
  Field(std::string splitName, SubFieldSplit subField, SubFieldFormat format, bool predicted,
        int64_t prevNext, fields::FieldPtr forwardField, const SplitFields* handler,
        std::string fieldName, reader fct)
      : SplitName(std::move(splitName)),
        SubField(subField),
        SubFieldFormat(format),
        Predicted(predicted),
        PrevNext(prevNext),
        ForwardField(std::move(forwardField)),
        splitfields_(handler),
        fieldName_(std::move(fieldName)),
        fctGetValueMulti_(fct) {}

  const std::string SplitName;  // as the split table stores it, or a placeholder
  const splitfields::SubFieldSplit SubField;
  const splitfields::SubFieldFormat SubFieldFormat;
  const bool Predicted;                 // predicted split times count as times
  const int64_t PrevNext;               // offset in splits from the named one
  const fields::FieldPtr ForwardField;  // formats 20 to 23

  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override;
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  // A time text sorts by its decimal time.
  fields::FieldPtr SelfForSort(int recursionCount) const override;
  fields::Simplified Simplify(const fields::FixedValues* fixed,
                              fields::GetFieldEnv* env) const override;
  std::string ToString(bool, int) const override { return fieldName_; }

  // ---- Readers of times, distances, speeds and paces ----
  variant::RList getValueMultiTimeDecimal(const gen::PartIDList& pids, const std::string& name,
                                          int64_t prevNext, gen::GetValueEnv* env) const;
  variant::RList getValueMultiTimeRounded(const gen::PartIDList& pids, const std::string& name,
                                          int64_t prevNext, gen::GetValueEnv* env) const;
  variant::RList getValueMultiTimeText(const gen::PartIDList& pids, const std::string& name,
                                       int64_t prevNext, gen::GetValueEnv* env) const;
  variant::RList getValueMultiTimeSet(const gen::PartIDList& pids, const std::string& name,
                                      int64_t prevNext, gen::GetValueEnv* env) const;
  variant::RList getValueMultiDistance(const gen::PartIDList& pids, const std::string& name,
                                       int64_t prevNext, gen::GetValueEnv* env) const;
  variant::RList getValueMultiDistanceSector(const gen::PartIDList& pids, const std::string& name,
                                             int64_t prevNext, gen::GetValueEnv* env) const;
  variant::RList getValueMultiDistanceUnit(const gen::PartIDList& pids, const std::string& name,
                                           int64_t prevNext, gen::GetValueEnv* env) const;
  variant::RList getValueMultiProperty(const gen::PartIDList& pids, const std::string& name,
                                       int64_t prevNext, gen::GetValueEnv* env) const;
  variant::RList getValueMultiSpeed(const gen::PartIDList& pids, const std::string& name,
                                    int64_t prevNext, gen::GetValueEnv* env) const;
  variant::RList getValueMultiPace(const gen::PartIDList& pids, const std::string& name,
                                   int64_t prevNext, gen::GetValueEnv* env) const;
  variant::RList getValueMultiSpeedOrPace(const gen::PartIDList& pids, const std::string& name,
                                          int64_t prevNext, gen::GetValueEnv* env) const;
  // ---- The reader of ranks and gaps ----
  variant::RList getValueMultiRank(const gen::PartIDList& pids, const std::string& name,
                                   int64_t prevNext, gen::GetValueEnv* env) const;

 private:
  // The ranking of kinds 29 to 44 at this split; null when there is none.
  engine::RankingPtr rankingAt(const std::string& splitName, gen::GetValueEnv* env) const;
  // The time type and the distance that a speed or pace kind reads.
  int64_t speedTimeType() const;
  bool sectorDistance() const;
  // The times and the split or sector distances a speed or pace reads.
  std::pair<variant::RList, variant::DecimalList> timesAndDistances(const gen::PartIDList& pids,
                                                                    const std::string& name,
                                                                    int64_t prevNext,
                                                                    gen::GetValueEnv* env) const;

  const SplitFields* splitfields_;  // owned by the engine, outlives the field
  std::string fieldName_;           // the canonical name
  reader fctGetValueMulti_;         // null: every value empty
};

class SplitFields final : public fields::Handler {
 public:
  SplitFields(engine::Splits* splits, engine::Rankings* rankings, engine::Settings* settings,
              fields::Fields* reg)
      : Splits(splits), rankings_(rankings), settings_(settings), fields_(reg) {}

  // Any mode; the name as a split field, or refused.
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;

  fields::FieldPtr newField(std::string splitName, SubFieldSplit kind, SubFieldFormat format,
                            bool predicted, int64_t prevNext, fields::FieldPtr forward) const;
  // The automatic ranking of a split for a rank kind (30 to 44).
  engine::RankingPtr getAutoRank(const std::string& splitName, SubFieldSplit kind) const;

  engine::Splits* const Splits;
  engine::Rankings* Rankings() const { return rankings_; }
  engine::Settings* Settings() const { return settings_; }
  fields::Fields* Registry() const { return fields_; }

 private:
  // The field for the upper-cased name n when it begins with split s.
  fields::FieldPtr parseField(const std::string& s, const std::string& u, std::string_view n,
                              bool predicted, int64_t prevNext) const;

  engine::Rankings* rankings_;
  engine::Settings* settings_;
  fields::Fields* fields_;
};

// The mode part of a rank kind ("", ".TOD", ".Gun", ".Chip", ".Sector").
std::string_view rankModePart(SubFieldSplit kind);

}  // namespace omnix::splitfields
