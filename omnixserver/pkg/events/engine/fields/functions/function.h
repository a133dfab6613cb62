// The interfaces of formula functions and operators.
//
// A formula call name(p1; p2; ...) and an operator chain a + b are both an
// expression node (package expressions) whose Function does the work. A
// function object takes whole columns and gives a column: GetValueMulti is
// asked for a participant list and evaluates its parameters through the
// calling node, seen as FuncParams, usually all at once with EvalParams, but
// it may evaluate only some of them, or some for a part of the participants
// (AND, if, switch).
//
// One object serves every call of its name in every formula and on every
// thread at once: function objects hold no per-call state, only references
// to engine entities, which lock themselves.
//
// Optional capabilities (FuncWithSimplify, FuncWithPossibleValues,
// FuncWithSubField, OperatorWithParameterToString) are separate interfaces
// that the node detects on the object at run time.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/variant/list.h"
#include "omnixserver/pkg/events/engine/dependencies/dependency/dependency.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/memdb/gen/get_value_env.h"
#include "omnixserver/pkg/events/memdb/gen/part_id.h"

namespace omnix::functions {

// How a function is written.
using FuncType = int;
// A call name(p1; p2; ...): every function and user-defined function.
inline constexpr FuncType kFuncTypeFunction = 0;
// Written between its operands.
inline constexpr FuncType kFuncTypeOperator = 1;

// The calling node as a function sees it.
class FuncParams {
 public:
  virtual ~FuncParams() = default;
  // Every parameter evaluated for pids: one list per parameter, in parameter
  // order, each with one value per participant. The lists belong to the
  // caller (the function), which may overwrite them.
  virtual std::vector<variant::RList> EvalParams(const gen::PartIDList& pids,
                                                 gen::GetValueEnv* env) const = 0;
  // The parameter fields, in order.
  virtual const std::vector<fields::FieldPtr>& GetParams() const = 0;
};

class Function {
 public:
  virtual ~Function() = default;
  // Adds the calculated entities the function reads beyond its parameters
  // (the node adds the parameters' own dependencies afterwards).
  virtual void AddDependency(dependency::Dependency& d,
                             std::span<const fields::FieldPtr> params) const = 0;
  // The name in the function's own letter case ("if", "TFirst", "dAvg");
  // the registry files it under its upper-case form.
  virtual std::string_view GetName() const = 0;
  virtual FuncType GetType() const = 0;
  // One value per participant of pids, in order.
  virtual variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                       gen::GetValueEnv* env) const = 0;
};
using FunctionPtr = std::shared_ptr<const Function>;

// An operator: a function written between its operands.
class Operator : public Function {
 public:
  // Whether the symbol is written with a blank on each side and recognised
  // by the parser only after a blank, a tab, ")", "]", "#" or a double quote.
  virtual bool AddSpace() const = 0;
  // A smaller number binds tighter.
  virtual int GetPriority() const = 0;
  virtual bool IsAssociative() const = 0;
  virtual bool IsLeftAssociative() const = 0;
  // Whether a chain of this one operator becomes one node with all operands.
  virtual bool MultiOperandCapable() const = 0;
};
using OperatorPtr = std::shared_ptr<const Operator>;

// A replacement for a whole call, typically a literal when all parameters
// are literals, offered when a formula is simplified.
class FuncWithSimplify {
 public:
  virtual ~FuncWithSimplify() = default;
  virtual fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                                      fields::GetFieldEnv* env) const = 0;
};

// The values a call can take; no list (an absent RList) when unknown.
class FuncWithPossibleValues {
 public:
  virtual ~FuncWithPossibleValues() = default;
  virtual variant::RList PossibleValues(const FuncParams& params) const = 0;
};

// The answer of ParseSubfield.
struct SubField {
  FunctionPtr function;  // the function configured for the sub-field
  std::string text;      // the call text without the sub-field
  bool ok = false;       // whether the call text ended in a known sub-field
};

// A call followed by a sub-field, such as T(101).TIMESET.
class FuncWithSubField {
 public:
  virtual ~FuncWithSubField() = default;
  virtual SubField ParseSubfield(std::string_view callText) const = 0;
  // The sub-field as the call's text form writes it behind the closing
  // parenthesis (".Text"); empty for none. Text forms key value indexes, so
  // calls that differ only in the sub-field must not share one.
  virtual std::string_view SubFieldText() const { return {}; }
};

// An operator that writes its operands in a form of its own inside the
// formula's text form (":" pads integer literals to two digits).
class OperatorWithParameterToString {
 public:
  virtual ~OperatorWithParameterToString() = default;
  virtual std::string ParameterToString(bool returnTree, int offset,
                                        const fields::FieldPtr& param) const = 0;
};

// A function that the event's users defined (user fields with parameters).
// Implemented by the user fields of the engine; the expression node needs
// these operations to search it and to inline literal arguments. A function
// whose formula calls itself holds itself through its parsed formula, so
// whoever drops the definitions releases their parsed formulas.
class UserDefinedFunction : public Function {
 public:
  // The declared parameter names, in order.
  virtual const std::vector<std::string>& Params() const = 0;
  // The formula text as defined.
  virtual const std::string& Expression() const = 0;
  // The parsed formula (parsed on first use).
  virtual fields::FieldPtr ExpressionField(fields::GetFieldEnv* env) const = 0;
  // Whether the formula calls one of the named functions.
  virtual bool HasFunction(std::span<const std::string> names, fields::GetFieldEnv* env) const = 0;
};

// The event's user-defined functions, as the function registry and the
// expression node reach them.
class UserFunctions {
 public:
  virtual ~UserFunctions() = default;
  // The user-defined function filed under the name (any letter case); null
  // when there is none.
  virtual std::shared_ptr<const UserDefinedFunction> GetFunction(std::string_view name) = 0;
  // A function built from these parts with this event's user-fields entity
  // and field registry (a partly applied function made by simplification).
  virtual std::shared_ptr<const UserDefinedFunction> NewUserDefinedFunction(
      std::string name, std::vector<std::string> params, std::string expression,
      fields::FieldPtr parsed) = 0;
};

}  // namespace omnix::functions
