// Choice functions: a value per participant picked from the parameters.
//
// if(condition; value if true; value if false), also written IIF(...):
// the branches are evaluated only for the participants that take them, so an
// expensive branch costs nothing for the others. A missing third parameter
// gives the empty value where the condition does not hold; parameters after
// the third are never evaluated. A literal condition folds the call to the
// branch it takes.
//
// switch(condition 1; value 1; condition 2; value 2; ...): the value of the
// first condition that holds. Each condition is evaluated only for the
// participants that no earlier condition took, each value only for those its
// condition took; there is no default branch, so an unpaired last parameter
// is never evaluated.
//
// choose(index; value 1; value 2; ...): the value parameter the integer index
// names (1 the first); other indexes give the empty value. A literal index
// evaluates only the chosen parameter, whose list comes back as it is.
//
// first(...), last(...): the first (last) parameter whose value is filled,
// that is neither the empty value nor an empty text; each parameter is
// evaluated only for the participants still without a value.
//
// nz(value): a typed list as it is; in a generic list the empty value
// becomes the integer 0.
//
// Eval(text): each participant's text resolved as a field name or formula
// and evaluated for that participant alone. The texts often come from
// participants' own data, so Eval keeps them away from what must not follow
// from such data: a text that calls a function which reads a setting named by
// the formula, fetches a URL or writes a change link is refused (the empty
// value), Eval inside evaluated texts nests only kMaxEvalNesting deep, and
// the texts are resolved through the registry's bounded cache of texts from
// data (Fields::GetDataField), so that a flood of distinct texts cannot push
// the event's own formulas out of its parse cache.
#pragma once

#include <span>
#include <string>
#include <string_view>

#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

class FuncIf final : public Function, public FuncWithSimplify, public FuncWithPossibleValues {
 public:
  void AddDependency(dependency::Dependency&, std::span<const fields::FieldPtr>) const override {}
  std::string_view GetName() const override { return "if"; }
  FuncType GetType() const override { return kFuncTypeFunction; }
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;
  variant::RList PossibleValues(const FuncParams& params) const override;
};

class FuncSwitch final : public NamedFunction,
                         public FuncWithSimplify,
                         public FuncWithPossibleValues {
 public:
  FuncSwitch() : NamedFunction("switch") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;
  variant::RList PossibleValues(const FuncParams& params) const override;
};

class FuncChoose final : public NamedFunction,
                         public FuncWithSimplify,
                         public FuncWithPossibleValues {
 public:
  FuncChoose() : NamedFunction("choose") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;
  variant::RList PossibleValues(const FuncParams& params) const override;
};

// first and last: one class, taking the parameters from either end.
class FuncFirst final : public NamedFunction {
 public:
  explicit FuncFirst(bool fromLast = false)
      : NamedFunction(fromLast ? "last" : "first"), fromLast_(fromLast) {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;

 private:
  bool fromLast_;  // true: "last"
};

class FuncNz final : public NamedFunction {
 public:
  FuncNz() : NamedFunction("nz") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
};

// How deeply Eval may run inside a text that Eval evaluates: a participant's
// text "Eval([Comment])" standing in its own Comment would otherwise recurse
// until the stack runs out.
inline constexpr int kMaxEvalNesting = 8;
// The functions a text evaluated by Eval may not call (any letter case):
// reading a setting by name, fetching a URL, writing a change link.
inline constexpr std::string_view kEvalRefusedFunctions[] = {"setting", "openURL", "ChangeLink"};

class FuncEval final : public NamedFunction {
 public:
  explicit FuncEval(fields::Fields* registry);
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;

  // The field Eval evaluates for a text (a literal empty value for a text
  // that calls a refused function; null when nothing resolves it).
  fields::FieldPtr Resolve(const std::string& text) const;

 private:
  fields::Fields* registry_;  // the event's field registry; may be null
};

// The objects of the choice functions.
FunctionPtr NewFuncIf(const Services& services);
FunctionPtr NewFuncSwitch(const Services& services);
FunctionPtr NewFuncChoose(const Services& services);
FunctionPtr NewFuncFirst(const Services& services);
FunctionPtr NewFuncLast(const Services& services);
FunctionPtr NewFuncNz(const Services& services);
FunctionPtr NewFuncEval(const Services& services);

}  // namespace omnix::functions
