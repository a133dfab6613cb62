#include "hxws/pkg/translator/scope/scope.h"

namespace omnix::translator::scope {

translationScopeData newTranslateScopeData(TranslationScopeType kind) {
  translationScopeData d;
  d.scope = kind;
  d.translateFields = kind == TopLevel || kind == Bracket || kind == FullTextExpressionBracket ||
                      kind == DFuncBracket;
  if (kind == DFunc) {
    d.innerScope = std::make_unique<TranslationScope>();
    translationScopeData inner;
    inner.scope = DFunc;
    inner.translateFields = false;
    d.innerScope->stack.push_back(std::move(inner));
    d.innerScope->counts[DFunc] = 1;
  }
  return d;
}

void TranslationScope::Push(TranslationScopeType kind) {
  stack.push_back(newTranslateScopeData(kind));
  ++counts[kind];
}

std::pair<TranslationScopeType, bool> TranslationScope::Pop() {
  if (stack.empty()) return {TopLevel, false};
  const TranslationScopeType kind = stack.back().scope;
  stack.pop_back();
  --counts[kind];
  return {kind, true};
}

bool TranslationScope::IsAnyBracket() const {
  return Is(Bracket) || Is(FullTextExpressionBracket) || Is(DFuncBracket);
}

bool TranslationScope::IsAnyParenthesis() const { return Is(Parenthesis) || Is(DFunc); }

TranslationScope NewTranslationScope() {
  TranslationScope s;
  s.Push(TopLevel);
  return s;
}

}  // namespace omnix::translator::scope
