// The history table of the event file (one row per change of a participant
// field) and its row record; its conditions come from conditions.h.
#pragma once

#include <array>
#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "model/date/time.h"
#include "omnixserver/pkg/database/dbmodel/history.h"
#include "omnixserver/pkg/database/sqlite/accessor.h"
#include "omnixserver/pkg/database/sqlite/conditions.h"
#include "omnixserver/pkg/database/sqlite/value.h"

namespace omnix::sqlite {

// ---- The history table ---------------------------------------------------------

// One row of history in storage form.
struct historySQL {
  int64_t ID = 0;           // entry ID, given by the file on insert
  int64_t PID = 0;          // the participant's record ID
  date::Time Timestamp;     // the change's instant, UTC, whole milliseconds
  int64_t Field = 0;        // number of the changed field
  std::string OldValue;     // value before, as text
  std::string NewValue;     // value after, as text
  std::string User;         // who made the change
  std::string Application;  // through which application

  dbmodel::History model() const;
};

// The row of an entry: the timestamp in UTC, rounded to the nearest
// millisecond (halves up).
historySQL newHistorySQL(const dbmodel::History& h);

// The entry with its field names, for messages:
// "{ID:0 PID:3 Timestamp:2024-05-01 08:30:12+00:00 Field:17 OldValue:a ...}".
std::string historyText(const dbmodel::History& h);

// The columns of every select of history rows, in order.
inline constexpr std::array<Column<historySQL>, 8> kHistoryColumns = {{
    {"ID", &historySQL::ID},
    {"PID", &historySQL::PID},
    {"Timestamp", &historySQL::Timestamp},
    {"Field", &historySQL::Field},
    {"OldValue", &historySQL::OldValue},
    {"NewValue", &historySQL::NewValue},
    {"User", &historySQL::User},
    {"Application", &historySQL::Application},
}};

// What a history statement takes of the options: the load and the count
// ignore the contest; the delete joins the participants to honour it.
enum class HistoryStatement { kSelect, kDelete };

// The conditions of the options, in their fixed order.
Conditions historyConditions(const dbmodel::HistoryOptions& o, HistoryStatement kind);

// The ORDER BY clause of a load: the text when it names one column of the
// history table, optionally followed by a blank and ASC or DESC (either
// case); anything else would become statement text, so it fails.
errors::Result<std::string> historyOrderBy(std::string_view orderBy);

}  // namespace omnix::sqlite
