// Team score fields: a formula names what a team score calculator worked out
// for a participant's team: the team's rank and its four team times, the
// member's place in the team and whether it scored, team and member lap
// statistics, and values of other members or of single laps.
//
//   TS3.Rank                the team's rank in team score 3
//   Relay Cup.TeamLaps.Count the lap count of the team in "Relay Cup"
//   TS1.P(2).Bib, TS1.P2.Bib the bib of the team's second member
//   TS1.TeamLap(3).Gun      the gun time text of the team's third lap
//   TS1.Lap(2).P.Bib        the member's own second lap: a field of the member
//
// The engine registers one handler twice, both entries containerised: mode 1
// (TS<n>.) after the numbered result and ranking names, mode 2 (team score
// names) after the result and ranking names given by users.
//
// A field stores nothing and computes nothing: every read asks the team
// score's calculator for the whole participant list. The field keeps the
// team score's ID and looks the calculator up at each read, so a deleted team
// score reads empty values and a new calculator is used at once.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/engine/teamscores/teamscores.h"

namespace omnix::teamscorefields {

// What a team score field reads: 0 to 64 (see kKinds in the source).
using subFieldTeamScore = int64_t;
inline constexpr subFieldTeamScore kPosition = 0;
inline constexpr subFieldTeamScore kRank = 1;
inline constexpr subFieldTeamScore kRankP = 2;
inline constexpr subFieldTeamScore kRankTH = 3;
inline constexpr subFieldTeamScore kTimeText = 10;
inline constexpr subFieldTeamScore kDecimalTime = 11;
inline constexpr subFieldTeamScore kScored = 12;
inline constexpr subFieldTeamScore kLapTimeTeamNumber = 36;
inline constexpr subFieldTeamScore kParticipantField = 62;  // P(e).f
inline constexpr subFieldTeamScore kTeamLap = 63;           // TeamLap(e)...
inline constexpr subFieldTeamScore kLap = 64;               // Lap(e)...

using LapFieldType = teamscores::calculator::LapFieldType;

// Longer names are no team score names.
inline constexpr size_t kMaxNameLen = 100;

class TeamScoreFields;

class Field final : public fields::LeafField {
 public:
  // Use TeamScoreFields::newField.
  Field(int64_t tsID, subFieldTeamScore subField, LapFieldType lapField, std::string forwardField,
        int index, fields::FieldPtr indexField, const TeamScoreFields* handler,
        std::string fieldName, bool sourceByName)
      : TSID(tsID),
        SubField(subField),
        lapField_(lapField),
        forwardField_(std::move(forwardField)),
        index_(index),
        indexField_(std::move(indexField)),
        teamScoresFields_(handler),
        fieldName_(std::move(fieldName)),
        sourceByName_(sourceByName) {}

  const int64_t TSID;                // the team score
  const subFieldTeamScore SubField;  // what is read

  // Kinds 63 and 64: which value of the lap; 0 otherwise.
  LapFieldType LapField() const { return lapField_; }
  // The team time 1 to 4 of the team-time kinds; 0 otherwise.
  int Index() const { return index_; }
  // The forwarded participant field's name as written; empty when none.
  const std::string& ForwardText() const { return forwardField_; }
  // The expression of the member position or lap number (kinds 62 to 64).
  const fields::FieldPtr& IndexField() const { return indexField_; }
  // The registry's field for the forwarded name, resolved at each call.
  fields::FieldPtr ForwardField() const;

  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  // Rank texts (3., 3rd) sort by the numeric team rank.
  fields::FieldPtr SelfForSort(int recursionCount) const override;
  fields::Simplified Simplify(const fields::FixedValues* fixed,
                              fields::GetFieldEnv* env) const override;
  std::string ToString(bool, int) const override { return fieldName_; }

 private:
  LapFieldType lapField_;
  std::string forwardField_;
  int index_;
  fields::FieldPtr indexField_;              // shared by copies
  const TeamScoreFields* teamScoresFields_;  // owned by the engine, outlives the field
  std::string fieldName_;                    // the text form
  bool sourceByName_;                        // named by the team score's name
};

class TeamScoreFields final : public fields::Handler {
 public:
  // teamScores: the event's team score set; reg: the registry that resolves
  // index expressions and forwarded fields. Both outlive the handler.
  TeamScoreFields(std::shared_ptr<engine::TeamScores> teamScores, fields::Fields* reg)
      : TeamScores(std::move(teamScores)), fields_(reg) {}

  // Mode 0 and 1: TS<n>.<sub-field>; mode 2: <team score name>.<sub-field>.
  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;

  // The field of a sub-field text (as written) of team score tsID.
  fields::HandlerResult getSubField(int64_t tsID, std::string_view subField, bool byName) const;
  fields::FieldPtr newField(subFieldTeamScore kind, int64_t tsID, int index,
                            fields::FieldPtr indexField, LapFieldType lapField, bool byName,
                            std::string forward) const;

  const std::shared_ptr<engine::TeamScores> TeamScores;
  fields::Fields* Registry() const { return fields_; }

 private:
  fields::Fields* fields_;
};

// The parameter text between the opening parenthesis that text begins with
// and its closing one; empty when text does not begin with "(" or the
// parameter does not close. Parentheses inside [...] do not count.
std::string splitParam(std::string_view text);

}  // namespace omnix::teamscorefields
