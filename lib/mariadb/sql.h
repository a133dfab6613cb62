// The texts of the common statements built from a record's columns. Values
// never enter these texts: each becomes a "?" with its value beside it.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"
#include "lib/mariadb/record.h"
#include "lib/mariadb/value.h"

namespace omnix::mariadb {

// A statement text with the values of its "?" marks in order.
struct Statement {
  std::string text;         // the SQL text
  std::vector<Value> args;  // the values of its marks
};

// Table names go into statement texts, so they must be plain identifiers
// (letters, digits, "_", not starting with a digit).
errors::Error CheckTable(std::string_view table);
// An order goes into the text too: column names, each optionally followed by
// " ASC" or " DESC", separated by "," (with optional blanks).
errors::Error CheckOrder(std::string_view order);

// "SELECT c1,c2 FROM t[ WHERE filter][ ORDER BY order][ LIMIT limit[,maxRows]]".
// With limit or maxRows not 0: a negative limit fails with "limit must not be
// negative", else a negative maxRows with "maxRows must not be negative", both
// with error number 400.
errors::Result<std::string> SelectText(const std::vector<Column>& cols, std::string_view table,
                                       std::string_view filter, std::string_view order,
                                       int64_t limit, int64_t maxRows);
// "SELECT count(*) FROM t[ WHERE filter]".
std::string CountText(std::string_view table, std::string_view filter);
// "DELETE FROM t WHERE ID=? LIMIT 1".
std::string DeleteText(std::string_view table);

// The insert of a record's columns without ID (the server assigns it).
Statement SQLInsert(const std::vector<Column>& cols, const void* rec, std::string_view table);
// The update of every column but ID, matched by ID; "no ID found" without one.
errors::Result<Statement> SQLUpdate(const std::vector<Column>& cols, const void* rec,
                                    std::string_view table);
// The update of the columns whose member names are listed (record order),
// matched by ID. chosen is false, and nothing is to be sent, when no column is
// listed; "no ID found" for a record without ID otherwise.
struct PartialUpdate {
  Statement stmt;       // the statement when chosen
  bool chosen = false;  // at least one column was listed
};
errors::Result<PartialUpdate> SQLPartialUpdate(const std::vector<Column>& cols, const void* rec,
                                               std::string_view table,
                                               const std::vector<std::string>& fieldNames);
// The insert of every column, ID included, that overwrites the row with the
// same unique key in every column.
Statement SQLSet(const std::vector<Column>& cols, const void* rec, std::string_view table);

}  // namespace omnix::mariadb
