// Element-wise walks over two lists of any kinds, as Variants, without the
// kind dispatch of RList::Item per element.
#pragma once

#include <algorithm>
#include <cstddef>

#include "model/variant/list.h"

namespace omnix::functions {

// Calls f(i, a[i], b[i]) for i below n (and below both lengths), the elements
// as Variants.
template <class F>
void ForEachPair(const variant::RList& a, const variant::RList& b, size_t n, F&& f) {
  n = std::min({n, a.size(), b.size()});
  a.Visit([&](const auto& la) {
    b.Visit([&](const auto& lb) {
      for (size_t i = 0; i < n; ++i) {
        f(i, variant::list_detail::ElementVariant(la[i]),
          variant::list_detail::ElementVariant(lb[i]));
      }
    });
  });
}

}  // namespace omnix::functions
