// Expressions: the formula handler of the registry's chain.
//
// It stands last but one in the chain, before the fallback handler, so every
// text that no earlier handler recognises reaches it. It decides whether the
// text is a formula and turns it into a tree of Expression nodes: calls and
// operator chains whose leaves are fields that the registry resolves again,
// recursively (and caches under their own texts).
//
// A formula is parsed in these steps:
//   1. texts without a formula character are declined at once;
//   2. a text starting with "#" is a full text with embedded fields
//      (#Hello [Name]! is the concatenation of "Hello ", [Name] and "!");
//   3. the text is cut into operands and operators; a single part is a call
//      name(p1; p2; ...) (the name directly before "(", built-in functions
//      first, then user-defined ones), or a parenthesised or bracketed
//      formula resolved without its outer pair; anything else is declined;
//   4. the operators build the tree: the loosest operator becomes the root
//      (ties to the rightmost, so a-b-c is (a-b)-c), and a chain of one
//      n-ary operator becomes one node (a*b*c);
//   5. the outermost node is simplified (constant folding, inlining of
//      user-defined functions), unless the parse context asks otherwise.
//
// The handler reports no errors: a text it cannot use is declined and
// becomes a fallback field. A fault while parsing is caught, logged ("Panic
// recover in Expressions.parseExpression (<text>)") and declines the text.
// A formula nested beyond the limits of the field contract is declined as a
// whole, with a warning, before it can exhaust the stack.
#pragma once

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/expressions/expression.h"
#include "omnixserver/pkg/events/engine/fields/expressions/functions.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::fields {
class Fields;
}  // namespace omnix::fields

namespace omnix::expressions {

class Expressions final : public fields::Handler {
 public:
  // Use NewExpressions.
  Expressions(fields::Fields* fields, Refs refs, std::unique_ptr<Functions> functions);

  // The handler operation; the mode is ignored.
  fields::HandlerResult GetField(std::string_view text, fields::IsFieldMode mode,
                                 fields::GetFieldEnv* env) override;
  // The handler is no calculated entity.
  int64_t EntityID() const { return 0; }

  const Functions& GetFunctions() const { return *functions_; }

 private:
  fields::HandlerResult parseExpression(std::string_view text, fields::GetFieldEnv* env);
  fields::HandlerResult parseFormula(std::string_view text, fields::GetFieldEnv* env);
  fields::HandlerResult parseCall(const std::string& part, functions::FunctionPtr f,
                                  fields::GetFieldEnv* env);
  fields::FieldPtr createFromParts(std::span<const fields::FieldPtr> operands,
                                   std::span<const functions::OperatorPtr> operators,
                                   int64_t level) const;
  fields::FieldPtr trySimplify(const fields::FieldPtr& node, fields::GetFieldEnv* env) const;
  functions::FunctionPtr isFunctionBeginning(std::string_view text) const;

  fields::Fields* fields_;                // resolves every operand and parameter; not owned
  Refs refs_;                             // handed to every node
  std::unique_ptr<Functions> functions_;  // the function and operator registry
};

// The handler of an event: builds the function registry with the services
// (services.Fields is the registry the handler resolves through) and fills
// the references of the nodes from the same services; calculators (may be
// null) answer the rank, team score and time-set terms of filters.
std::shared_ptr<Expressions> NewExpressions(const functions::Services& services,
                                            functions::UserFunctions* userfields,
                                            fields::FilterCalculators* calculators = nullptr);

}  // namespace omnix::expressions
