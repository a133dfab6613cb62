// One row of the event file's custom field values: the value of one custom
// field for one participant. It is row record and model record at once.
#pragma once

#include <cstdint>
#include <string>

namespace omnix::dbmodel {

struct CustomFieldValue {
  int64_t FieldID = 0;  // ID of the custom field definition
  // The participant's record ID (ID of the participants table), not the dense
  // participant number of the in-memory tables.
  int64_t PID = 0;
  std::string Value;  // the value's text form

  bool operator==(const CustomFieldValue&) const = default;
};

}  // namespace omnix::dbmodel
