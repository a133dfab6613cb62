// Field names and formulas between English and the user's language.
//
// The formula language is not parsed: the text is walked from left to
// right, cut into pieces at a few characters, while a stack of scopes says
// whether a bare word at the current place is a field name. Only field names
// change; function names and quoted strings stay as they are, except the
// strings of D-functions and of HTML attributes, whose bracketed names are
// field names too.
//
// The walk recurses into a piece (the text before a ")" or "]", the inside
// of a bracket, a full-text expression) only within a fixed depth; deeper
// text is left as it is, so that no input can exhaust the stack.
#include <re2/re2.h>

#include <algorithm>
#include <cctype>
#include <string>
#include <string_view>
#include <vector>

#include "hxws/pkg/translator/scope/scope.h"
#include "hxws/pkg/translator/translator.h"
#include "lib/helpers/text.h"
#include "lib/helpers/unicode.h"
#include "lib/helpers/utf8.h"

namespace omnix::translator {

namespace {

using scope::TranslationScope;
namespace sc = scope;

// How deep the walk may recurse into pieces of a text.
constexpr int kMaxDepth = 64;

constexpr std::string_view dfuncs[] = {"DCOUNT", "DCOUNTDISTINCT", "DSUM",  "DMIN",    "DAVG",
                                       "DMAX",   "DFIRST",         "DLAST", "DCONCAT", "DQUANTILE"};
constexpr std::string_view allowedIdFields[] = {"TS",          "RANK",        "TIMETEXT",
                                                "TIME",        "TIMESET",     "TIMEINFO",
                                                "ROUNDEDTIME", "DECIMALTIME", "RANKMAX"};

template <size_t N>
bool In(const std::string_view (&set)[N], std::string_view s) {
  return std::find(std::begin(set), std::end(set), s) != std::end(set);
}

const RE2& regexDotLogicClosingBracket() {
  static const RE2 re(R"(^[\p{L}\p{N}.]+])");
  return re;
}

// The length of the match of regexDotLogicClosingBracket at the start of s
// (its "]" included); 0 without one.
size_t MatchClosingBracket(std::string_view s) {
  // A quick refusal for the usual case keeps RE2 out of most brackets.
  if (s.empty() || s[0] == ']' ||
      (static_cast<unsigned char>(s[0]) < 0x80 && s[0] != '.' &&
       !std::isalnum(static_cast<unsigned char>(s[0])))) {
    return 0;
  }
  re2::StringPiece m;
  if (!regexDotLogicClosingBracket().Match(re2::StringPiece(s.data(), s.size()), 0, s.size(),
                                           RE2::ANCHOR_START, &m, 1)) {
    return 0;
  }
  return m.size();
}

bool IsASCIIAlnum(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
}
bool IsRegexSpace(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\f' || c == '\r' || c == '\v';
}

bool isUnicodeAlphaNumeric(std::string_view s) {
  for (size_t i = 0; i < s.size();) {
    const auto [r, size] = helpers::utf8::DecodeRune(s, i);
    const bool invalid = r == helpers::utf8::kRuneError && size == 1;
    if (invalid || (!helpers::IsLetter(r) && !helpers::IsDigit(r))) return false;
    i += size;
  }
  return true;
}

bool EndsWith(const std::string& s, char c) { return !s.empty() && s.back() == c; }

// One piece of a walk and the text after it.
struct Piece {
  std::string piece;      // the translated piece
  std::string_view rest;  // the text not yet walked
};

// One walk over one text in one direction.
class Walk {
 public:
  Walk(const Translation& t, bool fromEnglish, std::string_view input,
       const std::string* (*find)(const Translation&, const std::string&), size_t maxKeyLen)
      : t_(t), fromEnglish_(fromEnglish), input_(input), find_(find), maxKeyLen_(maxKeyLen) {}

  std::string translateFieldGradually(std::string_view text, TranslationScope& s);

 private:
  Piece translateAny(std::string_view text, TranslationScope& s);
  Piece scan(std::string_view text, TranslationScope& s);
  Piece dotRule(std::string_view text, size_t i, TranslationScope& s);
  const std::string* translatePureField(std::string_view text) const;
  bool translateIdField(std::string_view text, std::string& out) const;
  bool translateFullTextExpression(std::string_view text, TranslationScope& s, Piece& out);
  Piece translateQuotes(std::string_view text, TranslationScope& s);
  Piece translateQuotesDFunc(std::string_view text, TranslationScope& inner);
  Piece translateQuotesHTMLTag(std::string_view text);
  bool matchHTMLTag(std::string_view s);
  std::string getTranslationItemName(std::string_view text) const {
    return fromEnglish_ ? "GEN_FIELDS_" + helpers::ToUpper(text)
                        : "GEN_FIELDSBACK_" + helpers::ToUpper(helpers::RemoveAccents(text));
  }

  const Translation& t_;    // the language
  bool fromEnglish_;        // the direction
  std::string_view input_;  // the whole text; every text walked lies within it
  const std::string* (*find_)(const Translation&, const std::string&);  // non-empty item lookup
  size_t maxKeyLen_;              // bytes of the language's longest item key
  int depth_ = 0;                 // recursion depth of translateAny
  std::vector<uint32_t> nextGt_;  // per byte of input_, the next ">" at or after it
};

std::string Walk::translateFieldGradually(std::string_view text, TranslationScope& s) {
  std::string out;
  while (!text.empty()) {
    Piece p = translateAny(text, s);
    out += p.piece;
    if (p.rest.size() >= text.size()) break;  // cannot happen; guards the loop's end
    text = p.rest;
  }
  return out;
}

const std::string* Walk::translatePureField(std::string_view text) const {
  // Upper-casing and removing accents shrink a character to no less than a
  // quarter of its bytes, so a longer text matches no key. Without this
  // bound, a long formula would be upper-cased whole for each of its pieces.
  if (text.size() / 4 > maxKeyLen_) return nullptr;
  return find_(t_, getTranslationItemName(text));
}

bool Walk::translateIdField(std::string_view text, std::string& out) const {
  // Only letters (and what loses its accent) and digits can make a numbered
  // name; anything else is refused before the whole text is converted.
  for (size_t i = 0; i < text.size();) {
    const auto [r, size] = helpers::utf8::DecodeRune(text, i);
    if (!helpers::IsLetter(r) && !(r >= '0' && r <= '9') && !(r >= 0xC0 && r <= 0x2AB)) {
      return false;
    }
    i += size;
  }
  const std::string x = helpers::RemoveAccents(helpers::ToUpper(text));
  size_t n = 0;
  while (n < x.size() && x[n] >= 'A' && x[n] <= 'Z') ++n;
  if (n == 0 || n == x.size()) return false;
  const std::string_view run = std::string_view(x).substr(0, n);
  std::string_view rem = std::string_view(x).substr(n);
  std::string_view digits = rem;
  if (digits.back() == 'P') digits.remove_suffix(1);
  if (digits.empty() ||
      !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
    return false;
  }
  std::string lowerRem(rem);
  std::transform(lowerRem.begin(), lowerRem.end(), lowerRem.begin(),
                 [](char c) { return c == 'P' ? 'p' : c; });
  if (fromEnglish_) {
    if (!In(allowedIdFields, run)) return false;
    const std::string* v = find_(t_, "GEN_FIELDS_" + std::string(run));
    if (!v) return false;
    out = *v + lowerRem;
    return true;
  }
  const std::string* v = find_(t_, "GEN_FIELDSBACK_" + std::string(run));
  if (!v || !In(allowedIdFields, *v)) return false;
  out = *v + lowerRem;
  return true;
}

bool Walk::matchHTMLTag(std::string_view s) {
  // "^<[a-zA-Z][a-zA-Z0-9]*\s+[^>]+>", without scanning the rest of the text
  // for every "<": the next ">" is looked up in a table made once.
  if (s.size() < 2 || s[0] != '<' || !std::isalpha(static_cast<unsigned char>(s[1]))) return false;
  size_t j = 2;
  while (j < s.size() && IsASCIIAlnum(s[j])) ++j;
  if (j >= s.size() || !IsRegexSpace(s[j])) return false;
  size_t gt;
  const char* base = input_.data();
  if (s.data() >= base && s.data() + s.size() <= base + input_.size()) {
    if (nextGt_.empty()) {
      nextGt_.resize(input_.size() + 1);
      uint32_t next = static_cast<uint32_t>(input_.size());
      for (size_t k = input_.size() + 1; k-- > 0;) {
        if (k < input_.size() && input_[k] == '>') next = static_cast<uint32_t>(k);
        nextGt_[k] = next;
      }
    }
    const size_t off = static_cast<size_t>(s.data() - base);
    const size_t abs = nextGt_[off + j + 1 > input_.size() ? input_.size() : off + j + 1];
    gt = abs >= off + s.size() ? std::string_view::npos : abs - off;
  } else {
    gt = s.find('>', j + 1);
  }
  return gt != std::string_view::npos && gt >= j + 2;
}

Piece Walk::translateAny(std::string_view text, TranslationScope& s) {
  if (depth_ >= kMaxDepth) return {std::string(text), {}};
  ++depth_;
  struct Leave {
    int& d;  // the depth to restore
    ~Leave() { --d; }
  } leave{depth_};

  // 1. The whole text as one name.
  // (Both lookups refuse long texts and texts with other characters early,
  // so that this step costs little on the many pieces of a long formula.)
  if (s.TranslateFields()) {
    if (text.size() / 4 <= maxKeyLen_ && text.find_first_of("\"[]") == std::string_view::npos) {
      if (const std::string* v = translatePureField(text)) return {*v, {}};
    }
    std::string id;
    if (translateIdField(text, id)) return {std::move(id), {}};  // never with " [ ]
  }
  // 2. A text with embedded fields.
  Piece full;
  if (translateFullTextExpression(text, s, full)) return full;
  // 3. Cut at the first character that matters.
  return scan(text, s);
}

Piece Walk::dotRule(std::string_view text, size_t i, TranslationScope& s) {
  if (s.TranslateFields() && i + 1 < text.size()) {
    const bool lead = text[0] == '.';
    const std::string_view prefix = text.substr(lead ? 1 : 0, i - (lead ? 1 : 0));
    const size_t next = text.find('.', i + 1);
    const size_t end = next == std::string_view::npos ? text.size() : next;
    const std::string_view follower = text.substr(i + 1, end - i - 1);
    if (!prefix.empty() && !follower.empty() && isUnicodeAlphaNumeric(prefix) &&
        isUnicodeAlphaNumeric(follower)) {
      const std::string name = std::string(prefix) + "." + std::string(follower);
      if (const std::string* v = translatePureField(name)) {
        return {(lead ? "." : "") + *v, text.substr(end)};
      }
    }
  }
  return {translateFieldGradually(text.substr(0, i), s), text.substr(i)};
}

Piece Walk::scan(std::string_view text, TranslationScope& s) {
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const std::string_view before = text.substr(0, i);
    const std::string_view after = text.substr(i + 1);
    switch (c) {
      case '\t':
      case '\n':
      case '\r':
        s.SetTranslateFields(false);
        break;
      case '"': {
        if (s.IsInStack(sc::DFuncBracket)) {
          return {translateFieldGradually(before, s) + "\"", after};
        }
        s.SetTranslateFields(false);
        Piece q = translateQuotes(after, s);
        return {std::string(before) + q.piece, q.rest};
      }
      case '(': {
        // checkIfFunction: the run of ASCII letters and digits before "(".
        size_t b = i;
        while (b > 0 && IsASCIIAlnum(text[b - 1])) --b;
        const std::string name = helpers::ToUpper(text.substr(b, i - b));
        s.Push(!name.empty() && In(dfuncs, name) ? sc::DFunc : sc::Parenthesis);
        return {std::string(text.substr(0, i + 1)), after};
      }
      case ')': {
        std::string tr = translateFieldGradually(before, s);
        if (s.IsAnyParenthesis()) s.Pop();
        if (s.TranslateFields() && !after.starts_with(".")) s.SetTranslateFields(false);
        return {tr + ")", after};
      }
      case '.':
        if (i > 0) return dotRule(text, i, s);
        if (isUnicodeAlphaNumeric(after)) return {"." + translateFieldGradually(after, s), {}};
        break;
      case ':':
      case ';':
        s.SetTranslateFields(false);
        return {std::string(text.substr(0, i + 1)), after};
      case '<':
        if (matchHTMLTag(text.substr(i))) {
          s.Push(sc::HTMLTag);
          return {std::string(text.substr(0, i + 1)), after};
        }
        break;
      case '>':
        if (s.Is(sc::HTMLTag)) s.Pop();
        return {std::string(text.substr(0, i + 1)), after};
      case '[': {
        s.Push(sc::Bracket);
        const size_t n = MatchClosingBracket(after);
        if (n > 0) {
          std::string tr = translateFieldGradually(after.substr(0, n - 1), s);
          s.Pop();
          return {std::string(before) + "[" + tr + "]", after.substr(n)};
        }
        return {std::string(before) + "[", after};
      }
      case ']': {
        std::string tr = translateFieldGradually(before, s);
        if (s.IsAnyBracket()) s.Pop();
        return {tr + "]", after};
      }
      default:
        break;
    }
  }
  return {std::string(text), {}};
}

bool Walk::translateFullTextExpression(std::string_view text, TranslationScope& s, Piece& out) {
  // Whether the text, without its leading white space, begins with "#"
  // (trailing white space does not matter, and is not looked at: a long
  // text is walked in many pieces).
  size_t lead = 0;
  for (;;) {
    const auto [r, size] = helpers::utf8::DecodeRune(text, lead);
    if (size == 0 || !helpers::IsSpace(r) || (r == helpers::utf8::kRuneError && size == 1)) break;
    lead += size;
  }
  if (lead >= text.size() || text[lead] != '#') return false;
  const bool inParens = s.IsAnyParenthesis();
  s.Push(sc::FullTextExpression);
  struct PopOnReturn {
    TranslationScope& s;  // the stack whose top goes
    ~PopOnReturn() { s.Pop(); }
  } pop{s};
  const size_t noted = s.Len();
  std::string copied;
  bool quoted = false;
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') {
      copied += c;
      quoted = !quoted;
      ++i;
      continue;
    }
    if (inParens && !quoted && (c == ')' || c == ';')) {
      out = {std::move(copied), text.substr(i)};
      return true;
    }
    if (c == '[') {
      s.Push(sc::FullTextExpressionBracket);
      const std::string_view after = text.substr(i + 1);
      const size_t n = MatchClosingBracket(after);
      if (n > 0) {
        copied += '[';
        copied += translateFieldGradually(after.substr(0, n - 1), s);
        copied += ']';
        s.Pop();
        i += 1 + n;
        continue;
      }
      copied += '[';
      std::string_view sub = after;
      while (!sub.empty()) {
        Piece p = translateAny(sub, s);
        copied += p.piece;
        if (p.rest.size() >= sub.size()) {
          sub = {};
          break;
        }
        sub = p.rest;
        if (EndsWith(p.piece, ']') && s.Len() == noted) break;
      }
      i = text.size() - sub.size();
      continue;
    }
    copied += c;
    ++i;
  }
  out = {std::move(copied), {}};
  return true;
}

Piece Walk::translateQuotes(std::string_view text, TranslationScope& s) {
  if (s.Is(sc::DFunc)) return translateQuotesDFunc(text, *s.GetInnerScope());
  if (s.Is(sc::HTMLTag)) return translateQuotesHTMLTag(text);
  const size_t q = text.find('"');
  if (q == std::string_view::npos) return {"\"" + std::string(text), {}};
  return {"\"" + std::string(text.substr(0, q + 1)), text.substr(q + 1)};
}

Piece Walk::translateQuotesDFunc(std::string_view text, TranslationScope& inner) {
  std::string copied = "\"";
  size_t i = 0;
  while (i < text.size()) {
    if (inner.Len() > 1) {
      // A bracket is still open: its text is walked with the inner stack.
      std::string_view sub = text.substr(i);
      while (!sub.empty()) {
        Piece p = translateAny(sub, inner);
        copied += p.piece;
        if (p.rest.size() >= sub.size()) return {std::move(copied), {}};
        sub = p.rest;
        if (EndsWith(p.piece, '"')) return {std::move(copied), sub};
        if (EndsWith(p.piece, ']') && inner.Len() == 1) break;
      }
      if (sub.empty()) return {std::move(copied), {}};
      i = text.size() - sub.size();
      continue;
    }
    const char c = text[i];
    if (c == '"') return {copied + "\"", text.substr(i + 1)};
    if (c == '[') {
      inner.Push(sc::DFuncBracket);
      const std::string_view after = text.substr(i + 1);
      const size_t n = MatchClosingBracket(after);
      if (n > 0) {
        copied += '[';
        copied += translateFieldGradually(after.substr(0, n - 1), inner);
        copied += ']';
        inner.Pop();
        i += 1 + n;
      } else {
        copied += '[';
        ++i;
      }
      continue;
    }
    copied += c;
    ++i;
  }
  return {std::move(copied), {}};
}

Piece Walk::translateQuotesHTMLTag(std::string_view text) {
  std::string copied = "\"";
  size_t i = 0;
  while (i < text.size()) {
    const char c = text[i];
    if (c == '"') return {copied + "\"", text.substr(i + 1)};
    if (c != '[') {
      copied += c;
      ++i;
      continue;
    }
    // Each bracket has a stack of its own.
    TranslationScope fresh = scope::NewTranslationScope();
    fresh.Push(sc::Bracket);
    const std::string_view after = text.substr(i + 1);
    const size_t n = MatchClosingBracket(after);
    if (n > 0) {
      copied += '[';
      copied += translateFieldGradually(after.substr(0, n - 1), fresh);
      copied += ']';
      i += 1 + n;
      continue;
    }
    copied += '[';
    std::string_view sub = after;
    while (!sub.empty()) {
      Piece p = translateAny(sub, fresh);
      copied += p.piece;
      if (p.rest.size() >= sub.size()) return {std::move(copied), {}};
      sub = p.rest;
      if (EndsWith(p.piece, '"')) return {std::move(copied), sub};
      if (EndsWith(p.piece, ']') && fresh.Len() == 1) break;
    }
    if (sub.empty()) return {std::move(copied), {}};
    i = text.size() - sub.size();
  }
  return {std::move(copied), {}};
}

}  // namespace

std::string Translation::translateField(std::string_view text, bool fromEnglish) const {
  if (text.empty()) return {};
  std::string suffix;
  if (text.size() > 5 && helpers::ToUpper(text.substr(text.size() - 5)) == " DESC") {
    text.remove_suffix(5);
    suffix = " DESC";
  }
  Walk w(
      *this, fromEnglish, text,
      [](const Translation& t, const std::string& key) { return t.find(key); }, maxKeyLen);
  TranslationScope s = scope::NewTranslationScope();
  return w.translateFieldGradually(text, s) + suffix;
}

std::string Translation::TranslateField(std::string_view text) const {
  return translateField(text, true);
}

std::string Translation::TranslateFieldBack(std::string_view text) const {
  return translateField(text, false);
}

}  // namespace omnix::translator
