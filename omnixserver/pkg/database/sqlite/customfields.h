// The tables of the event's own participant fields: customFields holds the
// definitions, customFieldValues the value of a field for one participant.
// Their row records, conversions and column descriptions; the operations are
// in customfields_queries.cpp and customfieldvalues_queries.cpp.
//
// Group and Default are SQL keywords, so every statement writes them in
// square brackets. A value row has no ID of its own: it is keyed by field and
// participant, and its foreign keys to both (ON DELETE CASCADE, ON UPDATE
// CASCADE) remove it with either.
#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "model/records/definitions.h"
#include "omnixserver/pkg/database/dbmodel/custom_field_value.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"

namespace omnix::sqlite {

// One row of customFields in storage form; the fields lie in column order and
// bear the columns' names.
struct customFieldSQL {
  int64_t ID = 0;           // field number
  std::string Name;         // field name used in formulas
  std::string AltName;      // alternative name
  std::string Label;        // label text
  std::string Group;        // column [Group]: group shown in forms
  int64_t FieldType = 0;    // the kind of value (CustomFieldType) as its number
  bool Enabled = false;     // field in use
  std::string Config;       // kind-specific configuration
  int64_t OrderPos = 0;     // position
  std::string Default;      // column [Default]: default value
  std::string Placeholder;  // placeholder text of inputs
  bool Mandatory = false;   // a value is required
  int64_t MinLen = 0;       // minimum length, characters
  int64_t MaxLen = 0;       // maximum length, characters

  // A new CustomField from the row.
  model::CustomField model() const;
};

// The row of a custom field definition.
customFieldSQL newCustomFieldSQL(const model::CustomField& f);

// The columns in load order; the upsert writes all but ID in this order.
inline constexpr std::array<Column<customFieldSQL>, 14> kCustomFieldColumns = {{
    {"ID", &customFieldSQL::ID},
    {"Name", &customFieldSQL::Name},
    {"AltName", &customFieldSQL::AltName},
    {"Label", &customFieldSQL::Label},
    {"[Group]", &customFieldSQL::Group},
    {"FieldType", &customFieldSQL::FieldType},
    {"Enabled", &customFieldSQL::Enabled},
    {"Config", &customFieldSQL::Config},
    {"OrderPos", &customFieldSQL::OrderPos},
    {"[Default]", &customFieldSQL::Default},
    {"Placeholder", &customFieldSQL::Placeholder},
    {"Mandatory", &customFieldSQL::Mandatory},
    {"MinLen", &customFieldSQL::MinLen},
    {"MaxLen", &customFieldSQL::MaxLen},
}};

// Every definition by position; equal positions come as the file gives them.
inline constexpr Table<customFieldSQL> kCustomFieldsTable{
    "customFields", kCustomFieldColumns, {}, "", "OrderPos"};

// The value record serves as its own row record.
inline constexpr std::array<Column<dbmodel::CustomFieldValue>, 3> kCustomFieldValueColumns = {{
    {"FieldID", &dbmodel::CustomFieldValue::FieldID},
    {"PID", &dbmodel::CustomFieldValue::PID},
    {"Value", &dbmodel::CustomFieldValue::Value},
}};

// Every value of every field, in no particular order.
inline constexpr Table<dbmodel::CustomFieldValue> kCustomFieldValuesTable{
    "customFieldValues", kCustomFieldValueColumns, {}, "", ""};
// The values of one field (the placeholder), in no particular order.
inline constexpr Table<dbmodel::CustomFieldValue> kCustomFieldValuesOfFieldTable{
    "customFieldValues", kCustomFieldValueColumns, {}, "FieldID = ?", ""};

}  // namespace omnix::sqlite
