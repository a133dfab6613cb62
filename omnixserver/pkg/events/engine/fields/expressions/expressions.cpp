#include "omnixserver/pkg/events/engine/fields/expressions/expressions.h"

#include <cxxabi.h>

#include <string>
#include <utility>

#include "lib/helpers/format/format.h"
#include "lib/helpers/rpanic/rpanic.h"
#include "lib/helpers/unicode.h"
#include "lib/log/log.h"
#include "omnixserver/pkg/events/engine/fields/expressions/parser.h"
#include "omnixserver/pkg/events/engine/fields/fields.h"

namespace omnix::expressions {

namespace {

// How much of a declined formula the warning shows.
constexpr size_t kLoggedFormulaPrefix = 200;

// Raises a counter of the parse context for the lifetime of the guard, also
// when a fault unwinds through it.
class Raise {
 public:
  explicit Raise(int64_t& counter) : counter_(counter) { ++counter_; }
  ~Raise() { --counter_; }
  Raise(const Raise&) = delete;
  Raise& operator=(const Raise&) = delete;

 private:
  int64_t& counter_;  // the counter raised
};

void checkHeight(const fields::FieldPtr& node) {
  if (Height(node) > fields::kMaxFormulaHeight) {
    throw fields::NestingLimitExceeded("formula tree higher than " +
                                       std::to_string(fields::kMaxFormulaHeight) + " levels");
  }
}

}  // namespace

std::shared_ptr<Expressions> NewExpressions(const functions::Services& services,
                                            functions::UserFunctions* userfields,
                                            fields::FilterCalculators* calculators) {
  Refs refs;
  refs.participants = services.Participants;
  refs.teamscores = services.TeamScores;
  refs.indexes = services.Indexes;
  refs.results = services.Results;
  refs.rankings = services.Rankings;
  refs.userfields = userfields;
  refs.calculators = calculators;
  return std::make_shared<Expressions>(services.Fields, refs, NewFunctions(services, userfields));
}

Expressions::Expressions(fields::Fields* fields, Refs refs, std::unique_ptr<Functions> functions)
    : fields_(fields), refs_(refs), functions_(std::move(functions)) {}

fields::HandlerResult Expressions::GetField(std::string_view text, fields::IsFieldMode,
                                            fields::GetFieldEnv* env) {
  return parseExpression(text, env);
}

functions::FunctionPtr Expressions::isFunctionBeginning(std::string_view text) const {
  const size_t p = text.find('(');
  if (p == std::string_view::npos || p == 0) return nullptr;
  return functions_->isFunction(text.substr(0, p));
}

fields::HandlerResult Expressions::parseExpression(std::string_view text,
                                                   fields::GetFieldEnv* env) {
  if (!hasFormulaCharacter(text)) return {};
  fields::GetFieldEnv local;
  if (env == nullptr) env = &local;  // one context for the whole parse, nested parses included
  const bool outermost = env->ParseNesting == 0;
  Raise nesting(env->ParseNesting);
  try {
    if (env->ParseNesting > fields::kMaxParseNesting) {
      throw fields::NestingLimitExceeded("formula nested more than " +
                                         std::to_string(fields::kMaxParseNesting) + " levels deep");
    }
    return parseFormula(text, env);
  } catch (const fields::NestingLimitExceeded& e) {
    // The whole formula is declined, not just its innermost level, so that
    // no part of it is cached under a meaning it does not have.
    if (!outermost) throw;
    const std::string msg = helpers::Sprintf("formula declined: %s: %s", e.what(),
                                             text.substr(0, kLoggedFormulaPrefix));
    if (const auto& la = fields_->LogAugmentor()) {
      log::Warn().Msg(msg, *la);
    } else {
      log::Warn().Msg(msg);
    }
    return {};
  } catch (abi::__forced_unwind&) {
    throw;
  } catch (...) {
    rpanic::Handler("Expressions.parseExpression (" + std::string(text) + ")").Recover();
    return {};
  }
}

fields::HandlerResult Expressions::parseFormula(std::string_view text, fields::GetFieldEnv* env) {
  std::string fullText;
  if (text.front() == '#') {
    fullText = convertFullTextExp(text.substr(1));
    text = fullText;
  }
  const std::vector<std::string> parts = splitParts(text, *functions_);
  if (parts.empty()) return {};

  if (parts.size() == 1) {
    const std::string& s = parts[0];
    if (functions::FunctionPtr f = isFunctionBeginning(s)) return parseCall(s, std::move(f), env);
    if (s.size() >= 2 &&
        ((s.front() == '(' && s.back() == ')') || (s.front() == '[' && s.back() == ']'))) {
      return {fields_->GetField(std::string_view(s).substr(1, s.size() - 2), env), true};
    }
    return {};
  }

  // Operand, operator, operand, ...
  std::vector<fields::FieldPtr> operands;
  std::vector<functions::OperatorPtr> operators;
  for (size_t k = 0; k < parts.size(); ++k) {
    std::string_view part = parts[k];
    if (k % 2 == 1) {
      functions::OperatorPtr op = functions_->isOperator(part);
      if (!op) return {};
      operators.push_back(std::move(op));
      continue;
    }
    if (part.size() > 1 && part.front() == '(' && part.back() == ')') {
      part = part.substr(1, part.size() - 2);
    }
    operands.push_back(fields_->GetField(part, env));
  }
  // A chain that ends in an operator (a+, a+b+) has no meaning; it is
  // declined rather than given one.
  if (operands.size() != operators.size() + 1) return {};
  Raise depth(env->ExpressionDepth);
  fields::FieldPtr node = createFromParts(operands, operators, 1);
  checkHeight(node);
  return {trySimplify(node, env), true};
}

fields::HandlerResult Expressions::parseCall(const std::string& part, functions::FunctionPtr f,
                                             fields::GetFieldEnv* env) {
  std::string call = part;
  if (const auto* sub = dynamic_cast<const functions::FuncWithSubField*>(f.get())) {
    if (functions::SubField r = sub->ParseSubfield(part); r.ok && r.function) {
      f = std::move(r.function);
      call = std::move(r.text);
    }
  }
  const size_t open = call.find('(');
  if (open == std::string::npos) return {};
  // The parameters run up to, not including, the call's last character.
  const size_t end = call.size() - 1;
  const std::string_view paramText =
      end > open ? std::string_view(call).substr(open + 1, end - open - 1) : std::string_view();
  const std::vector<std::string> paramTexts = splitFuncParams(paramText);
  // Parameters are parsed one level deeper than the call.
  Raise depth(env->ExpressionDepth);
  std::vector<fields::FieldPtr> params;
  params.reserve(paramTexts.size());
  for (const std::string& p : paramTexts) params.push_back(fields_->GetField(p, env));
  fields::FieldPtr node = std::make_shared<Expression>(refs_, std::move(f), std::move(params));
  checkHeight(node);
  return {trySimplify(node, env), true};
}

fields::FieldPtr Expressions::createFromParts(std::span<const fields::FieldPtr> operands,
                                              std::span<const functions::OperatorPtr> operators,
                                              int64_t level) const {
  // Each level of the operator tree is one frame here and one level of the
  // node: the chain's height is bounded like the formula's.
  if (level > fields::kMaxFormulaHeight) {
    throw fields::NestingLimitExceeded("formula tree higher than " +
                                       std::to_string(fields::kMaxFormulaHeight) + " levels");
  }
  size_t root = 0;
  int maxPriority = operators[0]->GetPriority();
  bool allSame = true;
  for (size_t j = 1; j < operators.size(); ++j) {
    if (operators[j]->GetPriority() >= maxPriority) {
      maxPriority = operators[j]->GetPriority();
      root = j;
    }
    if (operators[j] != operators[0]) allSame = false;
  }
  const functions::OperatorPtr& op = operators[root];
  if (allSame && op->MultiOperandCapable()) {
    return std::make_shared<Expression>(
        refs_, op, std::vector<fields::FieldPtr>(operands.begin(), operands.end()));
  }
  fields::FieldPtr left =
      root == 0 ? operands[0]
                : createFromParts(operands.first(root + 1), operators.first(root), level + 1);
  fields::FieldPtr right =
      root == operators.size() - 1
          ? operands.back()
          : createFromParts(operands.subspan(root + 1), operators.subspan(root + 1), level + 1);
  return std::make_shared<Expression>(
      refs_, op, std::vector<fields::FieldPtr>{std::move(left), std::move(right)});
}

fields::FieldPtr Expressions::trySimplify(const fields::FieldPtr& node,
                                          fields::GetFieldEnv* env) const {
  // Only the outermost node(s) simplify; simplification descends the tree.
  if (env->ExpressionDepth > 1 || env->NoSimplification) return node;
  auto [replacement, ok] = node->Simplify(nullptr, env);
  return ok && replacement ? replacement : node;
}

}  // namespace omnix::expressions
