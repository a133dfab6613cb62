// Text and character helpers: picking one language out of a multi-language
// text, folding accents for tolerant search, keeping only allowed characters,
// converting between Windows-1252 and UTF-8, and checking e-mail addresses.
//
// Texts are UTF-8 byte strings and lengths count bytes. Where a function
// decodes characters, a byte that is not valid UTF-8 counts as one U+FFFD.
// No function keeps state; all may be called from any thread at once.
#pragma once

#include <string>
#include <string_view>

namespace omnix::helpers {

// Resolves a multi-language text such as "{de:Hallo|en:Hello}" for the wanted
// language `wl` (a code like "en" or "de-AT"; empty means "de"). Region parts
// are tried before the base language; without a match the English item is
// used, else the first non-empty one. A doubled bar inside a text stands for
// one bar. Anything that is not in braces (or is a JSON object) is returned as
// it is.
std::string Text(std::string_view s, std::string_view wl);

// Replaces every letter from U+00C0 to U+02AB by its plain Latin form ("Æ" ->
// "AE", "ß" -> "ss"); letters without one become '?'. Other characters are
// copied and invalid bytes become U+FFFD.
std::string RemoveAccents(std::string_view s);

// Folds an already lower-cased text for tolerant name search: "c" -> "k",
// "ß" -> "s", and the grave, acute, circumflex and diaeresis forms of a, e,
// i, o, u (only those) to their base letter. Invalid bytes become U+FFFD.
std::string ReplaceForSmartSearch(std::string_view lc);

// Keeps, in order, the bytes of `s` that occur in the set `chars`. It works on
// bytes: an ASCII byte stays when the set holds it; a byte from 0x80 up (every
// byte of a multi-byte character) stays only when the set holds U+FFFD or an
// invalid byte, so with ordinary sets such characters are dropped.
std::string ReduceChars(std::string_view s, std::string_view chars);

// Decodes Windows-1252 bytes (held in a std::string) into UTF-8, one character
// per byte. The five bytes the code page leaves undefined (0x81, 0x8D, 0x8F,
// 0x90, 0x9D) become the control character with the same number.
std::string Windows1252ToString(std::string_view bb);

// The code page's byte for characters it cannot represent.
inline constexpr char kWindows1252Unmappable = '?';

// Encodes a UTF-8 text as Windows-1252 bytes, exactly one byte per character:
// U+0000..U+00FF and the 27 characters of the 0x80..0x9F block map to their
// bytes; every other character, and every invalid byte, becomes
// kWindows1252Unmappable.
std::string StringToWindows1252(std::string_view s);

// Whether `e` is a plausible e-mail address: 3 to 254 bytes, not ending in a
// full stop, a dot-atom (or simple quoted) local part, an at sign and a
// domain whose labels are letters, digits and characters from U+00A0 up.
bool IsEmailValid(std::string_view e);

}  // namespace omnix::helpers
