// The stack that the field-name translation keeps while it walks a formula:
// which bracket, parenthesis, string or HTML tag the walk is in, and whether
// a bare word at the current place is a field name.
//
//   TranslationScope s = NewTranslationScope();  // one TopLevel entry, fields on
//   s.Push(Parenthesis);                          // fields off inside a call
//   s.Pop();                                      // back to the entry below
#pragma once

#include <memory>
#include <utility>
#include <vector>

namespace omnix::translator::scope {

// The kinds of places in a formula.
enum TranslationScopeType : int {
  TopLevel = 0,                   // the start of a text
  Parenthesis = 1,                // "(" of an ordinary function or a bare parenthesis
  Bracket = 2,                    // "["
  FullTextExpression = 3,         // a text beginning with "#"
  FullTextExpressionBracket = 4,  // "[" inside such a text
  DFunc = 5,                      // "(" of a D-function
  DFuncBracket = 6,               // "[" inside a string argument of a D-function
  HTMLTag = 7,                    // "<" that opens an HTML tag with attributes
};

class TranslationScope;

// One entry of the stack.
struct translationScopeData {
  TranslationScopeType scope = TopLevel;         // the kind of place
  bool translateFields = false;                  // whether a bare word here is a field name
  std::unique_ptr<TranslationScope> innerScope;  // the stack inside string arguments (DFunc only)
};

// A new entry of the kind: field translation on for TopLevel and the
// bracket kinds; a DFunc entry gets an inner stack of one DFunc entry.
translationScopeData newTranslateScopeData(TranslationScopeType kind);

// A stack of places; the last entry is the top.
class TranslationScope {
 public:
  // Makes an entry of the kind and puts it on top.
  void Push(TranslationScopeType kind);
  // The kind of the top entry and true, removing it; 0 and false when empty.
  std::pair<TranslationScopeType, bool> Pop();
  bool Is(TranslationScopeType kind) const { return !stack.empty() && stack.back().scope == kind; }
  bool IsAnyBracket() const;
  bool IsAnyParenthesis() const;
  bool IsInStack(TranslationScopeType kind) const {
    return kind >= 0 && kind < 8 && counts[kind] > 0;
  }
  // Whether a bare word at the top is a field name.
  bool TranslateFields() const { return !stack.empty() && stack.back().translateFields; }
  void SetTranslateFields(bool on) {
    if (!stack.empty()) stack.back().translateFields = on;
  }
  size_t Len() const { return stack.size(); }
  // The inner stack of the top entry, which must be a DFunc.
  TranslationScope* GetInnerScope() const { return stack.back().innerScope.get(); }

 private:
  friend translationScopeData newTranslateScopeData(TranslationScopeType kind);
  std::vector<translationScopeData> stack;  // the entries, bottom first
  // How many entries of each kind the stack holds, so that IsInStack does
  // not walk a stack that a long formula made deep.
  size_t counts[8] = {};
};

// A stack with one TopLevel entry whose field translation is on.
TranslationScope NewTranslationScope();

}  // namespace omnix::translator::scope
