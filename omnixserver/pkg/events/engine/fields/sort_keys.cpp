#include "omnixserver/pkg/events/engine/fields/sort_keys.h"

#include <unicode/uchar.h>

#include <algorithm>
#include <functional>
#include <numeric>

#include "lib/helpers/utf8.h"

namespace omnix::fields {

namespace {

// Bytes of a sort key per byte of its text, roughly, for names: one primary
// weight per letter, and a few bytes for the other levels.
constexpr size_t kKeyBytesPerTextByte = 2;

// Distinct texts and, per input element, the index of its distinct text.
struct Distinct {
  std::vector<std::string_view> texts;  // first occurrences, in input order
  std::vector<uint32_t> of;             // element i: index into texts
};

// Open addressing over one array of 64-bit slots: no allocation per text,
// which at tens of thousands of texts per query costs more than the hashing.
// A slot holds the upper half of the text's hash beside its index, so a
// probe reads another text only when the hashes agree.
Distinct distinctOf(std::span<const std::string_view> in) {
  constexpr uint64_t kTagMask = 0xFFFFFFFF00000000u;
  Distinct d;
  d.of.resize(in.size());
  d.texts.reserve(in.size());
  size_t capacity = 16;
  while (capacity < 2 * in.size()) capacity <<= 1;
  const size_t mask = capacity - 1;
  std::vector<uint64_t> slots(capacity, 0);  // hash tag | (index + 1); 0 free
  const std::hash<std::string_view> hash;
  for (size_t i = 0; i < in.size(); ++i) {
    const std::string_view t = in[i];
    const uint64_t h = hash(t);
    const uint64_t tag = h & kTagMask;
    for (size_t s = h & mask;; s = (s + 1) & mask) {
      const uint64_t slot = slots[s];
      if (slot == 0) {
        d.texts.push_back(t);
        slots[s] = tag | d.texts.size();
        d.of[i] = static_cast<uint32_t>(d.texts.size() - 1);
        break;
      }
      const auto index = static_cast<uint32_t>(slot);
      if ((slot & kTagMask) == tag && d.texts[index - 1] == t) {
        d.of[i] = index - 1;
        break;
      }
    }
  }
  return d;
}

// Texts written end to end into one buffer, viewed once complete.
struct Arena {
  std::string bytes;         // every text, end to end
  std::vector<size_t> ends;  // end offset of each text in bytes

  void close() { ends.push_back(bytes.size()); }
  std::vector<std::string_view> views() const {
    std::vector<std::string_view> v(ends.size());
    size_t from = 0;
    for (size_t i = 0; i < ends.size(); ++i) {
      v[i] = std::string_view(bytes).substr(from, ends[i] - from);
      from = ends[i];
    }
    return v;
  }
};

void appendFoldCase(std::string& out, std::string_view s) {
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
}

// Ranks of the distinct texts in the order of `keys` (byte order), where
// equal keys are ordered by the texts' bytes; one rank per text.
std::vector<int64_t> ranksOf(std::span<const std::string_view> texts,
                             std::span<const std::string_view> keys) {
  std::vector<uint32_t> order(texts.size());
  std::iota(order.begin(), order.end(), 0u);
  std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
    if (const int c = keys[a].compare(keys[b]); c != 0) return c < 0;
    return texts[a] < texts[b];
  });
  std::vector<int64_t> rank(texts.size());
  for (size_t r = 0; r < order.size(); ++r) rank[order[r]] = static_cast<int64_t>(r);
  return rank;
}

}  // namespace

std::string FoldCase(std::string_view s) {
  std::string out;
  out.reserve(s.size());
  appendFoldCase(out, s);
  return out;
}

std::vector<int64_t> RankTexts(std::span<const std::string_view> texts, bool caseSensitive,
                               const variant::Collator* collator) {
  const Distinct raw = distinctOf(texts);
  std::vector<int64_t> out(texts.size());
  if (caseSensitive) {
    const std::vector<int64_t> rank = ranksOf(raw.texts, raw.texts);
    for (size_t i = 0; i < out.size(); ++i) out[i] = rank[raw.of[i]];
    return out;
  }
  // Fold each distinct text once; texts that fold alike become one class.
  Arena folded;
  size_t rawBytes = 0;
  for (std::string_view t : raw.texts) rawBytes += t.size();
  // Folding keeps most texts at their length; the buffer grows for the rest.
  folded.bytes.reserve(rawBytes + rawBytes / 8);
  folded.ends.reserve(raw.texts.size());
  for (std::string_view t : raw.texts) {
    appendFoldCase(folded.bytes, t);
    folded.close();
  }
  const std::vector<std::string_view> foldedViews = folded.views();
  const Distinct classes = distinctOf(foldedViews);
  std::vector<int64_t> rank;
  if (collator == nullptr) {
    rank = ranksOf(classes.texts, classes.texts);
  } else {
    // The collator's sort keys order as its comparisons do, at one ICU call
    // per class instead of one per comparison.
    Arena keys;
    keys.bytes.reserve(folded.bytes.size() * kKeyBytesPerTextByte);
    keys.ends.reserve(classes.texts.size());
    for (std::string_view t : classes.texts) {
      collator->AppendSortKey(keys.bytes, t);
      keys.close();
    }
    rank = ranksOf(classes.texts, keys.views());
  }
  for (size_t i = 0; i < out.size(); ++i) out[i] = rank[classes.of[raw.of[i]]];
  return out;
}

}  // namespace omnix::fields
