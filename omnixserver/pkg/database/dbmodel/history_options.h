// The options of the history operations: each stores one restriction in a
// HistoryOptions record and raises its flag.
//
//   conn.HistoryLoadWithOptions({HistoryOptionWithPID({3, 7}),
//                                HistoryOptionWithField({17}),
//                                HistoryOptionWithOrderBy("Timestamp DESC")});
//
// A later option of the same kind replaces what an earlier one stored.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "model/date/time.h"
#include "omnixserver/pkg/database/dbmodel/history.h"

namespace omnix::dbmodel {

// Entries with one of these entry IDs; an empty list restricts nothing.
inline HistoryOption HistoryOptionWithID(std::vector<int64_t> ids) {
  return [ids = std::move(ids)](HistoryOptions& o) {
    o.ID = ids;
    o.IDFilter = true;
  };
}

// Entries of one of these participant record IDs; an empty list restricts nothing.
inline HistoryOption HistoryOptionWithPID(std::vector<int64_t> pids) {
  return [pids = std::move(pids)](HistoryOptions& o) {
    o.PID = pids;
    o.PIDFilter = true;
  };
}

// Entries of the participants of this contest (honoured by the delete only).
inline HistoryOption HistoryOptionWithContest(int64_t contest) {
  return [contest](HistoryOptions& o) {
    o.Contest = contest;
    o.ContestFilter = true;
  };
}

// Entries made at this instant or later.
inline HistoryOption HistoryOptionWithFrom(date::Time from) {
  return [from](HistoryOptions& o) {
    o.From = from;
    o.FromFilter = true;
  };
}

// Entries made at this instant or earlier.
inline HistoryOption HistoryOptionWithTo(date::Time to) {
  return [to](HistoryOptions& o) {
    o.To = to;
    o.ToFilter = true;
  };
}

// Entries of one of these field numbers; an empty list matches no entry.
inline HistoryOption HistoryOptionWithField(std::vector<int64_t> fields) {
  return [fields = std::move(fields)](HistoryOptions& o) {
    o.Field = fields;
    o.FieldFilter = true;
  };
}

// Skips this many entries of a load.
inline HistoryOption HistoryOptionWithOffset(int64_t offset) {
  return [offset](HistoryOptions& o) {
    o.Offset = offset;
    o.OffsetFilter = true;
  };
}

// Loads at most this many entries.
inline HistoryOption HistoryOptionWithLimit(int64_t limit) {
  return [limit](HistoryOptions& o) {
    o.Limit = limit;
    o.LimitFilter = true;
  };
}

// Orders a load: a column name of the history table, optionally followed by
// a blank and ASC or DESC ("Timestamp DESC").
inline HistoryOption HistoryOptionWithOrderBy(std::string orderBy) {
  return [orderBy = std::move(orderBy)](HistoryOptions& o) {
    o.OrderBy = orderBy;
    o.OrderByFilter = true;
  };
}

// Entries whose old value is one of these texts; an empty list matches no entry.
inline HistoryOption HistoryOptionWithOldValues(std::vector<std::string> values) {
  return [values = std::move(values)](HistoryOptions& o) {
    o.OldValues = values;
    o.OldValuesFilter = true;
  };
}

// Entries whose new value is one of these texts; an empty list matches no entry.
inline HistoryOption HistoryOptionWithNewValues(std::vector<std::string> values) {
  return [values = std::move(values)](HistoryOptions& o) {
    o.NewValues = values;
    o.NewValuesFilter = true;
  };
}

// Entries made through one of these applications; an empty list matches no entry.
inline HistoryOption HistoryOptionWithApplications(std::vector<std::string> applications) {
  return [applications = std::move(applications)](HistoryOptions& o) {
    o.Applications = applications;
    o.ApplicationsFilter = true;
  };
}

// Entries made by one of these users; an empty list matches no entry.
inline HistoryOption HistoryOptionWithUsers(std::vector<std::string> users) {
  return [users = std::move(users)](HistoryOptions& o) {
    o.Users = users;
    o.UsersFilter = true;
  };
}

}  // namespace omnix::dbmodel
