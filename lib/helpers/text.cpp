#include "lib/helpers/text.h"

#include <re2/re2.h>

#include <array>
#include <cstddef>
#include <iterator>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "lib/helpers/utf8.h"

namespace omnix::helpers {
namespace {

// ---------------------------------------------------------------------------
// Multi-language texts

// A language code is at most this many letters; longer words followed by a
// colon are ordinary text ("Achtung:" must not start an item).
constexpr std::size_t kMaxLangCodeLen = 4;

// The language assumed when the caller asks for none.
constexpr std::string_view kDefaultLang = "de";
// The language whose item is preferred when the wanted one is missing.
constexpr std::string_view kFallbackLang = "en";

constexpr bool IsASCIILetter(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }

constexpr char ASCIILower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c; }

// Length of the item head (one to four ASCII letters and a colon) that starts
// at `pos`, or 0 when there is none.
std::size_t LangHeadAt(std::string_view s, std::size_t pos) {
  std::size_t i = pos;
  while (i < s.size() && i - pos <= kMaxLangCodeLen && IsASCIILetter(s[i])) ++i;
  const std::size_t letters = i - pos;
  if (letters == 0 || letters > kMaxLangCodeLen || i >= s.size() || s[i] != ':') return 0;
  return letters + 1;
}

// Splits a braced multi-language text into its items ("code:text"), with
// doubled bars already turned into single ones. An odd run of bars followed by
// a language head separates two items: the run's last bar is the separator
// and its doubled bars before it belong to the text. Text before the first
// head belongs to no item.
std::vector<std::string> splitByLangCode(std::string_view s) {
  std::vector<std::string> items;
  if (s.size() == 2) return items;
  const std::string_view content = s.substr(1, s.size() - 2);

  auto add = [&items](std::string_view raw) {
    std::string item;
    item.reserve(raw.size());
    for (std::size_t i = 0; i < raw.size(); ++i) {
      item.push_back(raw[i]);
      if (raw[i] == '|' && i + 1 < raw.size() && raw[i + 1] == '|') ++i;
    }
    items.push_back(std::move(item));
  };

  bool inItem = LangHeadAt(content, 0) > 0;
  std::size_t start = 0;  // where the current item begins
  std::size_t i = 0;
  while (i < content.size()) {
    if (content[i] != '|') {
      ++i;
      continue;
    }
    std::size_t run = 0;
    while (i + run < content.size() && content[i + run] == '|') ++run;
    const std::size_t next = i + run;
    if (run % 2 == 1 && next < content.size() && LangHeadAt(content, next) > 0) {
      if (inItem) add(content.substr(start, next - 1 - start));
      inItem = true;
      start = next;
    }
    i = next;
  }
  if (inItem) add(content.substr(start));
  return items;
}

// ---------------------------------------------------------------------------
// Accent folding

// The first and last code point that reduceCharMap covers.
constexpr char32_t kReduceFirst = 0x00C0;
constexpr char32_t kReduceLast = 0x02AB;

// Plain Latin forms of U+00C0..U+02AB, one entry per code point in code point
// order, sixteen a row. Letters without a plain Latin form (eth, thorn, most of
// Latin Extended-B and the IPA block) become '?'.
// clang-format off
constexpr std::string_view reduceCharMap[] = {
    /* U+00C0 */ "A", "A", "A", "A", "A", "A", "AE", "C", "E", "E", "E", "E", "I", "I", "I", "I",
    /* U+00D0 */ "D", "N", "O", "O", "O", "O", "O", "?", "O", "U", "U", "U", "U", "Y", "?", "ss",
    /* U+00E0 */ "a", "a", "a", "a", "a", "a", "ae", "c", "e", "e", "e", "e", "i", "i", "i", "i",
    /* U+00F0 */ "?", "n", "o", "o", "o", "o", "o", "?", "o", "u", "u", "u", "u", "y", "?", "y",
    /* U+0100 */ "A", "a", "A", "a", "A", "a", "C", "c", "C", "c", "C", "c", "C", "c", "D", "d",
    /* U+0110 */ "D", "d", "E", "e", "E", "e", "E", "e", "E", "e", "E", "e", "G", "g", "G", "g",
    /* U+0120 */ "G", "g", "G", "g", "H", "h", "H", "h", "I", "i", "I", "i", "I", "i", "I", "i",
    /* U+0130 */ "I", "i", "IJ", "ij", "J", "j", "K", "k", "k", "L", "l", "L", "l", "L", "l", "L",
    /* U+0140 */ "l", "L", "l", "N", "n", "N", "n", "N", "n", "n", "n", "n", "O", "o", "O", "o",
    /* U+0150 */ "O", "o", "OE", "oe", "R", "r", "R", "r", "R", "r", "S", "s", "S", "s", "S", "s",
    /* U+0160 */ "S", "s", "T", "t", "T", "t", "T", "t", "U", "u", "U", "u", "U", "u", "U", "u",
    /* U+0170 */ "U", "u", "U", "u", "W", "w", "Y", "y", "Y", "Z", "z", "Z", "z", "Z", "z", "?",
    /* U+0180 */ "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?",
    /* U+0190 */ "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?",
    /* U+01A0 */ "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?",
    /* U+01B0 */ "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?",
    /* U+01C0 */ "?", "?", "?", "?", "DZ", "Dz", "dz", "LJ", "Lj", "lj", "NJ", "Nj", "nj", "A", "a", "I",
    /* U+01D0 */ "i", "O", "o", "U", "u", "U", "u", "U", "u", "U", "u", "U", "u", "?", "A", "a",
    /* U+01E0 */ "A", "a", "AE", "ae", "G", "g", "G", "g", "K", "k", "O", "o", "O", "o", "?", "?",
    /* U+01F0 */ "?", "DZ", "Dz", "dz", "G", "g", "?", "?", "N", "n", "A", "a", "AE", "ae", "O", "o",
    /* U+0200 */ "A", "a", "A", "a", "E", "e", "E", "e", "I", "i", "I", "i", "O", "o", "O", "o",
    /* U+0210 */ "R", "r", "R", "r", "U", "u", "U", "u", "S", "s", "T", "t", "?", "?", "H", "h",
    /* U+0220 */ "?", "d", "?", "?", "Z", "z", "A", "a", "E", "e", "O", "o", "O", "o", "O", "o",
    /* U+0230 */ "O", "o", "Y", "y", "?", "n", "?", "?", "db", "cp", "A", "C", "c", "L", "T", "s",
    /* U+0240 */ "z", "?", "?", "B", "?", "?", "E", "e", "J", "j", "Q", "q", "R", "r", "Y", "y",
    /* U+0250 */ "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?",
    /* U+0260 */ "g", "g", "G", "Y", "?", "?", "h", "h", "i", "?", "?", "?", "?", "?", "?", "?",
    /* U+0270 */ "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?",
    /* U+0280 */ "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?",
    /* U+0290 */ "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?", "?",
    /* U+02A0 */ "?", "?", "?", "dz", "?", "dz", "ts", "?", "?", "?", "ls", "lz",
};
// clang-format on
static_assert(std::size(reduceCharMap) == kReduceLast - kReduceFirst + 1,
              "reduceCharMap needs one entry per code point from U+00C0 to U+02AB");

// ---------------------------------------------------------------------------
// Windows-1252

// The characters of bytes 0x80..0x9F. The code page leaves 0x81, 0x8D, 0x8F,
// 0x90 and 0x9D undefined; they keep their own number so that such bytes
// survive a round trip.
constexpr char32_t kCP1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 0x80
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 0x88
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 0x90
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 0x98
};

// The byte of `r` in Windows-1252, or kWindows1252Unmappable.
char CP1252Byte(char32_t r) {
  if (r <= 0xFF) return static_cast<char>(r);
  for (std::size_t i = 0; i < std::size(kCP1252High); ++i) {
    if (kCP1252High[i] == r) return static_cast<char>(0x80 + i);
  }
  return kWindows1252Unmappable;
}

// ---------------------------------------------------------------------------
// E-mail addresses

// Shortest and longest address accepted, in bytes; 254 is the longest path
// that SMTP can carry.
constexpr std::size_t kMinEmailLen = 3;
constexpr std::size_t kMaxEmailLen = 254;

// The e-mail pattern, built from its character classes. U is the range of
// non-ASCII characters that addresses may use (no surrogates, no private use
// area, no specials such as U+FFFD).
std::string EmailPattern() {
  const std::string u = R"(\x{00A0}-\x{D7FF}\x{F900}-\x{FDCF}\x{FDF0}-\x{FFEF})";
  const std::string ldu = "[A-Za-z0-9" + u + "]";
  const std::string lu = "[A-Za-z" + u + "]";
  // Atom characters: letters, digits, U and ! # $ % & ' * + - / = ? ^ _ ` { | } ~
  const std::string atom =
      R"([A-Za-z0-9\x21\x23-\x27\x2A\x2B\x2D\x2F\x3D\x3F\x5E-\x60\x7B-\x7E)" + u + "]";
  const std::string dotAtom = atom + "+(?:\\." + atom + "+)*";
  // Folding white space: optional (blanks, CRLF), then blanks.
  const std::string fws = R"((?:(?:[ \t]*\r\n)?[ \t]+))";
  const std::string qtext = R"([\x01-\x08\x0B\x0C\x0E-\x1F\x7F\x21\x23-\x5B\x5D-\x7E)" + u + "]";
  const std::string pair = R"(\([\x01-\x09\x0B\x0C\x0D-\x7F])";
  // Quoted local part: groups of a quotation mark and one element, then
  // optional folding white space and the closing quotation mark.
  const std::string quoted = "(?:\"(?:" + fws + "?(?:" + qtext + "|" + pair + ")))*" + fws + "?\"";
  const std::string label = "(?:" + ldu + "|" + ldu + "[A-Za-z0-9\\-._~" + u + "]*" + ldu + ")";
  const std::string top = "(?:" + lu + "|" + lu + "[A-Za-z0-9\\-_~" + u + "]*" + lu + ")";
  return "(?:" + dotAtom + "|" + quoted + ")@(?:" + label + "\\.)+" + top + "\\.?";
}

// Compiled on first use, never destroyed: tasks may still check addresses
// while the program exits.
const RE2& emailRegex() {
  static const RE2* const re = [] {
    RE2::Options opts;
    // Classes are code point ranges, so the text must be read as UTF-8 (an
    // invalid byte then matches no class).
    opts.set_encoding(RE2::Options::EncodingUTF8);
    return new RE2(EmailPattern(), opts);
  }();
  return *re;
}

}  // namespace

std::string Text(std::string_view s, std::string_view wl) {
  if (s.size() < 2 || s.front() != '{' || s.back() != '}' || s[1] == '"') return std::string(s);
  const std::vector<std::string> items = splitByLangCode(s);

  // Language codes are ASCII letters, so ASCII lower-casing of the wanted
  // language is all that a match can depend on.
  std::string want = wl.empty() ? std::string(kDefaultLang) : std::string(wl);
  for (char& c : want) c = ASCIILower(c);
  std::vector<std::string_view> parts;
  for (std::size_t from = 0;;) {
    const std::size_t dash = want.find('-', from);
    parts.push_back(std::string_view(want).substr(from, dash - from));
    if (dash == std::string::npos) break;
    from = dash + 1;
  }

  std::string_view fallback;
  for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
    for (const std::string& item : items) {
      const std::size_t colon = item.find(':');
      if (colon == 0 || colon == std::string::npos) continue;
      std::string code = item.substr(0, colon);
      for (char& c : code) c = ASCIILower(c);
      if (code == "cz") code = "cs";  // the Czech code as older texts wrote it
      const std::string_view text = std::string_view(item).substr(colon + 1);
      if (code == *part) return std::string(text);
      if (fallback.empty() || code == kFallbackLang) fallback = text;
    }
  }
  return std::string(fallback);
}

std::string RemoveAccents(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const unsigned char b = static_cast<unsigned char>(s[i]);
    if (b < utf8::kRuneSelf) {
      out.push_back(static_cast<char>(b));
      ++i;
      continue;
    }
    const utf8::Rune r = utf8::DecodeRune(s, i);
    if (r.rune >= kReduceFirst && r.rune <= kReduceLast) {
      out.append(reduceCharMap[r.rune - kReduceFirst]);
    } else if (r.rune == utf8::kRuneError && r.size == 1) {
      utf8::AppendRune(out, utf8::kRuneError);
    } else {
      out.append(s.substr(i, r.size));
    }
    i += r.size;
  }
  return out;
}

std::string ReplaceForSmartSearch(std::string_view lc) {
  std::string out;
  out.reserve(lc.size());
  for (std::size_t i = 0; i < lc.size();) {
    const utf8::Rune r = utf8::DecodeRune(lc, i);
    char folded = 0;
    switch (r.rune) {
      case U'c':
        folded = 'k';
        break;
      case U'\u00DF':
        folded = 's';
        break;
      case U'\u00E0':
      case U'\u00E1':
      case U'\u00E2':
      case U'\u00E4':
        folded = 'a';
        break;
      case U'\u00E8':
      case U'\u00E9':
      case U'\u00EA':
        folded = 'e';
        break;
      case U'\u00EC':
      case U'\u00ED':
      case U'\u00EE':
        folded = 'i';
        break;
      case U'\u00F2':
      case U'\u00F3':
      case U'\u00F4':
      case U'\u00F6':
        folded = 'o';
        break;
      case U'\u00F9':
      case U'\u00FA':
      case U'\u00FB':
      case U'\u00FC':
        folded = 'u';
        break;
      default:
        break;
    }
    if (folded != 0) {
      out.push_back(folded);
    } else if (r.rune == utf8::kRuneError && r.size == 1) {
      utf8::AppendRune(out, utf8::kRuneError);
    } else {
      out.append(lc.substr(i, r.size));
    }
    i += r.size;
  }
  return out;
}

std::string ReduceChars(std::string_view s, std::string_view chars) {
  // A byte from 0x80 up is looked up as U+FFFD: it matches a set that holds a
  // replacement character or an undecodable byte, and no other.
  std::array<bool, 256> keep{};
  bool keepHigh = false;
  for (std::size_t i = 0; i < chars.size();) {
    const utf8::Rune r = utf8::DecodeRune(chars, i);
    if (r.rune < utf8::kRuneSelf) keep[r.rune] = true;
    if (r.rune == utf8::kRuneError) keepHigh = true;
    i += r.size;
  }
  for (std::size_t b = utf8::kRuneSelf; b < keep.size(); ++b) keep[b] = keepHigh;

  std::string out;
  out.reserve(s.size());
  for (const char c : s) {
    if (keep[static_cast<unsigned char>(c)]) out.push_back(c);
  }
  return out;
}

std::string Windows1252ToString(std::string_view bb) {
  std::string out;
  out.reserve(bb.size());
  for (const char c : bb) {
    const unsigned char b = static_cast<unsigned char>(c);
    if (b < utf8::kRuneSelf) {
      out.push_back(c);
    } else if (b <= 0x9F) {
      utf8::AppendRune(out, kCP1252High[b - 0x80]);
    } else {
      utf8::AppendRune(out, b);
    }
  }
  return out;
}

std::string StringToWindows1252(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  for (std::size_t i = 0; i < s.size();) {
    const utf8::Rune r = utf8::DecodeRune(s, i);
    // An invalid byte decodes as U+FFFD, which the code page lacks.
    out.push_back(CP1252Byte(r.rune));
    i += r.size;
  }
  return out;
}

bool IsEmailValid(std::string_view e) {
  if (e.size() < kMinEmailLen || e.size() > kMaxEmailLen) return false;
  // The pattern tolerates a trailing full stop (a rooted domain), but mail
  // systems reject it.
  if (e.back() == '.') return false;
  return RE2::FullMatch(e, emailRegex());
}

}  // namespace omnix::helpers
