#include "omnixserver/pkg/events/engine/fields/expressions/parser.h"

#include <algorithm>
#include <array>

#include "lib/helpers/unicode.h"

namespace omnix::expressions {

namespace {

constexpr std::array<bool, 256> kFormulaChars = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("+-*/:%&{}[]()=<>#;^\\\"' ")) t[c] = true;
  return t;
}();

// Bytes with which an operator symbol can begin: the ASCII symbols and the
// first letters of AND, OR, XOR, IN and NIN in both cases. A byte from 0x80
// up may begin a letter whose upper-case form is one of those letters.
constexpr std::array<bool, 256> kOperatorStart = [] {
  std::array<bool, 256> t{};
  for (unsigned char c : std::string_view("&:^*/\\%+-=<>AaOoXxIiNn")) t[c] = true;
  for (int c = 0x80; c < 0x100; ++c) t[c] = true;
  return t;
}();

// The characters after which a spaced operator (AND, OR, ...) counts.
bool spacedOperatorMayFollow(char c) {
  return c == ' ' || c == '\t' || c == ')' || c == ']' || c == '#' || c == '"';
}

std::string trimmed(std::string_view s) { return std::string(helpers::TrimSpace(s)); }

}  // namespace

bool hasFormulaCharacter(std::string_view text) {
  for (char c : text) {
    if (kFormulaChars[static_cast<unsigned char>(c)]) return true;
  }
  return false;
}

functions::OperatorPtr isOperatorBeginning(std::string_view text, const Functions& funcs) {
  if (text.empty() || !kOperatorStart[static_cast<unsigned char>(text[0])]) return nullptr;
  for (size_t n = std::min<size_t>(3, text.size()); n >= 1; --n) {
    if (functions::OperatorPtr op = funcs.isOperator(text.substr(0, n))) return op;
  }
  return nullptr;
}

std::vector<std::string> splitParts(std::string_view text, const Functions& funcs) {
  std::vector<std::string> parts;
  bool quote = false;
  bool date = false;
  int bracketDepth = 0;
  int parenDepth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') quote = !quote;
    if (quote) continue;
    if (c == '[') {
      ++bracketDepth;
    } else if (c == ']' && bracketDepth > 0) {
      --bracketDepth;
    }
    if (bracketDepth > 0) continue;
    if (c == '(') {
      ++parenDepth;
    } else if (c == ')') {
      if (parenDepth == 0) {
        // An unmatched ")" ends the formula; the rest is ignored.
        if (i > start) parts.push_back(trimmed(text.substr(start, i - start)));
        return parts;
      }
      --parenDepth;
    }
    if (parenDepth > 0) continue;
    if (c == '#') date = !date;
    if (date) continue;
    if (i == text.size() - 1) {
      parts.push_back(trimmed(text.substr(start)));
      break;
    }
    const std::string_view rest = text.substr(i + 1);
    const functions::OperatorPtr op = isOperatorBeginning(rest, funcs);
    if (!op) continue;
    if (op->AddSpace() && !spacedOperatorMayFollow(c)) continue;
    const std::string_view operand = text.substr(start, i + 1 - start);
    // An operator right at the start of an operand is its sign.
    if (helpers::TrimSpace(operand).empty()) continue;
    const size_t len = std::min(op->GetName().size(), rest.size());
    parts.push_back(trimmed(operand));
    parts.push_back(trimmed(rest.substr(0, len)));
    start = i + 1 + len;
    i = start - 1;
  }
  return parts;
}

std::vector<std::string> splitFuncParams(std::string_view text) {
  std::vector<std::string> params;
  if (helpers::TrimSpace(text).empty()) return params;
  bool quote = false;
  int bracketDepth = 0;
  int parenDepth = 0;
  size_t start = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '"') {
      quote = !quote;
      continue;
    }
    if (quote) continue;
    if (c == '[') {
      ++bracketDepth;
      continue;
    }
    if (c == ']') {
      --bracketDepth;
      continue;
    }
    if (bracketDepth > 0) continue;
    if (c == '(') {
      ++parenDepth;
      continue;
    }
    if (c == ')') {
      if (parenDepth == 0) return {};  // unmatched: no parameters at all
      --parenDepth;
      continue;
    }
    if (parenDepth > 0) continue;
    if (c == ';') {
      params.push_back(trimmed(text.substr(start, i - start)));
      start = i + 1;
    }
  }
  std::string rest = trimmed(text.substr(start));
  if (!rest.empty() || params.empty()) params.push_back(std::move(rest));
  return params;
}

std::string convertFullTextExp(std::string_view text) {
  std::string out;
  const auto writeLiteral = [&](size_t from, size_t to) {
    out += '"';
    for (size_t k = from; k < to; ++k) {
      out += text[k];
      if (text[k] == '"') out += '"';
    }
    out += '"';
  };
  int depth = 0;
  bool quote = false;  // toggles only inside brackets, where "]" may be quoted
  size_t literalStart = 0;
  size_t groupStart = 0;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (depth > 0 && c == '"') {
      quote = !quote;
      continue;
    }
    if (quote) continue;
    if (c == '[') {
      if (depth == 0) {
        if (i > literalStart) {
          writeLiteral(literalStart, i);
          out += " & ";
        }
        groupStart = i;
      }
      ++depth;
    } else if (c == ']' && depth > 0) {
      if (depth == 1) {
        out.append(text.substr(groupStart, i + 1 - groupStart));
        if (i + 1 < text.size()) out += " & ";
        literalStart = i + 1;
      }
      --depth;
    }
  }
  if (literalStart < text.size() && depth == 0) writeLiteral(literalStart, text.size());
  return "(" + out + ")";
}

}  // namespace omnix::expressions
