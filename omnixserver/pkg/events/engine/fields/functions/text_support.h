// What the text functions share: a base for functions that have a fixed name
// and read nothing beyond their parameters, the character walk of UTF-8
// texts, and the folding of calls whose leading parameters are literals.
//
// Characters are code points. A byte that is not part of a valid UTF-8
// sequence counts as one character; where a text is rebuilt from characters
// it is written as U+FFFD.
#pragma once

#include <cstddef>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "lib/helpers/utf8.h"
#include "omnixserver/pkg/events/engine/fields/field.h"
#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/literal_params.h"
#include "omnixserver/pkg/events/engine/fields/valuefields/value_fields.h"

namespace omnix::functions::text {

// A function written as a call, with a fixed name and no dependencies beyond
// its parameters (which the calling node adds itself).
class NamedFunction : public Function {
 public:
  explicit NamedFunction(std::string_view name) : name_(name) {}
  void AddDependency(dependency::Dependency&, std::span<const fields::FieldPtr>) const override {}
  std::string_view GetName() const override { return name_; }
  FuncType GetType() const override { return kFuncTypeFunction; }

 private:
  std::string_view name_;  // GetName; a literal of the function's file
};

// The one object of a stateless function, shared by every event.
template <class F>
FunctionPtr Shared() {
  static const FunctionPtr f = std::make_shared<F>();
  return f;
}

// The number of characters of s.
inline size_t CountRunes(std::string_view s) {
  size_t n = 0;
  for (size_t i = 0; i < s.size(); ++n) i += helpers::utf8::DecodeRune(s, i).size;
  return n;
}

// The characters of s, invalid bytes as U+FFFD.
inline std::u32string Runes(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (size_t i = 0; i < s.size();) {
    const helpers::utf8::Rune r = helpers::utf8::DecodeRune(s, i);
    out.push_back(r.rune);
    i += r.size;
  }
  return out;
}

// The UTF-8 text of characters.
inline std::string FromRunes(std::u32string_view runes) {
  std::string out;
  out.reserve(runes.size());
  for (const char32_t r : runes) helpers::utf8::AppendRune(out, r);
  return out;
}

// The literal that evaluating f over its first `count` parameters gives, when
// there are that many and all of them are literals; none otherwise. Only the
// leading parameters are evaluated, so a call whose later parameters are not
// constant folds too (they do not change the result).
inline fields::Simplified FoldLeadingLiterals(const Function& f,
                                              std::span<const fields::FieldPtr> params,
                                              size_t count) {
  if (params.size() < count) return {};
  const std::span<const fields::FieldPtr> leading = params.first(count);
  if (!AllLiterals(leading)) return {};
  return {valuefields::NewField(EvalLiterals(f, leading)), true};
}

}  // namespace omnix::functions::text
