// Ranking fields: a formula names what a ranking worked out for a
// participant: the rank (Rank2), the rank with a point (Rank2.P, "3."), the
// English ordinal (Rank2.Th, "3rd"), the number of places of its group
// (Rank2.Max, RankMax2), and the value of another field for the participant
// one place ahead, one place behind, at the first or at the last place of its
// group (Rank2.Prev.Bib, Rank2.Top1Text for the time text of result 1).
//
// A ranking is named by number, by the name a user gave it (Overall,
// Overall.P, OverallTH, Overall.Top.Bib) or as AutoRank, the ad-hoc ranking
// the list being evaluated brings along in its context (ranking -1).
//
// The engine registers one handler twice, both entries containerised: mode 1
// (numbered names) after the numbered result names, mode 2 (user names and
// AutoRank) after the result names given by users.
//
// A field stores no ranks: every read asks the ranking's calculator for the
// whole participant list; a ranking that no longer exists, or AutoRank
// without an ad-hoc ranking in the context, reads empty values.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/filter_terms.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/rankings/rankings.h"

namespace omnix::rankingfields {

// What a ranking field reads.
using subFieldRanking = int64_t;
inline constexpr subFieldRanking kRank = 0;    // the rank; -1 when not ranked
inline constexpr subFieldRanking kRankP = 1;   // the rank and "."; empty when not ranked
inline constexpr subFieldRanking kRankTH = 2;  // the English ordinal; empty when not ranked
inline constexpr subFieldRanking kMax = 3;     // places in the participant's group
inline constexpr subFieldRanking kPrev = 4;    // the forward field one place ahead
inline constexpr subFieldRanking kNext = 5;    // the forward field one place behind
inline constexpr subFieldRanking kTop = 6;     // the forward field at the first place
inline constexpr subFieldRanking kLast = 7;    // the forward field at the last place

// The ranking of the calculation context.
inline constexpr int64_t kAutoRankID = -1;
// Longer names are no ranking names.
inline constexpr size_t kMaxNameLen = 100;

class RankingFields;

class Field final : public fields::LeafField, public fields::FilterTermSource {
 public:
  using reader = variant::RList (Field::*)(const gen::PartIDList&, int64_t,
                                           gen::GetValueEnv*) const;

  // Use RankingFields::newField.
  Field(int64_t rankID, subFieldRanking subField, std::string forwardField,
        const RankingFields* handler, reader fct, std::string fieldName, bool sourceByName)
      : RankID(rankID),
        SubField(subField),
        forwardField_(std::move(forwardField)),
        rankingFields_(handler),
        fctGetValueMulti_(fct),
        fieldName_(std::move(fieldName)),
        sourceByName_(sourceByName) {}

  // The ranking; -1 for the ad-hoc ranking of the calculation context (a
  // list that reads such a field needs its ad-hoc ranking).
  const int64_t RankID;
  // What is read.
  const subFieldRanking SubField;

  // The registry's field of the forward text (codes 4 to 7), resolved at
  // each call; null for the other codes.
  fields::FieldPtr ForwardField() const;
  // The forward text as it was given (upper case).
  const std::string& ForwardText() const { return forwardField_; }

  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  // The texts (3., 3rd) sort by the numeric rank.
  fields::FieldPtr SelfForSort(int recursionCount) const override;
  fields::Simplified Simplify(const fields::FixedValues* fixed,
                              fields::GetFieldEnv* env) const override;
  std::string ToString(bool, int) const override { return fieldName_; }
  fields::FilterTerm AsFilterTerm() const override {
    return {fields::FilterTermKind::kRanking, RankID, SubField};
  }

  // ---- Readers ----
  variant::RList getValueMultiRanks(const gen::PartIDList& pids, int64_t id,
                                    gen::GetValueEnv* env) const;
  variant::RList getValueMultiRanksP(const gen::PartIDList& pids, int64_t id,
                                     gen::GetValueEnv* env) const;
  variant::RList getValueMultiRanksTH(const gen::PartIDList& pids, int64_t id,
                                      gen::GetValueEnv* env) const;
  variant::RList getValueMultiRanksMax(const gen::PartIDList& pids, int64_t id,
                                       gen::GetValueEnv* env) const;
  variant::RList getValueMultiPosition(const gen::PartIDList& pids, int64_t id,
                                       gen::GetValueEnv* env) const;

 private:
  // The calculator for this evaluation; null when there is none.
  engine::RankingPtr calculatorOf(int64_t id, gen::GetValueEnv* env) const;

  std::string forwardField_;            // codes 4 to 7: the field read at the other place
  const RankingFields* rankingFields_;  // the handler; owned by the engine, outlives the field
  reader fctGetValueMulti_;             // the reader of SubField, bound when built
  std::string fieldName_;               // the text form
  bool sourceByName_;                   // named by the ranking's name or as AutoRank
};

class RankingFields final : public fields::Handler {
 public:
  // rankings: the event's ranking set; reg: the registry that resolves the
  // forward fields. Both owned by the engine, which outlives the handler.
  RankingFields(std::shared_ptr<engine::Rankings> rankings, fields::Fields* reg)
      : Rankings(std::move(rankings)), fields_(reg) {}

  // Mode 0 every name form, 1 numbered names, 2 user names and AutoRank.
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;

  // The field for a sub-field text after a ranking (upper case); none when
  // the text is no sub-field.
  fields::HandlerResult getSubField(int64_t rankID, std::string_view subField, bool byName) const;
  fields::FieldPtr newField(int64_t rankID, subFieldRanking code, std::string forward,
                            bool byName) const;

  const std::shared_ptr<engine::Rankings> Rankings;  // the event's rankings
  fields::Fields* Registry() const { return fields_; }

 private:
  // Whether a stored ranking has this ID.
  bool exists(int64_t id) const;

  fields::Fields* fields_;  // the event's registry
};

}  // namespace omnix::rankingfields
