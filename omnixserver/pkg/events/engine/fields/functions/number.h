// Number functions: arithmetic per participant on top of the value lists.
//
//   abs(value)            absolute value in the value's own kind; a text read
//                         as a number, the empty value where it is none
//   int(value)            the leading number cut toward zero ("12.5kg": 12)
//   round(value; places)  a decimal rounded half away from zero to 0 to 3
//                         places; other place counts leave it unchanged
//   sqrt(value)           the float square root; empty below 0
//   val(value)            the numeric value (a text's leading number)
//   min(...), max(...)    the least / greatest value by the value order
//                         without collation
//   quersumme(value)      the sum of the decimal digits of the value's text
//   inrange(n; ranges)    the integer against a range text ("1-5;7")
//   match(value; pattern) integers and truth values against a range text,
//                         everything else as a search in its text
//   ordinal(n)            1st, 2nd, 3rd, ...; empty for 0 and below
//   sepaAmount(lines)     the amount on the line "<record ID>;<amount>"
//
// A call without the parameters it needs gives its default list. abs, int,
// sqrt, val and ordinal fold a literal first parameter to the literal that
// evaluation would give.
#pragma once

#include "omnixserver/pkg/events/engine/fields/fields.h"
#include "omnixserver/pkg/events/engine/fields/functions/func_base.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

// abs and val: a list operation of the value lists.
class FuncAbs final : public NamedFunction, public FuncWithSimplify {
 public:
  explicit FuncAbs(bool val = false) : NamedFunction(val ? "val" : "abs"), val_(val) {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;

 private:
  variant::RList apply(const variant::RList& l) const { return val_ ? l.Val() : l.Abs(); }
  bool val_;  // true: "val"
};

class FuncInt final : public NamedFunction, public FuncWithSimplify {
 public:
  FuncInt() : NamedFunction("int") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;
};

class FuncRound final : public NamedFunction {
 public:
  FuncRound() : NamedFunction("round") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
};

class FuncSqrt final : public NamedFunction, public FuncWithSimplify {
 public:
  FuncSqrt() : NamedFunction("sqrt") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;
};

// min and max.
class FuncMin final : public NamedFunction {
 public:
  explicit FuncMin(bool max = false) : NamedFunction(max ? "max" : "min"), max_(max) {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;

 private:
  bool max_;  // true: "max"
};

class FuncQuersumme final : public NamedFunction {
 public:
  FuncQuersumme() : NamedFunction("quersumme") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
};

class FuncInRange final : public NamedFunction {
 public:
  FuncInRange() : NamedFunction("inrange") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
};

class FuncMatch final : public NamedFunction {
 public:
  FuncMatch() : NamedFunction("match") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
};

class FuncOrdinal final : public NamedFunction, public FuncWithSimplify {
 public:
  FuncOrdinal() : NamedFunction("ordinal") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv* env) const override;
};

// Reads the participant's record ID through the field "ID".
class FuncSepaAmount final : public NamedFunction {
 public:
  explicit FuncSepaAmount(fields::Fields* registry)
      : NamedFunction("sepaAmount"), registry_(registry) {}
  void AddDependency(dependency::Dependency& d,
                     std::span<const fields::FieldPtr> params) const override;
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override;

 private:
  fields::Fields* registry_;  // the event's field registry; may be null
};

FunctionPtr NewFuncAbs(const Services& services);
FunctionPtr NewFuncInt(const Services& services);
FunctionPtr NewFuncRound(const Services& services);
FunctionPtr NewFuncSqrt(const Services& services);
FunctionPtr NewFuncVal(const Services& services);
FunctionPtr NewFuncMin(const Services& services);
FunctionPtr NewFuncMax(const Services& services);
FunctionPtr NewFuncQuersumme(const Services& services);
FunctionPtr NewFuncInRange(const Services& services);
FunctionPtr NewFuncMatch(const Services& services);
FunctionPtr NewFuncOrdinal(const Services& services);
FunctionPtr NewFuncSepaAmount(const Services& services);

}  // namespace omnix::functions
