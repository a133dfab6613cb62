#include "pdfcraft/pdftext/string_modifications.h"

#include <algorithm>

#include "lib/helpers/utf8.h"
#include "pdfcraft/pdftext/arabic/arabic.h"

namespace omnix::pdfcraft::pdftext {
namespace {

bool isRTL(char32_t c) { return c >= U'\u0591' && c <= U'\u06EF'; }

bool isASCIIAlnum(char32_t c) {
  return (c >= U'0' && c <= U'9') || (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

}  // namespace

std::string StringModifications(std::string_view text, const pdf::FontHandler& font) {
  return reverseRTLString(arabic::Shape(text, font));
}

std::string reverseRTLString(std::string_view text) {
  if (text.empty() || !isRTL(helpers::utf8::DecodeRune(text).rune)) return std::string(text);
  std::u32string runes;
  for (std::size_t pos = 0; pos < text.size();) {
    const auto r = helpers::utf8::DecodeRune(text, pos);
    runes.push_back(r.rune);
    pos += r.size;
  }

  std::u32string out;
  out.reserve(runes.size());
  const auto append = [&](std::size_t from, std::size_t to, bool reversed) {
    if (reversed) {
      out.append(runes.rbegin() + static_cast<std::ptrdiff_t>(runes.size() - to),
                 runes.rbegin() + static_cast<std::ptrdiff_t>(runes.size() - from));
    } else {
      out.append(runes, from, to - from);
    }
  };
  bool rtl = true;
  std::size_t segment = 0;
  for (std::size_t i = 0; i < runes.size(); ++i) {
    if (!rtl && isRTL(runes[i])) {
      append(segment, i, false);
      rtl = true;
      segment = i;
    } else if (rtl && isASCIIAlnum(runes[i])) {
      append(segment, i, true);
      rtl = false;
      segment = i;
    }
  }
  append(segment, runes.size(), isRTL(runes.back()));

  std::string result;
  result.reserve(text.size());
  for (const char32_t r : out) helpers::utf8::AppendRune(result, r);
  return result;
}

}  // namespace omnix::pdfcraft::pdftext
