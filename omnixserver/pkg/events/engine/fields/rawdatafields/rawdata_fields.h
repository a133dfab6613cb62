// Raw data fields: a formula reads the raw passing that its caller is
// processing (a trigger payload, the raw data export): its columns one by one
// (RD_Time, RD_Transponder, RD_Hits, ...) and three whole-record texts that
// exporters send to other systems: two semicolon-separated line formats
// (RD_Record, RD_RecordV2) and a JSON object (RD_RecordJSON).
//
// The passing is not a participant's: the caller puts it into the context
// (CurrentRawDataEntry) before it evaluates, and every participant of the
// list reads the same value. Without a passing every value is empty.
//
// The engine registers the handler once, with mode 0 and without the
// registry's container (the names never change their meaning), early in the
// chain; it depends on no calculated entity.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "model/records/raw_data.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/leaf_field.h"
#include "omnixserver/pkg/events/memdb/gen/part_ids.h"

namespace omnix::rawdatafields {

// What a raw data field reads (1 to 31).
using subFieldRawData = int64_t;

class Field final : public fields::LeafField {
 public:
  // Use RawDataFields::newField.
  Field(subFieldRawData subField, std::string fieldName, std::shared_ptr<gen::PartIDs> partIDs)
      : subField_(subField), fieldName_(std::move(fieldName)), partIDs_(std::move(partIDs)) {}

  subFieldRawData SubField() const { return subField_; }

  void AddDependency(dependency::Dependency&) const override {}
  fields::FieldPtr Copy() const override { return std::make_shared<Field>(*this); }
  variant::RList GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const override;
  std::string ToString(bool, int) const override { return fieldName_; }

  // The field's value for one passing.
  variant::Variant valueOf(const model::RawData& rd) const;

 private:
  subFieldRawData subField_;               // what is read
  std::string fieldName_;                  // the text form
  std::shared_ptr<gen::PartIDs> partIDs_;  // finds a passing's bib; may be null
};

// The bib of the participant whose record ID the passing holds; 0 when no
// participant has it.
int64_t BibOf(const model::RawData& rd, const gen::PartIDs* partIDs);

// The record texts: the first and second line formats and the JSON object.
std::string passingRecordV1(const model::RawData& rd, int64_t bib);
std::string passingRecordV2(const model::RawData& rd, int64_t bib);
std::string passingRecordJSON(const model::RawData& rd, int64_t bib);

class RawDataFields final : public fields::Handler {
 public:
  // partIDs: the event's participant numbers (may be null: every bib is 0).
  explicit RawDataFields(std::shared_ptr<gen::PartIDs> partIDs) : partIDs_(std::move(partIDs)) {}

  fields::HandlerResult GetField(std::string_view name, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;

  fields::FieldPtr newField(subFieldRawData code) const;

 private:
  std::shared_ptr<gen::PartIDs> partIDs_;  // the event's participant numbers
};

}  // namespace omnix::rawdatafields
