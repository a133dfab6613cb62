#include "omnixserver/pkg/events/engine/fields/functions/text.h"

#include <algorithm>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "lib/helpers/text.h"
#include "lib/helpers/unicode.h"
#include "lib/helpers/utf8.h"
#include "omnixserver/pkg/events/engine/fields/functions/text_support.h"

namespace omnix::functions {

namespace {

using text::CountRunes;
using text::FoldLeadingLiterals;
using text::FromRunes;
using text::NamedFunction;
using text::Runes;

namespace utf8 = helpers::utf8;

// The position of search in text as a character position from 1, looking
// from character position start on; 0 when it does not occur. The result is
// always a position in the whole text.
int64_t instrPosition(int64_t start, std::string_view text, std::string_view search) {
  const int64_t s = std::max<int64_t>(start, 1);
  // The bound of an empty search text counts bytes, not characters.
  if (search.empty()) return static_cast<int64_t>(text.size()) >= s ? s : 0;
  if (s == 1) {
    const size_t at = text.find(search);
    if (at == std::string_view::npos) return 0;
    return 1 + static_cast<int64_t>(CountRunes(text.substr(0, at)));
  }
  const std::u32string runes = Runes(text);
  if (static_cast<int64_t>(runes.size()) < s) return 0;
  const std::string rest = FromRunes(std::u32string_view(runes).substr(static_cast<size_t>(s - 1)));
  const size_t at = rest.find(search);
  if (at == std::string::npos) return 0;
  return s + static_cast<int64_t>(CountRunes(std::string_view(rest).substr(0, at)));
}

// The number of non-overlapping occurrences of a non-empty needle.
int64_t countOccurrences(std::string_view haystack, std::string_view needle) {
  int64_t n = 0;
  for (size_t at = haystack.find(needle); at != std::string_view::npos;
       at = haystack.find(needle, at + needle.size())) {
    ++n;
  }
  return n;
}

// Splits at every single blank, leaving out empty words.
std::vector<std::string> blankSeparatedWords(std::string_view s) {
  std::vector<std::string> words;
  for (size_t from = 0; from <= s.size();) {
    size_t blank = s.find(' ', from);
    if (blank == std::string_view::npos) blank = s.size();
    if (blank > from) words.emplace_back(s.substr(from, blank - from));
    from = blank + 1;
  }
  return words;
}

// ---- One text in, one value out ----------------------------------------------

class FuncAsc final : public NamedFunction, public FuncWithSimplify {
 public:
  FuncAsc() : NamedFunction("asc") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::VariantList out(n);
    if (params.GetParams().empty()) return out;
    const variant::StringList s = params.EvalParams(pids, env)[0].ToString();
    for (size_t i = 0; i < n; ++i) {
      if (!s[i].empty()) out[i] = variant::RInt(utf8::DecodeRune(s[i]).rune);
    }
    return out;
  }
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv*) const override {
    // A constant empty text stays a call: it gives the empty value, which the
    // caller should see come from the call.
    if (params.empty()) return {};
    const valuefields::Field* lit = valuefields::AsLiteral(params[0]);
    if (lit == nullptr || lit->Value.toString().empty()) return {};
    return FoldLeadingLiterals(*this, params, 1);
  }
};

class FuncChr final : public NamedFunction, public FuncWithSimplify {
 public:
  FuncChr() : NamedFunction("chr") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::StringList out(n);
    if (params.GetParams().empty()) return out;
    const variant::IntList codes = params.EvalParams(pids, env)[0].ToInt();
    for (size_t i = 0; i < n; ++i) {
      // The low 32 bits are the code point, read as a signed number.
      const auto code =
          static_cast<int32_t>(static_cast<uint32_t>(static_cast<uint64_t>(codes[i])));
      const char32_t r = code < 0 || !utf8::ValidRune(static_cast<char32_t>(code))
                             ? utf8::kRuneError
                             : static_cast<char32_t>(code);
      utf8::AppendRune(out[i], r);
    }
    return out;
  }
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv*) const override {
    return FoldLeadingLiterals(*this, params, 1);
  }
};

// A function of one text that gives a text (case mapping, trimming).
template <class Map>
class TextMapFunction : public NamedFunction, public FuncWithSimplify {
 public:
  TextMapFunction(std::string_view name, Map map) : NamedFunction(name), map_(map) {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::StringList out(n);
    if (params.GetParams().empty()) return out;
    const variant::StringList s = params.EvalParams(pids, env)[0].ToString();
    for (size_t i = 0; i < n; ++i) out[i] = map_(s[i]);
    return out;
  }
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv*) const override {
    return FoldLeadingLiterals(*this, params, 1);
  }

 private:
  Map map_;
};

std::string lower(std::string_view s) { return helpers::ToLower(s); }
std::string upper(std::string_view s) { return helpers::ToUpper(s); }
std::string trimmed(std::string_view s) { return std::string(helpers::TrimSpace(s)); }

using TextMap = std::string (*)(std::string_view);

class FuncLcase final : public TextMapFunction<TextMap> {
 public:
  FuncLcase() : TextMapFunction("lcase", &lower) {}
};
class FuncUcase final : public TextMapFunction<TextMap> {
 public:
  FuncUcase() : TextMapFunction("ucase", &upper) {}
};
class FuncTrim final : public TextMapFunction<TextMap> {
 public:
  FuncTrim() : TextMapFunction("trim", &trimmed) {}
};

class FuncLen final : public NamedFunction, public FuncWithSimplify {
 public:
  FuncLen() : NamedFunction("len") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::IntList out(n);
    if (params.GetParams().empty()) return out;
    const variant::StringList s = params.EvalParams(pids, env)[0].ToString();
    for (size_t i = 0; i < n; ++i) out[i] = static_cast<int64_t>(CountRunes(s[i]));
    return out;
  }
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv*) const override {
    return FoldLeadingLiterals(*this, params, 1);
  }
};

// ---- Cutting ---------------------------------------------------------------------

// n clamped into 0 .. limit.
size_t clampCount(int64_t n, size_t limit) {
  if (n <= 0) return 0;
  return static_cast<uint64_t>(n) >= limit ? limit : static_cast<size_t>(n);
}

class FuncLeft final : public NamedFunction {
 public:
  FuncLeft() : NamedFunction("left") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::StringList out(n);
    if (params.GetParams().size() < 2) return out;
    const std::vector<variant::RList> v = params.EvalParams(pids, env);
    const variant::StringList s = v[0].ToString();
    const variant::IntList count = v[1].ToInt();
    for (size_t i = 0; i < n; ++i) {
      const std::u32string r = Runes(s[i]);
      out[i] = FromRunes(std::u32string_view(r).substr(0, clampCount(count[i], r.size())));
    }
    return out;
  }
};

class FuncRight final : public NamedFunction {
 public:
  FuncRight() : NamedFunction("right") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::StringList out(n);
    if (params.GetParams().size() < 2) return out;
    const std::vector<variant::RList> v = params.EvalParams(pids, env);
    const variant::StringList s = v[0].ToString();
    const variant::IntList count = v[1].ToInt();
    for (size_t i = 0; i < n; ++i) {
      const std::u32string r = Runes(s[i]);
      const size_t k = clampCount(count[i], r.size());
      out[i] = FromRunes(std::u32string_view(r).substr(r.size() - k));
    }
    return out;
  }
};

class FuncMid final : public NamedFunction {
 public:
  FuncMid() : NamedFunction("mid") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::StringList out(n);
    const size_t np = params.GetParams().size();
    if (np < 2) return out;
    const std::vector<variant::RList> v = params.EvalParams(pids, env);
    const variant::StringList s = v[0].ToString();
    const variant::IntList start = v[1].ToInt();
    variant::IntList length;
    if (np >= 3) length = v[2].ToInt();
    for (size_t i = 0; i < n; ++i) {
      const std::u32string r = Runes(s[i]);
      const size_t l = r.size();
      // Positions count from 1; start - 1 is computed without overflow.
      const size_t from = start[i] < 1 ? 0 : clampCount(start[i] - 1, l);
      const size_t to = np >= 3 ? from + clampCount(length[i], l - from) : l;
      out[i] = FromRunes(std::u32string_view(r).substr(from, to - from));
    }
    return out;
  }
};

// ---- Searching -------------------------------------------------------------------

// instr and instr2: the position rule after a normalisation of both texts.
template <std::string (*Normalise)(std::string_view)>
class InstrFunction : public NamedFunction {
 public:
  explicit InstrFunction(std::string_view name) : NamedFunction(name) {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::IntList out(n);
    if (params.GetParams().size() < 3) return out;
    const std::vector<variant::RList> v = params.EvalParams(pids, env);
    const variant::IntList start = v[0].ToInt();
    const variant::StringList s = v[1].ToString();
    const variant::StringList search = v[2].ToString();
    for (size_t i = 0; i < n; ++i) {
      out[i] = instrPosition(start[i], Normalise(s[i]), Normalise(search[i]));
    }
    return out;
  }
};

// Lower-cased and folded for tolerant name search. The folding maps single
// characters to single characters, so positions still count the characters
// of the text as given.
std::string smartSearch(std::string_view s) {
  return helpers::ReplaceForSmartSearch(helpers::ToLower(s));
}

class FuncInstr final : public InstrFunction<&upper> {
 public:
  FuncInstr() : InstrFunction("instr") {}
};
class FuncInstr2 final : public InstrFunction<&smartSearch> {
 public:
  FuncInstr2() : InstrFunction("instr2") {}
};

class FuncSearch final : public NamedFunction {
 public:
  FuncSearch() : NamedFunction("search") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().size() < 2) return variant::VariantList(n);
    variant::BoolList out(n);
    const std::vector<variant::RList> v = params.EvalParams(pids, env);
    const variant::StringList s = v[0].ToString();
    const variant::StringList searchText = v[1].ToString();
    // The words are split again only when the search text changes from one
    // participant to the next; usually it is the same for all.
    std::vector<std::string> words;
    for (size_t i = 0; i < n; ++i) {
      if (i == 0 || searchText[i] != searchText[i - 1]) {
        words = blankSeparatedWords(helpers::ToUpper(searchText[i]));
      }
      const std::string hay = helpers::ToUpper(s[i]);
      out[i] = std::all_of(words.begin(), words.end(),
                           [&](const std::string& w) { return hay.find(w) != std::string::npos; });
    }
    return out;
  }
};

class FuncStringCount final : public NamedFunction, public FuncWithSimplify {
 public:
  FuncStringCount() : NamedFunction("stringCount") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::IntList out(n);
    if (params.GetParams().size() < 2) return out;
    const std::vector<variant::RList> v = params.EvalParams(pids, env);
    const variant::StringList s = v[0].ToString();
    const variant::StringList search = v[1].ToString();
    for (size_t i = 0; i < n; ++i) {
      if (search[i].empty()) continue;
      out[i] = countOccurrences(helpers::ToUpper(s[i]), helpers::ToUpper(search[i]));
    }
    return out;
  }
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv*) const override {
    return FoldLeadingLiterals(*this, params, 2);
  }
};

// ---- Changing and building -------------------------------------------------------

// Every occurrence of search replaced by by; an empty search inserts by
// before every character and at the end (an invalid byte counts as one
// character and stays as it is).
std::string replaceAll(std::string_view s, std::string_view search, std::string_view by) {
  std::string out;
  if (search.empty()) {
    out.reserve(s.size() + (s.size() + 1) * by.size());
    out.append(by);
    for (size_t i = 0; i < s.size();) {
      const size_t size = utf8::DecodeRune(s, i).size;
      out.append(s.substr(i, size));
      out.append(by);
      i += size;
    }
    return out;
  }
  size_t from = 0;
  for (size_t at = s.find(search); at != std::string_view::npos; at = s.find(search, from)) {
    out.append(s.substr(from, at - from));
    out.append(by);
    from = at + search.size();
  }
  out.append(s.substr(from));
  return out;
}

class FuncReplace final : public NamedFunction {
 public:
  FuncReplace() : NamedFunction("replace") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::StringList out(n);
    if (params.GetParams().size() < 3) return out;
    const std::vector<variant::RList> v = params.EvalParams(pids, env);
    const variant::StringList s = v[0].ToString();
    const variant::StringList search = v[1].ToString();
    const variant::StringList by = v[2].ToString();
    for (size_t i = 0; i < n; ++i) out[i] = replaceAll(s[i], search[i], by[i]);
    return out;
  }
};

// The k-th part (from 1) of s split at sep, or false in `found` when there are
// fewer parts. An empty separator splits into single characters (an invalid
// byte is one part); the empty text then has no part, while split at a
// separator it has one empty part.
std::string_view nthPart(std::string_view s, std::string_view sep, int64_t k, bool& found) {
  found = false;
  if (sep.empty()) {
    int64_t part = 1;
    for (size_t i = 0; i < s.size(); ++part) {
      const size_t size = utf8::DecodeRune(s, i).size;
      if (part == k) {
        found = true;
        return s.substr(i, size);
      }
      i += size;
    }
    return {};
  }
  size_t from = 0;
  for (int64_t part = 1;; ++part) {
    const size_t at = s.find(sep, from);
    if (part == k) {
      found = true;
      return s.substr(from, at == std::string_view::npos ? std::string_view::npos : at - from);
    }
    if (at == std::string_view::npos) return {};
    from = at + sep.size();
  }
}

class FuncSplitString final : public NamedFunction {
 public:
  FuncSplitString() : NamedFunction("SplitString") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::VariantList out(n);
    if (params.GetParams().size() < 3) return out;
    const std::vector<variant::RList> v = params.EvalParams(pids, env);
    const variant::StringList s = v[0].ToString();
    const variant::StringList sep = v[1].ToString();
    const variant::IntList k = v[2].ToInt();
    for (size_t i = 0; i < n; ++i) {
      if (k[i] <= 0) continue;
      bool found = false;
      const std::string_view part = nthPart(s[i], sep[i], k[i], found);
      if (found) out[i] = variant::RString(part);
    }
    return out;
  }
};

class FuncString final : public NamedFunction, public FuncWithSimplify {
 public:
  FuncString() : NamedFunction("string") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    variant::StringList out(n);
    if (params.GetParams().size() < 2) return out;
    const std::vector<variant::RList> v = params.EvalParams(pids, env);
    const variant::IntList count = v[0].ToInt();
    const variant::StringList s = v[1].ToString();
    for (size_t i = 0; i < n; ++i) {
      if (count[i] <= 0 || s[i].empty()) continue;
      if (static_cast<uint64_t>(count[i]) > kMaxRepeatedTextBytes / s[i].size()) continue;
      const auto times = static_cast<size_t>(count[i]);
      out[i].reserve(times * s[i].size());
      for (size_t t = 0; t < times; ++t) out[i] += s[i];
    }
    return out;
  }
  fields::Simplified Simplify(std::span<const fields::FieldPtr> params,
                              fields::GetFieldEnv*) const override {
    return FoldLeadingLiterals(*this, params, 2);
  }
};

class FuncTranslate final : public NamedFunction {
 public:
  FuncTranslate() : NamedFunction("translate") {}
  variant::RList GetValueMulti(const gen::PartIDList& pids, const FuncParams& params,
                               gen::GetValueEnv* env) const override {
    const size_t n = pids.size();
    if (params.GetParams().empty()) return variant::StringList(n);
    variant::VariantList out(n);
    const std::vector<variant::RList> v = params.EvalParams(pids, env);
    const variant::StringList code = v[0].ToString();
    // The value of parameter p for participant i; the empty value when the
    // call has no such parameter.
    const auto valueOf = [&](size_t p, size_t i) {
      return p < v.size() ? v[p].Item(static_cast<int64_t>(i)) : variant::Variant();
    };
    for (size_t i = 0; i < n; ++i) {
      const std::string c = helpers::ToLower(code[i]);
      if (c == "f") {
        out[i] = valueOf(1, i);
      } else if (c == "m") {
        out[i] = valueOf(2, i);
      } else if (c == "a" && v.size() >= 4) {
        out[i] = valueOf(3, i);
      } else {
        out[i] = variant::RString(code[i]);
      }
    }
    return out;
  }
};

}  // namespace

FunctionPtr NewFuncAsc(const Services&) { return text::Shared<FuncAsc>(); }
FunctionPtr NewFuncChr(const Services&) { return text::Shared<FuncChr>(); }
FunctionPtr NewFuncInstr(const Services&) { return text::Shared<FuncInstr>(); }
FunctionPtr NewFuncInstr2(const Services&) { return text::Shared<FuncInstr2>(); }
FunctionPtr NewFuncLcase(const Services&) { return text::Shared<FuncLcase>(); }
FunctionPtr NewFuncLeft(const Services&) { return text::Shared<FuncLeft>(); }
FunctionPtr NewFuncLen(const Services&) { return text::Shared<FuncLen>(); }
FunctionPtr NewFuncMid(const Services&) { return text::Shared<FuncMid>(); }
FunctionPtr NewFuncReplace(const Services&) { return text::Shared<FuncReplace>(); }
FunctionPtr NewFuncRight(const Services&) { return text::Shared<FuncRight>(); }
FunctionPtr NewFuncSearch(const Services&) { return text::Shared<FuncSearch>(); }
FunctionPtr NewFuncSplitString(const Services&) { return text::Shared<FuncSplitString>(); }
FunctionPtr NewFuncString(const Services&) { return text::Shared<FuncString>(); }
FunctionPtr NewFuncStringCount(const Services&) { return text::Shared<FuncStringCount>(); }
FunctionPtr NewFuncTranslate(const Services&) { return text::Shared<FuncTranslate>(); }
FunctionPtr NewFuncTrim(const Services&) { return text::Shared<FuncTrim>(); }
FunctionPtr NewFuncUcase(const Services&) { return text::Shared<FuncUcase>(); }

}  // namespace omnix::functions
