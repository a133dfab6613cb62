// What the filter of AND chains (expressions/and_filter.h) needs to know of
// field kinds and calculators that can answer a condition without evaluating
// it participant by participant.
//
// A field kind that an index or a calculator can answer implements
// FilterTermSource and says what it is: a column of the participant record,
// the rank of a ranking, a team score value, or a result value. The filter
// reads nothing else of it, so the formula language needs none of those kinds
// to build.
//
// The calculators are reached through FilterCalculators, which the engine
// implements over its rankings, team scores and results.
#pragma once

#include <cstdint>
#include <optional>

#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::fields {

// The kinds of field the AND-chain filter narrows through.
enum class FilterTermKind {
  kNone,               // anything else
  kParticipantColumn,  // a column of the participant record
  kRanking,            // a value of a ranking
  kTeamScore,          // a value of a team score
  kResult,             // a value of a result
};

// The column number of the bib in the participant record.
inline constexpr int64_t kBibColumn = 41;
// Sub-fields the filter recognises.
inline constexpr int64_t kRankingSubFieldRank = 0;        // the plain rank
inline constexpr int64_t kTeamScoreSubFieldPosition = 0;  // a member's position in its team
inline constexpr int64_t kTeamScoreSubFieldRank = 1;      // its team's rank
inline constexpr int64_t kResultSubFieldTimeSet = 4;      // the time is set (TIMESET, POSITIVE)

// What a field is for the filter.
struct FilterTerm {
  FilterTermKind kind = FilterTermKind::kNone;  // what the field is
  // The ranking's ID (-1: the automatic ranking of the calculation context),
  // the team score's ID or the result's ID; 0 for a participant column.
  int64_t id = 0;
  // The column number of a participant field, else the kind's sub-field.
  int64_t subField = 0;
};

// Implemented by the field kinds above.
class FilterTermSource {
 public:
  virtual ~FilterTermSource() = default;
  virtual FilterTerm AsFilterTerm() const = 0;
};

// Implemented by fields that stand for a formula of their own (user fields):
// the filter splits that formula's AND chain as if it were written in place.
class ForwardingField {
 public:
  virtual ~ForwardingField() = default;
  // The parsed formula; null when it cannot be parsed.
  virtual FieldPtr ForwardField(GetFieldEnv* env) const = 0;
};

// The filter's view of what FilterTermSource of a field says (kNone for every
// other field, and for none).
inline FilterTerm FilterTermOf(const FieldPtr& f) {
  const auto* s = dynamic_cast<const FilterTermSource*>(f.get());
  return s != nullptr ? s->AsFilterTerm() : FilterTerm{};
}

// The calculators of the engine, as the AND-chain filter asks them.
class FilterCalculators {
 public:
  virtual ~FilterCalculators() = default;
  // The participants of ranking rankID whose rank lies in from..to; none when
  // the ranking has no calculator.
  virtual std::optional<gen::PartIDList> RankedPIDs(int64_t rankID, int64_t from, int64_t to,
                                                    gen::GetValueEnv* env) = 0;
  // The members of the teams of team score tsID ranked from..to (to 0 or
  // less: no upper bound), or with position above 0 only the member at that
  // position of each; empty when the team score has no calculator.
  virtual gen::PartIDList TeamScorePIDs(int64_t tsID, int64_t from, int64_t to, int64_t position,
                                        gen::GetValueEnv* env) = 0;
  // The participants whose time of result resultID is set; none when the
  // result has no calculator.
  virtual std::optional<gen::PartIDList> TimeSetPIDs(int64_t resultID, gen::GetValueEnv* env) = 0;
};

}  // namespace omnix::fields
