// The arithmetic operators "+", "-", "*", "/", the backslash, "%", "^" and
// the time operator ":".
//
// The element rules are those of the list arithmetic of the value types: an
// empty operand or a text that is no number gives an empty value, an integer
// divided by an integer gives a float, a zero divisor gives an empty value,
// decimals stay decimals where the result is exact, dates move by days.
#include <algorithm>

#include "lib/helpers/format/format.h"
#include "omnixserver/pkg/events/engine/fields/functions/literal_params.h"
#include "omnixserver/pkg/events/engine/fields/functions/operators.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::functions {

namespace {

constexpr OperatorBase::Props kPlus{"+", 5, true, true, false, false};
constexpr OperatorBase::Props kMinus{"-", 5, false, true, false, false};
constexpr OperatorBase::Props kMult{"*", 4, true, true, true, false};
constexpr OperatorBase::Props kDiv{"/", 4, false, true, false, false};
constexpr OperatorBase::Props kDivInt{"\\", 4, false, true, false, false};
constexpr OperatorBase::Props kMod{"%", 4, false, true, false, false};
constexpr OperatorBase::Props kExp{"^", 3, false, false, true, false};
constexpr OperatorBase::Props kTime{":", 2, false, true, false, false};

// Seconds per minute of the time operator.
constexpr int64_t kSecondsPerMinute = 60;

using Op = ArithmeticOperator::Op;

}  // namespace

FuncPlus::FuncPlus() : ArithmeticOperator(kPlus, Op::kPlus) {}
FuncMinus::FuncMinus() : ArithmeticOperator(kMinus, Op::kMinus) {}
FuncMult::FuncMult() : ArithmeticOperator(kMult, Op::kMult) {}
FuncDiv::FuncDiv() : ArithmeticOperator(kDiv, Op::kDiv) {}
FuncDivInt::FuncDivInt() : ArithmeticOperator(kDivInt, Op::kDivInt) {}
FuncMod::FuncMod() : ArithmeticOperator(kMod, Op::kMod) {}
FuncExp::FuncExp() : ArithmeticOperator(kExp, Op::kExp) {}

variant::RList ArithmeticOperator::apply(const variant::RList& a, const variant::RList& b) const {
  switch (op_) {
    case Op::kPlus:
      return a.Plus(b);
    case Op::kMinus:
      return a.Minus(b);
    case Op::kMult:
      return a.Mult(b);
    case Op::kDiv:
      return a.Div(b);
    case Op::kDivInt:
      return a.DivInt(b);
    case Op::kMod:
      return a.Mod(b);
    case Op::kExp:
      return a.Exp(b);
  }
  return {};
}

variant::RList ArithmeticOperator::GetValueMulti(const gen::PartIDList& pids,
                                                 const FuncParams& params,
                                                 gen::GetValueEnv* env) const {
  const size_t count = params.GetParams().size();
  const bool folds = op_ == Op::kPlus || op_ == Op::kMult || op_ == Op::kExp;
  if (folds ? count == 0 : count != 2) return variant::NewVariantList(pids.size());
  std::vector<variant::RList> v = params.EvalParams(pids, env);
  if (op_ == Op::kExp) {
    // a ^ b ^ c is a raised to (b raised to c).
    variant::RList acc = std::move(v.back());
    for (size_t k = v.size() - 1; k-- > 0;) acc = apply(v[k], acc);
    return acc;
  }
  variant::RList acc = std::move(v[0]);
  for (size_t k = 1; k < v.size(); ++k) acc = apply(acc, v[k]);
  return acc;
}

fields::Simplified ArithmeticOperator::Simplify(std::span<const fields::FieldPtr> params,
                                                fields::GetFieldEnv*) const {
  const bool anyCount = op_ == Op::kPlus || op_ == Op::kMult;
  if (anyCount ? params.empty() : params.size() != 2) return {};
  if (!AllLiterals(params)) return {};
  return fold(params);
}

variant::RList ArithmeticOperator::possibleValues(const FuncParams& params) const {
  const std::vector<fields::FieldPtr>& p = params.GetParams();
  if (p.size() != 2) return {};
  const variant::RList xs = p[0]->PossibleValues(0);
  const variant::RList ys = p[1]->PossibleValues(0);
  if (xs.IsAbsent() || ys.IsAbsent()) return {};
  std::vector<variant::Variant> out;
  out.reserve(static_cast<size_t>(xs.Len() * ys.Len()));
  for (int64_t i = 0; i < xs.Len(); ++i) {
    for (int64_t j = 0; j < ys.Len(); ++j) {
      const variant::RList r =
          apply(variant::VariantList{xs.Item(i)}, variant::VariantList{ys.Item(j)});
      out.push_back(r.Item(0));
    }
  }
  return variant::VariantList(std::move(out));
}

FuncTimeOp::FuncTimeOp() : OperatorBase(kTime) {}

variant::RList FuncTimeOp::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                         gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  if (params.GetParams().size() != 2) return variant::NewVariantList(n);
  std::vector<variant::RList> v = params.EvalParams(pids, env);
  variant::IntList minute(n);
  std::fill(minute.begin(), minute.end(), kSecondsPerMinute);
  return v[0].Mult(minute).Plus(v[1]);
}

fields::Simplified FuncTimeOp::Simplify(std::span<const fields::FieldPtr> params,
                                        fields::GetFieldEnv*) const {
  if (params.size() != 2 || !AllLiterals(params)) return {};
  return fold(params);
}

std::string FuncTimeOp::ParameterToString(bool returnTree, int offset,
                                          const fields::FieldPtr& param) const {
  // A parenthesised operand arrives wrapped in a container; its resolved
  // field decides.
  const fields::FieldPtr self = param ? param->Self(nullptr) : nullptr;
  if (const valuefields::Field* l = valuefields::AsLiteral(self);
      l != nullptr && l->Value.getType() == variant::TypeRInt) {
    return helpers::Sprintf("%02d", l->Value.AsInt());
  }
  return param ? param->ToString(returnTree, offset) : std::string();
}

}  // namespace omnix::functions
