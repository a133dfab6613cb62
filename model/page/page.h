// Page-size and page-format codes of the printed layouts that are not
// certificates (labels, lists, statistics), with their measures in whole
// millimetres.
#pragma once

#include <cstdint>

#include "model/decimal/decimal.h"

namespace omnix::page {

// A page-size code; stored layouts may hold any number.
using Size = int64_t;

inline constexpr Size SizeA1 = 0;
inline constexpr Size SizeA2 = 1;
inline constexpr Size SizeA3 = 2;
inline constexpr Size SizeA4 = 3;
inline constexpr Size SizeA5 = 4;
inline constexpr Size SizeLetter = 5;
inline constexpr Size SizeLegal = 6;
inline constexpr Size SizeA6 = 7;
inline constexpr Size SizeUserDefined = 8;

// A page-format code.
using Format = int64_t;

inline constexpr Format FormatPortrait = 0;
inline constexpr Format FormatLandscape = 1;

// Width and height of a page.
struct MM {
  decimal::Decimal Width;   // page width, mm
  decimal::Decimal Height;  // page height, mm

  friend bool operator==(const MM&, const MM&) = default;
};

// The page's width and height in whole millimetres, swapped for landscape;
// sizes without measures (user-defined and unknown codes) give 0 × 0. A1 is
// 594 × 840 here: that is what every stored label and list layout was drawn
// with, so it stays.
MM ToMM(Size s, bool landscape);

}  // namespace omnix::page
