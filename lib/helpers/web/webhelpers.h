// Helpers of the web server: date ranges for headings, encryption of stored
// passwords, random texts for session identifiers and keys, shrinking of
// uploaded pictures, e-mail lists, file names and integer lists.
//
// None of them keeps state; all may be called from any thread at once.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "lib/log/errors/errors.h"

namespace omnix::date {
class Date;
}

namespace omnix::helpers {

// The date layout of dd.mm.yyyy, under which a range in one year writes the
// shared month and year only once ("05.-07.03.2024").
inline constexpr std::string_view kDayMonthYearLayout = "02.01.2006";

// The two dates as one range in `dateLayout` (a layout of Date::Format):
// "d1-d2", or d1 alone when d2 is no date or the same day. Under
// kDayMonthYearLayout two dates of one year share their month and year:
// "05.-07.03.2024", "30.03.-02.04.2024"; adjacent days (and a d2 before d1)
// are joined by a slash instead: "05./06.03.2024".
std::string FormatDateRange(const date::Date& d1, const date::Date& d2,
                            std::string_view dateLayout);

// Encrypts the text with AES-GCM under the key given as hexadecimal digits
// (16, 24 or 32 bytes: AES-128, -192, -256). The result is the fresh 12-byte
// nonce, the ciphertext and the 16-byte tag as one lower-case hexadecimal
// text of 2 * (28 + text length) digits.
errors::Result<std::string> StringEncrypt(std::string_view stringToEncrypt,
                                          std::string_view keyString);
// Reverses StringEncrypt; fails when the key is wrong or the text was changed.
errors::Result<std::string> StringDecrypt(std::string_view encryptedString,
                                          std::string_view keyString);

// `length` characters drawn uniformly from the single-byte characters of
// `charset`, from the system's cryptographic random source. Empty when the
// source fails, when length is not positive or when charset is empty.
std::string RandomStringWithCharset(int length, std::string_view charset);

// Shrinks an encoded picture (JPEG, PNG or GIF) to fit maxWidth x maxHeight,
// keeping its aspect ratio and its format; a picture that already fits is
// returned unchanged, whatever its format. Failures carry ErrNo 400.
errors::Result<std::string> ScaleDownImage(std::string_view bts, int maxWidth, int maxHeight);

// Whether every semicolon-separated piece, trimmed of white space, is a valid
// e-mail address; an empty piece (also after a final semicolon) is not.
bool IsEmailValidList(std::string_view s);

// The text with accents removed and every character other than ASCII letters,
// digits, '-', ' ', '_', '.', '(' and ')' deleted; may be empty.
std::string ValidFileName(std::string_view source);

// The elements of a1 that occur in a2, in the order and with the repetitions of a1.
std::vector<int64_t> IntersectInt(std::span<const int64_t> a1, std::span<const int64_t> a2);

}  // namespace omnix::helpers
