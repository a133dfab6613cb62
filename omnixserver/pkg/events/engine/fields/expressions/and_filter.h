// andFilter: the filter of a condition's AND chain.
//
// Filtering a list by a condition such as [Contest]=2 AND [Rank1]<=10 would
// cost one evaluation of every term for every participant. The filter splits
// the condition into the terms of its AND chain and narrows the candidates
// first with what an index or a calculator answers at once:
//   1. a bib ([Bib]=123, an integer literal): the bib index;
//   2. a rank range of one ranking ([Rank1]>0 AND [Rank1]<=10, or [Rank1]=3);
//   3. a rank range or member position of one team score;
//   4. equalities on participant columns ([Contest]=2), through value
//      indexes, while at least kMinIndexCandidates candidates remain;
//   5. a result time being set ([T1.TIMESET] as a condition).
// Every other term is evaluated afterwards, in written order, on the
// narrowed list only, and evaluation stops as soon as the list is empty. A
// bib no participant has, or a ranking or result without calculator, ends
// the filter with an empty list before any term is evaluated.
//
// Only terms written directly in the chain are narrowed: a parenthesised
// comparison arrives as a container and is evaluated like any other term. A
// user field in the chain contributes the terms of its own formula.
//
// After an index step the answer follows that index's order, not the order
// of the list given; the participants are the right ones either way.
//
// A filter is built per call on a term list of its own; the node is never
// changed, and indexes and calculators take their own locks.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/expressions/expression.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::expressions {

// Candidates below this many are filtered by evaluating equality terms rather
// than by creating or consulting a value index: for a few participants the
// evaluation is cheaper than an index's upkeep.
inline constexpr size_t kMinIndexCandidates = 100;
// Terms and nodes one filter splits at most (see flatten).
inline constexpr int64_t kMaxFlattenSteps = 10000;
// The upper bound of a rank range that gives none.
inline constexpr int64_t kOpenRankBound = 2147483647;

class andFilter {
 public:
  // A rank range of one ranking or team score.
  struct Range {
    int64_t id = 0;        // the ranking's or team score's ID
    int64_t from = 0;      // lowest rank
    int64_t to = 0;        // highest rank (team score: 0 for none)
    int64_t position = 0;  // team score: member position, 0 for none
  };
  // An equality on a participant column.
  struct ColumnEqual {
    fields::FieldPtr field;  // the participant field
    variant::Variant value;  // the literal it equals
  };

  // The terms of node's chain, with the references of node.
  static andFilter newAndFilter(const Expression& node);

  // The members of pids for which the whole condition holds.
  gen::PartIDList Filter(gen::PartIDList pids, gen::GetValueEnv* env);

  // ---- The steps, in the order Filter takes them ----
  void flattenExpression(const fields::FieldPtr& term);
  std::optional<int64_t> extractBib();
  std::optional<Range> extractRankRange();
  std::optional<Range> extractTeamScoreRange();
  std::optional<ColumnEqual> extractPartFieldEqual();
  std::optional<int64_t> extractResultTimeSet();

  // The terms still to evaluate (tests).
  const std::vector<fields::FieldPtr>& Items() const { return items_; }

 private:
  // The node and its literal when term is a value comparison: an Expression
  // node itself (not a container) with two parameters, the second directly a
  // literal.
  struct ValueCompare {
    const Expression* node = nullptr;           // the comparison
    const variant::Variant* literal = nullptr;  // its second parameter's value
  };
  static std::optional<ValueCompare> isValueCompare(const fields::FieldPtr& term);
  void flatten(const fields::FieldPtr& term, int64_t depth);
  void removeItem(size_t i);
  void removeNilItems();

  Refs refs_;                            // indexes, calculators, participants
  std::vector<fields::FieldPtr> items_;  // the chain's terms, in written order
  int64_t flattenSteps_ = 0;             // nodes visited by flatten so far
};

}  // namespace omnix::expressions
