// The comparison operators: "=", "<>", "<", ">", "<=", ">=".
//
// Each pair of values is compared by the comparison rules of the value types:
// the left value's kind decides, texts compare without regard to case for
// "=" and by the event's collator (then by bytes) for the orderings, a number
// against a text compares its text form, and the empty value equals the
// empty text, zero and false.
#include <algorithm>
#include <optional>

#include "omnixserver/pkg/events/engine/fields/functions/list_pairs.h"
#include "omnixserver/pkg/events/engine/fields/functions/literal_params.h"
#include "omnixserver/pkg/events/engine/fields/functions/operators.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::functions {

namespace {

constexpr OperatorBase::Props kEQ{"=", 6, false, false, false, false};
constexpr OperatorBase::Props kNE{"<>", 6, false, false, false, false};
constexpr OperatorBase::Props kLT{"<", 6, false, false, false, false};
constexpr OperatorBase::Props kGT{">", 6, false, false, false, false};
constexpr OperatorBase::Props kLE{"<=", 6, false, false, false, false};
constexpr OperatorBase::Props kGE{">=", 6, false, false, false, false};

// Same-kind numbers compare by value without building Variants; these give
// the same answers as the Variant rules for the pair.
template <class T>
bool compareTyped(CompareOperator::Op op, const T& a, const T& b) {
  switch (op) {
    case CompareOperator::Op::kEQ:
      return a == b;
    case CompareOperator::Op::kNE:
      return !(a == b);
    case CompareOperator::Op::kLT:
      return a < b;
    case CompareOperator::Op::kGT:
      return b < a;
    case CompareOperator::Op::kLE:
      return !(b < a);
    case CompareOperator::Op::kGE:
      return !(a < b);
  }
  return false;
}

bool compareValues(CompareOperator::Op op, const variant::Variant& a, const variant::Variant& b,
                   const variant::Collator* collator) {
  switch (op) {
    case CompareOperator::Op::kEQ:
      return variant::Equals(a, b, false);
    case CompareOperator::Op::kNE:
      return !variant::Equals(a, b, false);
    case CompareOperator::Op::kLT:
      return variant::Less(a, b, collator);
    case CompareOperator::Op::kGT:
      return variant::Greater(a, b, collator);
    case CompareOperator::Op::kLE:
      return !variant::Greater(a, b, collator);
    case CompareOperator::Op::kGE:
      return !variant::Less(a, b, collator);
  }
  return false;
}

bool isOrdering(CompareOperator::Op op) {
  return op != CompareOperator::Op::kEQ && op != CompareOperator::Op::kNE;
}

}  // namespace

FuncEQ::FuncEQ() : CompareOperator(kEQ, Op::kEQ, nullptr) {}
FuncNE::FuncNE() : CompareOperator(kNE, Op::kNE, nullptr) {}
FuncLT::FuncLT(fields::Settings* settings) : CompareOperator(kLT, Op::kLT, settings) {}
FuncGT::FuncGT(fields::Settings* settings) : CompareOperator(kGT, Op::kGT, settings) {}
FuncLE::FuncLE(fields::Settings* settings) : CompareOperator(kLE, Op::kLE, settings) {}
FuncGE::FuncGE(fields::Settings* settings) : CompareOperator(kGE, Op::kGE, settings) {}

variant::RList CompareOperator::GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                                              gen::GetValueEnv* env) const {
  const size_t n = pids.size();
  const std::vector<fields::FieldPtr>& p = params.GetParams();
  if (p.size() != 2) return variant::BoolList(n);
  // The collator is read once per call; it is made for this call alone, as
  // a collator must not be shared between threads.
  std::optional<variant::Collator> collator;
  const auto collatorOnce = [&]() -> const variant::Collator* {
    if (!isOrdering(op_) || settings_ == nullptr) return nullptr;
    if (!collator) collator.emplace(settings_->GetCollator());
    return &*collator;
  };

  // A literal operand is compared as the one value it is, without a column
  // of copies of it: a filter such as [D] <> "" then reads one column only.
  const valuefields::Field* la = valuefields::AsLiteral(p[0]);
  const valuefields::Field* lb = valuefields::AsLiteral(p[1]);
  if ((la == nullptr) != (lb == nullptr)) {
    const variant::RList col = (la ? p[1] : p[0])->GetValueMulti(pids, env);
    const variant::Variant& lit = la ? la->Value : lb->Value;
    variant::BoolList out = variant::list_detail::MakeForOverwrite<bool>(n);
    if (col.size() < n) {
      std::fill(out.begin(), out.end(), false);
      return out;
    }
    if (const auto* ints = col.Get<variant::IntList>();
        ints && lit.getType() == variant::TypeRInt) {
      const int64_t k = lit.AsInt();
      for (size_t i = 0; i < n; ++i) {
        out[i] = la ? compareTyped(op_, k, (*ints)[i]) : compareTyped(op_, (*ints)[i], k);
      }
      return out;
    }
    const variant::Collator* c = collatorOnce();
    col.Visit([&](const auto& l) {
      for (size_t i = 0; i < n; ++i) {
        const auto& x = variant::list_detail::ElementVariant(l[i]);
        out[i] = la ? compareValues(op_, lit, x, c) : compareValues(op_, x, lit, c);
      }
    });
    return out;
  }

  const std::vector<variant::RList> v = params.EvalParams(pids, env);
  const variant::RList& a = v[0];
  const variant::RList& b = v[1];
  variant::BoolList out(n);
  if (a.Kind() == b.Kind() && a.size() >= n && b.size() >= n) {
    if (const auto* ia = a.Get<variant::IntList>()) {
      const variant::IntList& ib = b.As<variant::IntList>();
      for (size_t i = 0; i < n; ++i) out[i] = compareTyped(op_, (*ia)[i], ib[i]);
      return out;
    }
    if (const auto* da = a.Get<variant::DecimalList>()) {
      const variant::DecimalList& db = b.As<variant::DecimalList>();
      for (size_t i = 0; i < n; ++i) out[i] = compareTyped(op_, (*da)[i].raw, db[i].raw);
      return out;
    }
  }
  const variant::Collator* c = collatorOnce();
  ForEachPair(a, b, n, [&](size_t i, const variant::Variant& x, const variant::Variant& y) {
    out[i] = compareValues(op_, x, y, c);
  });
  return out;
}

fields::Simplified CompareOperator::Simplify(std::span<const fields::FieldPtr> params,
                                             fields::GetFieldEnv*) const {
  if (params.size() != 2 || !AllLiterals(params)) return {};
  return fold(params);
}

}  // namespace omnix::functions
