// Helpers shared by the files of the Variant; not part of its interface.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>

#include "model/variant/variant.h"

namespace omnix::variant::internal {

// The whole text as an optional sign and decimal digits within 64 bits.
std::optional<int64_t> ReadInt(std::string_view s);

// ParseNumber without building an error: the empty value when s is no number.
Variant ReadNumber(std::string_view s);

}  // namespace omnix::variant::internal
