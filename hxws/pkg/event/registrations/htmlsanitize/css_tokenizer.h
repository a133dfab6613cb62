// A tokenizer of CSS style sheets after the CSS Syntax Module Level 3 token
// rules. No Debian library hands out CSS as tokens with their original bytes,
// which the selector prefixing needs (it writes every token back exactly as
// the author wrote it), so this one is ours.
//
// Tokens are views into the sheet: a token's text is its bytes in the input,
// escapes and quotes included. Input preprocessing (CR LF to LF, NUL to
// U+FFFD) is not applied to the text, only to the decisions; non-ASCII bytes
// count as name characters, as every code point from U+0080 up does.
#pragma once

#include <cstddef>
#include <string_view>

namespace omnix::htmlsanitize {

// The kinds of CSS tokens.
enum class CssTokenType {
  kEOF,
  kIdent,
  kFunction,  // a name directly followed by "(", the "(" included
  kAtKeyword,
  kHash,
  kString,
  kBadString,
  kURL,
  kBadURL,
  kDelim,
  kNumber,
  kPercentage,
  kDimension,
  kUnicodeRange,
  kWhitespace,
  kCDO,  // "<!--"
  kCDC,  // "-->"
  kColon,
  kSemicolon,
  kComma,
  kLeftSquare,
  kRightSquare,
  kLeftParen,
  kRightParen,
  kLeftCurly,
  kRightCurly,
  kComment,
};

// One token.
struct CssToken {
  CssTokenType type = CssTokenType::kEOF;  // its kind
  std::string_view text;                   // its bytes in the sheet; empty at the end
};

// Hands out the tokens of a sheet one by one. Every call consumes at least
// one byte until the end, so a loop over Next always ends.
class CssTokenizer {
 public:
  explicit CssTokenizer(std::string_view sheet) : s_(sheet) {}

  // The next token; kEOF (again and again) at the end.
  CssToken Next();

 private:
  bool At(size_t i, char c) const { return i < s_.size() && s_[i] == c; }
  int Byte(size_t i) const { return i < s_.size() ? static_cast<unsigned char>(s_[i]) : -1; }
  bool ValidEscape(size_t i) const;
  bool StartsIdent(size_t i) const;
  bool StartsNumber(size_t i) const;
  void ConsumeEscape();
  void ConsumeName();
  void ConsumeNumber();
  CssToken ConsumeNumeric(size_t start);
  CssToken ConsumeIdentLike(size_t start);
  CssToken ConsumeString(size_t start, char quote);
  CssToken ConsumeURL(size_t start);
  CssToken Make(CssTokenType t, size_t start) const { return {t, s_.substr(start, p_ - start)}; }

  std::string_view s_;  // the sheet
  size_t p_ = 0;        // the next byte to read
};

}  // namespace omnix::htmlsanitize
