#include "omnixserver/pkg/events/engine/fields/sort_keys.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <numeric>
#include <unordered_map>

#include "lib/helpers/utf8.h"

namespace omnix::fields {

namespace {

// Distinct texts and, per input element, the index of its distinct text.
struct Distinct {
  std::vector<std::string_view> texts;  // first occurrences, in input order
  std::vector<uint32_t> of;             // element i: index into texts
};

template <class Text>
Distinct distinctOf(std::span<const Text> in) {
  Distinct d;
  d.of.resize(in.size());
  std::unordered_map<std::string_view, uint32_t> seen;
  seen.reserve(in.size());
  for (size_t i = 0; i < in.size(); ++i) {
    const std::string_view t(in[i]);
    const auto [it, added] = seen.try_emplace(t, static_cast<uint32_t>(d.texts.size()));
    if (added) d.texts.push_back(t);
    d.of[i] = it->second;
  }
  return d;
}

// Rank of each text of `texts` (all distinct) in the order `less`.
template <class Less>
std::vector<int64_t> ranksOfDistinct(std::span<const std::string_view> texts, Less less) {
  std::vector<uint32_t> order(texts.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(),
            [&](uint32_t a, uint32_t b) { return less(texts[a], texts[b]); });
  std::vector<int64_t> rank(texts.size());
  for (size_t r = 0; r < order.size(); ++r) rank[order[r]] = static_cast<int64_t>(r);
  return rank;
}

}  // namespace

std::string FoldCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  size_t i = 0;
  while (i < s.size()) {
    const auto c = static_cast<unsigned char>(s[i]);
    if (c < helpers::utf8::kRuneSelf) {
      out.push_back(c >= 'A' && c <= 'Z' ? static_cast<char>(c + ('a' - 'A'))
                                         : static_cast<char>(c));
      ++i;
      continue;
    }
    const helpers::utf8::Rune r = helpers::utf8::DecodeRune(s, i);
    if (r.rune == helpers::utf8::kRuneError && r.size == 1) {
      // An invalid byte matches only itself, as in EqualFold.
      out.push_back(static_cast<char>(c));
    } else {
      helpers::utf8::AppendRune(out, static_cast<char32_t>(u_foldCase(static_cast<UChar32>(r.rune),
                                                                      U_FOLD_CASE_DEFAULT)));
    }
    i += r.size;
  }
  return out;
}

std::vector<int64_t> RankTexts(std::span<const std::string_view> texts, bool caseSensitive,
                               const variant::Collator* collator) {
  const Distinct raw = distinctOf(texts);
  std::vector<int64_t> out(texts.size());
  if (caseSensitive) {
    const std::vector<int64_t> rank =
        ranksOfDistinct(raw.texts, [](std::string_view a, std::string_view b) { return a < b; });
    for (size_t i = 0; i < out.size(); ++i) out[i] = rank[raw.of[i]];
    return out;
  }
  // Fold each distinct text once; texts that fold alike become one class.
  std::vector<std::string> folded(raw.texts.size());
  for (size_t k = 0; k < raw.texts.size(); ++k) folded[k] = FoldCase(raw.texts[k]);
  const Distinct classes = distinctOf(std::span<const std::string>(folded));
  const std::vector<int64_t> rank =
      ranksOfDistinct(classes.texts, [collator](std::string_view a, std::string_view b) {
        if (collator != nullptr) {
          if (const int c = collator->Compare(a, b); c != 0) return c < 0;
        }
        return a < b;
      });
  for (size_t i = 0; i < out.size(); ++i) out[i] = rank[classes.of[raw.of[i]]];
  return out;
}

}  // namespace omnix::fields
