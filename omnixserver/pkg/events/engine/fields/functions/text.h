// Text functions: cutting, searching, changing and building texts.
//
//   asc(text)                      code point of the first character; empty for ""
//   chr(code)                      the character of a code point (U+FFFD if none)
//   instr(start; text; search)     position of search in text from start, ignoring case
//   instr2(start; text; search)    the same with the tolerant name folding
//   lcase(text), ucase(text)       simple Unicode case mapping, character by character
//   left(text; n), right(text; n)  the first or last n characters
//   len(text)                      the number of characters
//   mid(text; start[; length])     characters from position start (from 1)
//   replace(text; search; by)      every occurrence replaced, byte-exact
//   search(text; words)            whether every blank-separated word occurs
//   SplitString(text; sep; k)      the k-th part of the text split at sep
//   string(count; text)            the text repeated
//   stringCount(text; search)      non-overlapping occurrences, ignoring case
//   translate(code; f; m; a)       the value chosen by the letter code
//   trim(text)                     without leading and trailing white space
//
// Parameters are read in their text form (numbers as their shortest text, the
// empty value as the empty text) or, for counts and positions, as integers.
// Characters are code points; a byte that is not valid UTF-8 counts as one
// character and is written as U+FFFD where a text is rebuilt from characters.
// A call without the parameters it needs answers a fixed default per
// participant. asc, chr, lcase, len, trim, ucase, string and stringCount fold
// calls with constant leading parameters when a formula is simplified.
//
// The objects are stateless, read no event data and serve every event.
#pragma once

#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

FunctionPtr NewFuncAsc(const Services& services);
FunctionPtr NewFuncChr(const Services& services);
FunctionPtr NewFuncInstr(const Services& services);
FunctionPtr NewFuncInstr2(const Services& services);
FunctionPtr NewFuncLcase(const Services& services);
FunctionPtr NewFuncLeft(const Services& services);
FunctionPtr NewFuncLen(const Services& services);
FunctionPtr NewFuncMid(const Services& services);
FunctionPtr NewFuncReplace(const Services& services);
FunctionPtr NewFuncRight(const Services& services);
FunctionPtr NewFuncSearch(const Services& services);
FunctionPtr NewFuncSplitString(const Services& services);
FunctionPtr NewFuncString(const Services& services);
FunctionPtr NewFuncStringCount(const Services& services);
FunctionPtr NewFuncTranslate(const Services& services);
FunctionPtr NewFuncTrim(const Services& services);
FunctionPtr NewFuncUcase(const Services& services);

// The longest text, in bytes, that string() builds; a longer repetition gives
// the empty text. Formula texts are labels and padding, far below this, and a
// list of thousands of participants holds one such text each.
inline constexpr size_t kMaxRepeatedTextBytes = size_t{1} << 20;

}  // namespace omnix::functions
