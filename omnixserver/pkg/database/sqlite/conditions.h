// The conditions of WHERE clauses that the queries of the large tables build
// from their options and ID lists.
// Every value of a condition is a bound parameter. A list of
// values (IDs, participants, field numbers, texts) is one condition; how it
// is bound depends on what it holds:
//
//   integers  column IN (SELECT value FROM json_each(?)), the whole list as
//             one JSON array. A statement may hold at most 32766 parameters
//             (SQLite's default), and lists of 50 000 participant or
//             detection IDs are ordinary; one parameter per list keeps any
//             length working and keeps the statement text, and so the
//             prepared statement, the same for every length.
//   texts     column IN (?, ?, ...), one parameter per text, up to
//             kMaxInlineTexts; a longer list is compared by the hex form of
//             the column's bytes against one JSON array of hex texts, so
//             that every text matches byte for byte, whether or not it is
//             valid UTF-8 (JSON could not carry it otherwise).
//
// Two kinds of list condition exist, and they differ in what an empty list
// means: intsToWhereClause and bytesToWhereClause give "1=1" for an empty
// list, which restricts nothing; IntsIn and TextsIn match no row for one.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "omnixserver/pkg/database/sqlite/value.h"

namespace omnix::sqlite {

// ---- Conditions ----------------------------------------------------------------

// Texts in a list condition bound one parameter each; longer lists travel as
// one JSON parameter. Small enough that the text lists of one statement (raw
// data has four) stay far below SQLite's 32766 parameters, large enough that
// every list a person picks goes the plain way.
inline constexpr size_t kMaxInlineTexts = 1000;

// One condition of a WHERE clause and the values of its "?" placeholders, in order.
struct Condition {
  std::string text;       // the condition, e.g. "PID IN (SELECT value FROM json_each(?))"
  std::vector<Arg> args;  // one value per placeholder of text
};

// Conditions joined by AND, in the order they were added.
class Conditions {
 public:
  void Add(Condition c);
  void Add(std::string text, std::initializer_list<Arg> args = {});
  bool empty() const { return texts_.empty(); }
  // The conditions joined by " AND "; empty when there are none.
  std::string Text() const;
  // Appends " WHERE " and Text() to sql, or nothing when there are no conditions.
  void AppendWhere(std::string& sql) const;
  // The values of every placeholder, in the order of Text().
  const std::vector<Arg>& Args() const { return args_; }
  std::vector<Arg>& Args() { return args_; }

 private:
  std::vector<std::string> texts_;  // the conditions
  std::vector<Arg> args_;           // their values, in order
};

// "1=1" for an empty list (every row meets it); otherwise column IN the
// numbers.
Condition intsToWhereClause(std::string_view column, std::span<const int64_t> ints);
// As intsToWhereClause, for values 0 to 255.
Condition bytesToWhereClause(std::string_view column, std::span<const uint8_t> bytes);
// column IN the numbers; an empty list matches no row.
Condition IntsIn(std::string_view column, std::span<const int64_t> ints);
// column IN the texts, compared byte for byte; an empty list matches no row.
Condition TextsIn(std::string_view column, std::span<const std::string> texts);

}  // namespace omnix::sqlite
