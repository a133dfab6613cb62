// The field contract of the formula language.
//
// Everything that can be evaluated for the participants of an open event is a
// Field: a column of the participant record, a literal, a result time, a
// ranking, a user-defined field, a whole formula. A Handler turns a name into
// a field; the registry (fields.h) asks an ordered chain of handlers and keeps
// what they answer.
//
// Evaluation is column-wise: GetValueMulti is asked for a whole participant
// list and gives one value per participant, element i belonging to pids[i].
// The list it gives belongs to the caller, who may overwrite it (the list
// arithmetic of the operators builds its result in its operands), so a field
// never hands out a list it keeps.
//
// Fields are immutable once built (the container below re-resolves under its
// own lock) and are shared freely between threads through FieldPtr. They are
// always made with std::make_shared, so that Self can hand out the field
// itself.
//
// Formula evaluation reports no errors: a field that cannot compute gives
// empty values.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "model/date/time.h"
#include "model/variant/collator.h"
#include "model/variant/list.h"
#include "model/variant/variant.h"
#include "omnixserver/pkg/events/engine/dependencies/dependency/dependency.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::fields {

class Field;
using FieldPtr = std::shared_ptr<const Field>;

// The mode a handler's chain entry hands to the handler.
using IsFieldMode = int;
// Every name form the handler knows.
inline constexpr IsFieldMode kModeAll = 0;
// Only fixed and numbered names.
inline constexpr IsFieldMode kModeFixedNames = 1;
// Only names that users gave to configured items.
inline constexpr IsFieldMode kModeUserNames = 2;

// The order of one sort column of a query.
using SortMode = int;
inline constexpr SortMode kSortAscending = 0;
inline constexpr SortMode kSortDescending = 1;
inline constexpr SortMode kSortAscendingCaseSensitive = 2;
inline constexpr SortMode kSortDescendingCaseSensitive = 3;

// How deeply formulas may nest. A formula comes from users and clients, and
// the parser and every walk over a formula tree recurse, so both limits keep
// a hostile or broken text from exhausting a thread's stack (the evaluation
// tasks run on pool threads with a few MiB of stack).
//
// Nested formula levels being parsed at once: parentheses, brackets and call
// parameters. Each level costs several parser frames, and formulas that
// people write stay far below this.
inline constexpr int64_t kMaxParseNesting = 100;
// Height of a formula tree: operator chains such as [A] OR [B] OR ... build
// one level per operator, so long generated conditions stay possible; walks
// over the tree cost one or two small frames per level.
inline constexpr int64_t kMaxFormulaHeight = 1000;

// Thrown by the parser when a formula nests beyond the limits above. Only the
// parser throws and catches it, at the outermost formula level, which logs it
// and declines the whole text; it never leaves the formula language.
class NestingLimitExceeded : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The parse-time context, handed from the registry to handlers and fields.
// Callers may pass none (a null pointer).
struct GetFieldEnv {
  // Names of the user-defined functions being expanded.
  std::vector<std::string> UDFNameStack;
  // Nesting depth of call levels of the formula parser.
  int64_t ExpressionDepth = 0;
  // Parse without simplifying and without touching the parse cache.
  bool NoSimplification = false;
  // Parse as usual but without reading or filling the parse cache: texts
  // taken from participants' data (Fields::GetDataField), which must not
  // push the event's own formulas out of the cache.
  bool NoCache = false;
  // Counter of simplification steps.
  int64_t SimplificationSteps = 0;
  // Formula levels being parsed at once on this context (kMaxParseNesting).
  int64_t ParseNesting = 0;
};

// Parameter values fixed for one simplification: upper-case name to value.
using FixedValues = std::map<std::string, variant::Variant, std::less<>>;

// The answer of HasPositionX.
struct PositionX {
  int64_t n = -1;   // the number of leading columns forming the groups
  bool ok = false;  // whether the field is or contains a position field
};

// The answer of Simplify: a replacement, or none.
struct Simplified {
  FieldPtr field;   // the simpler replacement; null when ok is false
  bool ok = false;  // whether something was simplified
};

// The field contract: twelve operations.
class Field : public std::enable_shared_from_this<Field> {
 public:
  virtual ~Field() = default;

  // Adds the entity IDs of every calculated entity whose data the field
  // reads, and sets the record's flags.
  virtual void AddDependency(dependency::Dependency& d) const = 0;
  // An independent copy; formula nodes copy their parameters too.
  virtual FieldPtr Copy() const = 0;
  // The members of pids for which the field is true, in the order of pids.
  virtual gen::PartIDList Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const = 0;
  // The value for one participant.
  virtual variant::Variant GetValue(gen::PartID pid, gen::GetValueEnv* env) const = 0;
  // One value per element of pids, in order; exactly as many as pids.
  virtual variant::RList GetValueMulti(const gen::PartIDList& pids,
                                       gen::GetValueEnv* env) const = 0;
  // Whether this node or a node below calls one of the named functions
  // (names compared without regard to case).
  virtual bool HasFunction(std::span<const std::string> names, GetFieldEnv* env) const = 0;
  // (n, true) when the field is or contains a position field counting within
  // groups of the first n columns; (-1, false) otherwise.
  virtual PositionX HasPositionX(GetFieldEnv* env) const = 0;
  // The values the field can take where they can be listed; no list (an
  // absent RList) otherwise. Kinds that recurse hand the count on.
  virtual variant::RList PossibleValues(int recursionCount) const = 0;
  // The field that actually evaluates: a container gives its resolved field,
  // most kinds themselves.
  virtual FieldPtr Self(GetFieldEnv* env) const = 0;
  // The field to sort by in place of this one.
  virtual FieldPtr SelfForSort(int recursionCount) const = 0;
  // A simpler replacement, or none; fixed holds parameter values fixed for
  // this evaluation (may be null).
  virtual Simplified Simplify(const FixedValues* fixed, GetFieldEnv* env) const = 0;
  // The text form; with returnTree, calls lay out their parameters one per
  // line, indented 4 more than offset.
  virtual std::string ToString(bool returnTree, int offset) const = 0;
};

// The answer of a handler.
struct HandlerResult {
  FieldPtr field;         // the field of the name; null when not accepted
  bool accepted = false;  // whether the handler knows the name
};

// A name resolver of the registry's chain. It decides by itself which names
// it knows (case folding, length limits and patterns are its own business).
class Handler {
 public:
  virtual ~Handler() = default;
  virtual HandlerResult GetField(std::string_view name, IsFieldMode mode, GetFieldEnv* env) = 0;
};

// What the formula language reads of the event's settings: the registry and
// the comparison operators order texts with the collator, the text operator
// writes dates in the event's date layout, the date, pace and speed functions
// read single settings and the event's time zone. Everything is read at every
// use, so a changed setting takes effect at the next evaluation. Implemented
// by the engine's settings wrapper; may be called from any thread.
class Settings {
 public:
  virtual ~Settings() = default;
  // A new collator (ignoring case) for the event's collation language.
  virtual variant::Collator GetCollator() = 0;
  // The date layout of the event's "SpecialDateFormat"; empty for the
  // standard text form of dates.
  virtual std::string GoDateFormat() = 0;
  // The event-wide setting of the name in the kind it is stored in; the
  // empty value when there is none or it cannot be read (a read error is
  // logged by the settings table).
  virtual variant::Variant GetValueNoError(std::string_view name) = 0;
  // The event's time zone ("EventTimeZone", else the machine's zone).
  virtual date::Location TimeZone() = 0;
  // The dependency entity ID of the settings table: a formula that reads a
  // setting depends on it, so that any saved setting marks the formula.
  virtual int64_t EntityID() = 0;
};

// The members of pids whose value of field is true, in the order of pids
// (duplicates kept): the shared filter of most field kinds.
gen::PartIDList FilterPartIDs(const gen::PartIDList& pids, const Field& field,
                              gen::GetValueEnv* env);

}  // namespace omnix::fields
