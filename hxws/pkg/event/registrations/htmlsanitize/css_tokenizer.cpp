#include "hxws/pkg/event/registrations/htmlsanitize/css_tokenizer.h"

namespace omnix::htmlsanitize {

namespace {

bool IsNewline(int c) { return c == '\n' || c == '\r' || c == '\f'; }
bool IsWhitespace(int c) { return c == ' ' || c == '\t' || IsNewline(c); }
bool IsDigit(int c) { return c >= '0' && c <= '9'; }
bool IsHex(int c) { return IsDigit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
bool IsNameStart(int c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '_' || c >= 0x80 || c == 0;
}
bool IsName(int c) { return IsNameStart(c) || IsDigit(c) || c == '-'; }
// Characters that make an unquoted URL bad.
bool IsNonPrintable(int c) {
  return (c >= 0 && c <= 8) || c == 0x0B || (c >= 0x0E && c <= 0x1F) || c == 0x7F;
}

}  // namespace

bool CssTokenizer::ValidEscape(size_t i) const {
  return Byte(i) == '\\' && Byte(i + 1) != -1 && !IsNewline(Byte(i + 1));
}

bool CssTokenizer::StartsIdent(size_t i) const {
  const int c = Byte(i);
  if (c == '-') {
    const int d = Byte(i + 1);
    return IsNameStart(d) || d == '-' || ValidEscape(i + 1);
  }
  if (IsNameStart(c) && c != -1) return true;
  return ValidEscape(i);
}

bool CssTokenizer::StartsNumber(size_t i) const {
  int c = Byte(i);
  if (c == '+' || c == '-') c = Byte(++i);
  if (IsDigit(c)) return true;
  return c == '.' && IsDigit(Byte(i + 1));
}

void CssTokenizer::ConsumeEscape() {
  // At the backslash of a valid escape (or a backslash at the end).
  ++p_;
  if (p_ >= s_.size()) return;
  if (IsHex(Byte(p_))) {
    for (int n = 0; n < 6 && IsHex(Byte(p_)); ++n) ++p_;
    if (At(p_, '\r') && At(p_ + 1, '\n')) {
      p_ += 2;
    } else if (IsWhitespace(Byte(p_))) {
      ++p_;
    }
    return;
  }
  // One code point: its lead byte and any continuation bytes.
  ++p_;
  while (p_ < s_.size() && (Byte(p_) & 0xC0) == 0x80) ++p_;
}

void CssTokenizer::ConsumeName() {
  while (p_ < s_.size()) {
    if (IsName(Byte(p_))) {
      ++p_;
    } else if (ValidEscape(p_)) {
      ConsumeEscape();
    } else {
      return;
    }
  }
}

void CssTokenizer::ConsumeNumber() {
  if (At(p_, '+') || At(p_, '-')) ++p_;
  while (IsDigit(Byte(p_))) ++p_;
  if (At(p_, '.') && IsDigit(Byte(p_ + 1))) {
    p_ += 2;
    while (IsDigit(Byte(p_))) ++p_;
  }
  if (At(p_, 'e') || At(p_, 'E')) {
    const int d = Byte(p_ + 1);
    if (IsDigit(d)) {
      p_ += 2;
    } else if ((d == '+' || d == '-') && IsDigit(Byte(p_ + 2))) {
      p_ += 3;
    } else {
      return;
    }
    while (IsDigit(Byte(p_))) ++p_;
  }
}

CssToken CssTokenizer::ConsumeNumeric(size_t start) {
  ConsumeNumber();
  if (StartsIdent(p_)) {
    ConsumeName();
    return Make(CssTokenType::kDimension, start);
  }
  if (At(p_, '%')) {
    ++p_;
    return Make(CssTokenType::kPercentage, start);
  }
  return Make(CssTokenType::kNumber, start);
}

CssToken CssTokenizer::ConsumeString(size_t start, char quote) {
  ++p_;  // the opening quote
  while (p_ < s_.size()) {
    const int c = Byte(p_);
    if (c == quote) {
      ++p_;
      return Make(CssTokenType::kString, start);
    }
    if (IsNewline(c)) return Make(CssTokenType::kBadString, start);  // the newline is not taken
    if (c == '\\') {
      if (p_ + 1 >= s_.size()) {
        ++p_;
      } else if (At(p_ + 1, '\r') && At(p_ + 2, '\n')) {
        p_ += 3;  // an escaped newline continues the string
      } else if (IsNewline(Byte(p_ + 1))) {
        p_ += 2;
      } else {
        ConsumeEscape();
      }
      continue;
    }
    ++p_;
  }
  return Make(CssTokenType::kString, start);  // unterminated at the end: still a string
}

CssToken CssTokenizer::ConsumeURL(size_t start) {
  // p_ is behind "url(" and the white space after it.
  while (p_ < s_.size()) {
    const int c = Byte(p_);
    if (c == ')') {
      ++p_;
      return Make(CssTokenType::kURL, start);
    }
    if (IsWhitespace(c)) {
      while (IsWhitespace(Byte(p_))) ++p_;
      if (p_ >= s_.size()) return Make(CssTokenType::kURL, start);
      if (At(p_, ')')) {
        ++p_;
        return Make(CssTokenType::kURL, start);
      }
      break;  // bad URL
    }
    if (c == '"' || c == '\'' || c == '(' || IsNonPrintable(c)) break;
    if (c == '\\') {
      if (!ValidEscape(p_)) break;
      ConsumeEscape();
      continue;
    }
    ++p_;
  }
  if (p_ >= s_.size()) return Make(CssTokenType::kURL, start);
  // The remnants of a bad URL, up to and including the next ")".
  while (p_ < s_.size()) {
    if (At(p_, ')')) {
      ++p_;
      break;
    }
    if (ValidEscape(p_)) {
      ConsumeEscape();
    } else {
      ++p_;
    }
  }
  return Make(CssTokenType::kBadURL, start);
}

CssToken CssTokenizer::ConsumeIdentLike(size_t start) {
  ConsumeName();
  const std::string_view name = s_.substr(start, p_ - start);
  if (At(p_, '(')) {
    ++p_;
    const bool isURL = name.size() == 3 && (name[0] | 0x20) == 'u' && (name[1] | 0x20) == 'r' &&
                       (name[2] | 0x20) == 'l';
    if (isURL) {
      size_t q = p_;
      while (IsWhitespace(Byte(q))) ++q;
      if (!At(q, '"') && !At(q, '\'')) {
        p_ = q;
        return ConsumeURL(start);
      }
    }
    return Make(CssTokenType::kFunction, start);
  }
  return Make(CssTokenType::kIdent, start);
}

CssToken CssTokenizer::Next() {
  if (p_ >= s_.size()) return {CssTokenType::kEOF, {}};
  const size_t start = p_;
  const int c = Byte(p_);
  if (c == '/' && At(p_ + 1, '*')) {
    const size_t end = s_.find("*/", p_ + 2);
    p_ = end == std::string_view::npos ? s_.size() : end + 2;
    return Make(CssTokenType::kComment, start);
  }
  if (IsWhitespace(c)) {
    while (IsWhitespace(Byte(p_))) ++p_;
    return Make(CssTokenType::kWhitespace, start);
  }
  switch (c) {
    case '"':
    case '\'':
      return ConsumeString(start, static_cast<char>(c));
    case '#':
      if (IsName(Byte(p_ + 1)) || ValidEscape(p_ + 1)) {
        ++p_;
        ConsumeName();
        return Make(CssTokenType::kHash, start);
      }
      break;
    case '(':
      ++p_;
      return Make(CssTokenType::kLeftParen, start);
    case ')':
      ++p_;
      return Make(CssTokenType::kRightParen, start);
    case ',':
      ++p_;
      return Make(CssTokenType::kComma, start);
    case ':':
      ++p_;
      return Make(CssTokenType::kColon, start);
    case ';':
      ++p_;
      return Make(CssTokenType::kSemicolon, start);
    case '[':
      ++p_;
      return Make(CssTokenType::kLeftSquare, start);
    case ']':
      ++p_;
      return Make(CssTokenType::kRightSquare, start);
    case '{':
      ++p_;
      return Make(CssTokenType::kLeftCurly, start);
    case '}':
      ++p_;
      return Make(CssTokenType::kRightCurly, start);
    case '+':
    case '.':
      if (StartsNumber(p_)) return ConsumeNumeric(start);
      break;
    case '-':
      if (StartsNumber(p_)) return ConsumeNumeric(start);
      if (At(p_ + 1, '-') && At(p_ + 2, '>')) {
        p_ += 3;
        return Make(CssTokenType::kCDC, start);
      }
      if (StartsIdent(p_)) return ConsumeIdentLike(start);
      break;
    case '<':
      if (s_.substr(p_, 4) == "<!--") {
        p_ += 4;
        return Make(CssTokenType::kCDO, start);
      }
      break;
    case '@':
      if (StartsIdent(p_ + 1)) {
        ++p_;
        ConsumeName();
        return Make(CssTokenType::kAtKeyword, start);
      }
      break;
    case '\\':
      if (ValidEscape(p_)) return ConsumeIdentLike(start);
      break;
    default:
      break;
  }
  if ((c == 'u' || c == 'U') && At(p_ + 1, '+') && (IsHex(Byte(p_ + 2)) || At(p_ + 2, '?'))) {
    p_ += 2;
    int n = 0;
    while (n < 6 && IsHex(Byte(p_))) ++p_, ++n;
    while (n < 6 && At(p_, '?')) ++p_, ++n;
    if (At(p_, '-') && IsHex(Byte(p_ + 1))) {
      ++p_;
      for (int m = 0; m < 6 && IsHex(Byte(p_)); ++m) ++p_;
    }
    return Make(CssTokenType::kUnicodeRange, start);
  }
  if (IsDigit(c)) return ConsumeNumeric(start);
  if (IsNameStart(c)) return ConsumeIdentLike(start);
  // A delimiter: one code point.
  ++p_;
  while (p_ < s_.size() && (Byte(p_) & 0xC0) == 0x80 && c >= 0xC0) ++p_;
  return Make(CssTokenType::kDelim, start);
}

}  // namespace omnix::htmlsanitize
