#include "omnixserver/pkg/events/engine/fields/expressions/expression.h"

#include <cxxabi.h>

#include <algorithm>
#include <utility>

#include "lib/helpers/rpanic/rpanic.h"
#include "lib/helpers/unicode.h"
#include "omnixserver/pkg/events/engine/fields/column_tasks.h"
#include "omnixserver/pkg/events/engine/fields/expressions/and_filter.h"
#include "omnixserver/pkg/events/engine/fields/field_container.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::expressions {

namespace {

// The task name under which a parameter task's faults are logged.
constexpr const char* kEvalParamsTask = "expression.EvalParams";

bool equalsAnyName(std::string_view name, std::span<const std::string> names) {
  for (const std::string& n : names) {
    if (helpers::EqualFold(name, n)) return true;
  }
  return false;
}

}  // namespace

int64_t Height(const fields::FieldPtr& f) {
  if (const Expression* e = AsExpression(f)) return e->Height();
  if (const auto* c = dynamic_cast<const fields::FieldContainer*>(f.get())) {
    // A container's resolved field is never a container itself.
    if (const Expression* e = AsExpression(c->Current())) return e->Height();
  }
  return 0;
}

Expression::Expression(Refs refs, functions::FunctionPtr function,
                       std::vector<fields::FieldPtr> params)
    : refs_(refs), function_(std::move(function)), params_(std::move(params)) {
  int64_t below = 0;
  for (const fields::FieldPtr& p : params_) below = std::max(below, expressions::Height(p));
  height_ = below + 1;
}

void Expression::AddDependency(dependency::Dependency& d) const {
  function_->AddDependency(d, params_);
  for (const fields::FieldPtr& p : params_) {
    if (p) p->AddDependency(d);
  }
}

fields::FieldPtr Expression::Copy() const {
  std::vector<fields::FieldPtr> params;
  params.reserve(params_.size());
  for (const fields::FieldPtr& p : params_) params.push_back(p ? p->Copy() : nullptr);
  return std::make_shared<Expression>(refs_, function_, std::move(params));
}

gen::PartIDList Expression::Filter(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  return andFilter::newAndFilter(*this).Filter(pids, env);
}

variant::Variant Expression::GetValue(gen::PartID pid, gen::GetValueEnv* env) const {
  return function_->GetValueMulti(gen::PartIDList{pid}, *this, env).Item(0);
}

variant::RList Expression::GetValueMulti(const gen::PartIDList& pids, gen::GetValueEnv* env) const {
  return function_->GetValueMulti(pids, *this, env);
}

std::vector<variant::RList> Expression::EvalParams(const gen::PartIDList& pids,
                                                   gen::GetValueEnv* env) const {
  const size_t n = params_.size();
  std::vector<variant::RList> out(n);
  const bool parallel = pids.size() >= 2 && n >= 2 &&
                        (env == nullptr || env->GoRoutinesTreeDepthGet() < kMaxParallelTaskDepth);
  if (!parallel) {
    for (size_t i = 0; i < n; ++i) out[i] = params_[i]->GetValueMulti(pids, env);
    return out;
  }
  // Isolation keeps this thread, while it waits, to the tasks of this node
  // and those they spawn, so its stack grows only with the formula's depth.
  fields::RunColumnTasks(n, [&](size_t i) {
    try {
      std::shared_ptr<gen::GetValueEnv> own;
      if (env != nullptr) {
        own = env->Copy();
        own->GoRoutinesTreeDepthInc();
      }
      out[i] = params_[i]->GetValueMulti(pids, own.get());
    } catch (abi::__forced_unwind&) {
      throw;
    } catch (...) {
      rpanic::HandlerWithAfterFunc(kEvalParamsTask, [&] {
        out[i] = variant::NewVariantList(pids.size());
      }).Recover();
    }
  });
  return out;
}

bool Expression::HasFunction(std::span<const std::string> names, fields::GetFieldEnv* env) const {
  if (equalsAnyName(function_->GetName(), names)) return true;
  std::vector<std::string> longer;
  std::span<const std::string> use = names;
  if (const auto* udf = dynamic_cast<const functions::UserDefinedFunction*>(function_.get())) {
    // The function's own name goes along, so that a function calling itself
    // is found at once and the search ends.
    longer.assign(names.begin(), names.end());
    longer.emplace_back(udf->GetName());
    if (udf->HasFunction(longer, env)) return true;
    use = longer;
  }
  for (const fields::FieldPtr& p : params_) {
    if (p && p->HasFunction(use, env)) return true;
  }
  return false;
}

bool Expression::HasField(std::span<const std::string> names) const {
  for (const fields::FieldPtr& p : params_) {
    const fields::FieldPtr self = p ? p->Self(nullptr) : nullptr;
    if (!self) continue;
    if (const Expression* e = AsExpression(self)) {
      if (e->HasField(names)) return true;
      continue;
    }
    if (equalsAnyName(self->ToString(false, 0), names)) return true;
  }
  return false;
}

fields::PositionX Expression::HasPositionX(fields::GetFieldEnv* env) const {
  for (const fields::FieldPtr& p : params_) {
    if (!p) continue;
    if (fields::PositionX x = p->HasPositionX(env); x.ok) return x;
  }
  return {};
}

variant::RList Expression::PossibleValues(int) const {
  if (const auto* f = dynamic_cast<const functions::FuncWithPossibleValues*>(function_.get())) {
    return f->PossibleValues(*this);
  }
  return {};
}

fields::Simplified Expression::Simplify(const fields::FixedValues* fixed,
                                        fields::GetFieldEnv* env) const {
  fields::GetFieldEnv local;
  if (env == nullptr) env = &local;
  ++env->SimplificationSteps;
  // The working node shares the parameters it does not replace: fields are
  // immutable, so sharing them is the same as copying them, and it keeps
  // simplifying a long chain linear.
  std::vector<fields::FieldPtr> slots;
  bool copied = false;
  bool simplified = false;
  for (size_t i = 0; i < params_.size(); ++i) {
    const fields::FieldPtr& p = params_[i];
    if (!p) continue;
    fields::FieldPtr self = p->Self(env);
    if (valuefields::AsLiteral(self) != nullptr) {
      if (!copied) slots = params_, copied = true;
      slots[i] = std::move(self);
      continue;
    }
    auto [replacement, ok] = p->Simplify(fixed, env);
    if (!ok) continue;
    if (!copied) slots = params_, copied = true;
    slots[i] = replacement ? replacement->Self(env) : replacement;
    simplified = true;
  }
  // Without literal or simplified parameters the function is not asked.
  if (!copied) return {};
  if (const auto* udf = dynamic_cast<const functions::UserDefinedFunction*>(function_.get())) {
    if (fields::Simplified r = simplifyUserDefinedFunction(*udf, slots, env); r.ok) return r;
  } else if (const auto* fs = dynamic_cast<const functions::FuncWithSimplify*>(function_.get())) {
    if (fields::Simplified r = fs->Simplify(slots, env); r.ok) return r;
  }
  if (simplified) return {std::make_shared<Expression>(refs_, function_, std::move(slots)), true};
  return {};
}

fields::Simplified Expression::simplifyUserDefinedFunction(
    const functions::UserDefinedFunction& f, const std::vector<fields::FieldPtr>& args,
    fields::GetFieldEnv* env) const {
  fields::GetFieldEnv local;
  if (env == nullptr) env = &local;
  const std::string name(f.GetName());
  // A function is never inlined into itself.
  for (const std::string& s : env->UDFNameStack) {
    if (s == name) return {};
  }
  if (env->SimplificationSteps > kMaxSimplificationSteps) return {};
  env->UDFNameStack.push_back(name);
  struct Pop {
    fields::GetFieldEnv* env;
    ~Pop() { env->UDFNameStack.pop_back(); }
  } pop{env};

  const fields::FieldPtr formula = f.ExpressionField(env);
  const fields::FieldPtr body = formula ? formula->Self(env) : nullptr;
  if (AsExpression(body) == nullptr) return {};

  fields::FixedValues fixedValues;
  std::vector<std::string> remainingNames;
  std::vector<fields::FieldPtr> remainingArgs;
  const std::vector<std::string>& declared = f.Params();
  for (size_t i = 0; i < declared.size(); ++i) {
    const fields::FieldPtr self = i < args.size() && args[i] ? args[i]->Self(env) : nullptr;
    if (const valuefields::Field* l = valuefields::AsLiteral(self)) {
      fixedValues[helpers::ToUpper(declared[i])] = l->Value;
      continue;
    }
    if (i < args.size()) remainingArgs.push_back(args[i]);
    remainingNames.push_back(declared[i]);
  }
  if (fixedValues.empty()) return {};
  auto [simplifiedBody, ok] = body->Simplify(&fixedValues, env);
  if (!ok) return {};
  if (remainingNames.empty()) return {simplifiedBody, true};  // the call disappears
  if (refs_.userfields == nullptr) return {};
  functions::FunctionPtr partial = refs_.userfields->NewUserDefinedFunction(
      name, std::move(remainingNames), f.Expression(), simplifiedBody);
  if (!partial) return {};
  return {std::make_shared<Expression>(refs_, std::move(partial), std::move(remainingArgs)), true};
}

std::string Expression::ToString(bool returnTree, int offset) const {
  const size_t n = params_.size();
  switch (function_->GetType()) {
    case functions::kFuncTypeFunction: {
      std::string s(function_->GetName());
      s += '(';
      for (size_t i = 0; i < n; ++i) {
        if (returnTree) {
          s += '\n';
          s.append(static_cast<size_t>(offset + 4), ' ');
        }
        const fields::FieldPtr& p = params_[i];
        const fields::FieldPtr self = p ? p->Self(nullptr) : nullptr;
        const std::string t = p ? p->ToString(returnTree, offset + 4) : std::string();
        if (AsExpression(self) != nullptr || valuefields::AsLiteral(self) != nullptr) {
          s += t;
        } else {
          s += '[' + t + ']';
        }
        if (i + 1 < n) s += "; ";
      }
      if (returnTree && n > 0) {
        s += '\n';
        s.append(static_cast<size_t>(offset), ' ');
      }
      s += ')';
      if (const auto* sub = dynamic_cast<const functions::FuncWithSubField*>(function_.get())) {
        s += sub->SubFieldText();
      }
      return s;
    }
    case functions::kFuncTypeOperator: {
      const auto* op = dynamic_cast<const functions::Operator*>(function_.get());
      if (op == nullptr) return {};
      const auto* own =
          dynamic_cast<const functions::OperatorWithParameterToString*>(function_.get());
      const std::string_view name = op->GetName();
      // The operand position that groups without parentheses.
      const size_t freeSide = op->IsLeftAssociative() ? 0 : (n > 0 ? n - 1 : 0);
      std::string s;
      for (size_t i = 0; i < n; ++i) {
        if (i > 0) {
          if (op->AddSpace()) {
            s += ' ';
            s += name;
            s += ' ';
          } else {
            s += name;
          }
        }
        const fields::FieldPtr& p = params_[i];
        std::string t = own != nullptr ? own->ParameterToString(returnTree, offset + 4, p)
                                       : (p ? p->ToString(returnTree, offset + 4) : std::string());
        const fields::FieldPtr self = p ? p->Self(nullptr) : nullptr;
        if (!self) {
          t = '[' + t + ']';
        } else if (const Expression* e = AsExpression(self)) {
          const auto* child = dynamic_cast<const functions::Operator*>(e->function_.get());
          if (child != nullptr && e->function_->GetType() == functions::kFuncTypeOperator) {
            const int cp = child->GetPriority();
            const int mp = op->GetPriority();
            if (cp > mp || (cp == mp && !op->IsAssociative() && i != freeSide)) t = '(' + t + ')';
          }
        } else if (valuefields::AsLiteral(self) == nullptr) {
          t = '[' + t + ']';
        }
        s += t;
      }
      return s;
    }
    default:
      return {};
  }
}

}  // namespace omnix::expressions
