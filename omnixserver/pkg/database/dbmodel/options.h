// Option lists of the storage operations that filter.
//
// A caller composes a filter from small option functions; the operation makes
// an empty options record (every flag false, every list empty), applies the
// options in the order given, so that a later option for the same field wins,
// and then reads the record.
#pragma once

#include <functional>
#include <span>

namespace omnix::dbmodel {

// An option: a function that edits one options record.
template <class Options>
using Option = std::function<void(Options&)>;

// A new, empty Options record with each option applied in list order.
template <class Options>
Options ApplyOptions(std::span<const Option<Options>> opts) {
  Options o{};
  for (const auto& opt : opts) {
    opt(o);
  }
  return o;
}

}  // namespace omnix::dbmodel
