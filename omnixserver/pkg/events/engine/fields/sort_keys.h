// Sort keys of text columns.
//
// A query compares texts many times per row. Ranking a column once turns each
// text into an integer whose order is the texts' order, so the sort itself
// compares integers and asks the collator only once per pair of distinct
// texts, not once per pair of rows.
//
// The order of texts without regard to case: texts that are equal under
// simple case folding (helpers::EqualFold) tie; others order by the collator
// on their folded forms, and where the collator sees no difference, by the
// folded forms' bytes. Comparing the folded forms, not the texts as given,
// keeps the order transitive: "Straße" ties with "straße", so it must not
// order before "strasse" by its bytes while "straße" orders after it. With
// regard to case, texts tie only when byte for byte equal and order by their
// bytes.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "model/variant/collator.h"

namespace omnix::fields {

// s with every character replaced by its simple case folding; bytes that are
// not valid UTF-8 stay as they are. FoldCase(a) == FoldCase(b) exactly when
// helpers::EqualFold(a, b).
std::string FoldCase(std::string_view s);

// Dense ranks from 0: element i is the rank of texts[i]; equal ranks are
// ties. caseSensitive chooses the order (see above); collator may be null,
// and is used only without regard to case.
std::vector<int64_t> RankTexts(std::span<const std::string_view> texts, bool caseSensitive,
                               const variant::Collator* collator);

}  // namespace omnix::fields
