// The change history of participant fields and its queries.
#pragma once

#include <cstdint>
#include <string>
#include <tuple>
#include <vector>

#include "model/date/time.h"
#include "model/datetime/datetime.h"
#include "model/records/codec.h"
#include "model/variant/variant.h"

namespace omnix::model {

// One change of a participant field.
struct HistoryEntry {
  int64_t ID = 0;             // history record ID
  int64_t Bib = 0;            // bib of the participant
  int64_t PartID = 0;         // participant record ID
  date::Time DateTime;        // when the change was made
  std::string FieldName;      // the field changed
  variant::Variant OldValue;  // value before
  variant::Variant NewValue;  // value after
  std::string User;           // the history user of the job that made the change
  std::string Application;    // connection name of that job

  static constexpr auto JsonFields() {
    using T = HistoryEntry;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Bib", &T::Bib),
                      json::Field("PartID", &T::PartID),
                      json::Field("DateTime", &T::DateTime),
                      json::Field("FieldName", &T::FieldName),
                      json::Field("OldValue", &T::OldValue),
                      json::Field("NewValue", &T::NewValue),
                      json::Field("User", &T::User),
                      json::Field("Application", &T::Application)};
  }
};

// How many history entries a participant has.
struct HistoryCount {
  int64_t PID = 0;    // internal participant number
  int64_t Count = 0;  // its history entries

  static constexpr auto JsonFields() {
    using T = HistoryCount;
    return std::tuple{json::Field("PID", &T::PID), json::Field("Count", &T::Count)};
  }
};

// The participants a history query looks at.
struct HistoryParticipantFilter {
  std::vector<int64_t> ID;       // participant record IDs
  std::vector<int64_t> Contest;  // contest IDs
  std::string Expression;        // filter formula

  static constexpr auto JsonFields() {
    using T = HistoryParticipantFilter;
    return std::tuple{json::Field("ID", &T::ID), json::Field("Contest", &T::Contest),
                      json::Field("Expression", &T::Expression)};
  }
};

// Conditions of a history query.
struct HistoryFilter {
  std::vector<int64_t> ID;               // history record IDs
  std::vector<std::string> Field;        // fields changed
  std::vector<std::string> OldValue;     // values before
  std::vector<std::string> NewValue;     // values after
  std::vector<std::string> Application;  // connection names
  std::vector<std::string> User;         // history users
  datetime::DateTime From;               // start of the time span
  datetime::DateTime To;                 // end of the time span
  HistoryParticipantFilter Participant;  // the participants looked at

  static constexpr auto JsonFields() {
    using T = HistoryFilter;
    return std::tuple{json::Field("ID", &T::ID),
                      json::Field("Field", &T::Field),
                      json::Field("OldValue", &T::OldValue),
                      json::Field("NewValue", &T::NewValue),
                      json::Field("Application", &T::Application),
                      json::Field("User", &T::User),
                      json::Field("From", &T::From),
                      json::Field("To", &T::To),
                      json::Field("Participant", &T::Participant)};
  }
};

}  // namespace omnix::model
