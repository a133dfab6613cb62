#include "model/page/page.h"

#include <utility>

namespace omnix::page {

MM ToMM(Size s, bool landscape) {
  int64_t w = 0;
  int64_t h = 0;
  switch (s) {
    case SizeA1:
      w = 594, h = 840;
      break;
    case SizeA2:
      w = 420, h = 594;
      break;
    case SizeA3:
      w = 297, h = 420;
      break;
    case SizeA4:
      w = 210, h = 297;
      break;
    case SizeA5:
      w = 148, h = 210;
      break;
    case SizeLetter:
      w = 216, h = 279;
      break;
    case SizeLegal:
      w = 216, h = 356;
      break;
    case SizeA6:
      w = 105, h = 148;
      break;
    default:
      break;
  }
  if (landscape) std::swap(w, h);
  return MM{decimal::Decimal::FromInt(w), decimal::Decimal::FromInt(h)};
}

}  // namespace omnix::page
