// Turning the raw-data options into SQL: the conditions of a select or a
// delete over rawdata, the order terms and the limit of a load.
//
// Conditions stand in a fixed order, joined by AND (see the .cpp); every
// value is a bound parameter (lists as conditions.h describes). The lists of
// PID, ID, LoopID and ChannelID restrict nothing when empty; every other
// list matches no row when empty. The status-flag conditions asked for are
// joined by OR into one condition; a code without a condition is skipped,
// wherever it stands in the list.
//
// Order: a load is always ordered, by the column that the sort code names
// and then by ID, or by ID alone, both in the one direction that
// SortDirectionReverse gives. Only names from the sort table become
// statement text: a sort code outside it fails the load with a clear error.
#pragma once

#include <string>
#include <vector>

#include "lib/log/errors/errors.h"
#include "omnixserver/pkg/database/dbmodel/raw_data.h"
#include "omnixserver/pkg/database/sqlite/conditions.h"
#include "omnixserver/pkg/database/sqlite/value.h"

namespace omnix::sqlite {

// A statement under construction: its text and the values of its placeholders.
struct Statement {
  std::string sql;        // the text so far
  std::vector<Arg> args;  // one value per placeholder of sql, in order
};

// The conditions of the options, in their fixed order.
Conditions rawDataConditions(const dbmodel::RawDataOptions& o);

// The select with the conditions of the options appended as its WHERE clause.
Statement applyRawDataColumnFilterSelect(Statement select, const dbmodel::RawDataOptions& o);
// The delete with the same conditions as the select.
Statement applyRawDataColumnFilterDelete(Statement del, const dbmodel::RawDataOptions& o);

// The select with its ORDER BY terms appended. Fails for a sort code that
// names no column.
errors::Result<Statement> applySortOrder(Statement select, const dbmodel::RawDataOptions& o);

// The select with LIMIT and OFFSET appended when the options ask for them.
Statement applyRawDataLimit(Statement select, const dbmodel::RawDataOptions& o);

}  // namespace omnix::sqlite
