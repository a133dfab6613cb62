// The selector prefixing of style sheets: the sheet is read as a stream of
// units (at-rules, rule sets, declarations) whose tokens are written back in
// their original bytes, with the selectors of rule sets prefixed.
#include <string>
#include <string_view>
#include <vector>

#include "hxws/pkg/event/registrations/htmlsanitize/css_tokenizer.h"
#include "hxws/pkg/event/registrations/htmlsanitize/htmlsanitize.h"

namespace omnix::htmlsanitize {

namespace {

using T = CssTokenType;

// What one step of the reader found.
enum class UnitKind {
  kEnd,
  kError,  // unreadable input, already skipped
  kAtRule,
  kBeginAtRule,
  kEndAtRule,
  kBeginRuleset,
  kEndRuleset,
  kDeclaration,
};

// One unit: its kind, its first token and the tokens after it.
struct Unit {
  UnitKind kind = UnitKind::kEnd;  // what it is
  CssToken first;                  // the first token (the name of an at-rule or property)
  std::vector<CssToken> values;    // the tokens after it, without the closing ";" or "{"
};

bool IsSpace(const CssToken& t) { return t.type == T::kWhitespace; }

// Reads the units of a sheet. Comments are left out of the token stream
// altogether, so they vanish wherever they stand.
class UnitReader {
 public:
  explicit UnitReader(std::string_view sheet) {
    CssTokenizer tz(sheet);
    for (CssToken t = tz.Next(); t.type != T::kEOF; t = tz.Next()) {
      if (t.type != T::kComment) toks_.push_back(t);
    }
  }

  Unit Next();

 private:
  enum class Block { kAtRule, kRuleset };

  const CssToken* Peek(size_t i) const { return i < toks_.size() ? &toks_[i] : nullptr; }
  // The first token at or after i that is "{", ";" or a "}" outside
  // parentheses and brackets; its index (toks_.size() at the end).
  size_t FindEnd(size_t i) const;
  static void TrimTrailingSpace(std::vector<CssToken>& v) {
    while (!v.empty() && IsSpace(v.back())) v.pop_back();
  }
  Unit ReadAtRule();
  Unit ReadRuleset(size_t end);
  Unit ReadDeclaration(size_t end);

  std::vector<CssToken> toks_;  // the sheet's tokens, comments left out
  size_t p_ = 0;                // the next token
  std::vector<Block> blocks_;   // the open blocks, innermost last
};

size_t UnitReader::FindEnd(size_t i) const {
  int depth = 0;
  for (; i < toks_.size(); ++i) {
    switch (toks_[i].type) {
      case T::kFunction:
      case T::kLeftParen:
      case T::kLeftSquare:
        ++depth;
        break;
      case T::kRightParen:
      case T::kRightSquare:
        if (depth > 0) --depth;
        break;
      case T::kLeftCurly:
      case T::kSemicolon:
        if (depth == 0) return i;
        break;
      case T::kRightCurly:
        return i;
      default:
        break;
    }
  }
  return i;
}

Unit UnitReader::ReadAtRule() {
  Unit u;
  u.first = toks_[p_++];
  const size_t end = FindEnd(p_);
  u.values.assign(toks_.begin() + p_, toks_.begin() + end);
  TrimTrailingSpace(u.values);
  p_ = end;
  if (end < toks_.size() && toks_[end].type == T::kLeftCurly) {
    ++p_;
    blocks_.push_back(Block::kAtRule);
    u.kind = UnitKind::kBeginAtRule;
  } else {
    if (end < toks_.size() && toks_[end].type == T::kSemicolon) ++p_;
    u.kind = UnitKind::kAtRule;  // a "}" is left for the block it closes
  }
  return u;
}

Unit UnitReader::ReadRuleset(size_t end) {
  Unit u;
  u.kind = UnitKind::kBeginRuleset;
  u.first = toks_[p_];
  u.values.assign(toks_.begin() + p_ + 1, toks_.begin() + end);
  TrimTrailingSpace(u.values);
  p_ = end + 1;
  blocks_.push_back(Block::kRuleset);
  return u;
}

Unit UnitReader::ReadDeclaration(size_t end) {
  Unit u;
  u.kind = UnitKind::kDeclaration;
  u.first = toks_[p_++];
  while (p_ < end && IsSpace(toks_[p_])) ++p_;
  ++p_;  // the colon
  while (p_ < end && IsSpace(toks_[p_])) ++p_;
  if (p_ < end) u.values.assign(toks_.begin() + p_, toks_.begin() + end);
  TrimTrailingSpace(u.values);
  p_ = end;
  if (p_ < toks_.size() && toks_[p_].type == T::kSemicolon) ++p_;
  return u;
}

Unit UnitReader::Next() {
  // White space and, at the top, the HTML comment markers separate units.
  while (p_ < toks_.size() &&
         (IsSpace(toks_[p_]) ||
          (blocks_.empty() && (toks_[p_].type == T::kCDO || toks_[p_].type == T::kCDC)))) {
    ++p_;
  }
  if (p_ >= toks_.size()) return {};
  const CssToken& t = toks_[p_];
  switch (t.type) {
    case T::kRightCurly: {
      ++p_;
      if (blocks_.empty()) return {UnitKind::kError, t, {}};
      const Block b = blocks_.back();
      blocks_.pop_back();
      return {b == Block::kAtRule ? UnitKind::kEndAtRule : UnitKind::kEndRuleset, t, {}};
    }
    case T::kSemicolon:
      ++p_;
      return {UnitKind::kError, t, {}};
    case T::kAtKeyword:
      return ReadAtRule();
    default:
      break;
  }
  const size_t end = FindEnd(p_);
  const bool block = end < toks_.size() && toks_[end].type == T::kLeftCurly;
  if (block && end == p_) {
    // A block without a selector: skipped whole.
    int depth = 0;
    for (; p_ < toks_.size(); ++p_) {
      if (toks_[p_].type == T::kLeftCurly) ++depth;
      if (toks_[p_].type == T::kRightCurly && --depth == 0) break;
    }
    ++p_;
    return {UnitKind::kError, t, {}};
  }
  if (!blocks_.empty() && !block && t.type == T::kIdent) {
    // Inside a block, a name, a colon and a value up to ";" or "}" is a declaration.
    size_t q = p_ + 1;
    while (q < end && IsSpace(toks_[q])) ++q;
    if (q < end && toks_[q].type == T::kColon) return ReadDeclaration(end);
  }
  if (block) return ReadRuleset(end);
  // Nothing readable: skip to the end of the statement, leaving a "}" for its block.
  p_ = end;
  if (p_ < toks_.size() && toks_[p_].type == T::kSemicolon) ++p_;
  return {UnitKind::kError, t, {}};
}

bool IsPassThrough(std::string_view atName) {
  std::string lower(atName);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + ('a' - 'A'));
  }
  return lower == "@font-face" || lower == "@keyframes" || lower == "@-webkit-keyframes" ||
         lower == "@-moz-keyframes";
}

std::string_view TrimASCIISpace(std::string_view s) {
  constexpr std::string_view kSpace = " \t\n\r\f\v";
  const size_t b = s.find_first_not_of(kSpace);
  if (b == std::string_view::npos) return {};
  return s.substr(b, s.find_last_not_of(kSpace) - b + 1);
}

void WriteTokens(std::string& out, const CssToken& first, const std::vector<CssToken>& values) {
  out += first.text;
  for (const CssToken& v : values) out += v.text;
}

// Writes the selector list (first token and the rest) with each selector
// prefixed, joined by ", ".
void writePrefixedSelectors(std::string& out, const CssToken& first,
                            const std::vector<CssToken>& values, std::string_view prefix) {
  std::vector<std::string> groups(1);
  groups.back() += first.text;
  int depth = first.type == T::kFunction || first.type == T::kLeftParen ? 1 : 0;
  for (const CssToken& t : values) {
    if (t.type == T::kComma && depth == 0) {
      groups.emplace_back();
      continue;
    }
    if (t.type == T::kFunction || t.type == T::kLeftParen) ++depth;
    if (t.type == T::kRightParen && depth > 0) --depth;
    groups.back() += t.text;
  }
  bool written = false;
  for (const std::string& g : groups) {
    std::string_view group = TrimASCIISpace(g);
    if (group.empty()) continue;
    if (written) out += ", ";
    written = true;
    if (group.starts_with(":root")) group.remove_prefix(5);
    if (!group.starts_with(prefix)) {
      out += prefix;
      out += ' ';
    }
    out += group;
  }
}

}  // namespace

std::string PrefixCSS(std::string_view sheet, std::string_view prefix) {
  std::string out;
  out.reserve(sheet.size() + sheet.size() / 4);
  UnitReader reader(sheet);
  std::vector<bool> atRules;  // open at-rule blocks: whether each passes its selectors through
  int passThrough = 0;        // how many of them do
  for (;;) {
    Unit u = reader.Next();
    switch (u.kind) {
      case UnitKind::kEnd:
        return out;
      case UnitKind::kError:
        break;
      case UnitKind::kAtRule:
        WriteTokens(out, u.first, u.values);
        out += ';';
        break;
      case UnitKind::kBeginAtRule: {
        WriteTokens(out, u.first, u.values);
        out += '{';
        const bool pass = IsPassThrough(u.first.text);
        atRules.push_back(pass);
        passThrough += pass ? 1 : 0;
        break;
      }
      case UnitKind::kEndAtRule:
        out += '}';
        if (!atRules.empty()) {
          passThrough -= atRules.back() ? 1 : 0;
          atRules.pop_back();
        }
        break;
      case UnitKind::kBeginRuleset:
        if (passThrough > 0) {
          WriteTokens(out, u.first, u.values);
        } else {
          writePrefixedSelectors(out, u.first, u.values, prefix);
        }
        out += '{';
        break;
      case UnitKind::kEndRuleset:
        out += '}';
        break;
      case UnitKind::kDeclaration:
        out += u.first.text;
        out += ':';
        for (const CssToken& v : u.values) out += v.text;
        out += ';';
        break;
    }
  }
}

}  // namespace omnix::htmlsanitize
