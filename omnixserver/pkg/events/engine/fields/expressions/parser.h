// The text steps of the formula parser: which texts are formulas, how a
// formula splits into operands and operators, how call parameters split, and
// how a full text ("#Hello [Name]!") becomes a formula. They never fail:
// whatever the text, they give parts (possibly none).
//
// The lexical rules, as the splitter sees them:
//   - a text literal is enclosed in double quotes; a double quote inside it
//     is written twice;
//   - a date literal is enclosed in "#" signs;
//   - a field name is written plainly or in square brackets, which nest;
//   - parentheses group a sub-formula or enclose a call's parameters, which
//     are separated by ";";
//   - an operator is one of the twenty symbols, in any letter case; AND, OR,
//     XOR, IN, NIN and "&" count only right after a blank, a tab, ")", "]",
//     "#" or a double quote, and no operator starts an operand, so a leading
//     sign belongs to the operand (5*-3 is 5, *, -3);
//   - an unmatched ")" ends the formula (a+b)c is read as a+b).
// Positions are bytes; every character with a meaning here is ASCII.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/expressions/functions.h"

namespace omnix::expressions {

// Whether the text holds a character that only formulas use: one of
// + - * / : % & { } [ ] ( ) = < > # ; ^ \ " ' or a blank. Plain names (Bib,
// T101, Name.First) are never formulas.
bool hasFormulaCharacter(std::string_view text);

// The operator that begins the text (the longest symbol first: "<=" before
// "<", "NIN" before "IN"); null when none does.
functions::OperatorPtr isOperatorBeginning(std::string_view text, const Functions& funcs);

// The formula cut into operand, operator, operand, ... (each trimmed).
std::vector<std::string> splitParts(std::string_view text, const Functions& funcs);

// The parameter texts of a call (the text between its parentheses), each
// trimmed: "a;;b" gives a, an empty text and b; "a;" gives a; an unmatched
// ")" gives no parameters at all.
std::vector<std::string> splitFuncParams(std::string_view text);

// A full text with embedded fields as a concatenation formula:
// Hello [Name]! gives ("Hello " & [Name] & "!").
std::string convertFullTextExp(std::string_view text);

}  // namespace omnix::expressions
