// Participant columns: a formula that names a column of the participant
// record (LASTNAME, Bib, dateOfBirth, ...) in any case gets a field whose
// values are that column of each participant of the evaluated list.
//
// The names and numbers are the participant table's column vocabulary
// (participant::FieldNumber / FieldName, 0 to 300): other components read
// SubField of a participant field to learn which column it stands for, for
// instance to write a value back. SEX and GENDER are one column.
//
// Chain order: the engine registers this handler first (mode 0, without the
// registry's container), so a column name is never resolved by a later kind.
// The one exception is LANGUAGE, which the handler declines while the event
// has a custom field of that name (or alternative name), so that the name
// reaches the custom-field kind further down the chain.
//
// Bank data and the password are never read out in the clear: IBAN and
// ACCOUNTNO answer their masked forms (all but the last three bytes, then
// "XXX", as IBANX and AccountNoX do), and PASSWORD answers the stored hash,
// or the empty text for a participant whose stored text is no hash (a
// temporary copy keeps its password as typed until it is saved).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/customfields.h"
#include "omnixserver/pkg/events/engine/fields/filter_terms.h"
#include "omnixserver/pkg/events/engine/fields/kindframe/kind_field.h"
#include "omnixserver/pkg/events/engine/participants.h"
#include "omnixserver/pkg/events/memdb/participants/participant/fields.h"

namespace omnix::participantfields {

// Names longer than this are no column names.
inline constexpr size_t kMaxNameLen = 50;

class Field final : public kindframe::KindField, public fields::FilterTermSource {
 public:
  // A value routine: the participant list and context to one entry each.
  using subFieldFct = variant::RList (Field::*)(const gen::PartIDList&, gen::GetValueEnv*) const;

  // Use ParticipantFields::newField.
  Field(participant::SubField subField, subFieldFct fct,
        std::shared_ptr<engine::Participants> participants)
      : SubField(subField), fctGetValueMulti(fct), participants_(std::move(participants)) {}

  // The participant column number.
  const participant::SubField SubField;
  // The value routine of the column, bound when the field is built.
  const subFieldFct fctGetValueMulti;

  void AddDependency(dependency::Dependency& d) const override;
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  // The column's upper-case name; empty for a number without a column.
  std::string ToString(bool returnTree, int offset) const override;
  // A participant column: the AND-chain filter answers a bib through the bib
  // index and an equality through a value index.
  fields::FilterTerm AsFilterTerm() const override {
    return {fields::FilterTermKind::kParticipantColumn, 0, SubField};
  }

  // ---- Value routines ----
  // A record column read unchanged (Get is a member of the participant).
  template <class T, auto Get>
  variant::RList getValueMultiColumn(const gen::PartIDList& pids, gen::GetValueEnv* env) const;
  // A bank account column in its masked form.
  template <auto Get>
  variant::RList getValueMultiMasked(const gen::PartIDList& pids, gen::GetValueEnv* env) const;
  variant::RList getValueMultiPassword(const gen::PartIDList& pids, gen::GetValueEnv* env) const;
  variant::RList getValueMultiPID(const gen::PartIDList& pids, gen::GetValueEnv* env) const;

 private:
  // The participants of pids in order (none where there is no record); the
  // table error is logged.
  std::vector<participants::ParticipantPtr> records(const gen::PartIDList& pids) const;

  std::shared_ptr<engine::Participants> participants_;  // the participant entity
};

// Whether s has the form of a stored password hash (32 hexadecimal digits).
bool IsPasswordHash(std::string_view s);

class ParticipantFields final : public fields::Handler {
 public:
  // participants: the engine's participant entity; customFields: the custom
  // field definitions, read only to let LANGUAGE give way (may be null).
  ParticipantFields(std::shared_ptr<engine::Participants> participants,
                    std::shared_ptr<engine::CustomFields> customFields)
      : Participants(std::move(participants)), customFields_(std::move(customFields)) {}

  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;

  // The field of the column number; null for a number without a column.
  fields::FieldPtr newField(participant::SubField subField) const;

  const std::shared_ptr<engine::Participants> Participants;  // the participant entity

 private:
  std::shared_ptr<engine::CustomFields> customFields_;  // custom field definitions
};

}  // namespace omnix::participantfields
