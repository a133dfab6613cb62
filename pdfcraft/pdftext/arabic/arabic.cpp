#include "pdfcraft/pdftext/arabic/arabic.h"

#include <algorithm>
#include <array>
#include <utility>
#include <vector>

#include "lib/helpers/unicode.h"
#include "lib/helpers/utf8.h"

namespace omnix::pdfcraft::pdftext::arabic {
namespace {

struct TableEntry {
  char32_t key;       // the letter
  letterShape shape;  // its four forms
};

// The letter table, sorted by letter. The dual-joining letters take the four
// forms of Arabic Presentation Forms-B; the right-joining ones use the plain
// letter where a word starts and their final form inside a word, U+0649
// among them; hamza and teh marbuta have only the forms listed; tatweel
// stays itself.
constexpr std::array<TableEntry, 37> kLetters = {{
    {U'\u0621', {U'\uFE80', U'\u0621', U'\u0621', U'\u0621'}},
    {U'\u0622', {U'\uFE81', U'\u0622', U'\uFE82', U'\uFE82'}},
    {U'\u0623', {U'\uFE83', U'\u0623', U'\uFE84', U'\uFE84'}},
    {U'\u0624', {U'\uFE85', U'\u0624', U'\uFE86', U'\uFE86'}},
    {U'\u0625', {U'\uFE87', U'\u0625', U'\uFE88', U'\uFE88'}},
    {U'\u0626', {U'\uFE89', U'\uFE8B', U'\uFE8C', U'\uFE8A'}},
    {U'\u0627', {U'\uFE8D', U'\u0627', U'\uFE8E', U'\uFE8E'}},
    {U'\u0628', {U'\uFE8F', U'\uFE91', U'\uFE92', U'\uFE90'}},
    {U'\u0629', {U'\uFE93', U'\u0629', U'\u0629', U'\uFE94'}},
    {U'\u062A', {U'\uFE95', U'\uFE97', U'\uFE98', U'\uFE96'}},
    {U'\u062B', {U'\uFE99', U'\uFE9B', U'\uFE9C', U'\uFE9A'}},
    {U'\u062C', {U'\uFE9D', U'\uFE9F', U'\uFEA0', U'\uFE9E'}},
    {U'\u062D', {U'\uFEA1', U'\uFEA3', U'\uFEA4', U'\uFEA2'}},
    {U'\u062E', {U'\uFEA5', U'\uFEA7', U'\uFEA8', U'\uFEA6'}},
    {U'\u062F', {U'\uFEA9', U'\u062F', U'\uFEAA', U'\uFEAA'}},
    {U'\u0630', {U'\uFEAB', U'\u0630', U'\uFEAC', U'\uFEAC'}},
    {U'\u0631', {U'\uFEAD', U'\u0631', U'\uFEAE', U'\uFEAE'}},
    {U'\u0632', {U'\uFEAF', U'\u0632', U'\uFEB0', U'\uFEB0'}},
    {U'\u0633', {U'\uFEB1', U'\uFEB3', U'\uFEB4', U'\uFEB2'}},
    {U'\u0634', {U'\uFEB5', U'\uFEB7', U'\uFEB8', U'\uFEB6'}},
    {U'\u0635', {U'\uFEB9', U'\uFEBB', U'\uFEBC', U'\uFEBA'}},
    {U'\u0636', {U'\uFEBD', U'\uFEBF', U'\uFEC0', U'\uFEBE'}},
    {U'\u0637', {U'\uFEC1', U'\uFEC3', U'\uFEC4', U'\uFEC2'}},
    {U'\u0638', {U'\uFEC5', U'\uFEC7', U'\uFEC8', U'\uFEC6'}},
    {U'\u0639', {U'\uFEC9', U'\uFECB', U'\uFECC', U'\uFECA'}},
    {U'\u063A', {U'\uFECD', U'\uFECF', U'\uFED0', U'\uFECE'}},
    {U'\u0640', {U'\u0640', U'\u0640', U'\u0640', U'\u0640'}},
    {U'\u0641', {U'\uFED1', U'\uFED3', U'\uFED4', U'\uFED2'}},
    {U'\u0642', {U'\uFED5', U'\uFED7', U'\uFED8', U'\uFED6'}},
    {U'\u0643', {U'\uFED9', U'\uFEDB', U'\uFEDC', U'\uFEDA'}},
    {U'\u0644', {U'\uFEDD', U'\uFEDF', U'\uFEE0', U'\uFEDE'}},
    {U'\u0645', {U'\uFEE1', U'\uFEE3', U'\uFEE4', U'\uFEE2'}},
    {U'\u0646', {U'\uFEE5', U'\uFEE7', U'\uFEE8', U'\uFEE6'}},
    {U'\u0647', {U'\uFEE9', U'\uFEEB', U'\uFEEC', U'\uFEEA'}},
    {U'\u0648', {U'\uFEED', U'\u0648', U'\uFEEE', U'\uFEEE'}},
    {U'\u0649', {U'\uFEEF', U'\u0649', U'\uFEF0', U'\uFEF0'}},
    {U'\u064A', {U'\uFEF1', U'\uFEF3', U'\uFEF4', U'\uFEF2'}},
}};

const letterShape* findLetter(char32_t c) {
  const auto it = std::lower_bound(kLetters.begin(), kLetters.end(), c,
                                   [](const TableEntry& e, char32_t v) { return e.key < v; });
  return it != kLetters.end() && it->key == c ? &it->shape : nullptr;
}

// Letters that do not join the letter after them.
bool isNonJoining(char32_t c) {
  switch (c) {
    case U'\u0627':
    case U'\u0623':
    case U'\u0622':
    case U'\u0625':
    case U'\u0649':
    case U'\u0621':
    case U'\u0624':
    case U'\u0629':
    case U'\u062F':
    case U'\u0630':
    case U'\u0631':
    case U'\u0632':
    case U'\u0648':
      return true;
    default:
      return false;
  }
}

bool isRemovableMark(char32_t c) {
  return c == U'\u0640' || (c >= U'\u064B' && c <= U'\u0652') || c == U'\u0670';
}

bool inArabicBlock(char32_t c) { return c >= U'\u0600' && c <= U'\u06FF'; }

std::u32string decode(std::string_view s) {
  std::u32string out;
  out.reserve(s.size());
  for (std::size_t pos = 0; pos < s.size();) {
    const auto r = helpers::utf8::DecodeRune(s, pos);
    out.push_back(r.rune);
    pos += r.size;
  }
  return out;
}

std::string encode(std::u32string_view runes) {
  std::string out;
  out.reserve(runes.size() * 2);
  for (const char32_t r : runes) helpers::utf8::AppendRune(out, r);
  return out;
}

bool isArabic(std::u32string_view runes) {
  return std::all_of(runes.begin(), runes.end(),
                     [](char32_t c) { return helpers::IsSpace(c) || inArabicBlock(c); });
}

std::u32string_view trimSpace(std::u32string_view s) {
  while (!s.empty() && helpers::IsSpace(s.front())) s.remove_prefix(1);
  while (!s.empty() && helpers::IsSpace(s.back())) s.remove_suffix(1);
  return s;
}

std::u32string removeHarakat(std::u32string_view word) {
  std::u32string out;
  out.reserve(word.size());
  for (const char32_t c : word) {
    if (isRemovableMark(c)) continue;
    out.push_back(c == U'\u0671' ? U'\u0627' : c);
  }
  return out;
}

std::u32string shapeRunes(std::u32string_view word, const pdf::FontHandler& font) {
  if (!isArabic(word)) return std::u32string(word);
  const std::u32string b = removeHarakat(word);
  std::u32string shaped;
  shaped.reserve(b.size());
  for (std::size_t i = 0; i < b.size(); ++i) {
    const char32_t c = b[i];
    if (findLetter(c) == nullptr) {
      shaped.push_back(c);
      continue;
    }
    const char32_t back = i > 0 ? b[i - 1] : 0;
    const char32_t front = i + 1 < b.size() ? b[i + 1] : 0;
    const char32_t form = adjustLetter({back, c, front});
    shaped.push_back(font.HasGylph({form}).at(0) ? form : c);
  }
  if (shaped.size() != word.size()) {
    // Marks were taken out for joining; they go back in their places, the
    // letters of the table taking the shaped characters one by one.
    std::u32string merged(word);
    std::size_t n = 0;
    for (char32_t& c : merged) {
      if (findLetter(c) == nullptr) continue;
      if (n < shaped.size()) c = shaped[n];
      ++n;
    }
    shaped = std::move(merged);
  }
  std::reverse(shaped.begin(), shaped.end());
  return shaped;
}

}  // namespace

bool isLetter(char32_t c) { return findLetter(c) != nullptr; }

char32_t adjustLetter(const letterGroup& g) {
  const letterShape* s = findLetter(g.letter);
  if (s == nullptr) return g.letter;
  if (g.backLetter != 0 && g.frontLetter != 0) {
    return isNonJoining(g.backLetter) ? s->Initial : s->Medial;
  }
  if (g.frontLetter != 0) return s->Initial;
  if (g.backLetter != 0) return isNonJoining(g.backLetter) ? s->Independent : s->Final;
  return s->Independent;
}

bool IsArabic(std::string_view text) { return isArabic(decode(text)); }

std::string normalizeTransform(std::string_view text) {
  std::u32string out = decode(text);
  std::erase_if(out, isRemovableMark);
  return encode(out);
}

std::string RemoveHarakat(std::string_view text) { return encode(removeHarakat(decode(text))); }

std::string shapeWord(std::string_view word, const pdf::FontHandler& font) {
  const std::u32string runes = decode(word);
  if (!isArabic(runes)) return std::string(word);
  return encode(shapeRunes(runes, font));
}

std::string Shape(std::string_view text, const pdf::FontHandler& font) {
  const std::u32string runes = decode(text);
  if (std::none_of(runes.begin(), runes.end(), inArabicBlock)) return std::string(text);

  std::vector<std::u32string> parts;
  const auto addSection = [&](std::u32string_view section) {
    section = trimSpace(section);
    if (!isArabic(section)) {
      parts.emplace_back(section);
      return;
    }
    while (!section.empty()) {
      std::size_t end = 0;
      while (end < section.size() && !helpers::IsSpace(section[end])) ++end;
      if (end > 0) parts.push_back(shapeRunes(section.substr(0, end), font));
      section.remove_prefix(end);
      while (!section.empty() && helpers::IsSpace(section.front())) section.remove_prefix(1);
    }
  };
  const std::u32string_view all(runes);
  std::size_t start = 0;
  for (std::size_t i = 1; i <= all.size(); ++i) {
    if (i == all.size() || inArabicBlock(all[i]) != inArabicBlock(all[start])) {
      addSection(all.substr(start, i - start));
      start = i;
    }
  }

  std::u32string out;
  for (auto it = parts.rbegin(); it != parts.rend(); ++it) {
    if (it != parts.rbegin()) out.push_back(U' ');
    out += *it;
  }
  return encode(out);
}

}  // namespace omnix::pdfcraft::pdftext::arabic
