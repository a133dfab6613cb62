// The twenty infix operators of the formula language.
//
//   symbol   priority  assoc.  left  n-ary  spaced   result
//   &        1         yes     yes   yes    yes      texts joined
//   :        2         no      yes   no     no       a * 60 + b
//   ^        3         no      no    yes    no       power, right to left
//   * / \ %  4         * only  yes   * only no       arithmetic
//   + -      5         + only  yes   no     no       arithmetic
//   = <> < > <= >=  6  no      no    no     no       truth values
//   IN NIN   6         no      no    no     yes      value in a range text
//   AND      7         yes     yes   no     yes      truth values, short-circuit
//   XOR      8         yes     yes   no     yes      truth values
//   OR       9         yes     yes   no     yes      truth values, short-circuit
//
// A smaller priority binds tighter; the parser makes the loosest operator the
// root, ties going to the rightmost, so chains of one priority group from the
// left. The associativity flags only steer where the text form needs
// parentheses.
//
// Every operator works on whole columns and never reports an error: a wrong
// number of operands or an unusable value gives a defined default (false for
// the truth operators, empty values for the arithmetic ones, empty texts for
// "&"). The arithmetic follows the list arithmetic of the value types. Every
// operator folds literal operands into a literal when a formula is simplified
// (Simplify), computing exactly what evaluation would.
//
// The objects hold no state beyond the event's settings (comparisons read the
// collator and "&" the date layout at every evaluation) and are shared by all
// formulas and threads of an event.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/functions/function.h"

namespace omnix::functions {

// What every operator shares: its constant properties, no dependencies of
// its own, and constant folding.
class OperatorBase : public Operator, public FuncWithSimplify {
 public:
  struct Props {
    std::string_view name;  // the symbol
    int priority;           // GetPriority
    bool associative;       // IsAssociative
    bool leftAssociative;   // IsLeftAssociative
    bool multiOperand;      // MultiOperandCapable
    bool spaced;            // AddSpace
  };
  explicit OperatorBase(const Props& p) : p_(p) {}

  void AddDependency(dependency::Dependency&, std::span<const fields::FieldPtr>) const override {}
  bool AddSpace() const override { return p_.spaced; }
  std::string_view GetName() const override { return p_.name; }
  int GetPriority() const override { return p_.priority; }
  FuncType GetType() const override { return kFuncTypeOperator; }
  bool IsAssociative() const override { return p_.associative; }
  bool IsLeftAssociative() const override { return p_.leftAssociative; }
  bool MultiOperandCapable() const override { return p_.multiOperand; }

 protected:
  // The literal that evaluating this operator over the literal operands
  // gives (the operands must all be literals).
  fields::Simplified fold(std::span<const fields::FieldPtr> literals) const;

 private:
  Props p_;  // the constant properties
};

// ---- Comparisons ----------------------------------------------------------

// "=", "<>", "<", ">", "<=", ">=": exactly two operands, compared value by
// value; any other count gives false everywhere.
class CompareOperator : public OperatorBase {
 public:
  enum class Op { kEQ, kNE, kLT, kGT, kLE, kGE };
  CompareOperator(const Props& p, Op op, fields::Settings* settings)
      : OperatorBase(p), op_(op), settings_(settings) {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;

 private:
  Op op_;                       // which comparison
  fields::Settings* settings_;  // collator source of the orderings; may be null
};

class FuncEQ final : public CompareOperator {
 public:
  FuncEQ();
};
class FuncNE final : public CompareOperator {
 public:
  FuncNE();
};
class FuncLT final : public CompareOperator {
 public:
  explicit FuncLT(fields::Settings* settings);
};
class FuncGT final : public CompareOperator {
 public:
  explicit FuncGT(fields::Settings* settings);
};
class FuncLE final : public CompareOperator {
 public:
  explicit FuncLE(fields::Settings* settings);
};
class FuncGE final : public CompareOperator {
 public:
  explicit FuncGE(fields::Settings* settings);
};

// ---- Truth operators ------------------------------------------------------

// AND: the second operand is evaluated only for the participants whose first
// operand is true.
class FuncAND final : public OperatorBase {
 public:
  FuncAND();
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;
};

// OR: the second operand is evaluated only for the participants whose first
// operand is false.
class FuncOR final : public OperatorBase {
 public:
  FuncOR();
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;
};

class FuncXOR final : public OperatorBase {
 public:
  FuncXOR();
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;
};

// ---- Membership -------------------------------------------------------------

// IN, NIN: the first operand's values against the second operand's range
// texts ("1-3;5"); further operands are ignored.
class FuncIN : public OperatorBase {
 public:
  FuncIN();
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;

 protected:
  FuncIN(const Props& p, bool negate) : OperatorBase(p), negate_(negate) {}

 private:
  bool negate_ = false;  // NIN
};

class FuncNIN final : public FuncIN {
 public:
  FuncNIN();
};

// ---- Arithmetic -----------------------------------------------------------

// "+", "-", "*", "/", the backslash, "%", "^": the list arithmetic of the
// value types over whole columns.
class ArithmeticOperator : public OperatorBase {
 public:
  enum class Op { kPlus, kMinus, kMult, kDiv, kDivInt, kMod, kExp };
  ArithmeticOperator(const Props& p, Op op) : OperatorBase(p), op_(op) {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;

 protected:
  // Every combination of the two operands' possible values, in order (the
  // first operand's values outside); no list when an operand knows none.
  variant::RList possibleValues(const FuncParams& params) const;

 private:
  // a op b element-wise (may use a's or b's storage).
  variant::RList apply(const variant::RList& a, const variant::RList& b) const;

  Op op_;  // which operation
};

class FuncPlus final : public ArithmeticOperator, public FuncWithPossibleValues {
 public:
  FuncPlus();
  variant::RList PossibleValues(const FuncParams& params) const override {
    return possibleValues(params);
  }
};
class FuncMinus final : public ArithmeticOperator, public FuncWithPossibleValues {
 public:
  FuncMinus();
  variant::RList PossibleValues(const FuncParams& params) const override {
    return possibleValues(params);
  }
};
class FuncMult final : public ArithmeticOperator, public FuncWithPossibleValues {
 public:
  FuncMult();
  variant::RList PossibleValues(const FuncParams& params) const override {
    return possibleValues(params);
  }
};
class FuncDiv final : public ArithmeticOperator, public FuncWithPossibleValues {
 public:
  FuncDiv();
  variant::RList PossibleValues(const FuncParams& params) const override {
    return possibleValues(params);
  }
};
class FuncDivInt final : public ArithmeticOperator {
 public:
  FuncDivInt();
};
class FuncMod final : public ArithmeticOperator {
 public:
  FuncMod();
};
class FuncExp final : public ArithmeticOperator {
 public:
  FuncExp();
};

// ":": minutes and seconds, a:b = a * 60 + b; 1:30:15 = (1 * 60 + 30) * 60 + 15.
class FuncTimeOp final : public OperatorBase, public OperatorWithParameterToString {
 public:
  FuncTimeOp();
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;
  // An integer literal with at least two digits (5 as 05), anything else in
  // its own text form.
  std::string ParameterToString(bool returnTree, int offset,
                                const fields::FieldPtr& param) const override;
};

// ---- Text -----------------------------------------------------------------

// "&": the operands' texts joined, dates in the event's date layout.
class FuncConcat final : public OperatorBase {
 public:
  explicit FuncConcat(fields::Settings* settings);
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;

 private:
  fields::Settings* settings_;  // date layout source; may be null
};

// The twenty operators of one event; settings (may be null) serve the
// orderings and "&".
std::vector<OperatorPtr> NewOperators(fields::Settings* settings);

}  // namespace omnix::functions
