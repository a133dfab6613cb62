// Collator: the order of texts by the rules of a language, as the ordering of
// Variants uses it. It ignores letter case (but not accents): "a" and "A"
// compare equal, "a" orders before "B" and before "ä".
//
// A collator is made per task (an event's settings make one per request) and
// is not shared between threads while one of them compares.
#pragma once

#include <memory>
#include <string>
#include <string_view>

namespace omnix::variant {

class Collator {
 public:
  // A collator for the language, a BCP 47 tag such as "de", "sv" or "de-AT";
  // the empty tag or an unknown language gives the root (language-neutral)
  // order.
  explicit Collator(std::string_view language);
  ~Collator();
  Collator(Collator&&) noexcept;
  Collator& operator=(Collator&&) noexcept;
  Collator(const Collator&) = delete;
  Collator& operator=(const Collator&) = delete;

  // Negative when a orders before b, 0 when the language sees no difference,
  // positive when a orders after b. Bytes that are not valid UTF-8 count as
  // U+FFFD.
  int Compare(std::string_view a, std::string_view b) const;

  // Appends the sort key of s to out. Two keys compared byte for byte
  // (unsigned, a prefix first) order as Compare orders their texts, and are
  // equal where Compare gives 0. Sorting many texts by their keys asks ICU
  // once per text instead of once per comparison; appending lets a caller
  // keep many keys in one buffer.
  void AppendSortKey(std::string& out, std::string_view s) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;  // the ICU collator; never null
};

}  // namespace omnix::variant
