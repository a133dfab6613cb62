// Text tests, normalisation and codes.
//
//   isAlpha(text)            ASCII letters only (the empty text too); false for
//                            parameters that are no texts, such as numbers
//   isNumeric(text)          one or more ASCII digits
//   isUciid(text)            exactly eleven ASCII digits
//   isUcicode(text)          three letters, a year 1900..2100, month, day
//   isValidEmail(text)       the form of an e-mail address
//   reduceChars(text; set)   only the ASCII characters listed in set
//   removeAccents(text)      Latin letters without diacritics ("Æ" -> "AE")
//   correctSpelling(name)    the usual capitalisation of a name
//   matchname(search text)   whether every word of the text occurs in the
//                            participant's first and last name, folded for
//                            tolerant search ("mül hans", "carl" for Karl)
//   urlencode(text)          percent-encoded as a URL query value ("%20")
//   md5(text)                MD5 digest in 32 upper-case hexadecimal digits
//   crc7(text)               CRC-7/MMC of the UTF-8 bytes, 0..127
//   similarity(a; b)         Jaro-Winkler similarity from 0 to 1
//
// Parameters are read in their text form. A call without the parameters it
// needs answers a fixed default per participant; urlencode folds a constant
// text when a formula is simplified. The objects are stateless, read no event
// data and serve every event, except matchname, which reads the event's
// participants.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "omnixserver/pkg/events/engine/fields/functions/function.h"
#include "omnixserver/pkg/events/engine/fields/functions/services.h"

namespace omnix::functions {

FunctionPtr NewFuncIsAlpha(const Services& services);
FunctionPtr NewFuncIsNumeric(const Services& services);
FunctionPtr NewFuncIsValidEmail(const Services& services);
FunctionPtr NewFuncIsUcicode(const Services& services);
FunctionPtr NewFuncIsUciID(const Services& services);
FunctionPtr NewFuncReduceChars(const Services& services);
FunctionPtr NewFuncRemoveAccents(const Services& services);
FunctionPtr NewFuncCorrectSpelling(const Services& services);
FunctionPtr NewFuncMatchname(const Services& services);
FunctionPtr NewFuncURLEncode(const Services& services);
FunctionPtr NewFuncMd5(const Services& services);
FunctionPtr NewFuncCrc7(const Services& services);
FunctionPtr NewFuncSimilarity(const Services& services);

// The CRC-7 of the bytes with the polynomial x^7 + x^3 + 1, initial value 0,
// no reflection and no final XOR (CRC-7/MMC): 0x75 for "123456789".
uint8_t Crc7(std::string_view bytes);

// The Jaro-Winkler similarity of two texts, compared by code points: 1 for
// equal texts (two empty texts included), 0 without matching characters. The
// prefix bonus (scale 0.1, at most four characters) applies from a Jaro
// similarity of 0.7 on.
double JaroWinkler(std::string_view a, std::string_view b);

// The words of a matchname search text: lower-cased, folded for tolerant
// search and split at every single blank (doubled blanks give empty words,
// which every name holds).
std::vector<std::string> SearchWords(std::string_view text);
// Whether every word occurs in the folded name, also inside a longer word.
bool MatchName(std::string_view smartSearchName, const std::vector<std::string>& words);

// A name in the usual capitalisation: words and their hyphenated parts get
// an upper-case first letter ("O'B" for names starting with o'), the
// particles de, zu, der, und, van and von stay lower case.
std::string CorrectSpelling(std::string_view name);

}  // namespace omnix::functions
