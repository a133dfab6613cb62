// The syntax level of the PDF reader: one reader per kind of direct object.
//
// Every reader takes the input that is left and returns what it read, the
// input after it (a view into the same bytes) and an error. On an error the
// rest is the input at or near the failing place; callers give up on the
// first error. Texts of names and strings are copied, so a parsed value never
// refers to the input.
//
// Every reader first skips leading white space. Arrays and dictionaries
// nested deeper than kMaxNesting end with "nesting too deep": the input is an
// uploaded file, and a file of nothing but "[" would otherwise use up the
// stack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <utility>

#include "lib/log/errors/errors.h"
#include "pdfcraft/types/object.h"

namespace omnix::pdfcraft::parser {

// Arrays and dictionaries inside one another, at most; real files stay
// far below (a few levels), the stack needs a bound.
inline constexpr int kMaxNesting = 512;

// What a reader read and where the input goes on.
template <class T>
struct Read {
  T value{};              // the result, meaningful only without err
  std::string_view rest;  // the input after what was read
  errors::Error err;      // empty on success
};

// NUL, TAB, LF, FF, CR and space.
bool isWhite(unsigned char c);
// % ( ) / < > [ ] { }
bool isDelimiter(unsigned char c);

// The input without its leading white space.
std::string_view trimLeftWhiteChars(std::string_view in);
// The word at the start, up to the first white-space or delimiter byte.
Read<std::string_view> readWord(std::string_view in);
// The next two words with only white space between them.
Read<std::pair<std::string_view, std::string_view>> nextTwoWords(std::string_view in);
// The text of a comment, without "%" and without the line end.
Read<std::string_view> readComment(std::string_view in);
// A name without its solidus, #xx escapes decoded.
Read<std::string> readName(std::string_view in);
// The bytes of a literal string, escapes decoded.
Read<std::string> readString(std::string_view in);
// The bytes of a hex string.
Read<std::string> readHexString(std::string_view in);
// A Boolean, Null, Int, Number or Reference.
Read<types::ObjectPtr> readValue(std::string_view in);
// An Array; depth is the number of containers around it.
Read<types::ObjectPtr> readArray(std::string_view in, int depth = 0);
// A Dictionary; comments between entries are skipped; a repeated key keeps
// the later value.
Read<types::ObjectPtr> readDictionary(std::string_view in, int depth = 0);
// Any direct object; a literal string that is a whole PDF date becomes a Date.
Read<types::ObjectPtr> readAny(std::string_view in, int depth = 0);

// The integer of a decimal word (optional sign, digits, within 64 bits).
bool parseInteger(std::string_view word, int64_t& out);

// The date of a literal string's text "D:YYYYMMDDHHmmSS" followed by
// "+HH'mm'", "-HH'mm'" or "Z"; false when text is anything else.
bool parseDate(std::string_view text, types::Date& out);

}  // namespace omnix::pdfcraft::parser
