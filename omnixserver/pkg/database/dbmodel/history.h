// The history table of the event file: one row per change of a participant
// field, and the filter of the operations that read, count or delete rows.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "model/date/time.h"
#include "omnixserver/pkg/database/dbmodel/options.h"

namespace omnix::dbmodel {

// One row of the history table.
struct History {
  int64_t ID = 0;           // row ID
  int64_t PID = 0;          // the participant's record ID
  date::Time Timestamp;     // when the change was made, with its zone
  int64_t Field = 0;        // number of the changed field
  std::string OldValue;     // value before, as text
  std::string NewValue;     // value after, as text
  std::string User;         // who made the change
  std::string Application;  // connection name of the job that made it
};

// Filter on the history table. A condition applies only when its flag is
// set; a list condition keeps rows whose column is one of the listed values.
struct HistoryOptions {
  bool IDFilter = false;            // ID in the list ID
  bool PIDFilter = false;           // PID in the list PID
  bool ContestFilter = false;       // the participant belongs to Contest (deletes only)
  bool FromFilter = false;          // Timestamp at or after From
  bool ToFilter = false;            // Timestamp at or before To
  bool FieldFilter = false;         // Field in the list Field
  bool OffsetFilter = false;        // Offset rows skipped
  bool LimitFilter = false;         // at most Limit rows
  bool OrderByFilter = false;       // sorted by the clause OrderBy
  bool OldValuesFilter = false;     // OldValue in the list OldValues
  bool NewValuesFilter = false;     // NewValue in the list NewValues
  bool ApplicationsFilter = false;  // Application in the list Applications
  bool UsersFilter = false;         // User in the list Users

  std::vector<int64_t> ID;                // row IDs
  std::vector<int64_t> PID;               // participant record IDs
  int64_t Contest = 0;                    // contest ID
  date::Time From;                        // earliest timestamp, inclusive
  date::Time To;                          // latest timestamp, inclusive
  std::vector<int64_t> Field;             // field numbers
  int64_t Offset = 0;                     // rows skipped
  int64_t Limit = 0;                      // maximum number of rows
  std::string OrderBy;                    // sort clause
  std::vector<std::string> OldValues;     // old values
  std::vector<std::string> NewValues;     // new values
  std::vector<std::string> Applications;  // application names
  std::vector<std::string> Users;         // user names
};

using HistoryOption = Option<HistoryOptions>;

}  // namespace omnix::dbmodel
